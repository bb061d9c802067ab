// SPDX-License-Identifier: MIT
// The types for a MIME type, matched as programs send one in a Content-Type.
#include "NALOUTAscii.h"
#include "NALOUTIndexes.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace {

// Compares with the six characters directly, so the answer does not depend on the locale and a
// negative char is handled like any other.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string detail::comparableMimeType(const std::string& mimeType) {
    // The parameters go first, so white space before the ';' is then trimmed as trailing: in
    // "Text/Plain ; charset=UTF-8" end is 11, then 10.
    std::size_t end = mimeType.find(';');
    if (end == std::string::npos) {
        end = mimeType.size();
    }
    std::size_t begin = 0;
    while (begin < end && isAsciiSpace(mimeType[begin])) {
        ++begin;
    }
    while (end > begin && isAsciiSpace(mimeType[end - 1])) {
        --end;
    }
    std::string result = mimeType.substr(begin, end - begin);
    lowerAsciiInPlace(result);
    return result;
}

detail::MimeIndex detail::MimeIndex::build(const NALOUTTypeMap& types) {
    return MimeIndex{IdentifiersByKey::build(types, [](const NALOUTType& record, auto add) {
        for (const std::string& declared : record.getMimeTypes()) {
            // Declared types pass through the same function as the queried one in
            // getTypesForMimeType; changing one side alone would make equal types miss each other.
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
    // "" and "; charset=UTF-8" both give an empty key, which skips the lookup.
    const std::vector<std::string>* found = key.empty() ? nullptr : index.find(key);
    return found == nullptr ? std::vector<std::string>() : *found;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
