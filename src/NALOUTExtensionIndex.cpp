// SPDX-License-Identifier: MIT
// The types of a file name: by the extensions the types declare
// (getTypesForFileName), and ranked, best first, by those and the MIME packages'
// patterns (getRankedTypesForFileName).
#include <algorithm>

#include "NALOUTAscii.h"
#include "NALOUTIndexes.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Each extension is copied, since lower-casing works in place and must not touch the record; "TXT"
// and "txt" thus share one key.
detail::ExtensionIndex detail::ExtensionIndex::build(const NALOUTTypeMap& types) {
    return ExtensionIndex{IdentifiersByKey::build(types, [](const NALOUTType& record, auto add) {
        for (std::string ext : record.getOwnExts()) {
            lowerAsciiInPlace(ext);
            add(std::move(ext));
        }
    })};
}

std::vector<std::string> NALOUTTypeMapping::getTypesForFileName(const std::string& name) const {
    if (!indexes) {
        return {};
    }
    return detail::typesForFileName(indexes->byExtension.of(types), name);
}

namespace {

bool hasWildcard(const std::string& text) {
    // A backslash counts too: a pattern holding one cannot be compared as plain text.
    return text.find_first_of("*?[\\") != std::string::npos;
}

}  // namespace

detail::NameIndex detail::NameIndex::build(const NALOUTTypeMap& types, const MimeTypeData& mime) {
    NameIndex index;
    for (const auto& stored : types) {
        if (mime.derived.count(stored.first) != 0) {
            continue;  // its extensions are its MIME type's patterns, below
        }
        for (std::string ext : stored.second.getOwnExts()) {
            if (ext.empty()) {
                continue;
            }
            lowerAsciiInPlace(ext);
            index.longestExtension = std::max(index.longestExtension, ext.size());
            // Taken before ext is moved from. "txt" gives 5, the size of the pattern "*.txt", so
            // extensions and patterns are measured alike.
            const std::size_t length = ext.size() + 2;
            // The entry points at the map's own key: types must outlive the index and keep this
            // record.
            index.extensions[std::move(ext)].push_back(Entry{&stored.first, 50, length, false, true, std::string()});
        }
    }
    for (const NamePattern& pattern : mime.patterns) {
        const auto stored = types.find(pattern.id);
        if (stored == types.end() || pattern.pattern.empty()) {
            // Patterns of unregistered types have no key to point at; an empty pattern would be
            // filed as a literal.
            continue;
        }
        Entry entry{&stored->first,
                    pattern.weight,
                    pattern.pattern.size(),
                    pattern.caseSensitive,
                    mime.derived.count(pattern.id) == 0,
                    pattern.pattern};
        std::string key = pattern.pattern;
        lowerAsciiInPlace(key);
        // A case-sensitive "*.C" is filed under the lower-cased key but keeps its own spelling in
        // the entry, so that case can still be told apart.
        if (!pattern.caseSensitive) {
            entry.pattern = key;
        }
        if (!hasWildcard(key)) {
            index.literals[key].push_back(std::move(entry));
        } else if (key[0] == '*' && !hasWildcard(key.substr(1))) {
            key.erase(0, 1);
            // Measured before the next line moves key away.
            index.longestSuffix = std::max(index.longestSuffix, key.size());
            index.suffixes[std::move(key)].push_back(std::move(entry));
        } else {
            index.globs.push_back(std::move(entry));
        }
    }
    return index;
}

std::vector<std::string> NALOUTTypeMapping::getRankedTypesForFileName(const std::string& name) const {
    // Without indexes the answer is an empty list, not an error.
    if (!indexes) {
        return {};
    }
    return detail::rankedTypesForFileName(indexes->byName.of(types, indexes->mimeTypes), name);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
