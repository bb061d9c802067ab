// SPDX-License-Identifier: MIT
#include "FileSyncFault.h"

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>

namespace nalout_test {

// Constant-initialized, so usable by calls made before main.
FileSyncFault fsyncCalls;

namespace {

// The error that stands for a kill.
constexpr int kKill = -1;

}  // namespace

// Disarms first and arms last, so that a sync starting between these stores reads 0 and goes
// through uncounted.
void FileSyncFault::failAt(long n, int error) {
    failing_.store(0);
    calls_.store(0);
    error_.store(error);
    action_.store(nullptr);
    failing_.store(n);
}

void FileSyncFault::runAt(long n, void (*action)()) {
    // Error 0 makes failure() return 0 once the action has run, so syncOrFail goes on to the real
    // sync.
    failAt(n, 0);
    action_.store(action);
}

void FileSyncFault::killAt(long n) {
    failAt(n, kKill);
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
    // Counting goes on past the n-th call, so only one can match: armed with 2, counts 1 and 3
    // pass and count 2 fails.
    if (++calls_ != n) {
        return 0;
    }
    if (error_.load() == kKill) {
        raise(SIGKILL);
    }
    if (void (*action)() = action_.load()) {
        action();
    }
    return error_.load();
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
    // RTLD_NEXT finds the next definition after this one; calling fsync by name would come
    // straight back here.
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    return syncOrFail(fd, next);
}

extern "C" int fdatasync(int fd) {
    static const Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    return syncOrFail(fd, next);
}
