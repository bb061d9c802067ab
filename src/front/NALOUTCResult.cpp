// SPDX-License-Identifier: MIT
#include "front/NALOUTCResult.h"

#include <cstring>
#include <new>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

char* callerCopyOf(const std::string& answer) {
    if (answer.empty()) {
        return nullptr;
    }
    // strdup copies up to the first NUL and allocates with malloc, which is what lets the caller
    // use free().
    char* copy = strdup(answer.c_str());
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    return copy;
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The space goes before a word unless it is the first: {"a", "b"} gives "a b", and no
        // words give an empty string.
        if (i != 0) {
            joined += ' ';
        }
        joined += words[i];
    }
    return joined;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
