// SPDX-License-Identifier: MIT
// The file-name lookups, written once for both forms a registry takes: its linked
// records' indexes (NALOUTIndexes.h) and a compiled table (NALOUTTypeTable.h).
//
// typesForFileName(index, name) needs of its index:
//   std::size_t longestExtensionKey() const
//   bool typesOfExtension(std::string_view key, std::vector<std::string>& ids) const
// rankedTypesForFileName(index, name) needs:
//   using IdToken: names a type; tokens compare as their identifiers do
//   forEachPattern(PatternKind, std::string_view key, visit(entry)) and
//   forEachGlob(visit(entry)), an entry having weight, length, caseSensitive,
//   declared and pattern
//   std::size_t longestPattern(PatternKind) const
//   IdToken tokenOf(entry) const, bool idBefore(IdToken, IdToken) const,
//   std::string idText(IdToken) const
#ifndef NALOUT_FILE_NAMES_H
#define NALOUT_FILE_NAMES_H

#include <fnmatch.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "NALOUTAscii.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The kinds of file-name patterns, in the order a compiled table stores them.
enum PatternKind : std::uint32_t {
    kLiteralName,       // a whole name, lower-cased
    kSuffixPattern,     // "*SUFFIX", keyed by SUFFIX lower-cased
    kExtensionPattern,  // a declared type's own extension, lower-cased
    kGlobPattern,       // any other pattern, matched with fnmatch
};

// The base name after the last '/'.
inline std::string baseNameOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The types declaring the longest extension of name that any type declares: the
// extension after a dot that is not the base name's first byte, compared in ASCII
// lower case; none for a name ending in a dot.
template <typename Index>
std::vector<std::string> typesForFileName(const Index& index, const std::string& name) {
    std::string base = baseNameOf(name);
    if (base.empty() || base.back() == '.') {
        return {};
    }
    lowerAsciiInPlace(base);
    // Candidates start after a dot at position 1 or later; only the last
    // longestExtensionKey() bytes can hold one that matches.
    const std::size_t longest = index.longestExtensionKey();
    std::size_t dot = base.size() > longest + 1 ? base.size() - longest - 1 : 1;
    std::vector<std::string> ids;
    for (dot = base.find('.', dot); dot != std::string::npos; dot = base.find('.', dot + 1)) {
        if (index.typesOfExtension(std::string_view(base).substr(dot + 1), ids)) {
            return ids;
        }
    }
    return {};
}

// The types of name's best-matching patterns, best first. Better: a literal name
// before any pattern, then the higher weight, then the longer pattern; only the
// best tier is given. Within it a case-sensitive pattern before a folded one, a
// declared type before one derived from a MIME type, then identifiers ascending;
// each type once.
template <typename Index>
std::vector<std::string> rankedTypesForFileName(const Index& index, const std::string& name) {
    const std::string base = baseNameOf(name);
    if (base.empty()) {
        return {};
    }
    std::string lower = base;
    lowerAsciiInPlace(lower);

    using Token = typename Index::IdToken;
    struct Match {
        bool literal;
        std::int64_t weight;
        std::size_t length;
        bool caseSensitive;
        bool declared;
        Token id;
    };
    std::vector<Match> matches;
    const auto add = [&](const auto& entry, bool literal) {
        matches.push_back(
            Match{literal, entry.weight, entry.length, entry.caseSensitive, entry.declared, index.tokenOf(entry)});
    };
    index.forEachPattern(kLiteralName, lower, [&](const auto& entry) {
        if (!entry.caseSensitive || entry.pattern == base) {
            add(entry, true);
        }
    });
    // Declared extensions as typesForFileName takes them: after a dot that is not
    // the first byte, and never in a name ending in a dot.
    if (lower.back() != '.') {
        const std::size_t longest = index.longestPattern(kExtensionPattern);
        for (std::size_t dot = lower.find('.', 1); dot != std::string::npos; dot = lower.find('.', dot + 1)) {
            if (lower.size() - dot - 1 <= longest) {
                index.forEachPattern(kExtensionPattern, std::string_view(lower).substr(dot + 1),
                                     [&](const auto& entry) { add(entry, false); });
            }
        }
    }
    const std::size_t longestSuffix = index.longestPattern(kSuffixPattern);
    for (std::size_t begin = lower.size() > longestSuffix ? lower.size() - longestSuffix : 0; begin < lower.size();
         ++begin) {
        index.forEachPattern(kSuffixPattern, std::string_view(lower).substr(begin), [&](const auto& entry) {
            const std::string_view pattern(entry.pattern);
            if (!entry.caseSensitive ||
                (!pattern.empty() && std::string_view(base).substr(begin) == pattern.substr(1))) {
                add(entry, false);
            }
        });
    }
    index.forEachGlob([&](const auto& entry) {
        const std::string pattern(entry.pattern);
        if (fnmatch(pattern.c_str(), entry.caseSensitive ? base.c_str() : lower.c_str(), 0) == 0) {
            add(entry, false);
        }
    });
    if (matches.empty()) {
        return {};
    }

    const auto strength = [](const Match& match) { return std::make_tuple(match.literal, match.weight, match.length); };
    const auto best = strength(*std::max_element(
        matches.begin(), matches.end(), [&](const Match& a, const Match& b) { return strength(a) < strength(b); }));
    matches.erase(
        std::remove_if(matches.begin(), matches.end(), [&](const Match& match) { return strength(match) != best; }),
        matches.end());
    std::sort(matches.begin(), matches.end(), [&index](const Match& a, const Match& b) {
        if (a.caseSensitive != b.caseSensitive || a.declared != b.declared) {
            return std::make_tuple(!a.caseSensitive, !a.declared) < std::make_tuple(!b.caseSensitive, !b.declared);
        }
        return index.idBefore(a.id, b.id);
    });
    std::vector<std::string> ids;
    std::vector<Token> given;
    for (const Match& match : matches) {
        if (std::find(given.begin(), given.end(), match.id) == given.end()) {
            given.push_back(match.id);
            ids.push_back(index.idText(match.id));
        }
    }
    return ids;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_FILE_NAMES_H
