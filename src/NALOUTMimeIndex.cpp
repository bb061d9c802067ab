// SPDX-License-Identifier: MIT
// A type's MIME types and preferred tags, and the types for a MIME type.
#include "NALOUTMimeIndex.h"

#include <utility>

#include "NALOUTAscii.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string detail::comparableMimeType(const std::string& mimeType) {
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

void NALOUTTypeMapping::MimeIndex::build(const NALOUTTypeMap& types) {
    std::unordered_map<std::string, std::vector<std::string>> built;
    for (const auto& entry : types) {
        for (const std::string& declared : entry.second.getMimeTypes()) {
            std::string mimeType = detail::comparableMimeType(declared);
            if (mimeType.empty()) {
                continue;
            }
            // The map is walked in ascending key order, so each list comes out
            // sorted, and a repeat can only be the last entry.
            std::vector<std::string>& ids = built[std::move(mimeType)];
            if (ids.empty() || ids.back() != entry.first) {
                ids.push_back(entry.first);
            }
        }
    }
    idsByMimeType.swap(built);
}

std::vector<std::string> NALOUTTypeMapping::getTypeMimeTypes(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::vector<std::string>() : found->second.getMimeTypes();
}

namespace {

// The first value that is not empty: the preferred tag of a type.
std::string firstNonEmpty(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

}  // namespace

std::string NALOUTTypeMapping::getPreferredMimeType(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::string() : firstNonEmpty(found->second.getMimeTypes());
}

std::string NALOUTTypeMapping::getPreferredExtension(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::string() : firstNonEmpty(found->second.getOwnExts());
}

std::vector<std::string> NALOUTTypeMapping::getTypesForMimeType(const std::string& mimeType) const {
    if (!mimeIndex) {
        return {};
    }
    MimeIndex& index = *mimeIndex;
    index.built.run([&] { index.build(types); });

    const std::string key = detail::comparableMimeType(mimeType);
    if (key.empty()) {
        return {};
    }
    const auto found = index.idsByMimeType.find(key);
    return found == index.idsByMimeType.end() ? std::vector<std::string>() : found->second;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
