// SPDX-License-Identifier: MIT
// Freshness of a compiled database: the identity of every file and directory a
// load looks at, recorded when the database is compiled and compared when it is
// opened. A database answers for its sources only while every one of them keeps
// the device, inode, type, size and modification and status change times it had.
#ifndef NALOUT_FRESHNESS_H
#define NALOUT_FRESHNESS_H

#include <string>
#include <vector>

#include "base/NALOUTFileIdentity.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// What has changed between the identity recorded and the one now, in words, as
// "PATH changed", "PATH was removed", "PATH was added"; empty when nothing has.
// PATH is shown as shownPath() gives it.
std::string differenceOf(const FileIdentity& recorded, const FileIdentity& now);

// Everything a load of `sources` looks at: each source, and for a directory each
// of its declaration files (the listing the load reads); for the system sources
// (system true) also every place of the system's sources, present or not.
std::vector<FileIdentity> lookAtSources(const std::vector<std::string>& sources, bool system);

// Waits until no file or directory that a load of the sources looks at has a time
// within the last tick of the file system's clock: a change made in the same tick
// as the compile's reading could keep every recorded time, and after the wait any
// later change gives a later time. Gives up after `waits` waits of 50 ms (a clock
// set back; 0: only looks). True when settled.
bool settleSources(const std::vector<std::string>& sources, bool system, int waits = 3);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_FRESHNESS_H
