// SPDX-License-Identifier: MIT
// The registry once loaded: what it holds, the two lookups read from its records
// (the description and the extension collection), and every other query, which it
// hands to its records linked into a compiled table, the one engine
// (NALOUTTypeQueries.cpp). Reading and linking are in NALOUTTypeMapping.cpp,
// several sources in NALOUTTypeSources.cpp.
#include "NALOUTTypeMapping.h"
#include "base/NALOUTPaths.h"
#include "query/NALOUTLanguages.h"
#include "sources/NALOUTEngine.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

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

std::vector<std::string> NALOUTTypeMapping::systemSourcePlaces() {
    return std::vector<std::string>(std::begin(detail::kSystemSourcePlaces), std::end(detail::kSystemSourcePlaces));
}

std::string NALOUTTypeMapping::getTypeDesc(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::string() : found->second.getDesc();
}

std::string NALOUTTypeMapping::getTypeExts(const std::string& id) const {
    const auto found = types.find(id);
    return found == types.end() ? std::string() : found->second.getExts();
}

// A query answered by the linked table under the same name; a registry moved
// from has no types and answers as an empty one.
#define NALOUT_LINKED_QUERY(Result, name)                                  \
    Result NALOUTTypeMapping::name(const std::string& argument) const {    \
        return engine ? engine->database(*this).name(argument) : Result(); \
    }

NALOUT_LINKED_QUERY(std::vector<std::string>, getTypeMimeTypes)
NALOUT_LINKED_QUERY(std::string, getPreferredMimeType)
NALOUT_LINKED_QUERY(std::string, getPreferredExtension)
NALOUT_LINKED_QUERY(std::vector<std::string>, getTypesForFileName)
NALOUT_LINKED_QUERY(std::vector<std::string>, getRankedTypesForFileName)
NALOUT_LINKED_QUERY(std::string, getMimeTypeForFileName)
NALOUT_LINKED_QUERY(std::vector<std::string>, getTypesForMimeType)
NALOUT_LINKED_QUERY(std::vector<std::string>, getSupertypes)
NALOUT_LINKED_QUERY(std::vector<std::string>, getSubtypes)
NALOUT_LINKED_QUERY(std::vector<std::string>, getTypeExtSet)

NALOUT_LINKED_QUERY(std::vector<std::string>, getTypesForFile)
NALOUT_LINKED_QUERY(std::string, getMimeTypeForFile)
NALOUT_LINKED_QUERY(std::string, getIconName)
NALOUT_LINKED_QUERY(std::string, getGenericIconName)

#undef NALOUT_LINKED_QUERY

std::vector<std::string> NALOUTTypeMapping::getTypesForData(const std::string& fileName, const void* data,
                                                            std::size_t size) const {
    return engine ? engine->database(*this).getTypesForData(fileName, data, size) : std::vector<std::string>();
}

std::string NALOUTTypeMapping::getMimeTypeForData(const std::string& fileName, const void* data,
                                                  std::size_t size) const {
    return engine ? engine->database(*this).getMimeTypeForData(fileName, data, size) : std::string();
}

std::string NALOUTTypeMapping::getTypeDescForLanguages(const std::string& id,
                                                       const std::vector<std::string>& languages) const {
    return engine ? engine->database(*this).getTypeDescForLanguages(id, languages) : std::string();
}

std::vector<std::string> NALOUTTypeMapping::environmentLanguages() {
    return detail::environmentLanguages();
}

bool NALOUTTypeMapping::conformsTo(const std::string& id, const std::string& parent) const {
    return engine && engine->database(*this).conformsTo(id, parent);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
