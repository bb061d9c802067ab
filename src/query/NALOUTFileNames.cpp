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

namespace {

// Matches alike in what ranks them, ordered: a case-sensitive pattern before a
// folded one; a declared type's own extension before a package's pattern;
// declared extensions by identifier ascending; package patterns from a later
// source first, then in the order they were read. A total order (matches equal in
// it are alike in every field), so that sorting needs no buffer.
bool tieBroken(const NameMatch& a, const NameMatch& b) {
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
}

// GIO's ranking for a guess from a name and data: literal names; else, in up to
// three passes, the longest suffixes that ignore case (against the name folded);
// when those gave fewer than two MIME types, the longest suffixes that the name
// matches as written (a type found again counts again); and when all that gave
// fewer than two, the globs. By weight, a hint the weakest; at one weight the
// earlier pass first.
void rankAsThePlatformDetects(std::vector<NameMatch>& matches) {
    constexpr unsigned kDropped = 4;
    std::vector<unsigned> passOf(matches.size(), kDropped);
    const auto isSuffix = [](const NameMatch& m) { return !m.literal && !m.glob; };
    // What a pass gave, as the platform counts it: MIME types (a declared
    // extension stands for its type's).
    const auto keyOf = [](const NameMatch& m) {
        return m.fromPackage() && m.mimeType() != kNone ? std::uint64_t(m.mimeType())
                                                        : (std::uint64_t{1} << 32 | m.type);
    };
    // Marks the longest suffixes that pass admits; the MIME types they give.
    const auto runPass = [&](unsigned pass, auto admits) {
        std::uint32_t longest = 0;
        for (const NameMatch& m : matches) {
            if (isSuffix(m) && admits(m)) {
                longest = std::max(longest, m.length());
            }
        }
        FlatSet<std::uint64_t> found(~std::uint64_t(0));
        std::size_t given = 0;
        for (std::size_t i = 0; i < matches.size(); ++i) {
            const NameMatch& m = matches[i];
            if (isSuffix(m) && admits(m) && m.length() == longest) {
                passOf[i] = std::min(passOf[i], pass);
                given += found.insert(keyOf(m)) ? 1 : 0;
            }
        }
        return given;
    };
    if (std::any_of(matches.begin(), matches.end(), [](const NameMatch& m) { return m.literal; })) {
        for (std::size_t i = 0; i < matches.size(); ++i) {
            passOf[i] = matches[i].literal ? 0 : kDropped;
        }
    } else {
        std::size_t given = runPass(0, [](const NameMatch& m) { return !m.caseSensitive(); });
        if (given < 2) {
            given += runPass(1, [](const NameMatch& m) { return m.exactCase; });
        }
        // The globs: when the suffixes gave nothing, those that ignore case
        // against the name in lower case, then (while fewer than two) every glob
        // against the name as written; when they gave one, only the latter. Each
        // match counts, a MIME type matched twice too.
        if (given == 0) {
            for (std::size_t i = 0; i < matches.size(); ++i) {
                if (matches[i].glob && !matches[i].caseSensitive()) {
                    passOf[i] = 2;
                    ++given;
                }
            }
        }
        if (given < 2) {
            for (std::size_t i = 0; i < matches.size(); ++i) {
                if (matches[i].glob && matches[i].exactCase) {
                    passOf[i] = std::min(passOf[i], 3u);
                }
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (passOf[i] != kDropped) {
            passOf[kept] = passOf[i];
            matches[kept++] = matches[i];
        }
    }
    matches.resize(kept);
    passOf.resize(kept);
    // Sorted through their places, so that each keeps its pass.
    std::vector<std::uint32_t> order(kept);
    for (std::uint32_t i = 0; i < kept; ++i) {
        order[i] = i;
    }
    const auto weightOf = [](const NameMatch& m) { return m.hint ? -1 : m.weight(); };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const NameMatch& x = matches[a];
        const NameMatch& y = matches[b];
        if (weightOf(x) != weightOf(y)) {
            return weightOf(x) > weightOf(y);
        }
        if (passOf[a] != passOf[b]) {
            return passOf[a] < passOf[b];
        }
        return tieBroken(x, y);
    });
    std::vector<NameMatch> sorted;
    sorted.reserve(kept);
    for (const std::uint32_t i : order) {
        sorted.push_back(matches[i]);
    }
    matches.swap(sorted);
}

}  // namespace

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
        // The name as written from where the key begins ("*.EXT" counts its dot).
        const std::size_t from = kind == kDotSuffix ? start - 1 : start;
        const bool lowerAsWritten = base.substr(start) == lower.substr(start);
        // A declared extension of a run no package's pattern is in is a hint.
        bool packaged = false;
        for (std::uint32_t i = 0; i < count && !packaged; ++i) {
            packaged = (TypeTable::at(table.record(kPatterns, std::size_t(first) + i), PatternRecord::kFlags) &
                        kPatternFromPackage) != 0;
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
                const bool same =
                    kind == kLiteralName ? text == base : !text.empty() && base.substr(from) == text.substr(1);
                if (!same) {
                    continue;
                }
            }
            matches.push_back(NameMatch{pattern, table.typeIndex(TypeTable::at(pattern, PatternRecord::kType)),
                                        kind == kLiteralName, false, caseSensitive || lowerAsWritten,
                                        !fromPackage && !packaged && table.hasPackagePatterns()});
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
        const std::string_view stored = table.str(TypeTable::at(glob, PatternRecord::kPattern));
        if (!globMatches(stored, subject)) {
            continue;
        }
        // A glob that ignores case is stored lower-cased: the name as written
        // matches it too when the letters it compares are in lower case.
        const bool asWritten = filter.caseSensitive || base == lower || globMatches(stored, base);
        matches.push_back(
            NameMatch{glob, table.typeIndex(TypeTable::at(glob, PatternRecord::kType)), false, true, asWritten, false});
    }
    if (matches.empty()) {
        return;
    }

    if (ranking == NameRanking::AsThePlatformDetects) {
        rankAsThePlatformDetects(matches);
        return;
    }
    const auto strength = [](const NameMatch& match) {
        return std::make_tuple(match.literal, match.weight(), match.length());
    };
    const auto best =
        strength(*std::max_element(matches.begin(), matches.end(),
                                   [&](const NameMatch& a, const NameMatch& b) { return strength(a) < strength(b); }));
    matches.erase(
        std::remove_if(matches.begin(), matches.end(), [&](const NameMatch& match) { return strength(match) != best; }),
        matches.end());
    std::sort(matches.begin(), matches.end(), tieBroken);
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
    // A hostile table can leave the thread's buffers large: not kept.
    if (matches.capacity() > 4096) {
        std::vector<NameMatch>().swap(matches);
        std::vector<TypeTable::Index>().swap(types);
    }
    return ids;
}

std::string mimeTypeForFileName(const TypeTable& table, std::string_view name) {
    thread_local std::vector<NameMatch> matches;
    bestNameMatches(table, name, matches);
    if (matches.empty()) {
        return std::string();
    }
    std::string mimeType = mimeTypeOfMatches(table, matches, matches.front().type);
    // A hostile table can leave the thread's buffer large: not kept.
    if (matches.capacity() > 4096) {
        std::vector<NameMatch>().swap(matches);
    }
    return mimeType;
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
