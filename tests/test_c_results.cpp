// SPDX-License-Identifier: MIT
// The conventions every C function keeps for its result, in one table per kind of
// function:
// - a string answer is a copy the caller frees, NULL for none (nothing found, an
//   empty or null argument);
// - the handle's functions leave errno as the caller had it when they answer, give
//   EINVAL for a null handle, and NULL with ENOMEM when memory runs out (the copy,
//   or anything the lookup allocates);
// - the process-wide functions log the bare "failed to alloc memory" line when the
//   copy cannot be made, and give NULL;
// - after a failure the same call answers.
#include <gtest/gtest.h>

#include <syslog.h>

#include <cerrno>
#include <string>
#include <vector>

#include "AllocationFault.h"
#include "CResult.h"
#include "NALOUTTypeDB.h"
#include "NALOUTTypeGetExts.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using nalout_test::cxxAllocations;
using nalout_test::LogLine;
using nalout_test::strdupCalls;
using nalout_test::SyslogCapture;
using nalout_test::takeCString;

const std::string kAnswersFile = nalout_test::dataFile("c_results/answers.xml");

struct HandleStringCase {
    const char* call;
    char* (*lookup)(const NALOUTTypeDB*, const char*);
    const char* argument;
    const char* answer;
};

const HandleStringCase kHandleStringCases[] = {
    {"NALOUTTypeDBGetExts", NALOUTTypeDBGetExts, "test.base", "base child base"},
    {"NALOUTTypeDBGetDesc", NALOUTTypeDBGetDesc, "test.base", "Base document"},
    {"NALOUTTypeDBGetTypesForFileName", NALOUTTypeDBGetTypesForFileName, "x.base", "test.base test.child"},
    {"NALOUTTypeDBGetMimeTypes", NALOUTTypeDBGetMimeTypes, "test.base", "application/x-base"},
    {"NALOUTTypeDBGetTypesForMimeType", NALOUTTypeDBGetTypesForMimeType, "application/x-base", "test.base"},
    {"NALOUTTypeDBGetExtSet", NALOUTTypeDBGetExtSet, "test.base", "base child"},
};

class OpenAnswers {
  public:
    OpenAnswers() : db(NALOUTTypeDBOpen(sources)) {}
    ~OpenAnswers() { NALOUTTypeDBClose(db); }
    OpenAnswers(const OpenAnswers&) = delete;
    OpenAnswers& operator=(const OpenAnswers&) = delete;

    const char* const sources[2] = {kAnswersFile.c_str(), nullptr};
    NALOUTTypeDB* const db;
};

TEST(CResultConventions, HandleStringFunctions) {
    const SyslogCapture log;
    for (const HandleStringCase& c : kHandleStringCases) {
        SCOPED_TRACE(c.call);
        {
            const OpenAnswers open;
            ASSERT_NE(open.db, nullptr);
            errno = 0;
            EXPECT_EQ(takeCString(c.lookup(open.db, c.argument)), c.answer);
            EXPECT_EQ(takeCString(c.lookup(open.db, "")), "(null)");
            EXPECT_EQ(takeCString(c.lookup(open.db, "no.such-thing")), "(null)");
            EXPECT_EQ(takeCString(c.lookup(open.db, nullptr)), "(null)");
            EXPECT_EQ(errno, 0) << "an answer, none included, leaves errno alone";

            EXPECT_EQ(c.lookup(nullptr, c.argument), nullptr);
            EXPECT_EQ(errno, EINVAL);

            errno = 0;
            strdupCalls.failFrom(1);
            char* result = c.lookup(open.db, c.argument);
            strdupCalls.disarm();
            EXPECT_EQ(result, nullptr) << "the copy failed";
            EXPECT_EQ(errno, ENOMEM) << "the copy failed";
            EXPECT_EQ(takeCString(c.lookup(open.db, c.argument)), c.answer) << "after the failed copy";
        }
        {
            // A fresh handle, so that a lazily built index is built (and fails) here.
            const OpenAnswers open;
            ASSERT_NE(open.db, nullptr);
            errno = 0;
            cxxAllocations.failFrom(1);
            strdupCalls.failFrom(1);
            char* result = c.lookup(open.db, c.argument);
            strdupCalls.disarm();
            cxxAllocations.disarm();
            EXPECT_EQ(result, nullptr) << "no allocation succeeded";
            EXPECT_EQ(errno, ENOMEM) << "no allocation succeeded";
            EXPECT_EQ(takeCString(c.lookup(open.db, c.argument)), c.answer) << "after the failed allocations";
        }
    }
}

TEST(CResultConventions, HandleYesNoFunctions) {
    const SyslogCapture log;
    const OpenAnswers open;
    ASSERT_NE(open.db, nullptr);
    const struct {
        const char* call;
        int (*ask)(const NALOUTTypeDB*);
        int answer;
    } cases[] = {
        {"NALOUTTypeDBConformsTo",
         [](const NALOUTTypeDB* db) { return NALOUTTypeDBConformsTo(db, "test.child", "test.base"); }, 1},
        {"NALOUTTypeDBConformsTo, null type",
         [](const NALOUTTypeDB* db) { return NALOUTTypeDBConformsTo(db, nullptr, "test.base"); }, 0},
        {"NALOUTTypeDBConformsTo, null parent",
         [](const NALOUTTypeDB* db) { return NALOUTTypeDBConformsTo(db, "test.child", nullptr); }, 0},
        {"NALOUTTypeDBIsComplete", NALOUTTypeDBIsComplete, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        errno = 0;
        EXPECT_EQ(c.ask(open.db), c.answer);
        EXPECT_EQ(errno, 0) << "an answer leaves errno alone";
        EXPECT_EQ(c.ask(nullptr), 0);
        EXPECT_EQ(errno, EINVAL);
    }
}

// The text of what an opening was told keeps the same conventions: a copy, errno
// left alone, EINVAL for a null handle, NULL and ENOMEM when the copy fails, and
// the same text after.
TEST(CResultConventions, HandleDiagnostics) {
    const SyslogCapture log;
    const std::string broken = nalout_test::dataFile("sources/broken.xml");
    const char* const sources[] = {broken.c_str(), nullptr};
    NALOUTTypeDB* const db = NALOUTTypeDBOpen(sources);
    ASSERT_NE(db, nullptr);
    errno = 0;
    const std::string told = takeCString(NALOUTTypeDBGetDiagnostics(db));
    const std::string first = broken + ":24: error: expect id being string\n";
    EXPECT_EQ(told.substr(0, first.size()), first);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(NALOUTTypeDBGetDiagnostics(nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    strdupCalls.failFrom(1);
    char* result = NALOUTTypeDBGetDiagnostics(db);
    strdupCalls.disarm();
    EXPECT_EQ(result, nullptr) << "the copy failed";
    EXPECT_EQ(errno, ENOMEM) << "the copy failed";
    EXPECT_EQ(takeCString(NALOUTTypeDBGetDiagnostics(db)), told) << "after the failed copy";
    NALOUTTypeDBClose(db);
}

// Needs kAnswersFile at the default path, in a process of its own (the process-wide
// registry is built once).
bool runsWithAnswersFileAsDefault() {
    const char* defaultFile = std::getenv("NALOUT_DEFAULT_FILE");
    return defaultFile != nullptr && defaultFile == kAnswersFile;
}

TEST(CResultProcessWide, StringFunctions) {
    if (!runsWithAnswersFileAsDefault()) {
        GTEST_SKIP() << "needs " << kAnswersFile << " at the default path (run through run_with_default_file.sh)";
    }
    const struct {
        const char* call;
        char* (*lookup)(const char*);
        const char* argument;
        const char* answer;
    } cases[] = {
        {"NALOUTTypeGetExts", NALOUTTypeGetExts, "test.base", "base child base"},
        {"NALOUTTypeGetTypesForFileName", NALOUTTypeGetTypesForFileName, "x.base", "test.base test.child"},
        {"NALOUTTypeGetMimeTypes", NALOUTTypeGetMimeTypes, "test.base", "application/x-base"},
        {"NALOUTTypeGetTypesForMimeType", NALOUTTypeGetTypesForMimeType, "application/x-base", "test.base"},
        {"NALOUTTypeGetExtSet", NALOUTTypeGetExtSet, "test.base", "base child"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(takeCString(c.lookup(c.argument)), c.answer);
        EXPECT_EQ(takeCString(c.lookup(nullptr)), "(null)");
        EXPECT_EQ(takeCString(c.lookup("")), "(null)");

        const SyslogCapture log;
        strdupCalls.failFrom(1);
        char* result = c.lookup(c.argument);
        strdupCalls.disarm();
        EXPECT_EQ(result, nullptr) << "the copy failed";
        EXPECT_EQ(log.lines(), (std::vector<LogLine>{{LOG_ERR, "failed to alloc memory\n"}}));
        EXPECT_EQ(takeCString(c.lookup(c.argument)), c.answer) << "after the failed copy";
    }
}

TEST(CResultProcessWide, YesNoFunctions) {
    if (!runsWithAnswersFileAsDefault()) {
        GTEST_SKIP() << "needs " << kAnswersFile << " at the default path (run through run_with_default_file.sh)";
    }
    const SyslogCapture log;
    EXPECT_EQ(NALOUTTypeConformsTo("test.child", "test.base"), 1);
    EXPECT_EQ(NALOUTTypeConformsTo("test.base", "test.child"), 0);
    EXPECT_EQ(NALOUTTypeConformsTo(nullptr, "test.base"), 0);
    EXPECT_EQ(NALOUTTypeConformsTo("test.child", nullptr), 0);
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

}  // namespace
