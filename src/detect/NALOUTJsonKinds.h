// SPDX-License-Identifier: MIT
// JSON: whether text is a JSON document (an object or an array), or the valid
// beginning of one where only the first bytes are given, and which of the
// platform's JSON kinds its keys make it (GeoJSON, JSON-LD, JSON Schema, JSON
// Patch, JRD, Jupyter notebooks, glTF).
//
// One pass over the bytes given, without recursion: time linear in them, memory
// one byte per open array or object (however deep it nests) and the keys and
// short string values of the first three levels that the rules look at (at most
// kJsonObservations of them, each cut to kJsonObservedLength bytes).
#ifndef NALOUT_JSON_KINDS_H
#define NALOUT_JSON_KINDS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kJsonObservations = 256;
constexpr std::size_t kJsonObservedLength = 128;

// application/json or one of its kinds, or empty when the bytes are not JSON.
// All of the data (totalSize equal to size) must be one whole document with
// nothing but white space after it; a prefix must be a valid beginning.
std::string_view jsonKind(const ByteSource& source);

std::vector<std::string_view> jsonKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_JSON_KINDS_H
