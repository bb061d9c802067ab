// SPDX-License-Identifier: MIT
// Makes the file system refuse unnamed temporary files on purpose. Linking
// UnnamedFileFault.cpp into a test executable replaces open and open64 for the
// whole process (the executable's own definitions come first, for the library's
// calls too): while refusing, an open with O_TMPFILE fails with EOPNOTSUPP, as on
// a file system without them; every other call goes to the C library's.
#ifndef NALOUT_TEST_UNNAMED_FILE_FAULT_H
#define NALOUT_TEST_UNNAMED_FILE_FAULT_H

#include <atomic>

namespace nalout_test {

class UnnamedFileFault {
  public:
    // Refuses every O_TMPFILE open from now on, or none.
    void refuse(bool refusing) {
        refused_.store(0);
        refusing_.store(refusing);
    }
    // The O_TMPFILE opens refused since refuse(true).
    long refused() const { return refused_.load(); }

    // For the replacement functions: whether to refuse this O_TMPFILE open.
    bool refuses() {
        if (!refusing_.load()) {
            return false;
        }
        ++refused_;
        return true;
    }

  private:
    std::atomic<bool> refusing_{false};
    std::atomic<long> refused_{0};
};

extern UnnamedFileFault unnamedFiles;

}  // namespace nalout_test

#endif
