// SPDX-License-Identifier: MIT
// NALOUTTypeGetExts answers from a process-wide registry read from the fixed
// default path on its first call. These tests run only through
// run_with_default_file.sh, which puts a fixture (or nothing) at that path in a
// private mount namespace, one test suite per process, since the registry is built
// once per process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CResult.h"
#include "LogExpect.h"
#include "NALOUTTypeGetExts.h"
#include "NALOUTTypeMapping.h"
#include "RunTogether.h"
#include "SyslogCapture.h"

namespace {

using nalout_test::takeCString;

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::err;
using nalout_test::loadFailure;
using nalout_test::missingTypeWarning;
using nalout_test::SyslogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fixture at the default path, "" when no file is there, or null when not
// started by the runner (the test is then skipped: it must not read the real
// default file).
const char* defaultFileFixture() {
    return std::getenv("NALOUT_DEFAULT_FILE");
}

#define REQUIRE_DEFAULT_FILE(present)                                                                   \
    do {                                                                                                \
        const char* fixture = defaultFileFixture();                                                     \
        if (fixture == nullptr) {                                                                       \
            GTEST_SKIP() << "run through run_with_default_file.sh";                                     \
        }                                                                                               \
        ASSERT_EQ(fixture[0] != '\0', (present)) << "started with the wrong default file: " << fixture; \
    } while (false)

// The whole collection of the fixture's root type, children in identifier order.
constexpr char kMediaExts[] = "med mp3 ogg mkv";

// First process: the first call passes null.
TEST(CEntryFirstCall, NullArgumentStillReadsTheFileOnce) {
    REQUIRE_DEFAULT_FILE(true);
    SyslogCapture log;
    EXPECT_EQ(NALOUTTypeGetExts(nullptr), nullptr);
    EXPECT_THAT(log.lines(), ElementsAre(missingTypeWarning("test.undeclared")));

    log.clear();
    EXPECT_EQ(takeCString(NALOUTTypeGetExts("test.media")), kMediaExts);
    EXPECT_EQ(takeCString(NALOUTTypeGetExts("test.audio")), "mp3 ogg");
    EXPECT_THAT(log.lines(), IsEmpty()) << "the default file was read again";
}

// Second process: the answers, compared with a registry built from the same file.
TEST(CEntryAnswers, AgreeWithTheRegistryOrAreNull) {
    REQUIRE_DEFAULT_FILE(true);
    const NALOUTTypeMapping sameFile(defaultFileFixture());
    ASSERT_TRUE(sameFile.isValid());
    EXPECT_EQ(takeCString(NALOUTTypeGetExts("test.video")), "mkv");
    SyslogCapture log;
    for (const char* id : {"test.media", "test.audio", "test.video"}) {
        char* result = NALOUTTypeGetExts(id);
        ASSERT_NE(result, nullptr) << id;
        EXPECT_EQ(std::strlen(result), sameFile.getTypeExts(id).size()) << id;
        EXPECT_EQ(takeCString(result), sameFile.getTypeExts(id)) << id;
    }
    EXPECT_EQ(takeCString(NALOUTTypeGetExts("test.media")), kMediaExts);

    const struct {
        const char* why;
        const char* id;
    } nullAnswers[] = {
        {"no extension of its own", "test.empty-child"},
        {"none of its own nor beneath", "test.empty"},
        {"undeclared, though named as conformed-to", "test.undeclared"},
        {"differs only in letter case", "TEST.MEDIA"},
        {"prefix of a declared identifier", "test.med"},
        {"empty identifier", ""},
        {"null identifier", nullptr},
    };
    for (const auto& c : nullAnswers) {
        EXPECT_EQ(NALOUTTypeGetExts(c.id), nullptr) << c.why;
    }
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST(CEntryAnswers, EveryResultIsItsOwnAllocation) {
    REQUIRE_DEFAULT_FILE(true);
    char* first = NALOUTTypeGetExts("test.media");
    char* second = NALOUTTypeGetExts("test.media");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    first[0] = 'X';
    EXPECT_STREQ(second, kMediaExts) << "results share storage";
    EXPECT_EQ(takeCString(NALOUTTypeGetExts("test.media")), kMediaExts) << "the caller's copy is the library's";
    std::free(first);
    std::free(second);
}

// Third process: nothing at the default path.
TEST(CEntryMissingFile, FailsOnceThenAnswersNullSilently) {
    REQUIRE_DEFAULT_FILE(false);
    SyslogCapture log;
    EXPECT_EQ(NALOUTTypeGetExts("test.media"), nullptr);
    EXPECT_THAT(log.lines(), ElementsAre(err("failed to parse xml\n"), loadFailure()));

    log.clear();
    for (const char* id : {"test.media", "public.item", "", static_cast<const char*>(nullptr), "test.media"}) {
        EXPECT_EQ(NALOUTTypeGetExts(id), nullptr);
    }
    EXPECT_THAT(log.lines(), IsEmpty()) << "the failed registry was rebuilt";
}

// Fourth process: the first call comes from many threads at once.
TEST(CEntryConcurrentFirstCalls, BuildOneRegistry) {
    REQUIRE_DEFAULT_FILE(true);
    SyslogCapture log;
    constexpr int kThreads = 16;
    std::vector<std::string> answers(kThreads);
    nalout_test::runTogether(kThreads, [&](int i) {
        answers[i] = takeCString(NALOUTTypeGetExts(i % 2 == 0 ? "test.media" : "test.audio"));
    });
    EXPECT_THAT(log.lines(), ElementsAre(missingTypeWarning("test.undeclared"))) << "the file was read more than once";
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(answers[i], i % 2 == 0 ? kMediaExts : "mp3 ogg") << "thread " << i;
    }
}

}  // namespace
