// SPDX-License-Identifier: MIT
// Spreads a hash (or an address) over all 64 bits before its high bits pick a slot
// of an open-addressing table.
#ifndef NALOUT_HASH_MIX_H
#define NALOUT_HASH_MIX_H

#include <cstdint>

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

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_HASH_MIX_H
