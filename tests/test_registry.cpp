#include <gtest/gtest.h>

#include "LogExpect.h"
#include "NALOUTTypeMapping.h"
#include "TestPaths.h"

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::SyslogCapture;

TEST(RegistryLoading, MissingFileLogsReaderLineThenLoadFailure) {
    SyslogCapture log;
    NALOUTTypeMapping registry(nalout_test::dataFile("does-not-exist.xml"));
    EXPECT_FALSE(registry.isValid());
    EXPECT_TRUE(registry.getTypes().empty());
    EXPECT_EQ(log.lines(), (std::vector<nalout_test::LogLine>{nalout_test::err("failed to parse xml\n"),
                                                                nalout_test::loadFailure()}));
}
