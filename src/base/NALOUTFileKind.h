// SPDX-License-Identifier: MIT
// What a file's type is called in messages, for the library and the tool alike.
#ifndef NALOUT_FILE_KIND_H
#define NALOUT_FILE_KIND_H

#include <sys/stat.h>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// "a directory", "a character device", "a block device", "a FIFO", "a socket",
// "a symbolic link", "a regular file".
inline const char* fileKindName(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    return "a regular file";
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_FILE_KIND_H
