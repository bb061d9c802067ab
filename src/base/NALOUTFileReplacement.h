// SPDX-License-Identifier: MIT
// Replacing a file whole, atomically: new bytes written to an unnamed temporary
// file in the target's directory (O_TMPFILE), so that a process killed at any
// point, SIGKILL included, leaves nothing behind, then linked into place; a named
// temporary file where the file system refuses unnamed ones. Only a regular file
// or a symbolic link is ever replaced (the link itself, as rename(2) replaces it,
// never what it points to): a directory, a device, a FIFO or a socket at the
// target is left as it is.
#ifndef NALOUT_FILE_REPLACEMENT_H
#define NALOUT_FILE_REPLACEMENT_H

#include <sys/types.h>

#include <string>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Whether what stands at path may be replaced: 0 when nothing does, or a regular
// file or a symbolic link (whatever it points to, or none); EISDIR for a
// directory; EEXIST for anything else (a device, a FIFO, a socket); otherwise the
// error of looking (ENAMETOOLONG, EACCES, ELOOP for a loop in a directory of the
// path, ...).
int replaceableAt(const std::string& path);

// How a replacement is made.
struct Replacement {
    mode_t mode = 0644;  // the new file's permissions, whatever the umask
    // Synced to the device (the file, then its directory) before it counts as
    // written; a cache that is checked when read can do without.
    bool durable = true;
};

// Writes bytes to a new file that takes target's place whole: a reader opening
// target sees the old file or the new one, never part of either, and a failure
// (or the process killed, where the file system takes unnamed temporary files)
// leaves target as it was and nothing beside it. Returns 0, or an errno value:
// replaceableAt's refusals, checked before anything is written and again as
// the new file takes the place (what took target's place meanwhile is put
// back), or the error of creating, writing, syncing or renaming the file.
int replaceFile(const std::string& target, const std::string& bytes, const Replacement& how);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_FILE_REPLACEMENT_H
