// SPDX-License-Identifier: MIT
// The types of a file's content, read from a compiled table: the name's patterns
// first, and when they give no single type, the magic rules by priority, the
// root-XML rules, and the test that tells text from binary data.
#ifndef NALOUT_CONTENT_TYPES_H
#define NALOUT_CONTENT_TYPES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// What detection gives: the types, best first, each once, and the MIME type of
// the pattern or rule that decided, as its package names it.
struct ContentAnswer {
    std::vector<TypeTable::Index> types;
    std::string mimeType;
};

// How many of a file's first bytes detection looks at: as many as the table's
// longest magic match reads, at least kContentReadMinimum (the text test and
// root-XML rules look at the start of the data) and at most kContentReadLimit,
// whatever a rule claims.
constexpr std::size_t kContentReadMinimum = 4096;
constexpr std::size_t kContentReadLimit = 64 * 1024;
std::size_t contentBytesWanted(const TypeTable& table);

// How many byte comparisons one detection may make in all, 2^24 (the platform's
// 473 rules need at most about 500,000 over 64 KiB): the magic rules are tried in
// order while it lasts, and a rule that would need more than is left, and every
// rule after it, does not match. However a package or a forged table makes its
// rules (values of any length, ranges of 2^32 offsets, many matches sharing one
// value), a detection's cost is bounded by it and by the number of matches, each
// read once (a match whose value cannot lie within the data compares nothing).
constexpr std::uint64_t kMagicCompareBudget = std::uint64_t(1) << 24;

// The types of data (its first bytes: a rule that would look past them does not
// match), named `name` (its base name counts; empty for none):
// 1. the name's best patterns (bestNameMatches): when they give one type, that
//    is the answer, whatever the data;
// 2. otherwise the data decides: the first magic rule that matches, in order of
//    priority (the higher first, then by MIME type); a root-XML rule of the
//    data's document element when no magic rule matched or the root-XML type is
//    (a subtype of) the magic rule's; without either, text/plain when the data
//    looks like text and application/octet-stream when it does not;
// 3. with several types from the name, the first of them that is what the data
//    gave or conforms to it wins; else a magic rule of priority 80 or more (as
//    GIO decides); else the name's first. The name's other types follow the
//    answer.
// A type chosen by name that claims no MIME type has the MIME type of its
// nearest supertype that does (public.ini: text/plain's).
//
// Empty data, where the name does not settle it, is application/x-zerosize, as
// GIO guesses it; an empty file is another matter (the caller's, below).
enum class EmptyData {
    IsZeroSize,   // the bytes given are all there are
    SaysNothing,  // an empty file, which may be one of /proc's: the name's first type, else text/plain
};
void contentTypesOf(const TypeTable& table, std::string_view name, const unsigned char* data, std::size_t size,
                    EmptyData empty, ContentAnswer& answer);

// The answer for a MIME type without looking at data ("inode/directory" for a
// directory): the types that claim it, and the MIME type itself.
void contentTypesOfMimeType(const TypeTable& table, std::string_view mimeType, ContentAnswer& answer);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_CONTENT_TYPES_H
