// SPDX-License-Identifier: MIT
// The index behind getTypesForMimeType: comparable MIME type -> identifiers of the
// types declaring it, ascending and unique. Built once, on first use.
#ifndef NALOUT_MIME_INDEX_H
#define NALOUT_MIME_INDEX_H

#include <string>
#include <unordered_map>
#include <vector>

#include "NALOUTBuildOnce.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace detail {

// mimeType without parameters (from the first ';' on) and surrounding white space,
// ASCII letters lower-cased: "Text/Plain ; charset=UTF-8" gives "text/plain". Empty
// when nothing is left; an empty form never matches.
std::string comparableMimeType(const std::string& mimeType);

}  // namespace detail

// Private to the library, though nested in an exported class.
struct __attribute__((visibility("hidden"))) NALOUTTypeMapping::MimeIndex {
    detail::BuildOnce built;
    std::unordered_map<std::string, std::vector<std::string>> idsByMimeType;

    // Fills the index from the map, all or nothing.
    void build(const NALOUTTypeMap& types);
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_MIME_INDEX_H
