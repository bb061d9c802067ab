// SPDX-License-Identifier: MIT
// Running out of memory while a registry loads. Every allocation that a small load
// makes is made to fail in turn, first those of the library (operator new), then
// those of libxml2 (its malloc family). A construction must then either complete
// and answer exactly like one that nothing disturbed, or let std::bad_alloc pass,
// and in both cases hand back every byte it took.
#include <libxml/globals.h>
#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "AllocationFault.h"
#include "LogExpect.h"
#include "NALOUTTypeGetExts.h"
#include "NALOUTTypeMapping.h"
#include "TestPaths.h"

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::cxxAllocations;
using nalout_test::LogLine;
using nalout_test::SyslogCapture;
using nalout_test::xmlAllocations;

namespace {

// Everything a registry answers, taken while nothing is armed.
struct Answers {
    bool valid = false;
    std::vector<std::vector<std::string>> types;  // key, id, desc, exts, conformTo...
    std::vector<LogLine> log;

    bool operator==(const Answers& other) const {
        return valid == other.valid && types == other.types && log == other.log;
    }
};

void PrintTo(const Answers& answers, std::ostream* out) {
    *out << (answers.valid ? "valid" : "failed") << ", " << answers.types.size() << " types, log:";
    for (const LogLine& line : answers.log) {
        *out << " ";
        nalout_test::PrintTo(line, out);
    }
}

Answers answersOf(const NALOUTTypeMapping& registry, const SyslogCapture& log) {
    Answers answers;
    answers.valid = registry.isValid();
    for (const auto& entry : registry.getTypes()) {
        std::vector<std::string> row{entry.first, entry.second.getId(), registry.getTypeDesc(entry.first),
                                     registry.getTypeExts(entry.first)};
        for (const std::string& parent : entry.second.getConformTo()) {
            row.push_back(parent);
        }
        answers.types.push_back(row);
    }
    answers.log = log.lines();
    return answers;
}

const std::string fixture = nalout_test::dataFile("alloc/three-types-one-missing-parent.xml");

// The undisturbed load that every disturbed one is compared with.
Answers expectedAnswers() {
    SyslogCapture log;
    NALOUTTypeMapping registry(fixture);
    return answersOf(registry, log);
}

bool isPrefix(const std::vector<LogLine>& prefix, const std::vector<LogLine>& whole) {
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

TEST(AllocationFailure, FixtureLoadsWithOneWarning) {
    const Answers expected = expectedAnswers();
    EXPECT_TRUE(expected.valid);
    EXPECT_EQ(expected.types,
              (std::vector<std::vector<std::string>>{
                  {"test.archive", "test.archive", "Archive of several files", "archive pk packed-archive zip"},
                  {"test.archive.packed-with-a-long-name", "test.archive.packed-with-a-long-name",
                   "Packed archive whose description is longer than a short string", "pk packed-archive",
                   "test.archive", "test.undeclared-parent"},
                  {"test.archive.zip", "test.archive.zip", "", "zip", "test.archive"}}));
    EXPECT_EQ(expected.log, std::vector<LogLine>{nalout_test::missingTypeWarning("test.undeclared-parent")});
}

// Nothing in the library catches std::bad_alloc, so every one of the load's
// allocations, made to fail, must come out of the constructor, having logged no
// more than the undisturbed load had logged by then (never the load failure line).
TEST(AllocationFailure, EveryLibraryAllocationFailurePassesOutOfTheConstructorWithoutLeaking) {
    const Answers expected = expectedAnswers();

    long allocations = 0;
    {
        SyslogCapture log;
        cxxAllocations.count();
        NALOUTTypeMapping registry(fixture);
        allocations = cxxAllocations.disarm();
    }
    ASSERT_GT(allocations, 20) << "the load should allocate for its path, records, keys and links";

    for (long n = 1; n <= allocations + 1; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        const long liveBefore = cxxAllocations.liveBlocks();
        {
            SyslogCapture log;
            bool threw = false;
            cxxAllocations.failAt(n);
            try {
                NALOUTTypeMapping registry(fixture);
                cxxAllocations.disarm();
                EXPECT_EQ(answersOf(registry, log), expected);
            } catch (const std::bad_alloc&) {
                cxxAllocations.disarm();
                threw = true;
                const std::vector<LogLine> lines = log.lines();
                EXPECT_TRUE(isPrefix(lines, expected.log)) << ::testing::PrintToString(lines);
            }
            EXPECT_EQ(threw, n <= allocations);
        }
        EXPECT_EQ(cxxAllocations.liveBlocks(), liveBefore) << "blocks left behind";
    }
}

// libxml2 answers a failed allocation with a null pointer, never an exception. A
// construction then ends like any other: loaded completely, or failed with the
// reader's "failed to parse xml" and the load failure line, its map empty.
TEST(AllocationFailure, EveryLibxml2AllocationFailureEndsInAFullLoadOrAParseFailure) {
    ASSERT_EQ(nalout_test::xmlAllocatorSetupResult(), 0);
    const Answers expected = expectedAnswers();
    const Answers parseFailure{false, {}, {nalout_test::err("failed to parse xml\n"), nalout_test::loadFailure()}};

    long allocations = 0;
    {
        SyslogCapture log;
        xmlAllocations.count();
        NALOUTTypeMapping registry(fixture);
        allocations = xmlAllocations.disarm();
    }
    ASSERT_GT(allocations, 20) << "libxml2 should allocate while it parses";

    long completeLoads = 0;
    for (long n = 1; n <= allocations + 1; ++n) {
        SCOPED_TRACE("libxml2 allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        const long liveBefore = xmlAllocations.liveBlocks();
        {
            SyslogCapture log;
            xmlAllocations.failAt(n);
            NALOUTTypeMapping registry(fixture);
            xmlAllocations.disarm();
            const Answers answers = answersOf(registry, log);
            if (answers == expected) {
                ++completeLoads;
            } else {
                EXPECT_EQ(answers, parseFailure);
            }
        }
        EXPECT_EQ(xmlAllocations.liveBlocks(), liveBefore) << "libxml2 blocks left behind";
    }
    EXPECT_GE(completeLoads, 1) << "the load with nothing failing must complete";
}

// A load of several sources with an observer allocates for each diagnostic it
// tells, also inside libxml2's error callback, where an exception must not pass
// through libxml2's C code: it is held and rethrown once the read is over. Every
// allocation failing in turn: std::bad_alloc out of the constructor, nothing left
// behind, libxml2's error handler back in place; or the whole load.
TEST(AllocationFailure, EveryAllocationFailureOfAnObservedLoadOfSeveralSources) {
    const std::vector<std::string> sources{fixture, nalout_test::dataFile("reader/not_well_formed.xml"),
                                           nalout_test::dataFile("reader/same_identifier_twice.xml")};
    struct Observed {
        std::vector<std::string> told;
        Answers answers;
    };
    auto load = [&sources](Observed& observed) {
        SyslogCapture log;
        observed.told.clear();
        NALOUTTypeMapping registry(sources, [&observed](const NALO::TALVEN::UTILS::NALOUTDiagnostic& d) {
            observed.told.push_back(d.path + ":" + std::to_string(d.line) + " " + d.message);
        });
        observed.answers = answersOf(registry, log);
    };

    // The first load also warms up what lives on after it (the log capture's
    // buffer); the second counts the allocations of a load like the disturbed ones.
    Observed expected;
    expected.told.reserve(64);
    load(expected);
    ASSERT_GT(expected.told.size(), 5u) << "parser errors, logged lines and a lint note";
    Observed counted;
    counted.told.reserve(64);
    cxxAllocations.count();
    load(counted);
    const long allocations = cxxAllocations.disarm();

    for (long n = 1; n <= allocations + 1; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        const long liveBefore = cxxAllocations.liveBlocks();
        bool threw = false;
        {
            Observed observed;
            observed.told.reserve(64);
            cxxAllocations.failAt(n);
            try {
                load(observed);
                cxxAllocations.disarm();
                EXPECT_EQ(observed.told, expected.told);
                EXPECT_EQ(observed.answers, expected.answers);
            } catch (const std::bad_alloc&) {
                cxxAllocations.disarm();
                threw = true;
            }
        }
        EXPECT_EQ(threw, n <= allocations);
        EXPECT_EQ(xmlStructuredError, nullptr) << "libxml2's error handler was not restored";
        EXPECT_EQ(cxxAllocations.liveBlocks(), liveBefore) << "blocks left behind";
    }
}

// The C entry point builds its process-wide registry on its first call. A creation
// that runs out of memory must pass std::bad_alloc to the caller, release all it
// had built and leave no registry behind, so that the next call builds it afresh.
// Needs the fixture at the library's default path, which run_with_default_file.sh
// provides in a private mount namespace.
TEST(AllocationFailureCEntry, FailedCreationPassesOutAndTheNextCallCreatesTheRegistry) {
    const char* defaultFile = std::getenv("NALOUT_DEFAULT_FILE");
    if (defaultFile == nullptr || defaultFile != fixture) {
        GTEST_SKIP() << "needs " << fixture << " at the default path (run through run_with_default_file.sh)";
    }
    const std::vector<LogLine> creationLog{nalout_test::missingTypeWarning("test.undeclared-parent")};

    // The creation allocates the registry object, then what its construction does
    // (counted once the log capture has room for its line).
    expectedAnswers();
    long creationAllocations = 1;
    {
        SyslogCapture log;
        cxxAllocations.count();
        NALOUTTypeMapping registry;
        creationAllocations += cxxAllocations.disarm();
        ASSERT_EQ(log.lines(), creationLog);
    }

    for (long n = 1; n <= creationAllocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of the creation fails");
        const long liveBefore = cxxAllocations.liveBlocks();
        {
            SyslogCapture log;
            cxxAllocations.failAt(n);
            EXPECT_THROW(NALOUTTypeGetExts("test.archive"), std::bad_alloc);
            cxxAllocations.disarm();
            EXPECT_TRUE(isPrefix(log.lines(), creationLog)) << ::testing::PrintToString(log.lines());
        }
        EXPECT_EQ(cxxAllocations.liveBlocks(), liveBefore) << "blocks left behind";
    }

    {
        SyslogCapture log;
        char* exts = NALOUTTypeGetExts("test.archive");
        EXPECT_STREQ(exts, "archive pk packed-archive zip");
        std::free(exts);
        EXPECT_EQ(log.lines(), creationLog) << "this call should have created the registry";
    }
    {
        SyslogCapture log;
        char* exts = NALOUTTypeGetExts("test.archive.zip");
        EXPECT_STREQ(exts, "zip");
        std::free(exts);
        EXPECT_TRUE(log.lines().empty()) << "the registry should not be created again";
    }
}

}  // namespace
