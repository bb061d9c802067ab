// SPDX-License-Identifier: MIT
// Runs a piece of a test in a forked child on real file descriptors, so that what a
// program writes to its standard output and error can be read back byte for byte.
#ifndef NALOUT_TEST_CHILD_PROCESS_H
#define NALOUT_TEST_CHILD_PROCESS_H

#include <functional>
#include <string>

namespace nalout_test {

struct ChildRun {
    int exitStatus = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Forks; in the child, standard input reads `input`, standard output and error go
// to files, and the process exits with what body returns (after flushing C and C++
// streams). The parent waits and returns the exit status and both outputs.
ChildRun runInChild(const std::string& input, const std::function<int()>& body);

}  // namespace nalout_test

#endif
