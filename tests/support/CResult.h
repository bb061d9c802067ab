// SPDX-License-Identifier: MIT
// Reading the C entry points' newly allocated results in tests.
#ifndef NALOUT_TEST_C_RESULT_H
#define NALOUT_TEST_C_RESULT_H

#include <cstdlib>
#include <string>

namespace nalout_test {

// The result as a string, freed; "(null)" for null, which no answer equals.
inline std::string takeCString(char* result) {
    if (result == nullptr) {
        return "(null)";
    }
    std::string copy(result);
    std::free(result);
    return copy;
}

}  // namespace nalout_test

#endif
