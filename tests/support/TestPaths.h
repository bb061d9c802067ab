// SPDX-License-Identifier: MIT
// Where the tests find their fixture files.
#ifndef NALOUT_TEST_PATHS_H
#define NALOUT_TEST_PATHS_H

#include <string>

namespace nalout_test {

// A file under tests/data/.
inline std::string dataFile(const std::string& name) {
    return std::string(NALOUT_TEST_DATA_DIR) + "/" + name;
}

}  // namespace nalout_test

#endif
