// SPDX-License-Identifier: MIT
// The registry once loaded: what it holds, and the lookups of one stored type (its
// description, extension collection, MIME types and preferred tags). Reading and
// linking are in NALOUTTypeMapping.cpp, several sources in NALOUTTypeSources.cpp,
// the hierarchy in NALOUTTypeHierarchy.cpp, the lookups by file name and by MIME
// type beside their indexes.
#include "NALOUTIndexes.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

std::string detail::preferredTag(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

NALOUTTypeMapping::NALOUTTypeMapping(NALOUTTypeMapping&&) noexcept = default;
NALOUTTypeMapping& NALOUTTypeMapping::operator=(NALOUTTypeMapping&&) noexcept = default;
NALOUTTypeMapping::~NALOUTTypeMapping() = default;

bool NALOUTTypeMapping::isValid() const {
    return valid;
}

const NALOUTTypeMap& NALOUTTypeMapping::getTypes() const {
    return types;
}

const std::vector<NALOUTSourceReport>& NALOUTTypeMapping::getSourceReports() const {
    return sourceReports;
}

std::string NALOUTTypeMapping::getTypeDesc(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::string() : found->second.getDesc();
}

std::string NALOUTTypeMapping::getTypeExts(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::string() : found->second.getExts();
}

std::vector<std::string> NALOUTTypeMapping::getTypeMimeTypes(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::vector<std::string>() : found->second.getMimeTypes();
}

std::string NALOUTTypeMapping::getPreferredMimeType(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::string() : detail::preferredTag(found->second.getMimeTypes());
}

std::string NALOUTTypeMapping::getPreferredExtension(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::string() : detail::preferredTag(found->second.getOwnExts());
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
