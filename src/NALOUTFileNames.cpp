// SPDX-License-Identifier: MIT
// The types of a file name from a compiled table. Every key a name can match is a
// suffix of its lower-cased base name (a literal name is the whole of it), so one
// backward pass over the name's last bytes hashes every candidate, and each costs
// one probe of a hashed index; only the few real globs are matched one by one,
// after a look for the literal text each one needs.
#include "NALOUTFileNames.h"

#include <algorithm>
#include <tuple>

#include "NALOUTAscii.h"
#include "NALOUTGlob.h"
#include "NALOUTTagKeys.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

using namespace format;

namespace {

// bestNameMatches applies offsets found in this folded copy to the base name as given, so folding
// has to keep the length.
std::string folded(std::string_view text) {
    std::string lower(text);
    lowerAsciiInPlace(lower);
    return lower;
}

std::vector<std::string> idsOfList(const TypeTable& table, std::uint32_t first, std::uint32_t count) {
    std::vector<std::string> ids;
    // The reservation is capped at the size of the table's list section, so an oversized count
    // cannot by itself demand a huge allocation.
    ids.reserve(std::min<std::size_t>(count, table.count(kLists)));
    for (std::uint32_t i = 0; i < count; ++i) {
        ids.emplace_back(table.idOf(table.typeIndex(table.listAt(first, i))));
    }
    return ids;
}

}  // namespace

// Gives the types of the longest declared extension only. For "a.tar.gz" the candidates are
// "tar.gz" at offset 2 and "gz" at offset 6; "gz" is looked up only if "tar.gz" is not a key. The
// leading dot of ".profile" opens no candidate, and a name ending in a dot has no types.
std::vector<std::string> typesForFileName(const TypeTable& table, std::string_view name) {
    const std::string_view base = baseNameOf(name);
    if (base.empty() || base.back() == '.') {
        return {};
    }
    const std::string lower = folded(base);
    const std::size_t n = lower.size();
    // Candidates start after a dot that is not the first byte; only the last
    // `longest` bytes can hold one that some type declares.
    const std::size_t longest = std::min<std::size_t>(table.headerField(Header::kLongestExtKey), n);
    struct Candidate {
        std::size_t start;
        std::uint32_t hash;
    };
    std::vector<Candidate> candidates;
    std::uint32_t hash = kHashSeed;
    // The test reads p before the decrement, so the body sees n - 1 down to n - longest. As
    // longest never exceeds n, the subtraction cannot wrap, and a limit of 0 skips the loop.
    for (std::size_t p = n; p-- > n - longest;) {
        hash = hashStep(hash, static_cast<unsigned char>(lower[p]));
        if (p >= 2 && lower[p - 1] == '.') {
            // The running hash stays unfinished so that it can take in the next byte to the left;
            // only a copy is finished for this candidate. Extension keys finish with 0, pattern
            // keys with their kind.
            candidates.push_back(Candidate{p, finishHash(hash, 0)});
        }
    }
    // The longest candidate, the last one found, first.
    for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        if (table.findKey(kExtKeys, std::string_view(lower).substr(candidate->start), candidate->hash, first, count)) {
            return idsOfList(table, first, count);
        }
    }
    return {};
}

// Collects matches of all four kinds, keeps those of the top strength and sorts them. A type can
// occur several times in the result, once per matching entry; rankedTypesForFileName removes the
// repeats, while mimeTypeForFileName searches them.
std::vector<NameMatch> bestNameMatches(const TypeTable& table, std::string_view name) {
    const std::string_view base = baseNameOf(name);
    if (base.empty()) {
        return {};
    }
    const std::string lower = folded(base);
    const std::string_view lowerView(lower);
    const std::size_t n = lower.size();
    const std::size_t longestDotSuffix = table.headerField(Header::kLongestDotSuffix);
    const std::size_t longestOtherSuffix = table.headerField(Header::kLongestOtherSuffix);
    const std::size_t longestExtension = table.headerField(Header::kLongestExtension);
    const bool literalPossible = n <= table.headerField(Header::kLongestLiteral);
    // Declared extensions, as getTypesForFileName takes them: never in a name
    // ending in a dot.
    const bool extensionsPossible = lower.back() != '.';
    // A literal is only known once the whole name is hashed, so the window must then cover all n
    // bytes. Otherwise the longest suffix or extension bounds it: a 40-byte name with limits 20
    // for literals and 8, 12 and 10 for the rest has just its last 12 bytes hashed.
    const std::size_t window =
        literalPossible ? n : std::min(n, std::max({longestDotSuffix, longestOtherSuffix, longestExtension}));

    std::vector<NameMatch> matches;
    const auto addRun = [&](PatternKind kind, std::size_t start, std::uint32_t hash) {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        if (!table.findPatterns(kind, lowerView.substr(start), hash, first, count)) {
            return;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const TypeTable::Pattern entry = table.pattern(std::size_t(first) + i);
            // The probe used the folded key, so a case-sensitive entry is compared again with the
            // name as given. For a suffix the pattern's leading '*' is dropped first: "*.C"
            // accepts "main.C" but not "main.c".
            if (entry.caseSensitive) {
                const bool same = kind == kLiteralName
                                      ? entry.pattern == base
                                      : !entry.pattern.empty() && base.substr(start) == entry.pattern.substr(1);
                if (!same) {
                    continue;
                }
            }
            matches.push_back(NameMatch{entry.type, kind == kLiteralName, entry.weight, entry.length,
                                        entry.caseSensitive, entry.fromPackage, entry.mimeType, entry.sourceRank,
                                        entry.readingOrder});
        }
    };
    std::uint32_t hash = kHashSeed;
    for (std::size_t p = n; p-- > n - window;) {
        hash = hashStep(hash, static_cast<unsigned char>(lower[p]));
        const std::size_t length = n - p;
        // Suffixes starting with a dot have their own limit, so one long suffix of either sort
        // does not cause extra probes for the other.
        if (length <= (lower[p] == '.' ? longestDotSuffix : longestOtherSuffix)) {
            addRun(kSuffixPattern, p, finishHash(hash, kSuffixPattern));
        }
        if (extensionsPossible && p >= 2 && lower[p - 1] == '.' && length <= longestExtension) {
            addRun(kExtensionPattern, p, finishHash(hash, kExtensionPattern));
        }
        // Only at offset 0 does the hash cover the whole name.
        if (p == 0 && literalPossible) {
            addRun(kLiteralName, 0, finishHash(hash, kLiteralName));
        }
    }
    const std::size_t globsFirst = table.headerField(Header::kGlobsFirst);
    const std::size_t globs = table.headerField(Header::kGlobsCount);
    for (std::size_t i = 0; i < globs; ++i) {
        const TypeTable::Pattern entry = table.pattern(globsFirst + i);
        const std::string_view subject = entry.caseSensitive ? base : lowerView;
        // The substring search is a cheap filter before the glob match; an empty literal is found
        // in every name and so filters nothing out.
        if (subject.find(entry.literal) != std::string_view::npos && globMatches(entry.pattern, subject)) {
            matches.push_back(NameMatch{entry.type, false, entry.weight, entry.length, entry.caseSensitive,
                                        entry.fromPackage, entry.mimeType, entry.sourceRank, entry.readingOrder});
        }
    }
    if (matches.empty()) {
        return matches;
    }

    // Tuples compare left to right: at equal weight a length of 8 beats 4, but a weight of 60 with
    // length 4 beats a weight of 50 with length 8.
    const auto strength = [](const NameMatch& match) {
        return std::make_tuple(match.literal, match.weight, match.length);
    };
    const auto best =
        strength(*std::max_element(matches.begin(), matches.end(),
                                   [&](const NameMatch& a, const NameMatch& b) { return strength(a) < strength(b); }));
    matches.erase(
        std::remove_if(matches.begin(), matches.end(), [&](const NameMatch& match) { return strength(match) != best; }),
        matches.end());
    // A total order (matches equal in it are alike in every field), so that sorting
    // needs no buffer.
    std::sort(matches.begin(), matches.end(), [&table](const NameMatch& a, const NameMatch& b) {
        if (a.caseSensitive != b.caseSensitive) {
            return a.caseSensitive;
        }
        if (a.fromPackage != b.fromPackage) {
            return !a.fromPackage;
        }
        // Both sides agree on fromPackage here. Among package entries the higher source rank goes
        // first, then the earlier one in reading order.
        if (a.fromPackage) {
            if (a.sourceRank != b.sourceRank) {
                return a.sourceRank > b.sourceRank;
            }
            if (a.readingOrder != b.readingOrder) {
                return a.readingOrder < b.readingOrder;
            }
        }
        return std::tie(a.type, a.mimeType) < std::tie(b.type, b.mimeType);
    });
    return matches;
}

std::vector<std::string> rankedTypesForFileName(const TypeTable& table, std::string_view name) {
    std::vector<std::string> ids;
    std::vector<TypeTable::Index> given;
    for (const NameMatch& match : bestNameMatches(table, name)) {
        // Keeping the first occurrence leaves each type at its best rank.
        if (std::find(given.begin(), given.end(), match.type) == given.end()) {
            given.push_back(match.type);
            ids.emplace_back(table.idOf(match.type));
        }
    }
    return ids;
}

// The best match fixes the type. The MIME type named by that type's first package match wins, even
// if a match without one precedes it; failing that, the type's own list is used.
std::string mimeTypeForFileName(const TypeTable& table, std::string_view name) {
    const std::vector<NameMatch> matches = bestNameMatches(table, name);
    if (matches.empty()) {
        return std::string();
    }
    const TypeTable::Index first = matches.front().type;
    for (const NameMatch& match : matches) {
        if (match.type == first && match.fromPackage && match.mimeType != kNone) {
            return std::string(table.str(match.mimeType));
        }
    }
    std::string preferred;
    // Stops at the first MIME type that is not empty; if there is none, the result is empty, as it
    // is for a name without matches.
    for (std::size_t i = 0; i < table.mimeCount(first) && preferred.empty(); ++i) {
        preferred = std::string(table.mimeType(first, i));
    }
    return preferred;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
