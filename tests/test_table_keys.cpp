// SPDX-License-Identifier: MIT
// The key hashing of the compiled table: a MIME type in any ASCII case hashes,
// word by word, as its lower-cased form does, whatever its length and bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/NALOUTHashing.h"

namespace {

using namespace NALO::TALVEN::UTILS::detail;

TEST(TableKeys, EachByteOfAWordLoweredAsAsciiLowersIt) {
    for (int b = 0; b < 256; ++b) {
        const std::uint64_t word = std::uint64_t(b) * 0x0101010101010101ull;
        const int lowered = b >= 'A' && b <= 'Z' ? b + 32 : b;
        EXPECT_EQ(lowerAsciiWord(word), std::uint64_t(lowered) * 0x0101010101010101ull) << b;
    }
    // Neighbours do not carry into each other.
    EXPECT_EQ(lowerAsciiWord(loadWord("@AZ[`az{", 8)), loadWord("@az[`az{", 8));
}

TEST(TableKeys, AWordOfEverySizeHoldsItsBytesInOrder) {
    const char bytes[] = "\x01\x82\x03\xf4\x05\x06\x87\x08";
    for (std::size_t size = 0; size <= 8; ++size) {
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < size; ++i) {
            expected |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
        }
        EXPECT_EQ(loadWord(bytes, size), expected) << size;
    }
}

TEST(TableKeys, AFoldedKeyHashesAsItsLowerCase) {
    std::mt19937 random(20261225);
    for (int round = 0; round < 20000; ++round) {
        std::string key(random() % 40, ' ');
        for (char& c : key) {
            c = static_cast<char>(random() % 256);
        }
        std::string lower = key;
        for (char& c : lower) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        ASSERT_EQ(foldedWholeKeyHash(key), wholeKeyHash(lower)) << round;
    }
    EXPECT_NE(wholeKeyHash("text/plain"), wholeKeyHash(std::string("text/plain\0", 11)));  // the length counts
    EXPECT_EQ(foldedWholeKeyHash("Text/HTML"), wholeKeyHash("text/html"));
}

}  // namespace
