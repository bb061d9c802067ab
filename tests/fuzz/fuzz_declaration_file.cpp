// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes read as a type declaration file.
//
// Each input is written to a memory file and loaded with the path constructor, as
// a declaration file on disk would be, and again as the one source of a registry
// with a diagnostics observer, which must be told exactly the lines that go to the
// log, in order, and end with the same types. The registry's answers are then checked
// against what it stored: a failed load holds nothing, every key is its record's
// identifier, the lookups answer what the records say, and every extension
// collection equals the one an independent walk of the same links builds. The
// registry is moved before it is asked, so the links must survive the move.
//
// The library's log goes to the tests' syslog capture (tests/support), which keeps
// lines only while the observed load records them and drops the rest, so that the
// fuzzer's output is not flooded.
//
// Built with -fsanitize=fuzzer it is a libFuzzer target; built with
// fuzz_replay_main.cpp it replays given files (the regression inputs) in CTest.

#include <libxml/xmlerror.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTType;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_declaration_file: %s: %s\n", what, detail.c_str());
    std::abort();
}

void check(bool condition, const char* what, const std::string& detail) {
    if (!condition) {
        fail(what, detail);
    }
}

void ignoreXmlError(void*, const char*, ...) {}

// Extension collections grow by design with the number of conformance paths: a
// type listed k times in its parent's conformance list stands k times among its
// children, so a chain of L such declarations gives the top type k^L copies of the
// bottom type's extensions, and a few kilobytes of input ask for more memory than
// the machine has. The budget below bounds the work of the checking walk, which
// visits exactly the records getExts visits and builds a string of exactly its
// length; a type whose walk runs over it is not asked for its collection, and an
// input whose walks together use up the budget asks for no further collection. So
// the cost of an input is linear in its size plus the budget, never exponential.
// The checking walk recurses, so its depth is bounded too (the library's own walk
// does not recurse); a hierarchy that deep is not checked.
struct Budget {
    std::size_t visits = std::size_t{1} << 18;
    std::size_t bytes = std::size_t{4} << 20;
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

// The MIME-type, hierarchy and extension-set queries against the records: every
// declared MIME type finds its type, every supertype is one conformsTo agrees with,
// every subtype names the type, and every extension set whose collection the walk
// above builds within the same budget is that collection's words without repeats.
void checkMimeTypesAndHierarchy(const NALOUTTypeMapping& registry, const Children& children) {
    const auto& types = registry.getTypes();
    for (const auto& entry : types) {
        const std::string& key = entry.first;
        const NALOUTType& record = entry.second;
        const std::vector<std::string>& mimeTypes = record.getMimeTypes();
        check(registry.getTypeMimeTypes(key) == mimeTypes, "MIME types differ from the record's", key);
        check(registry.getPreferredMimeType(key) == (mimeTypes.empty() ? std::string() : mimeTypes.front()),
              "the preferred MIME type is not the first", key);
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

    Budget budget;
    for (const auto& entry : types) {
        Budget forType = budget;
        std::unordered_set<const NALOUTType*> onPath;
        std::string collection;
        const bool complete = collect(entry.second, children, onPath, forType, collection);
        budget.visits = forType.visits;
        if (budget.visits == 0) {
            break;
        }
        if (!complete) {
            continue;
        }
        budget.bytes -= collection.size();
        std::vector<std::string> expected;
        std::unordered_set<std::string> seen;
        for (std::size_t begin = 0; begin <= collection.size();) {
            std::size_t end = collection.find(' ', begin);
            end = end == std::string::npos ? collection.size() : end;
            std::string word = collection.substr(begin, end - begin);
            if (!word.empty() && seen.insert(word).second) {
                expected.push_back(std::move(word));
            }
            begin = end + 1;
        }
        check(registry.getTypeExtSet(entry.first) == expected,
              "extension set differs from the collection without repeats", entry.first);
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
    }
    checkMimeTypesAndHierarchy(registry, children);
}

// The memory file the inputs are written to, opened once.
int inputFile() {
    static const int fd = memfd_create("declaration-file", 0);
    if (fd < 0) {
        fail("memfd_create failed", "");
    }
    return fd;
}

void checkObservedLoad(const std::string& path, const NALOUTTypeMapping& single) {
    std::vector<std::string> toldLogged;
    std::vector<std::string> loggedLines;
    std::optional<NALOUTTypeMapping> loaded;
    {
        const nalout_test::SyslogCapture log;
        loaded.emplace(std::vector<std::string>{path}, [&toldLogged](const NALOUTDiagnostic& d) {
            check(d.line >= 0, "a diagnostic with a negative line", d.message);
            check(d.path == "/proc/self/fd/" + std::to_string(inputFile()), "a diagnostic about another file", d.path);
            if (d.origin == NALOUTDiagnostic::Origin::Logged) {
                toldLogged.push_back(d.logged);
            }
        });
        for (const nalout_test::LogLine& line : log.lines()) {
            loggedLines.push_back(line.text);
        }
    }
    const NALOUTTypeMapping& observed = *loaded;
    check(toldLogged == loggedLines, "the observer was not told exactly the logged lines",
          std::to_string(toldLogged.size()) + " told, " + std::to_string(loggedLines.size()) + " logged");
    check(observed.isValid() == single.isValid(), "one source loads unlike the path constructor", path);
    check(observed.getTypes().size() == single.getTypes().size(),
          "one source stores other types than the path constructor", std::to_string(observed.getTypes().size()));
    auto other = single.getTypes().begin();
    for (const auto& entry : observed.getTypes()) {
        check(entry.first == other->first, "one source stores another identifier", entry.first);
        ++other;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, ignoreXmlError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const int fd = inputFile();
    if (ftruncate(fd, 0) != 0 || (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        fail("cannot write the input to its memory file", std::to_string(size));
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    std::optional<NALOUTTypeMapping> loaded;
    loaded.emplace(path);
    NALOUTTypeMapping registry(std::move(*loaded));
    loaded.reset();
    checkRegistry(registry);
    checkObservedLoad(path, registry);
    return 0;
}
