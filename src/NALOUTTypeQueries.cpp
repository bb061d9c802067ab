// SPDX-License-Identifier: MIT
// The queries, answered once, from a compiled table: every caller's answer comes
// from here, whether the table is a mapped database file or a registry's records
// written into memory (NALOUTTypeMapping forwards its queries to such a table).
#include <algorithm>
#include <string>
#include <vector>

#include "NALOUTDatabaseStorage.h"
#include "NALOUTFileNames.h"
#include "NALOUTTagKeys.h"
#include "NALOUTTypeHierarchy.h"
#include "NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

using detail::TableGraph;
using detail::TypeTable;
namespace format = detail::format;

namespace {

// Turns a run of list elements into identifiers, in list order. Each element passes through
// typeIndex before idOf uses it as a record number.
std::vector<std::string> idsOfList(const TypeTable& table, std::uint32_t first, std::uint32_t count) {
    std::vector<std::string> ids;
    // The count comes from the table's bytes, so the reservation is capped by the size of the
    // whole list section; an outsized count does not become a huge allocation.
    ids.reserve(std::min<std::size_t>(count, table.count(format::kLists)));
    for (std::uint32_t i = 0; i < count; ++i) {
        ids.emplace_back(table.idOf(table.typeIndex(table.listAt(first, i))));
    }
    return ids;
}

// The strings of one of a type's lists: its first element is field firstField,
// its count field countField (none for kNone).
std::vector<std::string> stringsOf(const TypeTable& table, TypeTable::Index type, unsigned firstField,
                                   unsigned countField) {
    std::vector<std::string> result;
    // The result of a failed find can be passed straight in: kNone gives an empty list, which is
    // why several callers below do not test the index.
    if (type == TypeTable::kNone) {
        return result;
    }
    const std::size_t count = table.listCount(type, countField);
    const std::uint32_t first = table.typeField(type, firstField);
    result.reserve(std::min(count, table.count(format::kLists)));
    for (std::size_t i = 0; i < count; ++i) {
        // Copied into strings of their own, so the answer does not depend on the table once ask
        // has returned.
        result.emplace_back(table.str(table.listAt(first, i)));
    }
    return result;
}

std::vector<std::string> mimeTypesOf(const TypeTable& table, TypeTable::Index type) {
    return stringsOf(table, type, format::TypeRecord::kMimeTypesFirst, format::TypeRecord::kMimeTypesCount);
}

std::vector<std::string> ownExtsOf(const TypeTable& table, TypeTable::Index type) {
    return stringsOf(table, type, format::TypeRecord::kExtsFirst, format::TypeRecord::kExtsCount);
}

}  // namespace

bool NALOUTTypeDatabase::isValid() const {
    // Like the other queries below, this hands ask a function that gets the table as its argument,
    // so no method here keeps a reference to the table between calls.
    return storage->ask([](const TypeTable& table) { return table.isValid(); });
}

std::vector<NALOUTSourceReport> NALOUTTypeDatabase::getSourceReports() const {
    return storage->ask([](const TypeTable& table) {
        std::vector<NALOUTSourceReport> reports;
        reports.reserve(table.reportCount());
        for (std::size_t i = 0; i < table.reportCount(); ++i) {
            reports.push_back(table.report(i));
        }
        return reports;
    });
}

std::vector<std::string> NALOUTTypeDatabase::getIdentifiers() const {
    return storage->ask([](const TypeTable& table) {
        std::vector<std::string> ids;
        ids.reserve(table.typeCount());
        // Record order, which the writer takes from the order of the registry's map.
        for (TypeTable::Index type = 0; type < table.typeCount(); ++type) {
            ids.emplace_back(table.idOf(type));
        }
        return ids;
    });
}

bool NALOUTTypeDatabase::hasType(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) { return table.find(id) != TypeTable::kNone; });
}

std::vector<std::string> NALOUTTypeDatabase::getOwnExts(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) { return ownExtsOf(table, table.find(id)); });
}

std::vector<std::string> NALOUTTypeDatabase::getConformTo(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        // Reads the list of names, not the list of parent indexes, so a parent that no record
        // declares is returned as well.
        return stringsOf(table, table.find(id), format::TypeRecord::kParentNamesFirst,
                         format::TypeRecord::kParentCount);
    });
}

std::string NALOUTTypeDatabase::getTypeDesc(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        // An undeclared id and a type with an empty description both give an empty string; hasType
        // tells them apart.
        return type == TypeTable::kNone ? std::string() : std::string(table.descOf(type));
    });
}

std::string NALOUTTypeDatabase::getTypeExts(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        // An unknown id is answered here, without starting a walk of the hierarchy.
        return type == TypeTable::kNone ? std::string() : detail::extensionCollection(TableGraph(table), type);
    });
}

std::vector<std::string> NALOUTTypeDatabase::getTypeExtSet(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        return type == TypeTable::kNone ? std::vector<std::string>() : detail::extensionSet(TableGraph(table), type);
    });
}

std::vector<std::string> NALOUTTypeDatabase::getTypeMimeTypes(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) { return mimeTypesOf(table, table.find(id)); });
}

// The first MIME type in declared order that is not empty: "" and "image/png" give "image/png". An
// unknown id has an empty list and so gives an empty string.
std::string NALOUTTypeDatabase::getPreferredMimeType(const std::string& id) const {
    return storage->ask(
        [&id](const TypeTable& table) { return detail::preferredTag(mimeTypesOf(table, table.find(id))); });
}

// Looks at the type's own extensions only; getTypeExts and getTypeExtSet work through the
// hierarchy graph instead.
std::string NALOUTTypeDatabase::getPreferredExtension(const std::string& id) const {
    return storage->ask(
        [&id](const TypeTable& table) { return detail::preferredTag(ownExtsOf(table, table.find(id))); });
}

std::vector<std::string> NALOUTTypeDatabase::getTypesForFileName(const std::string& name) const {
    return storage->ask([&name](const TypeTable& table) { return detail::typesForFileName(table, name); });
}

std::vector<std::string> NALOUTTypeDatabase::getRankedTypesForFileName(const std::string& name) const {
    return storage->ask([&name](const TypeTable& table) { return detail::rankedTypesForFileName(table, name); });
}

std::string NALOUTTypeDatabase::getMimeTypeForFileName(const std::string& name) const {
    return storage->ask([&name](const TypeTable& table) { return detail::mimeTypeForFileName(table, name); });
}

std::vector<std::string> NALOUTTypeDatabase::getTypesForMimeType(const std::string& mimeType) const {
    return storage->ask([&mimeType](const TypeTable& table) {
        // The writer made its keys with the same comparableMimeType, so the argument has to be
        // brought to that form before the lookup.
        const std::string key = detail::comparableMimeType(mimeType);
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        // The writer stores no empty key, so an empty one is answered without a search. first and
        // count are used only after a hit.
        if (key.empty() || !table.findKey(format::kMimeKeys, key, format::keyHash(key), first, count)) {
            return std::vector<std::string>();
        }
        return idsOfList(table, first, count);
    });
}

bool NALOUTTypeDatabase::conformsTo(const std::string& id, const std::string& parent) const {
    return storage->ask([&](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        // A declared type conforms to itself without a walk. An undeclared id conforms to nothing,
        // not even to itself, because the index is tested first.
        return type != TypeTable::kNone && (id == parent || detail::reachesParent(TableGraph(table), type, parent));
    });
}

std::vector<std::string> NALOUTTypeDatabase::getSupertypes(const std::string& id) const {
    return storage->ask([&id](const TypeTable& table) {
        const TypeTable::Index type = table.find(id);
        return type == TypeTable::kNone ? std::vector<std::string>() : detail::supertypes(TableGraph(table), type, id);
    });
}

std::vector<std::string> NALOUTTypeDatabase::getSubtypes(const std::string& id) const {
    // The index is passed on even when it is kNone, together with the id itself. getSupertypes
    // differs: it answers an undeclared id with an empty list before any walk.
    return storage->ask(
        [&id](const TypeTable& table) { return detail::subtypes(TableGraph(table), table.find(id), id); });
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
