// SPDX-License-Identifier: MIT
// The index behind getTypesForFileName: lower-cased own extension -> identifiers
// of the types declaring it, ascending and unique. Built once, on first use.
#ifndef NALOUT_EXTENSION_INDEX_H
#define NALOUT_EXTENSION_INDEX_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "NALOUTBuildOnce.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Private to the library, though nested in an exported class.
struct __attribute__((visibility("hidden"))) NALOUTTypeMapping::ExtensionIndex {
    detail::BuildOnce built;
    std::unordered_map<std::string, std::vector<std::string>> idsByExtension;
    // No candidate longer than this can match, so longer ones are never looked up.
    std::size_t longestExtension = 0;

    // Fills the index from the map, all or nothing.
    void build(const NALOUTTypeMap& types);
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_EXTENSION_INDEX_H
