// SPDX-License-Identifier: MIT
// The tool's loading on its own (tools/Loading.cpp): running out of memory while it
// keeps the load's diagnostics must never hand back a registry with some of them
// missing, which check would then count short, or call clean.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "AllocationFault.h"
#include "Loading.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using nalout_test::cxxAllocations;

// What check would print for each diagnostic.
std::vector<std::string> locatedTexts(const uttype::LoadedRegistry& loaded) {
    std::vector<std::string> texts;
    for (const uttype::NALOUTDiagnostic& diagnostic : loaded.diagnostics) {
        texts.push_back(uttype::locatedText(diagnostic));
    }
    return texts;
}

// Every allocation of a load with several diagnostics fails in turn: the load
// either lets std::bad_alloc pass or keeps every diagnostic, never a part of them.
TEST(ToolLoading, EveryAllocationFailureThrowsOrKeepsEveryDiagnostic) {
    const std::vector<std::string> sources{nalout_test::dataFile("tool/missing-conformed-type.xml"),
                                           nalout_test::dataFile("reader/same_identifier_twice.xml"),
                                           nalout_test::dataFile("sources/broken.xml")};
    nalout_test::SyslogCapture log;
    const std::vector<std::string> expected =
        locatedTexts(uttype::loadRegistry(sources, uttype::SourceNames(), uttype::LoadEcho::None));
    ASSERT_GE(expected.size(), 5u) << "a linking warning, a lint note, a failed file's lines";
    log.clear();
    cxxAllocations.count();
    uttype::loadRegistry(sources, uttype::SourceNames(), uttype::LoadEcho::None);
    const long allocations = cxxAllocations.disarm();

    long threw = 0;
    for (long n = 1; n <= allocations + 1; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        log.clear();
        cxxAllocations.failAt(n);
        try {
            uttype::LoadedRegistry loaded =
                uttype::loadRegistry(sources, uttype::SourceNames(), uttype::LoadEcho::None);
            cxxAllocations.disarm();
            EXPECT_EQ(locatedTexts(loaded), expected);
        } catch (const std::bad_alloc&) {
            cxxAllocations.disarm();
            ++threw;
        }
    }
    EXPECT_GT(threw, 0);
}

}  // namespace
