// SPDX-License-Identifier: MIT
// What detection reads of a path: the kind of file it names, and for a regular
// file its first bytes, read without ever blocking on, or reading from, a FIFO, a
// device or a socket.
#ifndef NALOUT_FILE_CONTENT_H
#define NALOUT_FILE_CONTENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

struct FileContent {
    // The MIME type of what is not a regular file ("inode/directory", ... and
    // "inode/symlink" for a link that leads nowhere); empty for a regular file.
    std::string_view inodeType;
    // A regular file's first bytes (fewer when it is shorter, or shrank while read).
    std::string head;
    // Whether the regular file was empty when looked at: judged by its name alone,
    // and never read (files of /proc and /sys look empty and are not).
    bool empty = false;
    // A regular file read: its size when looked at, and its descriptor, open for
    // reading until this goes, for a detector that reads a little more of it (a
    // ZIP archive's directory at its end).
    std::uint64_t size = 0;
    int descriptor = -1;

    FileContent() = default;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;
    ~FileContent();

    // The first bytes, the size and a way to read more, for detection.
    ByteSource source() const;
};

// Reads what detection needs of the file at path: at most `wanted` bytes. A
// symbolic link is followed to what it leads to. 0, or the errno of the stat,
// open or read that failed (the file is not read then).
int readFileContent(const std::string& path, std::size_t wanted, FileContent& content);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_FILE_CONTENT_H
