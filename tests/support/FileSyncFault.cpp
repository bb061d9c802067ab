// SPDX-License-Identifier: MIT
#include "FileSyncFault.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

namespace nalout_test {

// Constant-initialized, so usable by calls made before main.
FileSyncFault fsyncCalls;

void FileSyncFault::failAt(long n, int error) {
    // Disarming first and storing n last keeps a concurrent call from pairing the new number with
    // the old error or count.
    failing_.store(0);
    calls_.store(0);
    error_.store(error);
    failing_.store(n);
}

long FileSyncFault::disarm() {
    failing_.store(0);
    return calls_.load();
}

int FileSyncFault::failure() {
    const long n = failing_.load();
    if (n == 0) {
        return 0;
    }
    // fsync and fdatasync share this counter: with n = 2, an fsync followed by an fdatasync fails
    // the fdatasync.
    return ++calls_ == n ? error_.load() : 0;
}

}  // namespace nalout_test

namespace {

using Sync = int (*)(int);

int syncOrFail(int fd, Sync next) {
    if (const int error = nalout_test::fsyncCalls.failure()) {
        errno = error;
        return -1;
    }
    return next(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
    // The pointer is looked up here and not in syncOrFail, because both functions have the type
    // Sync and one static there would serve both.
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    return syncOrFail(fd, next);
}

extern "C" int fdatasync(int fd) {
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    return syncOrFail(fd, next);
}
