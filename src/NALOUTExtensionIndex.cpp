// SPDX-License-Identifier: MIT
// The types of a file name: by the extensions the types declare
// (getTypesForFileName), and ranked, best first, by those and the MIME packages'
// patterns (getRankedTypesForFileName).
#include <fnmatch.h>

#include <algorithm>
#include <tuple>

#include "NALOUTAscii.h"
#include "NALOUTIndexes.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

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
    const detail::ExtensionIndex& index = indexes->byExtension.of(types);

    const std::size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base.back() == '.') {
        return {};
    }
    detail::lowerAsciiInPlace(base);
    // Candidates start after a dot at position 1 or later; only the last
    // longestKey() bytes can hold one that matches.
    std::size_t dot = base.size() > index.longestKey() + 1 ? base.size() - index.longestKey() - 1 : 1;
    for (dot = base.find('.', dot); dot != std::string::npos; dot = base.find('.', dot + 1)) {
        if (const std::vector<std::string>* found = index.find(base.substr(dot + 1))) {
            return *found;
        }
    }
    return {};
}

namespace {

using Entry = detail::NameIndex::Entry;

bool hasWildcard(const std::string& text) {
    return text.find_first_of("*?[\\") != std::string::npos;
}

struct Match {
    bool literal;
    const Entry* entry;
};

// Better first: a literal name before any pattern, then the higher weight, then
// the longer pattern. Equal on all three: one tier.
std::tuple<bool, int, std::size_t> strength(const Match& match) {
    return std::make_tuple(match.literal, match.entry->weight, match.entry->length);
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
            const std::size_t length = ext.size() + 2;
            index.extensions[std::move(ext)].push_back(Entry{&stored.first, 50, length, false, true, std::string()});
        }
    }
    for (const NamePattern& pattern : mime.patterns) {
        const auto stored = types.find(pattern.id);
        if (stored == types.end() || pattern.pattern.empty()) {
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
        if (!pattern.caseSensitive) {
            entry.pattern = key;
        }
        if (!hasWildcard(key)) {
            index.literals[key].push_back(std::move(entry));
        } else if (key[0] == '*' && !hasWildcard(key.substr(1))) {
            key.erase(0, 1);
            index.longestSuffix = std::max(index.longestSuffix, key.size());
            index.suffixes[std::move(key)].push_back(std::move(entry));
        } else {
            index.globs.push_back(std::move(entry));
        }
    }
    return index;
}

std::vector<std::string> detail::NameIndex::rank(const std::string& name) const {
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty()) {
        return {};
    }
    std::string lower = base;
    lowerAsciiInPlace(lower);

    std::vector<Match> matches;
    if (const auto found = literals.find(lower); found != literals.end()) {
        for (const Entry& entry : found->second) {
            if (!entry.caseSensitive || entry.pattern == base) {
                matches.push_back(Match{true, &entry});
            }
        }
    }
    // Declared extensions as getTypesForFileName takes them: after a dot that is not
    // the first character, and never in a name ending in a dot.
    if (lower.back() != '.') {
        for (std::size_t dot = lower.find('.', 1); dot != std::string::npos; dot = lower.find('.', dot + 1)) {
            if (lower.size() - dot - 1 > longestExtension) {
                continue;
            }
            if (const auto found = extensions.find(lower.substr(dot + 1)); found != extensions.end()) {
                for (const Entry& entry : found->second) {
                    matches.push_back(Match{false, &entry});
                }
            }
        }
    }
    for (std::size_t begin = lower.size() > longestSuffix ? lower.size() - longestSuffix : 0; begin < lower.size();
         ++begin) {
        if (const auto found = suffixes.find(lower.substr(begin)); found != suffixes.end()) {
            for (const Entry& entry : found->second) {
                if (!entry.caseSensitive || base.compare(begin, std::string::npos, entry.pattern, 1) == 0) {
                    matches.push_back(Match{false, &entry});
                }
            }
        }
    }
    for (const Entry& entry : globs) {
        if (fnmatch(entry.pattern.c_str(), entry.caseSensitive ? base.c_str() : lower.c_str(), 0) == 0) {
            matches.push_back(Match{false, &entry});
        }
    }
    if (matches.empty()) {
        return {};
    }

    const auto best = strength(*std::max_element(
        matches.begin(), matches.end(), [](const Match& a, const Match& b) { return strength(a) < strength(b); }));
    matches.erase(
        std::remove_if(matches.begin(), matches.end(), [&best](const Match& match) { return strength(match) != best; }),
        matches.end());
    // Within the tier: a case-sensitive pattern before a folded one, a declared type
    // before a derived one, then identifiers ascending.
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return std::make_tuple(!a.entry->caseSensitive, !a.entry->declared, std::cref(*a.entry->id)) <
               std::make_tuple(!b.entry->caseSensitive, !b.entry->declared, std::cref(*b.entry->id));
    });
    std::vector<std::string> ids;
    for (const Match& match : matches) {
        if (std::find(ids.begin(), ids.end(), *match.entry->id) == ids.end()) {
            ids.push_back(*match.entry->id);
        }
    }
    return ids;
}

std::vector<std::string> NALOUTTypeMapping::getRankedTypesForFileName(const std::string& name) const {
    if (!indexes) {
        return {};
    }
    return indexes->byName.of(types, indexes->mimeTypes).rank(name);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
