// SPDX-License-Identifier: MIT
// A test that needs something of the machine (shared-mime-info, a mount namespace
// of its own) skips where it is missing, except under CI (CI=true), which
// provides it: there the test fails.
#ifndef NALOUT_TEST_PREREQUISITES_H
#define NALOUT_TEST_PREREQUISITES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace nalout_test {

inline bool inContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

}  // namespace nalout_test

// A macro, not a function: GTEST_SKIP() and FAIL() return from the function they
// stand in, which must be the test body for the test to stop there.
#define NALOUT_SKIP_UNLESS(present, missing)                 \
    do {                                                     \
        if (!(present)) {                                    \
            if (::nalout_test::inContinuousIntegration()) {  \
                FAIL() << missing << ": CI must provide it"; \
            }                                                \
            GTEST_SKIP() << missing;                         \
        }                                                    \
    } while (false)

#endif  // NALOUT_TEST_PREREQUISITES_H
