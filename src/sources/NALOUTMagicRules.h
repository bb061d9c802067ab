// SPDX-License-Identifier: MIT
// What the MIME packages say about detection by content, as the package reader
// reads it: magic rules with their matches flattened and their values already
// turned into bytes, and root-XML rules. The compiled table keeps them as its
// MAGICRULES, MAGICMATCHES and ROOTXML records; matching those is
// query/NALOUTMagicMatching.h's.
#ifndef NALOUT_MAGIC_H
#define NALOUT_MAGIC_H

#include <cstdint>
#include <string>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// One `match`, flattened: a rule's matches in pre-order, each followed by its
// descendants.
struct MagicMatch {
    std::uint32_t offset = 0;       // first offset looked at
    std::uint32_t rangeLength = 1;  // offsets offset .. offset + rangeLength - 1 (range N:M: M - N + 1)
    std::uint32_t wordSize = 1;     // 2 or 4 for host16/host32: bytes swapped on a little-endian host
    std::string value;              // the bytes compared; numbers big-endian
    std::string mask;               // empty, or as long as value
    std::uint32_t subtreeSize = 1;  // this match and its descendants: its next sibling is at index + subtreeSize
};

// One `magic` element: its priority and its matches, flattened: any of its
// top-level matches (at 0, 0 + subtreeSize, ...) makes the rule match.
struct MimeMagic {
    int priority = 50;
    std::vector<MagicMatch> matches;
};

// One `root-XML` element: XML data whose document element has this namespace and
// local name (any name when localName is empty).
struct MimeRootXml {
    std::string namespaceURI;
    std::string localName;
};

// The last byte a match reads, plus one: how much of a file it needs. 64 bits,
// since an offset and a range may each come close to 2^32.
inline std::uint64_t magicMatchExtent(const MagicMatch& match) {
    return std::uint64_t{match.offset} + (match.rangeLength == 0 ? 0 : match.rangeLength - 1) + match.value.size();
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_MAGIC_H
