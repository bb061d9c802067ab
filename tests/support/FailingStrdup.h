// SPDX-License-Identifier: MIT
// Replaces the C library's strdup for the whole test process (the executable
// exports its symbols), failing while armed, so that the C entry points' failed
// copy can be tested. Include it in one source file of an executable only.
#ifndef NALOUT_TEST_FAILING_STRDUP_H
#define NALOUT_TEST_FAILING_STRDUP_H

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace nalout_test {

inline std::atomic<bool> failStrdup{false};

}  // namespace nalout_test

extern "C" char* strdup(const char* text) noexcept {
    if (nalout_test::failStrdup) {
        return nullptr;
    }
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

#endif
