// SPDX-License-Identifier: MIT
// The registry's lazily built indexes. Each is built from the map on its first use,
// exactly once even when many threads ask at the same time, and a build that runs
// out of memory leaves nothing and is tried again by the next use. Construction
// pays for none of them.
//
// Adding an index is one member of NALOUTTypeMapping::Indexes below, naming a type
// with `static T build(const NALOUTTypeMap&, ...)`, whose further arguments are
// those the index's `of` passes on (the ranked index also takes the MIME types the
// packages added). Indexes also keeps that MIME data: what construction read
// beside the map, which the ranked index is built from.
#ifndef NALOUT_INDEXES_H
#define NALOUT_INDEXES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NALOUTBuildOnce.h"
#include "NALOUTFileNames.h"
#include "NALOUTMimeInfo.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// An index kept beside the map it is built from.
template <typename Index>
class LazyIndex {
  public:
    // The index of types, built by the first call. Every call must pass the same
    // map (and the same further arguments, handed to build); the index reflects
    // them as they stood at the first call.
    template <typename... Also>
    const Index& of(const NALOUTTypeMap& types, const Also&... also) const {
        once.run([&] {
            // Built aside, then swapped in whole: a failed build publishes nothing.
            Index built = Index::build(types, also...);
            index = std::move(built);
        });
        return index;
    }

  private:
    mutable BuildOnce once;
    mutable Index index;
};

// A key -> the identifiers of the stored types having it, ascending and unique:
// what the lookups by file name and by MIME type answer from.
class IdentifiersByKey {
  public:
    // keysOf(record, add) calls add(key) for each key of the record, in the form
    // lookups compare (empty keys are skipped).
    template <typename KeysOf>
    static IdentifiersByKey build(const NALOUTTypeMap& types, KeysOf keysOf) {
        IdentifiersByKey index;
        index.identifiers.reserve(types.size());
        for (const auto& entry : types) {
            keysOf(entry.second, [&](std::string key) {
                if (key.empty()) {
                    return;
                }
                if (key.size() > index.longest) {
                    index.longest = key.size();
                }
                // The map is walked in ascending key order, so each list comes out
                // sorted, and a repeat can only be the last entry.
                std::vector<std::string>& ids = index.identifiers[std::move(key)];
                if (ids.empty() || ids.back() != entry.first) {
                    ids.push_back(entry.first);
                }
            });
        }
        return index;
    }

    // The identifiers having key, or null.
    const std::vector<std::string>* find(const std::string& key) const {
        const auto found = identifiers.find(key);
        return found == identifiers.end() ? nullptr : &found->second;
    }
    // No key longer than this is in the index.
    std::size_t longestKey() const { return longest; }

  private:
    std::unordered_map<std::string, std::vector<std::string>> identifiers;
    std::size_t longest = 0;
};

// Lower-cased own extension -> types (NALOUTExtensionIndex.cpp).
struct ExtensionIndex : IdentifiersByKey {
    static ExtensionIndex build(const NALOUTTypeMap& types);

    // For typesForFileName (NALOUTFileNames.h).
    std::size_t longestExtensionKey() const { return longestKey(); }
    bool typesOfExtension(std::string_view key, std::vector<std::string>& ids) const {
        const std::vector<std::string>* found = find(std::string(key));
        if (found != nullptr) {
            ids = *found;
        }
        return found != nullptr;
    }
};

// Comparable MIME type -> types (NALOUTMimeIndex.cpp).
// A MIME type as the MIME lookups compare it: without parameters and surrounding
// white space, ASCII letters lower-cased (empty: never matches).
std::string comparableMimeType(const std::string& mimeType);

// The first value that is not empty: a type's preferred MIME type or extension
// (NALOUTTypeRegistry.cpp).
std::string preferredTag(const std::vector<std::string>& values);

struct MimeIndex : IdentifiersByKey {
    static MimeIndex build(const NALOUTTypeMap& types);
};

// File name -> the types of its best-matching patterns, best first: the declared
// types' own extensions and the MIME database's patterns (NALOUTExtensionIndex.cpp).
class NameIndex {
  public:
    static NameIndex build(const NALOUTTypeMap& types, const MimeTypeData& mime);

    struct Entry {
        const std::string* id;  // a key of the map the index is built from
        int weight;
        std::size_t length;  // of the pattern
        bool caseSensitive;
        bool declared;
        std::string pattern;  // for a case-sensitive entry or a glob: as given
    };

    // What the index holds, for the compiled database: visit(kind, key, entry) for
    // each entry (a glob's key is its pattern).
    template <typename Visit>
    void forEachEntry(Visit visit) const {
        for (const auto& group : literals) {
            for (const Entry& entry : group.second) {
                visit(kLiteralName, group.first, entry);
            }
        }
        for (const auto& group : suffixes) {
            for (const Entry& entry : group.second) {
                visit(kSuffixPattern, group.first, entry);
            }
        }
        for (const auto& group : extensions) {
            for (const Entry& entry : group.second) {
                visit(kExtensionPattern, group.first, entry);
            }
        }
        for (const Entry& entry : globs) {
            visit(kGlobPattern, entry.pattern, entry);
        }
    }

    // For rankedTypesForFileName (NALOUTFileNames.h).
    using IdToken = const std::string*;
    template <typename Visit>
    void forEachPattern(PatternKind kind, std::string_view key, Visit visit) const {
        const auto& groups = kind == kLiteralName ? literals : kind == kSuffixPattern ? suffixes : extensions;
        const auto found = groups.find(std::string(key));
        if (found != groups.end()) {
            for (const Entry& entry : found->second) {
                visit(entry);
            }
        }
    }
    template <typename Visit>
    void forEachGlob(Visit visit) const {
        for (const Entry& entry : globs) {
            visit(entry);
        }
    }
    std::size_t longestPattern(PatternKind kind) const {
        return kind == kSuffixPattern ? longestSuffix : kind == kExtensionPattern ? longestExtension : 0;
    }
    IdToken tokenOf(const Entry& entry) const { return entry.id; }
    bool idBefore(IdToken a, IdToken b) const { return *a < *b; }
    std::string idText(IdToken id) const { return *id; }

  private:
    // Keys lower-cased.
    std::unordered_map<std::string, std::vector<Entry>> literals;
    std::unordered_map<std::string, std::vector<Entry>> suffixes;    // "*SUFFIX" patterns
    std::unordered_map<std::string, std::vector<Entry>> extensions;  // declared extensions
    std::vector<Entry> globs;                                        // every other pattern
    std::size_t longestSuffix = 0;
    std::size_t longestExtension = 0;
};

}  // namespace detail

// Private to the library, though nested in an exported class.
struct __attribute__((visibility("hidden"))) NALOUTTypeMapping::Indexes {
    detail::LazyIndex<detail::ExtensionIndex> byExtension;
    detail::LazyIndex<detail::MimeIndex> byMimeType;
    // What the MIME database added at construction, and the ranked file-name index
    // built from it and the declared extensions on first use.
    detail::MimeTypeData mimeTypes;
    detail::LazyIndex<detail::NameIndex> byName;

    // Reads the mime-info package at path into the registry (the path constructor's
    // loading): 0, or -1 when it cannot be read.
    static int loadMimeInfo(NALOUTTypeMapping& registry, const std::string& path);
    // Adds the MIME types read from all packages to the registry's declared types.
    static void addMimeTypes(NALOUTTypeMapping& registry, const std::vector<detail::MimeInfoEntry>& entries);
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_INDEXES_H
