// SPDX-License-Identifier: MIT
// The registry as a front: what it holds, the two lookups read from its records
// (the description and the extension collection), and every other query, which it
// hands to the table its load's value is written into on first use, the one
// engine (front/NALOUTTypeQueries.cpp). Reading and linking are in
// sources/NALOUTTypeMapping.cpp, several sources in sources/NALOUTTypeSources.cpp.
#include "NALOUTTypeMapping.h"

#include "NALOUTTypeDatabase.h"
#include "base/NALOUTPaths.h"
#include "query/NALOUTLanguages.h"
#include "sources/NALOUTRegistryState.h"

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

namespace {

// The registry's table: built by the first query that needs it, once, even when
// many threads ask at the same time; a build that runs out of memory leaves
// nothing and is tried again.
const NALOUTTypeDatabase& tableOf(const NALOUTTypeMapping& registry, const NALOUTTypeMapping::State& state) {
    state.tableBuilt.run([&] {
        std::unique_ptr<NALOUTTypeDatabase> built = NALOUTTypeDatabase::of(registry);
        state.table = std::move(built);
    });
    return *state.table;
}

}  // namespace

// A query answered by the table under the same name; a registry moved from has
// no types and answers as an empty one.
#define NALOUT_LINKED_QUERY(Result, name)                                \
    Result NALOUTTypeMapping::name(const std::string& argument) const {  \
        return state ? tableOf(*this, *state).name(argument) : Result(); \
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
    return state ? tableOf(*this, *state).getTypesForData(fileName, data, size) : std::vector<std::string>();
}

std::string NALOUTTypeMapping::getMimeTypeForData(const std::string& fileName, const void* data,
                                                  std::size_t size) const {
    return state ? tableOf(*this, *state).getMimeTypeForData(fileName, data, size) : std::string();
}

NALOUTDetection NALOUTTypeMapping::getDetectionForData(const std::string& fileName, const void* data,
                                                       std::size_t size) const {
    return state ? tableOf(*this, *state).getDetectionForData(fileName, data, size) : NALOUTDetection();
}

NALOUTDetection NALOUTTypeMapping::getDetectionForFile(const std::string& path) const {
    return state ? tableOf(*this, *state).getDetectionForFile(path) : NALOUTDetection();
}

std::string NALOUTTypeMapping::getTypeDescForLanguages(const std::string& id,
                                                       const std::vector<std::string>& languages) const {
    return state ? tableOf(*this, *state).getTypeDescForLanguages(id, languages) : std::string();
}

std::vector<std::string> NALOUTTypeMapping::environmentLanguages() {
    return detail::environmentLanguages();
}

bool NALOUTTypeMapping::conformsTo(const std::string& id, const std::string& parent) const {
    return state && tableOf(*this, *state).conformsTo(id, parent);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
