// SPDX-License-Identifier: MIT
// Matching a file name against a glob pattern, as fnmatch(3) does without flags
// ('*', '?', bracket expressions with ranges and '!' or '^', backslash escapes),
// in time proportional to the pattern's length times the name's at worst: a
// pattern from a package with many stars cannot make a long name cost more.
#ifndef NALOUT_GLOB_H
#define NALOUT_GLOB_H

#include <string_view>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

bool globMatches(std::string_view pattern, std::string_view name);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_GLOB_H
