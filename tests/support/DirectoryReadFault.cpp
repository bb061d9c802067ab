// SPDX-License-Identifier: MIT
// This file defines both readdir and readdir64, the names that callers built
// without and with large-file support call, so it is itself built without: with
// it, <dirent.h> names readdir readdir64, and the two would be one.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#include "DirectoryReadFault.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>

namespace nalout_test {

// Constant-initialized, so usable by calls made before main.
DirectoryReadFault readdirCalls;

void DirectoryReadFault::failAt(long n, int error) {
    // Counting is off while the fields change, and n is stored last, so a call that sees it also
    // sees the matching error.
    failing_.store(0);
    calls_.store(0);
    error_.store(error);
    failing_.store(n);
}

long DirectoryReadFault::disarm() {
    failing_.store(0);
    return calls_.load();
}

int DirectoryReadFault::failure() {
    const long n = failing_.load();
    if (n == 0) {
        return 0;
    }
    // With n = 2, the first call returns 0, the second the error, and the third 0 again.
    return ++calls_ == n ? error_.load() : 0;
}

}  // namespace nalout_test

namespace {

template <typename Entry>
Entry* readOrFail(DIR* directory, const char* name) {
    using Read = Entry* (*)(DIR*);
    // RTLD_NEXT skips this executable's own definition, which would otherwise call itself forever.
    // Each Entry type has its own static, so readdir and readdir64 keep separate pointers.
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, name));
    if (const int error = nalout_test::readdirCalls.failure()) {
        errno = error;
        return nullptr;
    }
    return next(directory);
}

}  // namespace

extern "C" dirent* readdir(DIR* directory) {
    return readOrFail<dirent>(directory, "readdir");
}

extern "C" dirent64* readdir64(DIR* directory) {
    return readOrFail<dirent64>(directory, "readdir64");
}
