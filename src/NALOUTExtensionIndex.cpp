// SPDX-License-Identifier: MIT
// The types of a file name, by the extensions the types declare.
#include "NALOUTAscii.h"
#include "NALOUTIndexes.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

detail::ExtensionIndex detail::ExtensionIndex::build(const NALOUTTypeMap& types) {
    return ExtensionIndex{IdentifiersByKey::build(types, [](const NALOUTType& record, auto add) {
        for (std::string ext : record.getOwnExts()) {
            lowerAsciiInPlace(ext);
            add(std::move(ext));
        }
    })};
}

std::vector<std::string> NALOUTTypeMapping::getTypesForFileName(const std::string& name) const {
    if (!indexes) {
        return {};
    }
    const detail::ExtensionIndex& index = indexes->byExtension.of(types);

    const std::size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base.back() == '.') {
        return {};
    }
    detail::lowerAsciiInPlace(base);
    // Candidates start after a dot at position 1 or later; only the last
    // longestKey() bytes can hold one that matches.
    std::size_t dot = base.size() > index.longestKey() + 1 ? base.size() - index.longestKey() - 1 : 1;
    for (dot = base.find('.', dot); dot != std::string::npos; dot = base.find('.', dot + 1)) {
        if (const std::vector<std::string>* found = index.find(base.substr(dot + 1))) {
            return *found;
        }
    }
    return {};
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
