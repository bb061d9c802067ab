// SPDX-License-Identifier: MIT
// What a diagnostic told, as the package reader's tests compare it: its code,
// priority and line, printed readably when a comparison fails.
#ifndef NALOUT_TEST_DIAGNOSTIC_TOLD_H
#define NALOUT_TEST_DIAGNOSTIC_TOLD_H

#include <ostream>

#include "NALOUTDiagnostic.h"

namespace nalout_test {

struct Told {
    NALO::TALVEN::UTILS::NALOUTDiagnostic::Code code;
    int priority;
    long line;
};

inline Told toldBy(const NALO::TALVEN::UTILS::NALOUTDiagnostic& diagnostic) {
    return Told{diagnostic.code, diagnostic.priority, diagnostic.line};
}

inline bool operator==(const Told& a, const Told& b) {
    return a.code == b.code && a.priority == b.priority && a.line == b.line;
}

inline std::ostream& operator<<(std::ostream& out, const Told& told) {
    return out << "{code " << static_cast<int>(told.code) << ", priority " << told.priority << ", line " << told.line
               << "}";
}

}  // namespace nalout_test

#endif  // NALOUT_TEST_DIAGNOSTIC_TOLD_H
