// SPDX-License-Identifier: MIT
// open and open64 themselves: not the 64-bit redirection of open that
// _FILE_OFFSET_BITS=64 (with _TIME_BITS=64) makes of <fcntl.h>'s declaration, nor the checking inline
// wrapper that _FORTIFY_SOURCE makes of it.
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#undef _FORTIFY_SOURCE
#include "UnnamedFileFault.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace nalout_test {

// Constant-initialized, so usable by calls made before main.
UnnamedFileFault unnamedFiles;

}  // namespace nalout_test

namespace {

using Open = int (*)(const char*, int, ...);

bool isUnnamed(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE;
}

int openOrRefuse(Open next, const char* path, int flags, va_list arguments) {
    // A mode only where the call creates a file.
    const mode_t mode = (flags & O_CREAT) != 0 || isUnnamed(flags) ? va_arg(arguments, mode_t) : 0;
    if (isUnnamed(flags) && nalout_test::unnamedFiles.refuses()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openOrRefuse(next, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openOrRefuse(next, path, flags, arguments);
    va_end(arguments);
    return fd;
}
