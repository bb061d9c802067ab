// SPDX-License-Identifier: MIT
// Makes any bytes pass a compiled table's opening and checksums: the magic,
// version and size right, and block sums placed at the end and computed over what
// precedes them. What lies in the sections stays as it was, so that the checks of
// every index and offset behind the checksums are what a test or the fuzzer meets.
#ifndef NALOUT_TEST_TABLE_SEAL_H
#define NALOUT_TEST_TABLE_SEAL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "NALOUTTypeTable.h"

namespace nalout_test {

// False (bytes unchanged) when they are too short to hold a header and its sums;
// otherwise shortens them to the longest size that block sums can end.
inline bool sealTable(std::vector<unsigned char>& bytes) {
    using namespace NALO::TALVEN::UTILS::detail;
    const auto put = [&](std::size_t at, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    // sumsAt + 8 * blocks == size, where blocks covers sumsAt bytes.
    for (std::size_t size = bytes.size() / 8 * 8; size >= kHeaderSize + 8; size -= 8) {
        std::size_t blocks = 1;
        while (size - 8 * blocks >= kHeaderSize && (size - 8 * blocks + kBlockSize - 1) / kBlockSize != blocks) {
            ++blocks;
        }
        const std::size_t sumsAt = size - 8 * blocks;
        if (sumsAt < kHeaderSize) {
            continue;
        }
        bytes.resize(size);
        std::memcpy(bytes.data(), kTableMagic, sizeof kTableMagic);
        put(8, kTableVersion, 4);
        put(12, bytes[12] & (kTableComplete | kTableSystemSources), 4);
        put(16, size, 8);
        put(24, 0, 8);
        put(kLongestFields + 12, 0, 4);
        put(kSectionTable + 8 * kBlockSums, sumsAt, 4);
        put(kSectionTable + 8 * kBlockSums + 4, blocks, 4);
        for (std::size_t block = 0; block < blocks; ++block) {
            const std::size_t begin = block * kBlockSize;
            put(sumsAt + 8 * block, blockChecksum(bytes.data() + begin, std::min(kBlockSize, sumsAt - begin)), 8);
        }
        return true;
    }
    return false;
}

}  // namespace nalout_test

#endif
