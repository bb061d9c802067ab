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

#include "table/NALOUTTableFormat.h"

namespace nalout_test {

// Writes value, `width` bytes little-endian, at `at`.
inline void putLittleEndian(std::vector<unsigned char>& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Recomputes the block sums of a table whose header is in place (its size and
// BLOCKSUMS fields right), after a change to any byte before the sums.
inline void resealBlocks(std::vector<unsigned char>& bytes) {
    using namespace NALO::TALVEN::UTILS::detail::format;
    const std::size_t sumsAt = load32(bytes.data() + 4 * sectionOffsetField(kBlockSums));
    const std::size_t blocks = load32(bytes.data() + 4 * (sectionOffsetField(kBlockSums) + 1));
    for (std::size_t block = 0; block < blocks && sumsAt + 8 * block + 8 <= bytes.size(); ++block) {
        const std::size_t begin = block * kBlockSize;
        putLittleEndian(bytes, sumsAt + 8 * block,
                        blockChecksum(bytes.data() + begin, std::min(kBlockSize, sumsAt - begin)), 8);
    }
}

// False (bytes unchanged) when they are too short to hold a header and its sums;
// otherwise shortens them to the longest size that block sums can end, and makes
// the magic, version, known flags, size and BLOCKSUMS fields right.
inline bool sealTable(std::vector<unsigned char>& bytes) {
    using namespace NALO::TALVEN::UTILS::detail::format;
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
        std::memcpy(bytes.data(), kMagic, sizeof kMagic);
        putLittleEndian(bytes, 4 * Header::kVersion, kVersion, 4);
        putLittleEndian(bytes, 4 * Header::kFlags, bytes[4 * Header::kFlags] & kKnownFlags, 4);
        putLittleEndian(bytes, 4 * Header::kSize, size, 8);
        putLittleEndian(bytes, 4 * sectionOffsetField(kBlockSums), sumsAt, 4);
        putLittleEndian(bytes, 4 * (sectionOffsetField(kBlockSums) + 1), blocks, 4);
        resealBlocks(bytes);
        return true;
    }
    return false;
}

}  // namespace nalout_test

#endif
