// SPDX-License-Identifier: MIT
// Makes reading a directory fail on purpose, part-way through a listing. Linking
// DirectoryReadFault.cpp into a test executable replaces readdir (and readdir64) for
// the whole process (the executable exports its symbols, so the library lists
// directories through them too): a failing call returns null with errno set, as
// readdir does when the directory cannot be read further. Unarmed, every call goes
// to the C library's readdir.
#ifndef NALOUT_TEST_DIRECTORY_READ_FAULT_H
#define NALOUT_TEST_DIRECTORY_READ_FAULT_H

#include <atomic>

namespace nalout_test {

class DirectoryReadFault {
  public:
    // Fails only the n-th readdir call from now on (1 = the next one), with error.
    void failAt(long n, int error);
    // Fails nothing any more; returns the number of readdir calls since arming.
    long disarm();

    // For the replacement functions: the errno of this call's failure, or 0.
    int failure();

  private:
    std::atomic<long> failing_{0};  // the call to fail; 0 = unarmed
    std::atomic<long> calls_{0};
    std::atomic<int> error_{0};
};

extern DirectoryReadFault readdirCalls;

}  // namespace nalout_test

#endif
