// SPDX-License-Identifier: MIT
// Which entries of a directory source are declaration files, and the listing of a
// directory by that rule: the one rule that loading reads by and that freshness
// looks at.
#ifndef NALOUT_SOURCE_LISTING_H
#define NALOUT_SOURCE_LISTING_H

#include <string>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// A directory entry that holds declarations: "*.xml" or "*.plist", not hidden.
bool isDeclarationFileName(const std::string& name);

// The names of the declaration files in a directory, in ascending byte order, the
// order they are read in; false (with errno set) when it cannot be listed.
bool listDeclarationFiles(const std::string& directory, std::vector<std::string>& names);

// directory/name, without doubling a slash the directory ends with.
std::string joinPath(const std::string& directory, const std::string& name);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_SOURCE_LISTING_H
