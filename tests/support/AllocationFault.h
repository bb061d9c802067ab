// SPDX-License-Identifier: MIT
// Makes allocations fail on purpose, to test what runs out of memory. Linking
// AllocationFault.cpp into a test executable replaces, for the whole process (the
// executable exports its symbols, so the library allocates through them too):
// - operator new and delete, all their plain, array and nothrow forms: a failing
//   call throws std::bad_alloc (the nothrow forms return null);
// - libxml2's allocator (xmlGcMemSetup, before main): a failing call returns null;
// - the C library's strdup, with which the C functions copy their answers: a
//   failing call returns null.
// Each counts its allocation calls; operator new and libxml2's allocator also count
// the blocks handed out and not yet had back (strdup's copies are the caller's, freed
// with free). Unarmed, all pass every call through to malloc and free.
#ifndef NALOUT_TEST_ALLOCATION_FAULT_H
#define NALOUT_TEST_ALLOCATION_FAULT_H

#include <atomic>

namespace nalout_test {

// The allocation calls of one allocator: counted once armed, and some of them failed.
class AllocationFault {
  public:
    // Fails only the n-th allocation from now on (1 = the next one).
    void failAt(long n) { arm(n, false); }
    // Fails the n-th allocation from now on and every one after it.
    void failFrom(long n) { arm(n, true); }
    // Counts from now on without failing anything.
    void count();
    // Fails nothing any more; returns the number of allocation calls since arming.
    long disarm();
    // The blocks handed out and not yet had back.
    long liveBlocks() const { return live_.load(); }

    // For the replacement functions: whether this allocation call is to fail, and
    // the blocks that come and go.
    bool shouldFail();
    void handedOut() { ++live_; }
    void hadBack() { --live_; }

  private:
    void arm(long n, bool andAfter);

    std::atomic<long> failing_{0};  // the call to fail; 0 = unarmed
    std::atomic<bool> andAfter_{false};
    std::atomic<long> calls_{0};
    std::atomic<long> live_{0};
};

// operator new and delete.
extern AllocationFault cxxAllocations;
// libxml2's malloc, realloc and strdup, and its free.
extern AllocationFault xmlAllocations;
// strdup.
extern AllocationFault strdupCalls;

// 0 when libxml2 took the replacement allocator (xmlGcMemSetup's result).
int xmlAllocatorSetupResult();

}  // namespace nalout_test

#endif
