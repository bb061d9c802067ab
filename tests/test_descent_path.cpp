// SPDX-License-Identifier: MIT
// The work the extension collection's cycle guard does on a deep descent, counted
// rather than timed: a table that lets its records pile up into one probing
// cluster still gives right answers, but in time quadratic in the depth.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "NALOUTDescentPath.h"
#include "NALOUTType.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTType;
using NALO::TALVEN::UTILS::detail::DescentPath;

struct Frame {
    const NALOUTType* record;
};

constexpr std::size_t kDepth = 100000;
// Linear probing in a table at most half full looks at about 1.5 slots per record
// found and 2.5 per free slot found; 4 leaves room without letting a cluster pass.
// Growing re-enters the records on the path, once per doubling: fewer re-entries
// than steps in all, hence the budget's factor 2.
constexpr double kMostProbesPerStep = 4.0;

// Walks down the records as the extension collection descends a chain, then back
// up, and checks the probes per table step as it goes (so that a quadratic table
// fails early instead of running for minutes).
void descendAndReturn(const std::vector<const NALOUTType*>& chain, const char* layout) {
    DescentPath onPath;
    std::vector<Frame> path;
    std::size_t steps = 0;
    for (const NALOUTType* record : chain) {
        onPath.reserveOneMore(path);
        ASSERT_TRUE(onPath.enter(record)) << layout;
        path.push_back(Frame{record});
        ++steps;
        if (path.size() % 1000 == 0) {
            ASSERT_LE(static_cast<double>(onPath.probeCount()), kMostProbesPerStep * 2 * steps)
                << layout << ": at depth " << path.size();
        }
    }
    // The records already on the path are recognised: the cycle check.
    for (std::size_t i = 0; i < chain.size(); i += chain.size() / 10) {
        EXPECT_FALSE(onPath.enter(chain[i])) << layout << ": record " << i;
        ++steps;
    }
    while (!path.empty()) {
        onPath.leave(path.back().record);
        path.pop_back();
        ++steps;
    }
    EXPECT_LE(static_cast<double>(onPath.probeCount()), kMostProbesPerStep * 2 * steps) << layout;
    // Emptied again: every record can enter anew.
    EXPECT_TRUE(onPath.enter(chain.front())) << layout;
}

TEST(DescentPathWork, LinearInTheDepthForRecordsInAMap) {
    std::map<std::string, NALOUTType> types;
    std::vector<const NALOUTType*> chain;
    for (std::size_t i = 0; i < kDepth; ++i) {
        chain.push_back(&types["test.level" + std::to_string(i)]);
    }
    descendAndReturn(chain, "map nodes");
}

TEST(DescentPathWork, LinearInTheDepthForContiguousRecords) {
    const std::vector<NALOUTType> records(kDepth);
    std::vector<const NALOUTType*> chain;
    for (const NALOUTType& record : records) {
        chain.push_back(&record);
    }
    descendAndReturn(chain, "contiguous records");
}

// Records at any regular stride, as an array or a heap handing out blocks of one
// size places them, spread over the table. (The addresses are only hashed, never
// followed.)
TEST(DescentPathWork, LinearInTheDepthForEveryStride) {
    constexpr std::size_t kStrideDepth = 20000;
    constexpr std::uintptr_t kBase = 0x7f3a12340000;
    for (std::uintptr_t stride = 8; stride <= 1024; stride += 8) {
        std::vector<const NALOUTType*> chain;
        for (std::size_t i = 0; i < kStrideDepth; ++i) {
            chain.push_back(reinterpret_cast<const NALOUTType*>(kBase + i * stride));
        }
        descendAndReturn(chain, ("stride " + std::to_string(stride)).c_str());
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
