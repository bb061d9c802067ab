// SPDX-License-Identifier: MIT
// Opening a path for reading without waiting on, or acting on, what it names. The
// path is resolved once, to a descriptor that opens nothing (O_PATH), and looked
// at through it; only a regular file, and where asked a pipe, is then opened for
// reading, through that descriptor and without blocking, so that a FIFO, a device
// or a socket is never opened, even one put in the path's place meanwhile
// (opening a FIFO waits for a writer, opening a device can act).
#ifndef NALOUT_READABLE_FILE_H
#define NALOUT_READABLE_FILE_H

#include <sys/stat.h>

#include <string>

#include "base/NALOUTFileKind.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// What may be opened.
enum class Readable {
    RegularFiles,
    // Also a pipe: what a shell's <(...) and /dev/stdin give, a FIFO of the pipe
    // file system that no directory names and that its writer holds. A FIFO in a
    // directory is not one.
    RegularFilesAndPipes,
};

class ReadableFile {
  public:
    // Looks at path and opens it when `which` allows what it names.
    ReadableFile(const std::string& path, Readable which);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // Open for reading (reads block as usual), or -1.
    int descriptor() const { return fd; }
    // Why not: the errno value of looking at the path or opening it, or 0 when
    // it names something that is not opened (status() tells what).
    int error() const { return failure; }
    // What the path names (what was opened, when it was): valid when error() is 0.
    const struct stat& status() const { return named; }

  private:
    int fd = -1;
    int failure = 0;
    struct stat named {};
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_READABLE_FILE_H
