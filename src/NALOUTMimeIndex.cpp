// SPDX-License-Identifier: MIT
// A type's MIME types and preferred tags, and the types for a MIME type.
#include "NALOUTMimeIndex.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string comparableMimeType(const std::string& mimeType) {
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
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

std::vector<std::string> NALOUTTypeMapping::getTypeMimeTypes(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::vector<std::string>() : found->second.getMimeTypes();
}

std::string NALOUTTypeMapping::getPreferredMimeType(const std::string& id) const {
    const auto found = types.find(id);
    if (found == types.end() || found->second.getMimeTypes().empty()) {
        return std::string();
    }
    return found->second.getMimeTypes().front();
}

std::string NALOUTTypeMapping::getPreferredExtension(const std::string& id) const {
    const auto found = types.find(id);
    if (found == types.end()) {
        return std::string();
    }
    for (const std::string& ext : found->second.getOwnExts()) {
        if (!ext.empty()) {
            return ext;
        }
    }
    return std::string();
}

std::vector<std::string> NALOUTTypeMapping::getTypesForMimeType(const std::string& mimeType) const {
    if (!mimeIndex) {
        return {};
    }
    MimeIndex& index = *mimeIndex;
    std::call_once(index.built, [&] { index.build(types); });

    const std::string key = comparableMimeType(mimeType);
    if (key.empty()) {
        return {};
    }
    const auto found = index.idsByMimeType.find(key);
    return found == index.idsByMimeType.end() ? std::vector<std::string>() : found->second;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
