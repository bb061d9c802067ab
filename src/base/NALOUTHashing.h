// SPDX-License-Identifier: MIT
// The library's one family of hash functions, for the compiled table's indexes and
// checksums (part of its file format: changing one changes the format's version)
// and for the open-addressing tables kept in memory.
//   keyHash           FNV-1a over a key's bytes from the last to the first, so that
//                     every suffix of a name is hashed in one backward pass
//                     (hashStep, finishHash): the indexes of extensions and patterns
//   wholeKeyHash      a key's 64-bit words mixed in one at a time, eight bytes a
//                     step: the indexes of identifiers and MIME types, and TextHash
//   blockChecksum     FNV-1a's step over 64-bit words: a table block's checksum
//   mixBits           spreads any hash, or an address, over 64 bits before its high
//                     bits pick a slot (OpenTable)
#ifndef NALOUT_HASHING_H
#define NALOUT_HASHING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// MurmurHash3's 64-bit finaliser. Multiplying alone (Fibonacci hashing) sends
// addresses at a regular stride to neighbouring slots whenever the stride times the
// golden ratio is close to a whole number (136-byte records: 84.05), and they pile
// up into one probing cluster.
inline std::uint64_t mixBits(std::uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    bits *= 0xc4ceb9fe1a85ec53ULL;
    bits ^= bits >> 33;
    return bits;
}

inline std::uint32_t load32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t load64(const unsigned char* p) {
    return std::uint64_t(load32(p)) | std::uint64_t(load32(p + 4)) << 32;
}

// The little-endian word of size bytes (at most 8), zero-padded; no byte past
// size is read. Two overlapping loads (or three bytes) instead of a loop of
// shifts: where they overlap, both hold the same bytes.
inline std::uint64_t loadWord(const char* bytes, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    if (size >= 4) {
        return std::uint64_t(load32(p)) | std::uint64_t(load32(p + size - 4)) << (8 * (size - 4));
    }
    if (size == 0) {
        return 0;
    }
    return std::uint64_t(p[0]) | std::uint64_t(p[size / 2]) << (8 * (size / 2)) |
           std::uint64_t(p[size - 1]) << (8 * (size - 1));
}
inline std::uint64_t loadFullWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? word : __builtin_bswap64(word);
}
// Each byte 'A' to 'Z' of a word made 'a' to 'z', the others as they are.
inline std::uint64_t lowerAsciiWord(std::uint64_t word) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = word & ~kHigh;
    const std::uint64_t atLeastA = low7 + 0x3f3f3f3f3f3f3f3full;  // bit 7 set from 'A' (0x41) on
    const std::uint64_t aboveZ = low7 + 0x2525252525252525ull;    // bit 7 set from '[' (0x5b) on
    const std::uint64_t upper = (atLeastA ^ aboveZ) & ~word & kHigh;
    return word | (upper >> 2);
}

// keyHash: FNV-1a from the last byte to the first, then mixed with what the key is
// of (kind), so that equal texts of different kinds hash apart.
constexpr std::uint32_t kHashSeed = 2166136261u;
inline std::uint32_t hashStep(std::uint32_t hash, unsigned char byte) {
    return (hash ^ byte) * 16777619u;
}
inline std::uint32_t finishHash(std::uint32_t hash, std::uint32_t kind) {
    hash ^= kind * 0x9e3779b9u;
    hash ^= hash >> 16;
    hash *= 0x85ebca6bu;
    hash ^= hash >> 13;
    return hash;
}
inline std::uint32_t keyHash(std::string_view key, std::uint32_t kind = 0) {
    std::uint32_t hash = kHashSeed;
    for (std::size_t i = key.size(); i-- > 0;) {
        hash = hashStep(hash, static_cast<unsigned char>(key[i]));
    }
    return finishHash(hash, kind);
}

// wholeKeyHash: the key's little-endian 64-bit words (the last one padded with zero
// bytes) mixed in one at a time, its length first. foldedWholeKeyHash folds each
// word to lower case first, and gives the hash of the lower-cased key.
template <bool kFolded>
inline std::uint32_t wholeKeyHashOf(std::string_view key, std::uint32_t kind) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ key.size();
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ (kFolded ? lowerAsciiWord(word) : word)) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    };
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        mix(loadFullWord(key.data() + i));
    }
    if (i < key.size()) {
        mix(loadWord(key.data() + i, key.size() - i));
    }
    return finishHash(static_cast<std::uint32_t>(hash ^ (hash >> 29)), kind);
}
inline std::uint32_t wholeKeyHash(std::string_view key, std::uint32_t kind = 0) {
    return wholeKeyHashOf<false>(key, kind);
}
inline std::uint32_t foldedWholeKeyHash(std::string_view key, std::uint32_t kind = 0) {
    return wholeKeyHashOf<true>(key, kind);
}

// The checksum of a table block: FNV-1a's step over its little-endian 64-bit words
// (eight times fewer multiplications than over bytes), then its tail bytes and its
// size.
inline std::uint64_t blockChecksum(const unsigned char* data, std::size_t size) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        hash ^= load64(data + i);
        hash *= 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    for (; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash ^ size;
}

// The hashes of the keys the in-memory tables keep.
// Text, eight bytes a step: for the short words the walks keep, a load or two and
// a multiply, where std::hash calls out to hash bytes.
struct TextHash {
    std::size_t operator()(std::string_view text) const { return wholeKeyHash(text); }
};
// An address (a record, a node), by its bits.
struct AddressHash {
    template <typename Pointee>
    std::size_t operator()(const Pointee* address) const {
        return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(address));
    }
};
// A small number (a type's index), as it is.
struct NumberHash {
    std::size_t operator()(std::uint32_t number) const { return number; }
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_HASHING_H
