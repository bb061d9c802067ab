// SPDX-License-Identifier: MIT
// ASCII-only case folding for the matching that ignores letter case.
#ifndef NALOUT_ASCII_H
#define NALOUT_ASCII_H

#include <string>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline void lowerAsciiInPlace(std::string& text) {
    for (char& c : text) {
        c = asciiLower(c);
    }
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_ASCII_H
