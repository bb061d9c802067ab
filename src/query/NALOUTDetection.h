// SPDX-License-Identifier: MIT
// Detection by content over a compiled table: the platform's checking order, one
// function that runs its steps in order (the name, then the data when the name
// does not settle it), and what content alone tells beyond it.
#ifndef NALOUT_DETECTION_H
#define NALOUT_DETECTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"
#include "table/NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// What detection gives: the types, best first, each once; the MIME type of the
// pattern or rule that decided, as its package names it; whether that is sure,
// as GIO tells it; and, when asked for, the encoding of the bytes as libmagic
// names it.
struct ContentAnswer {
    std::vector<TypeTable::Index> types;
    std::string mimeType;
    bool certain = true;
    std::string_view encoding;
};

// How many of a file's first bytes detection looks at: as many as the table's
// longest magic match reads, at least kContentReadMinimum (the text test and
// root-XML rules look at the start of the data) and at most kContentReadLimit,
// whatever a rule claims.
constexpr std::size_t kContentReadMinimum = 4096;
constexpr std::size_t kContentReadLimit = 64 * 1024;
std::size_t contentBytesWanted(const TypeTable& table);

// Empty data, where the name does not settle it, is application/x-zerosize, as
// GIO guesses it; an empty file is another matter.
enum class EmptyData {
    IsZeroSize,   // the bytes given are all there are
    SaysNothing,  // an empty file, which may be one of /proc's: the name's first type, else text/plain
};

// The types of data (`source`: its first bytes, and for a file its size and a way
// to read further; a rule that would look past the first bytes does not match),
// named `name` (its base name counts; empty for none), in the checking order
// that contentTypesOf's definition spells out step by step. With `encoding`, the
// answer also says the bytes' encoding ("binary" for none).
void contentTypesOf(const TypeTable& table, std::string_view name, const ByteSource& source, EmptyData empty,
                    bool encoding, ContentAnswer& answer);

// The answer for a MIME type without looking at data ("inode/directory" for a
// directory): the types that claim it, and the MIME type itself; sure.
void contentTypesOfMimeType(const TypeTable& table, std::string_view mimeType, ContentAnswer& answer);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DETECTION_H
