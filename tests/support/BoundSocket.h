// SPDX-License-Identifier: MIT
// A unix socket bound at a path, for tests of what a library or tool does with a
// socket where a file is expected.
#ifndef NALOUT_BOUND_SOCKET_H
#define NALOUT_BOUND_SOCKET_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace nalout_test {

// A unix socket bound at path (closed by the caller), or -1 with errno set.
inline int boundSocket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace nalout_test

#endif
