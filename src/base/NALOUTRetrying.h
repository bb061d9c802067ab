// SPDX-License-Identifier: MIT
// Reading and writing file descriptors, tried again when a signal interrupts a
// call (EINTR), for the library and the tool alike.
#ifndef NALOUT_RETRYING_H
#define NALOUT_RETRYING_H

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// call() (a read or a write) until a signal no longer interrupts it: its result.
template <typename Call>
ssize_t retryingSignals(Call call) {
    for (;;) {
        const ssize_t n = call();
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// read(2) of up to size bytes: the bytes read, 0 at the end, -1 with errno.
inline ssize_t readRetrying(int fd, void* buffer, std::size_t size) {
    return retryingSignals([&] { return ::read(fd, buffer, size); });
}

// Up to size bytes, read until they are all there or the input ends (from offset
// on with pread, or from where a stream stands when offset is -1): the bytes read,
// or -1 with errno.
inline ssize_t readFully(int fd, void* buffer, std::size_t size, off_t offset = -1) {
    std::size_t got = 0;
    while (got < size) {
        char* into = static_cast<char*>(buffer) + got;
        const ssize_t n = offset < 0 ? readRetrying(fd, into, size - got) : retryingSignals([&] {
            return ::pread(fd, into, size - got, offset + static_cast<off_t>(got));
        });
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// All of size bytes written: 0, or an errno value (ENOSPC for a write that
// writes nothing).
inline int writeAll(int fd, const void* data, std::size_t size) {
    for (std::size_t written = 0; written < size;) {
        const ssize_t n =
            retryingSignals([&] { return ::write(fd, static_cast<const char*>(data) + written, size - written); });
        if (n <= 0) {
            return n < 0 ? errno : ENOSPC;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_RETRYING_H
