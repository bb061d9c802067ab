// SPDX-License-Identifier: MIT
// The per-user compiled database of the system sources: where the system's
// compiled database does not answer (missing, stale, damaged, or not one this
// version reads, and only a compile by its owner could fix it), a process that
// reads the system's sources compiles them once for its user, into
// $XDG_CACHE_HOME/nalotalven/ (by default ~/.cache/nalotalven/), and the user's
// later processes open that file, checked for freshness as the system's is.
//
// Quiet by design: a cache that cannot be used or written (turned off with
// NALOUT_NO_USER_CACHE, no home, a read-only one, a directory that is not the
// user's own) only means that the sources are read, as without it; nothing of it
// reaches the observer or syslog.
#ifndef NALOUT_USER_CACHE_H
#define NALOUT_USER_CACHE_H

#include <memory>
#include <string>

#include "NALOUTDiagnostic.h"
#include "NALOUTTypeDatabase.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The environment variable that turns the per-user database off: set and not
// empty, the system sources are read wherever the system's database does not
// answer.
constexpr char kNoUserCacheVariable[] = "NALOUT_NO_USER_CACHE";

// Where this user's database of the system sources is, named by them (every place
// of the system sources, and the format version), so that libraries reading
// other places never share a file: DIR/nalotalven/uttype-HASH.db, DIR being
// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache. Empty when none
// is used: turned off, no absolute HOME, or in a program run with privileges it
// was given (set-user-ID, capabilities), which never takes them from the
// environment.
std::string userDatabasePath();

// The system sources' types for a caller whose system database did not answer:
// this user's database when it is fresh; otherwise the sources read (the
// observer hearing their diagnostics) and linked in memory, and compiled into
// this user's database, mode 0600 in a directory of mode 0700 made when missing,
// atomically, when its directory is the user's own and no source changed within
// the last tick of the file system's clock. Never null; throws std::bad_alloc,
// or std::length_error beyond 4 GiB of table.
std::unique_ptr<NALOUTTypeDatabase> openUserDatabase(const NALOUTDiagnosticObserver& observer);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_USER_CACHE_H
