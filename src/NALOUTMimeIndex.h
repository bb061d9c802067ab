// SPDX-License-Identifier: MIT
// The registry's index from MIME type to the types that declare it, and the form
// in which MIME types are compared.
#ifndef NALOUT_MIME_INDEX_H
#define NALOUT_MIME_INDEX_H

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// mimeType without parameters (from the first ';' on) and surrounding white space,
// ASCII letters lower-cased: "Text/Plain ; charset=UTF-8" gives "text/plain". Empty
// when nothing is left; an empty form never matches.
std::string comparableMimeType(const std::string& mimeType);

// Comparable MIME type -> identifiers declaring it, ascending and unique. Its
// members are defined here, inline, so that they stay out of the exported symbols
// that the registry's members are matched by.
struct NALOUTTypeMapping::MimeIndex {
    std::once_flag built;
    std::unordered_map<std::string, std::vector<std::string>> idsByMimeType;

    void build(const NALOUTTypeMap& types) {
        for (const auto& entry : types) {
            for (const std::string& declared : entry.second.getMimeTypes()) {
                std::string mimeType = comparableMimeType(declared);
                if (mimeType.empty()) {
                    continue;
                }
                // The map is walked in ascending key order, so each list comes out
                // sorted, and a repeat can only be the last entry.
                std::vector<std::string>& ids = idsByMimeType[std::move(mimeType)];
                if (ids.empty() || ids.back() != entry.first) {
                    ids.push_back(entry.first);
                }
            }
        }
    }
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_MIME_INDEX_H
