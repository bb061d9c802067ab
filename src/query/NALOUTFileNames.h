// SPDX-License-Identifier: MIT
// The types of a file name, read from a compiled table: by the extensions the
// types declare (typesForFileName), and ranked by those and the MIME packages'
// patterns (bestNameMatches), which also give the name's MIME type.
#ifndef NALOUT_FILE_NAMES_H
#define NALOUT_FILE_NAMES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "table/NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The base name after the last '/'.
inline std::string_view baseNameOf(std::string_view name) {
    const void* slash = name.empty() ? nullptr : memrchr(name.data(), '/', name.size());
    return slash == nullptr ? name : name.substr(std::size_t(static_cast<const char*>(slash) - name.data()) + 1);
}

// The types declaring the longest extension of name that any type declares: the
// extension after a dot that is not the base name's first byte, compared in ASCII
// lower case; none for a name ending in a dot. Identifiers ascending.
std::vector<std::string> typesForFileName(const TypeTable& table, std::string_view name);

// One pattern that matched a name: its record in PATTERNS, read in place, the type
// it gives (checked), and which kind of pattern it is.
struct NameMatch {
    const unsigned char* record;
    TypeTable::Index type;
    bool literal;
    bool glob;  // neither a literal name nor a suffix
    // The name as written holds the pattern's text as the pattern is stored (a
    // pattern that ignores case, lower-cased): always for a case-sensitive one.
    bool exactCase;
    // A declared extension that no package's pattern has: a hint of the name's
    // type, which detection lets the content settle.
    bool hint;

    std::uint32_t field(unsigned name) const { return TypeTable::at(record, name); }
    std::int32_t weight() const { return static_cast<std::int32_t>(field(format::PatternRecord::kWeight)); }
    std::uint32_t length() const { return field(format::PatternRecord::kLength); }
    bool caseSensitive() const { return (field(format::PatternRecord::kFlags) & format::kPatternCaseSensitive) != 0; }
    bool fromPackage() const { return (field(format::PatternRecord::kFlags) & format::kPatternFromPackage) != 0; }
    // A string of the table, kNone for a declared extension.
    std::uint32_t mimeType() const { return field(format::PatternRecord::kMimeType); }
    std::uint32_t sourceRank() const { return field(format::PatternRecord::kSourceRank); }
    std::uint32_t readingOrder() const { return field(format::PatternRecord::kReadingOrder); }
};

// The matches of name's best patterns, best first. Best: a literal name before any
// pattern, then the higher weight, then the longer pattern; only the matches
// equal to the best on those three are given. Among them: a case-sensitive
// pattern before a folded one; a declared type's own extension before a package's
// pattern; declared extensions by identifier ascending; package patterns from a
// later source first, then in the order they were read (the order in which the
// platform's globs2 lists equal patterns, and GIO answers with the first).
// Into `matches`, which is cleared first.
//
// Ranked as the platform's detection ranks them (GIO's guess from a name and
// data), the best are instead: the literal names; else up to three passes: the
// longest of the suffixes that ignore case (declared extensions among them);
// when those give fewer than two MIME types, the longest of the suffixes the name
// matches as written, case-sensitive or not (a MIME type found again counting
// again); then the globs, of whatever weight: when the suffixes gave none, those
// that ignore case, and then, while fewer than two matched, those the name
// matches as written; when they gave one, only the latter. The higher weight
// first among them (a hint as the weakest),
// then the earlier pass first, then as above.
enum class NameRanking { ByWeight, AsThePlatformDetects };
void bestNameMatches(const TypeTable& table, std::string_view name, std::vector<NameMatch>& matches,
                     NameRanking ranking = NameRanking::ByWeight);

// The types of the best matches, each once, in their order.
std::vector<std::string> rankedTypesForFileName(const TypeTable& table, std::string_view name);

// The MIME type of a name: among the best matches of the first type, the MIME
// type of the first that came from a package; without one, the first type's
// preferred MIME type; empty when no pattern matches.
std::string mimeTypeForFileName(const TypeTable& table, std::string_view name);
// The same for one type of the matches: the MIME type of its first match from a
// package, else its preferred MIME type.
std::string mimeTypeOfMatches(const TypeTable& table, const std::vector<NameMatch>& matches, TypeTable::Index type);
// A type's preferred MIME type: the first it claims that is not empty; empty when
// it claims none.
std::string_view preferredMimeTypeOf(const TypeTable& table, TypeTable::Index type);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_FILE_NAMES_H
