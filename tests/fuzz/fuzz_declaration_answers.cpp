// SPDX-License-Identifier: MIT
// Fuzz target, checking: arbitrary bytes read once as a type declaration file,
// with the path constructor, as a declaration file on disk would be, and the
// registry's answers checked against what it stored: a failed load holds nothing,
// every key is its record's identifier, the lookups answer what the records say,
// and every extension collection equals the one an independent walk of the same
// links builds. The registry is moved before it is asked, so the links must survive
// the move. The walks are bounded (Budget below), so an input costs at most a few
// milliseconds more than reading it.
//
// The library's log goes to the tests' syslog capture (tests/support), which keeps
// nothing here, so that the fuzzer's output is not flooded.
//
// Built with -fsanitize=fuzzer it is a libFuzzer target; built with
// fuzz_replay_main.cpp it replays given files (the regression inputs) in CTest.

#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "NALOUTTypeMapping.h"

using NALO::TALVEN::UTILS::NALOUTType;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

void check(bool condition, const char* what, const std::string& detail) {
    if (!condition) {
        nalout_fuzz::fail("fuzz_declaration_answers", what, detail);
    }
}

// Extension collections grow by design with the number of conformance paths: a
// type listed k times in its parent's conformance list stands k times among its
// children, so a chain of L such declarations gives the top type k^L copies of the
// bottom type's extensions, and a few kilobytes of input ask for more memory than
// the machine has. The budget below bounds the work of the checking walk, which
// visits exactly the records getExts visits and builds a string of exactly its
// length; a type whose walk runs over it is not asked for its collection, and an
// input whose walks together use up the budget asks for no further collection. So
// the cost of an input is linear in its size plus the budget, never exponential.
// The budget is what one input may spend beyond reading it: a hierarchy like the
// shipped file's (255 types, about 1,700 visits in all) is still checked whole,
// and the target keeps its speed on the inputs built to blow up.
// The checking walk recurses, so its depth is bounded too (the library's own walk
// does not recurse); a hierarchy that deep is not checked.
struct Budget {
    std::size_t visits = std::size_t{1} << 13;
    std::size_t bytes = std::size_t{256} << 10;
    std::size_t depth = 2000;
};

using Children = std::unordered_map<const NALOUTType*, std::vector<const NALOUTType*>>;

// The links as the registry makes them: every stored record, in key order, under
// each stored type its conformance list names, once per naming.
Children linksOf(const NALOUTTypeMapping& registry) {
    Children children;
    const auto& types = registry.getTypes();
    for (const auto& entry : types) {
        for (const std::string& parentId : entry.second.getConformTo()) {
            const auto parent = types.find(parentId);
            if (parent != types.end()) {
                children[&parent->second].push_back(&entry.second);
            }
        }
    }
    return children;
}

// The extension collection of record, built recursively from its own extensions
// and its children's collections: own extensions joined by single spaces, then
// each non-empty child collection after a space (none before the first word); a
// child already on the path from the top is skipped. False when the budget runs
// out before the collection is complete.
bool collect(const NALOUTType& record, const Children& children, std::unordered_set<const NALOUTType*>& onPath,
             Budget& budget, std::string& out) {
    if (budget.visits == 0 || onPath.size() >= budget.depth) {
        return false;
    }
    --budget.visits;
    std::string result;
    for (const std::string& ext : record.getOwnExts()) {
        if (!result.empty()) {
            result += ' ';
        }
        result += ext;
        if (result.size() > budget.bytes) {
            return false;
        }
    }
    const auto linked = children.find(&record);
    if (linked != children.end()) {
        onPath.insert(&record);
        for (const NALOUTType* child : linked->second) {
            if (onPath.count(child) != 0) {
                continue;
            }
            std::string part;
            if (!collect(*child, children, onPath, budget, part)) {
                return false;
            }
            if (part.empty()) {
                continue;
            }
            if (!result.empty()) {
                result += ' ';
            }
            result += part;
            if (result.size() > budget.bytes) {
                return false;
            }
        }
        onPath.erase(&record);
    }
    out = std::move(result);
    return true;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool ascendingAndUnique(const std::vector<std::string>& list) {
    return std::adjacent_find(list.begin(), list.end(), std::greater_equal<std::string>()) == list.end();
}

// A MIME type that something can match: text other than white space before any ';'.
bool matchableMimeType(const std::string& mimeType) {
    const std::string type = mimeType.substr(0, mimeType.find(';'));
    return type.find_first_not_of(" \t\n\r\v\f") != std::string::npos;
}

// The words of a collection, each once, where it first occurs.
std::vector<std::string> distinctWords(const std::string& collection) {
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    for (std::size_t begin = 0; begin <= collection.size();) {
        std::size_t end = collection.find(' ', begin);
        end = end == std::string::npos ? collection.size() : end;
        std::string word = collection.substr(begin, end - begin);
        if (!word.empty() && seen.insert(word).second) {
            words.push_back(std::move(word));
        }
        begin = end + 1;
    }
    return words;
}

// The first MIME type that is not empty, or the empty string.
std::string firstNonEmpty(const std::vector<std::string>& mimeTypes) {
    for (const std::string& mimeType : mimeTypes) {
        if (!mimeType.empty()) {
            return mimeType;
        }
    }
    return std::string();
}

// The MIME-type and hierarchy queries against the records: every declared MIME type
// finds its type, every supertype is one conformsTo agrees with, every subtype names
// the type.
void checkMimeTypesAndHierarchy(const NALOUTTypeMapping& registry) {
    const auto& types = registry.getTypes();
    for (const auto& entry : types) {
        const std::string& key = entry.first;
        const NALOUTType& record = entry.second;
        const std::vector<std::string>& mimeTypes = record.getMimeTypes();
        check(registry.getTypeMimeTypes(key) == mimeTypes, "MIME types differ from the record's", key);
        check(registry.getPreferredMimeType(key) == firstNonEmpty(mimeTypes),
              "the preferred MIME type is not the first non-empty one", key);
        for (const std::string& mimeType : mimeTypes) {
            const std::vector<std::string> found = registry.getTypesForMimeType(mimeType);
            check(ascendingAndUnique(found), "types for a MIME type not ascending and unique", mimeType);
            check(contains(found, key) == matchableMimeType(mimeType), "a type is not found by its own MIME type",
                  key + " " + mimeType);
        }

        const std::vector<std::string> supertypes = registry.getSupertypes(key);
        std::unordered_set<std::string> distinct(supertypes.begin(), supertypes.end());
        check(distinct.size() == supertypes.size() && distinct.count(key) == 0,
              "supertypes repeat or hold the type itself", key);
        for (const std::string& supertype : supertypes) {
            check(registry.conformsTo(key, supertype), "a supertype is not conformed to", key + " -> " + supertype);
        }
        for (const std::string& parent : record.getConformTo()) {
            check(parent == key || distinct.count(parent) == 1, "a declared parent is no supertype",
                  key + " -> " + parent);
            check(contains(registry.getSubtypes(parent), key), "a type is not among its parent's subtypes",
                  parent + " <- " + key);
        }
        const std::vector<std::string> subtypes = registry.getSubtypes(key);
        check(ascendingAndUnique(subtypes), "subtypes not ascending and unique", key);
        for (const std::string& subtype : subtypes) {
            const auto found = types.find(subtype);
            check(found != types.end() && contains(found->second.getConformTo(), key),
                  "a subtype does not name the type", key + " <- " + subtype);
        }
    }
}

void checkRegistry(const NALOUTTypeMapping& registry) {
    const auto& types = registry.getTypes();
    if (!registry.isValid()) {
        check(types.empty(), "a failed load kept types", std::to_string(types.size()));
        return;
    }

    for (const auto& entry : types) {
        const std::string& key = entry.first;
        const NALOUTType& record = entry.second;
        check(record.getId() == key, "record stored under another identifier", key);
        check(registry.getTypeDesc(key) == record.getDesc(), "description differs from the record's", key);
        check(registry.conformsTo(key, key), "a stored type does not conform to itself", key);
        for (const std::string& parent : record.getConformTo()) {
            check(registry.conformsTo(key, parent), "a declared conformance is not found", key + " -> " + parent);
        }
        // A file name whose whole extension is one of the type's own finds the type.
        for (const std::string& ext : record.getOwnExts()) {
            if (ext.empty() || ext.back() == '.' || ext.find('/') != std::string::npos) {
                continue;
            }
            const std::vector<std::string> found = registry.getTypesForFileName("file." + ext);
            bool listed = false;
            for (const std::string& id : found) {
                listed = listed || id == key;
            }
            check(listed, "a type is not found by its own extension", key + " ." + ext);
        }
    }

    const Children children = linksOf(registry);
    Budget budget;
    for (const auto& entry : types) {
        Budget forType = budget;
        std::unordered_set<const NALOUTType*> onPath;
        std::string expected;
        const bool complete = collect(entry.second, children, onPath, forType, expected);
        budget.visits = forType.visits;
        if (budget.visits == 0) {
            break;
        }
        if (!complete) {
            continue;
        }
        budget.bytes -= expected.size();
        const std::string exts = registry.getTypeExts(entry.first);
        check(exts == expected, "extension collection differs from the walk of its links",
              entry.first + ": \"" + exts + "\" instead of \"" + expected + "\"");
        check(entry.second.getExts() == exts, "the record's collection differs from the lookup's", entry.first);
        check(registry.getTypeExtSet(entry.first) == distinctWords(expected),
              "extension set differs from the collection without repeats", entry.first);
    }
    checkMimeTypesAndHierarchy(registry);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, nalout_fuzz::ignoreXmlError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = nalout_fuzz::writeInput(data, size);

    std::optional<NALOUTTypeMapping> loaded;
    loaded.emplace(path);
    NALOUTTypeMapping registry(std::move(*loaded));
    loaded.reset();
    checkRegistry(registry);
    return 0;
}
