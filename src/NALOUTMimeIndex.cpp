// SPDX-License-Identifier: MIT
// The types for a MIME type, matched as programs send one in a Content-Type.
#include "NALOUTAscii.h"
#include "NALOUTIndexes.h"
#include "NALOUTMimeInfo.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

detail::MimeIndex detail::MimeIndex::build(const NALOUTTypeMap& types) {
    return MimeIndex{IdentifiersByKey::build(types, [](const NALOUTType& record, auto add) {
        for (const std::string& declared : record.getMimeTypes()) {
            add(detail::comparableMimeType(declared));
        }
    })};
}

std::vector<std::string> NALOUTTypeMapping::getTypesForMimeType(const std::string& mimeType) const {
    if (!indexes) {
        return {};
    }
    const detail::MimeIndex& index = indexes->byMimeType.of(types);
    const std::string key = detail::comparableMimeType(mimeType);
    const std::vector<std::string>* found = key.empty() ? nullptr : index.find(key);
    return found == nullptr ? std::vector<std::string>() : *found;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
