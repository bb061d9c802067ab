// SPDX-License-Identifier: MIT
// ASCII-only case folding for the matching that ignores letter case.
#ifndef NALOUT_ASCII_H
#define NALOUT_ASCII_H

#include <string>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

inline void lowerAsciiInPlace(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_ASCII_H
