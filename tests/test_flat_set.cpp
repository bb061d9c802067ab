// SPDX-License-Identifier: MIT
// The set every walk of the hierarchy keeps its bookkeeping in, white-box: its
// answers against std::set, and its work counted rather than timed. A table that
// lets its keys pile up into one probing cluster (a poor mix of the hash, a grow
// step that keeps using the old table's slot range) still gives right answers, but
// in time quadratic in the keys.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "NALOUTType.h"
#include "base/NALOUTOpenTable.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTType;
using NALO::TALVEN::UTILS::detail::AddressHash;
using NALO::TALVEN::UTILS::detail::FlatSet;
using NALO::TALVEN::UTILS::detail::TextHash;

using RecordSet = FlatSet<const NALOUTType*, AddressHash>;

constexpr std::size_t kDepth = 100000;
// Linear probing in a table at most half full looks at about 1.5 slots per key
// found and 2.5 per free slot found; erasing also looks at the rest of the key's
// cluster. 4 per operation leaves room without letting a cluster pass. Growing
// re-enters the keys, once per doubling: fewer re-entries than operations in all,
// hence the budget's factor 2.
constexpr double kMostProbesPerStep = 4.0;

template <typename Set>
bool withinBudget(const Set& set, std::size_t steps) {
    return static_cast<double>(set.probeCount()) <= kMostProbesPerStep * 2 * static_cast<double>(steps);
}

// Walks down the records as the extension collection descends a chain, then back
// up, and checks the probes per step as it goes (so that a quadratic table fails
// early instead of running for minutes).
void descendAndReturn(const std::vector<const NALOUTType*>& chain, const std::string& layout) {
    RecordSet onPath(nullptr);
    std::size_t steps = 0;
    for (const NALOUTType* record : chain) {
        ASSERT_TRUE(onPath.insert(record)) << layout;
        ++steps;
        if (steps % 1000 == 0) {
            ASSERT_TRUE(withinBudget(onPath, steps))
                << layout << ": " << onPath.probeCount() << " probes at depth " << steps;
        }
    }
    // The records already on the path are recognised: the cycle check.
    for (std::size_t i = 0; i < chain.size(); i += chain.size() / 10) {
        EXPECT_FALSE(onPath.insert(chain[i])) << layout << ": record " << i;
        ++steps;
    }
    for (auto record = chain.rbegin(); record != chain.rend(); ++record) {
        ASSERT_TRUE(onPath.erase(*record)) << layout;
        ++steps;
    }
    EXPECT_TRUE(withinBudget(onPath, steps)) << layout << ": " << onPath.probeCount() << " probes";
    // Emptied again: every record can enter anew.
    EXPECT_TRUE(onPath.insert(chain.front())) << layout;
}

// Visits every record once, as the extension set and the conformance test do, and
// asks again for each (every later path reaching it).
void visitEach(const std::vector<const NALOUTType*>& records, const std::string& layout) {
    RecordSet visited(nullptr);
    std::size_t steps = 0;
    for (const NALOUTType* record : records) {
        ASSERT_TRUE(visited.insert(record)) << layout;
        if (++steps % 1000 == 0) {
            ASSERT_TRUE(withinBudget(visited, steps)) << layout << ": " << visited.probeCount() << " probes";
        }
    }
    for (const NALOUTType* record : records) {
        ASSERT_FALSE(visited.insert(record)) << layout;
        ++steps;
    }
    EXPECT_TRUE(withinBudget(visited, steps)) << layout << ": " << visited.probeCount() << " probes";
}

void checkEveryUse(const std::vector<const NALOUTType*>& records, const std::string& layout) {
    descendAndReturn(records, layout);
    if (!::testing::Test::HasFatalFailure()) {
        visitEach(records, layout);
    }
}

TEST(FlatSetWork, LinearForRecordsInAMap) {
    std::map<std::string, NALOUTType> types;
    std::vector<const NALOUTType*> chain;
    for (std::size_t i = 0; i < kDepth; ++i) {
        chain.push_back(&types["test.level" + std::to_string(i)]);
    }
    checkEveryUse(chain, "map nodes");
}

TEST(FlatSetWork, LinearForContiguousRecords) {
    const std::vector<NALOUTType> records(kDepth);
    std::vector<const NALOUTType*> chain;
    for (const NALOUTType& record : records) {
        chain.push_back(&record);
    }
    checkEveryUse(chain, "contiguous records");
}

// Records at any regular stride, as an array or a heap handing out blocks of one
// size places them, spread over the table. (The addresses are only hashed, never
// followed.)
TEST(FlatSetWork, LinearForEveryStride) {
    constexpr std::size_t kStrideDepth = 20000;
    constexpr std::uintptr_t kBase = 0x7f3a12340000;
    for (std::uintptr_t stride = 8; stride <= 1024; stride += 8) {
        std::vector<const NALOUTType*> chain;
        for (std::size_t i = 0; i < kStrideDepth; ++i) {
            chain.push_back(reinterpret_cast<const NALOUTType*>(kBase + i * stride));
        }
        checkEveryUse(chain, "stride " + std::to_string(stride));
        if (HasFailure()) {
            return;
        }
    }
}

// Words, as the extension set and the supertypes keep them: views of strings that
// differ only in their last characters, short ones and ones past eight bytes.
template <typename Hash>
void insertWordsInLinearWork() {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < kDepth; ++i) {
        words.push_back("ext" + std::to_string(i));
        words.push_back("x-example-archive-" + std::to_string(i));
    }
    FlatSet<std::string_view, Hash> given{std::string_view()};
    std::size_t steps = 0;
    for (const std::string& word : words) {
        ASSERT_TRUE(given.insert(word));
        if (++steps % 1000 == 0) {
            ASSERT_TRUE(withinBudget(given, steps)) << given.probeCount() << " probes after " << steps << " words";
        }
    }
    for (const std::string& word : words) {
        const std::string copy = word;
        ASSERT_FALSE(given.insert(copy));
        ++steps;
    }
    EXPECT_TRUE(withinBudget(given, steps)) << given.probeCount() << " probes";
}

TEST(FlatSetWork, LinearForWords) {
    insertWordsInLinearWork<std::hash<std::string_view>>();
    insertWordsInLinearWork<TextHash>();
}

// TextHash reads every byte of a word, whatever its length: words that differ in
// one byte anywhere hash apart.
TEST(FlatSetWork, TextHashSeesEveryByte) {
    for (std::size_t length = 1; length <= 24; ++length) {
        const std::string word(length, 'a');
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = word;
            other[at] = 'b';
            EXPECT_NE(TextHash()(word), TextHash()(other)) << "length " << length << ", byte " << at;
        }
        EXPECT_NE(TextHash()(word), TextHash()(word + '\0')) << "length " << length;
    }
}

// Inserting and erasing in any order, over keys that collide in few bits, answers
// as std::set does; the key that marks a free slot is a member like any other.
TEST(FlatSetAnswers, AsAnOrderedSetUnderRandomInsertsAndErases) {
    std::mt19937 random(20261223);
    FlatSet<std::uint32_t> set(0);
    std::set<std::uint32_t> expected;
    for (int step = 0; step < 200000; ++step) {
        const std::uint32_t key = static_cast<std::uint32_t>(random() % 4096) * 64;
        switch (random() % 3) {
            case 0:
                ASSERT_EQ(set.insert(key), expected.insert(key).second) << "insert " << key << " at " << step;
                break;
            case 1:
                ASSERT_EQ(set.erase(key), expected.erase(key) == 1) << "erase " << key << " at " << step;
                break;
            default:
                ASSERT_EQ(set.contains(key), expected.count(key) == 1) << "contains " << key << " at " << step;
        }
    }
    for (std::uint32_t key = 0; key < 4096 * 64; key += 64) {
        ASSERT_EQ(set.contains(key), expected.count(key) == 1) << key;
    }
}

}  // namespace
