// SPDX-License-Identifier: MIT
// A diagnostic as one line of text, in the form compilers write theirs and editors
// jump to: "PATH:LINE: SEVERITY: MESSAGE" ("PATH: SEVERITY: MESSAGE" without a
// line, "SEVERITY: MESSAGE" without a file).
#ifndef NALOUT_DIAGNOSTIC_TEXT_H
#define NALOUT_DIAGNOSTIC_TEXT_H

#include <string>

#include "NALOUTDiagnostic.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// "error" at LOG_ERR and above, "warning" below.
const char* severityOf(const NALOUTDiagnostic& diagnostic);

// The line, without its newline; a message of several lines is joined into one.
std::string locatedLine(const NALOUTDiagnostic& diagnostic);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DIAGNOSTIC_TEXT_H
