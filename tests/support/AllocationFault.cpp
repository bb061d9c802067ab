// SPDX-License-Identifier: MIT
#include "AllocationFault.h"

#include <libxml/xmlmemory.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace nalout_test {

// Constant-initialized, so usable by allocations made before main.
AllocationFault cxxAllocations;
AllocationFault xmlAllocations;
AllocationFault strdupCalls;

void AllocationFault::arm(long n, bool andAfter) {
    // Storing 0 first makes calls that start meanwhile pass uncounted, and storing n last means a
    // call that sees the new number also sees the cleared counter and the new andAfter_.
    failing_.store(0);
    calls_.store(0);
    andAfter_.store(andAfter);
    failing_.store(n);
}

void AllocationFault::count() {
    // No run reaches call number LONG_MAX, so shouldFail() counts every call and fails none.
    arm(LONG_MAX, false);
}

long AllocationFault::disarm() {
    // calls_ keeps its total after this, until the next arm() clears it.
    failing_.store(0);
    return calls_.load();
}

bool AllocationFault::shouldFail() {
    const long n = failing_.load();
    if (n == 0) {
        return false;
    }
    // The atomic increment gives each call its own number, across threads too. With n = 3, calls 1
    // and 2 pass and call 3 fails; call 4 passes after failAt(3) but fails after failFrom(3).
    const long call = ++calls_;
    return call == n || (call > n && andAfter_.load());
}

namespace {

void* allocateOrThrow(std::size_t size) {
    if (cxxAllocations.shouldFail()) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which the check below would take for exhausted memory, so an
    // empty request asks for one byte.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    cxxAllocations.handedOut();
    return block;
}

// Catching the exception here turns both an injected failure and a real one from malloc into null.
void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocateOrThrow(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void release(void* block) noexcept {
    // Deleting null is allowed and gives no block back, so it must not lower the live count.
    if (block != nullptr) {
        cxxAllocations.hadBack();
        std::free(block);
    }
}

void* xmlFailingMalloc(std::size_t size) {
    if (xmlAllocations.shouldFail()) {
        return nullptr;
    }
    void* block = std::malloc(size);
    if (block != nullptr) {
        xmlAllocations.handedOut();
    }
    return block;
}

void* xmlFailingRealloc(void* block, std::size_t size) {
    // A call failed here returns before realloc runs, so the old block stays valid and counted.
    if (xmlAllocations.shouldFail()) {
        return nullptr;
    }
    void* moved = std::realloc(block, size);
    // Resizing replaces one live block by another and leaves the count alone; only a null block
    // makes this a new allocation.
    if (block == nullptr && moved != nullptr) {
        xmlAllocations.handedOut();
    }
    return moved;
}

char* xmlFailingStrdup(const char* text) {
    if (xmlAllocations.shouldFail()) {
        return nullptr;
    }
    // The terminator is copied too: "xml" has length 3 and takes 4 bytes.
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
        xmlAllocations.handedOut();
    }
    return copy;
}

void xmlCountingFree(void* block) {
    if (block != nullptr) {
        xmlAllocations.hadBack();
        std::free(block);
    }
}

// Installed before main, so that every block libxml2 ever allocates in this process
// goes through the counting allocator.
const int xmlAllocatorInstalled =
    xmlGcMemSetup(xmlCountingFree, xmlFailingMalloc, xmlFailingMalloc, xmlFailingRealloc, xmlFailingStrdup);

}  // namespace

int xmlAllocatorSetupResult() {
    return xmlAllocatorInstalled;
}

}  // namespace nalout_test

// The copy is not reported to handedOut(), because its owner releases it with plain free, which
// lowers no count here.
extern "C" char* strdup(const char* text) noexcept {
    if (nalout_test::strdupCalls.shouldFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// The replaceable global allocation functions; the library and libstdc++ allocate
// through them too.
void* operator new(std::size_t size) {
    return nalout_test::allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return nalout_test::allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return nalout_test::allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return nalout_test::allocateOrNull(size);
}
void operator delete(void* block) noexcept {
    nalout_test::release(block);
}
void operator delete[](void* block) noexcept {
    nalout_test::release(block);
}
// The size can be ignored, since free needs only the pointer.
void operator delete(void* block, std::size_t) noexcept {
    nalout_test::release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    nalout_test::release(block);
}
// A nothrow new expression calls this form when the constructor throws, so the block is still
// counted back.
void operator delete(void* block, const std::nothrow_t&) noexcept {
    nalout_test::release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    nalout_test::release(block);
}
