// SPDX-License-Identifier: MIT
// The type declaration file the project installs as the library's default.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::SyslogCapture;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> result;
    for (std::string word; in >> word;) {
        result.push_back(word);
    }
    return result;
}

class ShippedData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        SyslogCapture log;
        registry = new NALOUTTypeMapping(NALOUT_SHIPPED_DATA_FILE);
        loadLog = new std::vector<nalout_test::LogLine>(log.lines());
    }
    static void TearDownTestSuite() {
        delete registry;
        delete loadLog;
    }
    static NALOUTTypeMapping* registry;
    static std::vector<nalout_test::LogLine>* loadLog;
};
NALOUTTypeMapping* ShippedData::registry = nullptr;
std::vector<nalout_test::LogLine>* ShippedData::loadLog = nullptr;

TEST_F(ShippedData, LoadsWithoutAnyDiagnostic) {
    EXPECT_TRUE(registry->isValid());
    EXPECT_THAT(*loadLog, IsEmpty());
    EXPECT_GE(registry->getTypes().size(), 150u);
}

TEST_F(ShippedData, EveryConformedToTypeIsDeclared) {
    for (const auto& entry : registry->getTypes()) {
        EXPECT_EQ(entry.first, entry.second.getId());
        for (const std::string& parent : entry.second.getConformTo()) {
            EXPECT_EQ(registry->getTypes().count(parent), 1u) << entry.first << " conforms to undeclared " << parent;
        }
    }
}

TEST_F(ShippedData, GeneralTypesCollectTheirSpecificTypesExtensions) {
    EXPECT_THAT(words(registry->getTypeExts("public.image")), IsSupersetOf({"png", "jpg", "jpeg", "gif", "svg"}));
    EXPECT_THAT(words(registry->getTypeExts("public.text")), IsSupersetOf({"txt", "html", "xml", "json", "c"}));
    EXPECT_THAT(words(registry->getTypeExts("public.data")), IsSupersetOf({"png", "txt", "pdf"}));
    EXPECT_EQ(registry->getTypeExts("public.png"), "png");
}

TEST_F(ShippedData, Descriptions) {
    const struct {
        const char* id;
        const char* desc;
    } cases[] = {
        {"public.item", "Item"},   {"public.folder", "Folder"},
        {"public.text", "Text"},   {"public.plain-text", "Plain text"},
        {"public.image", "Image"}, {"public.jpeg", "JPEG image"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry->getTypeDesc(c.id), c.desc) << c.id;
    }
}

}  // namespace
