// SPDX-License-Identifier: MIT
#include "base/NALOUTReadableFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

bool isPipe(int located, const struct stat& status) {
    struct statfs system;
    return S_ISFIFO(status.st_mode) && fstatfs(located, &system) == 0 && system.f_type == PIPEFS_MAGIC;
}

bool allowed(int located, const struct stat& status, Readable which) {
    return S_ISREG(status.st_mode) || (which == Readable::RegularFilesAndPipes && isPipe(located, status));
}

}  // namespace

ReadableFile::ReadableFile(const std::string& path, Readable which) {
    const int located = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (located < 0) {
        failure = errno;
        return;
    }
    if (fstat(located, &named) != 0) {
        failure = errno;
        close(located);
        return;
    }
    if (!allowed(located, named, which)) {
        close(located);
        return;  // never opened
    }
    // Through the descriptor; where /proc is not mounted, the path is opened again
    // and what opened is looked at before it is used.
    char reopen[64];
    std::snprintf(reopen, sizeof reopen, "/proc/self/fd/%d", located);
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int opened = open(reopen, kFlags);
    if (opened < 0 && errno == ENOENT) {
        opened = open(path.c_str(), kFlags);
    }
    const int openError = errno;
    close(located);
    if (opened < 0) {
        failure = openError;
        return;
    }
    // What opened, looked at again: what took the path's place in between is
    // read only if it may be.
    struct stat now;
    if (fstat(opened, &now) != 0) {
        failure = errno;
        close(opened);
        return;
    }
    if (!allowed(opened, now, which)) {
        named = now;
        close(opened);
        return;
    }
    const int flags = fcntl(opened, F_GETFL);
    if (flags < 0 || fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failure = errno;
        close(opened);
        return;
    }
    named = now;
    fd = opened;
}

ReadableFile::~ReadableFile() {
    if (fd >= 0) {
        close(fd);
    }
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
