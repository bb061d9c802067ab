// SPDX-License-Identifier: MIT
// Glob patterns of file names: matching a name against one, as fnmatch(3) does
// without flags ('*', '?', bracket expressions with ranges and '!' or '^',
// backslash escapes), in time proportional to the pattern's length times the
// name's at worst, so that a pattern from a package with many stars cannot make a
// long name cost more; and what a name must hold to match one, which a compiled
// table keeps so that most names are turned away before matching.
#ifndef NALOUT_GLOB_H
#define NALOUT_GLOB_H

#include <string>
#include <string_view>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

bool globMatches(std::string_view pattern, std::string_view name);

// True when a pattern holds a character fnmatch treats specially.
inline bool hasWildcard(std::string_view pattern) {
    return pattern.find_first_of("*?[\\") != std::string_view::npos;
}

// The longest run of a glob's characters that every name it matches holds as
// they are: outside wildcards and bracket expressions, and ended by an escape.
std::string longestLiteralRun(std::string_view pattern);

// The bytes a name a glob matches can end with, when its last element is a plain
// character or its one bracket expression; empty for any byte.
std::string possibleLastBytes(std::string_view pattern);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_GLOB_H
