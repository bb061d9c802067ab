// SPDX-License-Identifier: MIT
// Replaces operator new for the whole test process (the executable exports its
// symbols, so the library allocates through it too): once armed with n, the n-th
// allocation and every one after it throw std::bad_alloc, until disarmed with 0.
// Include it in one source file of an executable only.
#ifndef NALOUT_TEST_FAILING_NEW_H
#define NALOUT_TEST_FAILING_NEW_H

#include <atomic>
#include <cstdlib>
#include <new>

namespace nalout_test {

inline std::atomic<long> allocationsUntilFailure{0};

}  // namespace nalout_test

void* operator new(std::size_t size) {
    const long left = nalout_test::allocationsUntilFailure.load();
    if (left > 0 && (left == 1 || nalout_test::allocationsUntilFailure.fetch_sub(1) == 1)) {
        nalout_test::allocationsUntilFailure = 1;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

#endif
