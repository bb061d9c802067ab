// SPDX-License-Identifier: MIT
// Whether a magic rule's matches match some data: over any accessor of the rule's
// matches (a compiled table's records) and over data the caller has read, with no
// allocation but for a nesting deeper than 64 levels.
//
// How much to read: the table's header holds the largest extent any rule reads. A
// caller that reads fewer bytes (a cap) hands over the data as it ends there: a
// match whose value would lie past the end does not match, exactly as if the file
// ended there, so a rule that needs bytes beyond the cap never matches.
#ifndef NALOUT_MAGIC_MATCH_H
#define NALOUT_MAGIC_MATCH_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// One match as magicMatches reads it; the views point into whatever holds it. An
// accessor of a rule's matches has two members: count(), and match(i) for
// i < count().
struct MagicMatchView {
    std::uint32_t offset = 0;
    std::uint32_t rangeLength = 1;
    std::uint32_t wordSize = 1;
    std::uint32_t subtreeSize = 1;
    std::string_view value;
    std::string_view mask;  // empty, or as long as value
};

namespace magic_detail {

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The value's byte j as the data holds it: words of a host match reversed on a
// little-endian host (word sizes are powers of two, checked by the caller).
inline std::size_t hostIndex(std::size_t j, std::uint32_t wordSize) {
    return kLittleEndianHost && wordSize > 1 ? j ^ (wordSize - 1) : j;
}

// Takes `work` from the budget: false (and the budget 0) when less is left.
inline bool spend(std::uint64_t& budget, std::uint64_t work) {
    if (work > budget) {
        budget = 0;
        return false;
    }
    budget -= work;
    return true;
}

// The match's own test, without its nested matches: its value (under its mask) at
// one of its offsets, looking only at offsets whose value lies within the data.
// Each byte compared costs one unit of the budget (eight bytes skipped over by the
// first byte's search, one); when the budget runs out, it does not match.
inline bool valueAtAnOffset(const MagicMatchView& m, const unsigned char* data, std::size_t size,
                            std::uint64_t& budget) {
    const std::size_t length = m.value.size();
    if (length > size || m.offset > size - length) {
        return false;
    }
    const std::uint64_t lastWanted = std::uint64_t{m.offset} + m.rangeLength - 1;
    const std::size_t last = lastWanted < size - length ? static_cast<std::size_t>(lastWanted) : size - length;
    const auto* value = reinterpret_cast<const unsigned char*>(m.value.data());
    const auto* mask = reinterpret_cast<const unsigned char*>(m.mask.data());
    const bool swapped = kLittleEndianHost && m.wordSize > 1;
    if (m.mask.empty() && !swapped) {
        // Candidates by their first byte, then the rest compared.
        const unsigned char* at = data + m.offset;
        const unsigned char* const end = data + last + 1;
        while (at < end) {
            const auto* found =
                static_cast<const unsigned char*>(std::memchr(at, value[0], static_cast<std::size_t>(end - at)));
            if (!spend(budget, std::uint64_t((found != nullptr ? found : end) - at) / 8 + 1) || found == nullptr) {
                return false;
            }
            std::size_t j = 1;
            while (j < length && found[j] == value[j]) {
                ++j;
            }
            if (!spend(budget, j)) {
                return false;
            }
            if (j == length) {
                return true;
            }
            at = found + 1;
        }
        return false;
    }
    for (std::size_t o = m.offset; o <= last; ++o) {
        std::size_t j = 0;
        for (; j < length; ++j) {
            const std::size_t k = hostIndex(j, m.wordSize);
            const unsigned char keep = mask != nullptr && !m.mask.empty() ? mask[k] : 0xff;
            if ((data[o + j] & keep) != (value[k] & keep)) {
                break;
            }
        }
        if (!spend(budget, j + 1)) {
            return false;
        }
        if (j == length) {
            return true;
        }
    }
    return false;
}

// A match no reader writes: an empty value, a mask of another length, a word size
// other than 1, 2 or 4 or one the value is not made of, no offsets.
inline bool malformed(const MagicMatchView& m) {
    return m.value.empty() || (!m.mask.empty() && m.mask.size() != m.value.size()) ||
           (m.wordSize != 1 && m.wordSize != 2 && m.wordSize != 4) || m.value.size() % m.wordSize != 0 ||
           m.rangeLength == 0;
}

}  // namespace magic_detail

// Whether the rule whose matches `matches` gives matches the data: any top-level
// match does; a match does when its value, compared under its mask
// ((data & mask) == (value & mask)), lies at one of its offsets, and it has no
// nested matches or any of them matches.
//
// Damage (a subtree size of zero, one that leaves its parent's range or runs past
// the rule, a malformed match) calls damaged(), which may throw; when it returns,
// the rule does not match. Each match is evaluated at most once, in one pass over
// the pre-order without recursion: a match that fails skips its subtree, a leaf
// whose every ancestor matched decides the rule.
template <class Matches, class Damaged>
bool magicMatches(const Matches& matches, const unsigned char* data, std::size_t size, Damaged&& damaged,
                  std::uint64_t& budget) {
    const std::size_t count = matches.count();
    // The ends of the sibling lists entered, innermost last; at most 64 levels
    // inline, deeper ones on the heap.
    std::size_t inlineEnds[64];
    std::vector<std::size_t> deepEnds;
    std::size_t depth = 0;
    const auto endAt = [&](std::size_t level) -> std::size_t& {
        return level < 64 ? inlineEnds[level] : deepEnds[level - 64];
    };
    std::size_t end = count;
    std::size_t i = 0;
    while (i < end || depth > 0) {
        if (i == end) {
            // Every match of a nested list failed, so did its parent: on with the
            // parent's next sibling, which starts where the list ended.
            end = endAt(--depth);
            continue;
        }
        const MagicMatchView m = matches.match(i);
        if (m.subtreeSize == 0 || m.subtreeSize > end - i || magic_detail::malformed(m)) {
            damaged();
            return false;
        }
        if (!magic_detail::valueAtAnOffset(m, data, size, budget)) {
            if (budget == 0) {
                return false;  // spent
            }
            i += m.subtreeSize;
            continue;
        }
        if (m.subtreeSize == 1) {
            return true;
        }
        if (depth >= 64) {
            deepEnds.resize(depth - 63);
        }
        endAt(depth++) = end;
        end = i + m.subtreeSize;
        ++i;
    }
    return false;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_MAGIC_MATCH_H
