// SPDX-License-Identifier: MIT
#include "NALOUTExtensionIndex.h"

#include "NALOUTAscii.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

void NALOUTTypeMapping::ExtensionIndex::build(const NALOUTTypeMap& types) {
    std::unordered_map<std::string, std::vector<std::string>> built;
    std::size_t longest = 0;
    built.reserve(types.size());
    for (const auto& entry : types) {
        for (std::string ext : entry.second.getOwnExts()) {
            if (ext.empty()) {
                continue;
            }
            detail::lowerAsciiInPlace(ext);
            if (ext.size() > longest) {
                longest = ext.size();
            }
            // The map is walked in ascending key order, so each list comes out
            // sorted, and a repeat can only be the last entry.
            std::vector<std::string>& ids = built[ext];
            if (ids.empty() || ids.back() != entry.first) {
                ids.push_back(entry.first);
            }
        }
    }
    idsByExtension.swap(built);
    longestExtension = longest;
}

std::vector<std::string> NALOUTTypeMapping::getTypesForFileName(const std::string& name) const {
    if (!extensionIndex) {
        return {};
    }
    ExtensionIndex& index = *extensionIndex;
    index.built.run([&] { index.build(types); });

    const std::size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base.back() == '.') {
        return {};
    }
    detail::lowerAsciiInPlace(base);
    // Candidates start after a dot at position 1 or later; only the last
    // longestExtension bytes can hold one that matches.
    std::size_t dot = base.size() > index.longestExtension + 1 ? base.size() - index.longestExtension - 1 : 1;
    for (dot = base.find('.', dot); dot != std::string::npos; dot = base.find('.', dot + 1)) {
        const auto found = index.idsByExtension.find(base.substr(dot + 1));
        if (found != index.idsByExtension.end()) {
            return found->second;
        }
    }
    return {};
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
