// SPDX-License-Identifier: MIT
// What every declaration file fuzz target does first: write the input to a memory
// file, opened once per process, that the library then reads by its path, as it
// would a declaration file on disk; and keep libxml2's messages off the fuzzer's
// output.
#ifndef NALOUT_FUZZ_INPUT_H
#define NALOUT_FUZZ_INPUT_H

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace nalout_fuzz {

[[noreturn]] inline void fail(const char* target, const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s: %s\n", target, what, detail.c_str());
    std::abort();
}

// The memory file's descriptor.
inline int inputFile() {
    static const int fd = memfd_create("declaration-file", 0);
    if (fd < 0) {
        fail("fuzz", "memfd_create failed", "");
    }
    return fd;
}

inline std::string inputPath() {
    return "/proc/self/fd/" + std::to_string(inputFile());
}

// Replaces the memory file's contents with the input; returns its path.
inline std::string writeInput(const uint8_t* data, std::size_t size) {
    const int fd = inputFile();
    if (ftruncate(fd, 0) != 0 || (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        fail("fuzz", "cannot write the input to its memory file", std::to_string(size));
    }
    return inputPath();
}

inline void ignoreXmlError(void*, const char*, ...) {}

}  // namespace nalout_fuzz

#endif
