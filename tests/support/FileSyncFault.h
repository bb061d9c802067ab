// SPDX-License-Identifier: MIT
// Makes syncing a file to its device fail on purpose. Linking FileSyncFault.cpp
// into a test executable replaces fsync and fdatasync for the whole process (the
// executable's own definitions come first, for the library's calls too): a failing
// call returns -1 with errno set, as fsync does when the device reports a write
// error (EIO) or is full (ENOSPC); or it kills the process, as SIGKILL from
// outside would at that moment. Unarmed, every call goes to the C library's.
#ifndef NALOUT_TEST_FILE_SYNC_FAULT_H
#define NALOUT_TEST_FILE_SYNC_FAULT_H

#include <atomic>

namespace nalout_test {

class FileSyncFault {
  public:
    // Fails only the n-th fsync or fdatasync call from now on (1 = the next one),
    // with error.
    void failAt(long n, int error);
    // Kills the process (SIGKILL) at the n-th call from now on, before it syncs:
    // a process killed while its file is written in full but not yet in place.
    void killAt(long n);
    // Runs action at the n-th call from now on, before it syncs (which then
    // succeeds): something done to the file system while a file is written.
    void runAt(long n, void (*action)());
    // Fails nothing any more; returns the number of calls since arming.
    long disarm();

    // For the replacement functions: the errno of this call's failure, or 0 (and
    // the process ends here when it is to be killed).
    int failure();

  private:
    std::atomic<long> failing_{0};  // the call to fail; 0 = unarmed
    std::atomic<long> calls_{0};
    std::atomic<int> error_{0};
    std::atomic<void (*)()> action_{nullptr};
};

extern FileSyncFault fsyncCalls;

}  // namespace nalout_test

#endif
