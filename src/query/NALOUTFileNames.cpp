// SPDX-License-Identifier: MIT
// The types of a file name from a compiled table. Every key a name can match is a
// suffix of its lower-cased base name (a literal name is the whole of it), so one
// backward pass over the name's last bytes hashes every candidate, and each costs
// one probe of a hashed index; only the few real globs are matched one by one,
// after a look for the literal text each one needs.
#include "query/NALOUTFileNames.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>

#include "base/NALOUTAscii.h"
#include "base/NALOUTGlob.h"
#include "base/NALOUTOpenTable.h"
#include "base/NALOUTTagKeys.h"
#include "query/NALOUTUniqueTypes.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

using namespace format;

namespace {

// Where a declared extension can begin in a base name: after a dot that is not
// the name's first byte, in a name that does not end in a dot (".bashrc" and
// "notes." have none).
bool mayHoldDeclaredExtension(std::string_view base) {
    return !base.empty() && base.back() != '.';
}
bool startsDeclaredExtension(std::string_view base, std::size_t start) {
    return start >= 2 && base[start - 1] == '.';
}

}  // namespace

std::vector<std::string> typesForFileName(const TypeTable& table, std::string_view name) {
    const std::string_view base = baseNameOf(name);
    if (!mayHoldDeclaredExtension(base)) {
        return {};
    }
    const std::size_t n = base.size();
    // Candidates start after a dot that is not the first byte; only the last
    // `longest` bytes can hold one that some type declares. Keys are lower case:
    // the name is hashed and compared lowered as it is read.
    const std::size_t longest = std::min<std::size_t>(table.headerField(Header::kLongestExtKey), n);
    // The first dot that can begin one bounds the bytes to hash.
    const std::size_t lowestStart = n - longest;
    const std::size_t firstDotAt = lowestStart >= 2 ? lowestStart - 1 : 1;
    if (firstDotAt >= n) {
        return {};
    }
    const void* firstDot = std::memchr(base.data() + firstDotAt, '.', n - firstDotAt);
    if (firstDot == nullptr) {
        return {};
    }
    const std::size_t hashedFrom = std::size_t(static_cast<const char*>(firstDot) - base.data()) + 1;
    struct Candidate {
        std::size_t start;
        std::uint32_t hash;
    };
    // A few on the stack; a name of many dots within the longest key, on the heap.
    Candidate inlineCandidates[16];
    std::vector<Candidate> moreCandidates;
    std::size_t candidates = 0;
    std::uint32_t hash = kHashSeed;
    for (std::size_t p = n; p-- > hashedFrom;) {
        hash = hashStep(hash, static_cast<unsigned char>(asciiLower(base[p])));
        if (startsDeclaredExtension(base, p)) {
            const Candidate found{p, finishHash(hash, 0)};
            if (candidates < std::size(inlineCandidates)) {
                inlineCandidates[candidates] = found;
            } else {
                moreCandidates.push_back(found);
            }
            ++candidates;
        }
    }
    // The longest candidate, the last one found, first.
    for (std::size_t i = candidates; i-- > 0;) {
        const Candidate& candidate =
            i < std::size(inlineCandidates) ? inlineCandidates[i] : moreCandidates[i - std::size(inlineCandidates)];
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        if (table.findFoldedKey(kExtKeys, base.substr(candidate.start), candidate.hash, first, count)) {
            return table.idsOfList(first, count);
        }
    }
    return {};
}

void bestNameMatches(const TypeTable& table, std::string_view name, std::vector<NameMatch>& matches,
                     NameRanking ranking) {
    matches.clear();
    const std::string_view base = baseNameOf(name);
    if (base.empty()) {
        return;
    }
    const FoldedText folded(base);
    const std::string_view lower = folded.view();
    const std::size_t n = lower.size();
    const std::size_t longestDotSuffix = table.headerField(Header::kLongestDotSuffix);
    const std::size_t longestOtherSuffix = table.headerField(Header::kLongestOtherSuffix);
    const bool literalPossible =
        n <= table.headerField(Header::kLongestLiteral) &&
        table.headerSetHas(Header::kLiteralLengths, static_cast<unsigned char>(std::min<std::size_t>(n, 63))) &&
        table.headerSetHas(Header::kLiteralFirstBytes, static_cast<unsigned char>(lower[0]));
    // Declared extensions, as getTypesForFileName takes them.
    const bool extensionsPossible = mayHoldDeclaredExtension(lower);

    // The patterns of kind keyed by the name's text from `start`.
    const auto addRun = [&](PatternKind kind, std::size_t start, std::uint32_t hash) {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        if (!table.findPatterns(kind, lower.substr(start), hash, first, count)) {
            return;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char* pattern = table.record(kPatterns, std::size_t(first) + i);
            const std::uint32_t flags = TypeTable::at(pattern, PatternRecord::kFlags);
            const bool fromPackage = (flags & kPatternFromPackage) != 0;
            const bool caseSensitive = (flags & kPatternCaseSensitive) != 0;
            if (!fromPackage && (!extensionsPossible || !startsDeclaredExtension(lower, start))) {
                continue;  // a declared extension where the name has none
            }
            if (caseSensitive) {
                // The pattern as given ("NAME", "*.EXT", "*SUFFIX") past its star,
                // against the name's own text from the same place.
                const std::string_view text = table.str(TypeTable::at(pattern, PatternRecord::kPattern));
                const std::size_t from = kind == kDotSuffix ? start - 1 : start;
                const bool same =
                    kind == kLiteralName ? text == base : !text.empty() && base.substr(from) == text.substr(1);
                if (!same) {
                    continue;
                }
            }
            matches.push_back(NameMatch{pattern, table.typeIndex(TypeTable::at(pattern, PatternRecord::kType)),
                                        kind == kLiteralName, false});
        }
    };
    // The text after every dot, within the longest such key: the hash of the text
    // from p on is made from that from p + 1 on, and a dot at p asks for the text
    // after it.
    std::uint32_t hash = kHashSeed;
    const std::size_t dotWindow = std::min(n, longestDotSuffix + 1);
    for (std::size_t p = n; p-- > n - dotWindow;) {
        if (lower[p] == '.' && p + 1 < n) {
            addRun(kDotSuffix, p + 1, finishHash(hash, kDotSuffix));
        }
        hash = hashStep(hash, static_cast<unsigned char>(lower[p]));
    }
    // The few suffixes that start otherwise ("*~", "*,v"), and the whole name.
    hash = kHashSeed;
    const std::size_t otherWindow = literalPossible ? n : std::min(n, longestOtherSuffix);
    for (std::size_t p = n; p-- > n - otherWindow;) {
        const unsigned char c = static_cast<unsigned char>(lower[p]);
        hash = hashStep(hash, c);
        if (n - p <= longestOtherSuffix && table.headerSetHas(Header::kOtherSuffixFirstBytes, c)) {
            addRun(kOtherSuffix, p, finishHash(hash, kOtherSuffix));
        }
    }
    if (literalPossible) {
        addRun(kLiteralName, 0, finishHash(hash, kLiteralName));
    }
    // Most names fail a glob on the text it needs or the byte it ends with.
    for (const TypeTable::GlobFilter& filter : table.globFilters()) {
        const std::string_view subject = filter.caseSensitive ? base : lower;
        if (!filter.canEndWith(static_cast<unsigned char>(subject.back()))) {
            continue;
        }
        const std::string_view literal = filter.literal;
        const bool holdsLiteral = literal.size() <= subject.size() &&
                                  (filter.literalPlace == kAtStart ? subject.compare(0, literal.size(), literal) == 0
                                   : filter.literalPlace == kAtEnd
                                       ? subject.compare(subject.size() - literal.size(), literal.size(), literal) == 0
                                       : subject.find(literal) != std::string_view::npos);
        if (!holdsLiteral) {
            continue;
        }
        const unsigned char* glob = table.record(kPatterns, filter.pattern);
        if (!globMatches(table.str(TypeTable::at(glob, PatternRecord::kPattern)), subject)) {
            continue;
        }
        matches.push_back(NameMatch{glob, table.typeIndex(TypeTable::at(glob, PatternRecord::kType)), false, true});
    }
    if (matches.empty()) {
        return;
    }

    const auto strength = [ranking](const NameMatch& match) {
        if (ranking == NameRanking::AsThePlatformDetects) {
            // Literal names, then suffixes by length, then globs alike.
            return std::make_tuple(match.literal, !match.glob, std::int32_t(0), match.glob ? 0u : match.length());
        }
        return std::make_tuple(match.literal, true, match.weight(), match.length());
    };
    const auto best =
        strength(*std::max_element(matches.begin(), matches.end(),
                                   [&](const NameMatch& a, const NameMatch& b) { return strength(a) < strength(b); }));
    matches.erase(
        std::remove_if(matches.begin(), matches.end(), [&](const NameMatch& match) { return strength(match) != best; }),
        matches.end());
    // A total order (matches equal in it are alike in every field), so that sorting
    // needs no buffer.
    std::sort(matches.begin(), matches.end(), [ranking](const NameMatch& a, const NameMatch& b) {
        if (ranking == NameRanking::AsThePlatformDetects && a.weight() != b.weight()) {
            return a.weight() > b.weight();
        }
        if (a.caseSensitive() != b.caseSensitive()) {
            return a.caseSensitive();
        }
        if (a.fromPackage() != b.fromPackage()) {
            return !a.fromPackage();
        }
        if (a.fromPackage()) {
            if (a.sourceRank() != b.sourceRank()) {
                return a.sourceRank() > b.sourceRank();
            }
            if (a.readingOrder() != b.readingOrder()) {
                return a.readingOrder() < b.readingOrder();
            }
        }
        return std::make_tuple(a.type, a.mimeType()) < std::make_tuple(b.type, b.mimeType());
    });
}

std::vector<std::string> rankedTypesForFileName(const TypeTable& table, std::string_view name) {
    // Kept from one lookup to the next on a thread: no allocation for the matches.
    thread_local std::vector<NameMatch> matches;
    bestNameMatches(table, name, matches);
    thread_local std::vector<TypeTable::Index> types;
    {
        UniqueTypes distinct(types);
        for (const NameMatch& match : matches) {
            distinct.add(match.type);
        }
    }
    std::vector<std::string> ids;
    ids.reserve(types.size());
    for (const TypeTable::Index type : types) {
        ids.emplace_back(table.idOf(type));
    }
    return ids;
}

std::string mimeTypeForFileName(const TypeTable& table, std::string_view name) {
    thread_local std::vector<NameMatch> matches;
    bestNameMatches(table, name, matches);
    if (matches.empty()) {
        return std::string();
    }
    return mimeTypeOfMatches(table, matches, matches.front().type);
}

std::string mimeTypeOfMatches(const TypeTable& table, const std::vector<NameMatch>& matches, TypeTable::Index type) {
    for (const NameMatch& match : matches) {
        if (match.type == type && match.fromPackage() && match.mimeType() != kNone) {
            return std::string(table.str(match.mimeType()));
        }
    }
    return std::string(preferredMimeTypeOf(table, type));
}

std::string_view preferredMimeTypeOf(const TypeTable& table, TypeTable::Index type) {
    return firstNonEmpty(table.mimeTypes(type));
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
