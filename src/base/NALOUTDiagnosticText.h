// SPDX-License-Identifier: MIT
// A diagnostic as one line of text, in the form compilers write theirs and editors
// jump to: "PATH:LINE: SEVERITY: MESSAGE" ("PATH: SEVERITY: MESSAGE" without a
// line, "SEVERITY: MESSAGE" without a file).
#ifndef NALOUT_DIAGNOSTIC_TEXT_H
#define NALOUT_DIAGNOSTIC_TEXT_H

#include <syslog.h>

#include <string>

#include "NALOUTDiagnostic.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Whether a diagnostic is an error (LOG_ERR and worse) rather than a warning.
inline bool isError(const NALOUTDiagnostic& diagnostic) {
    return diagnostic.priority <= LOG_ERR;
}

// "error" for LOG_ERR and worse, "warning" for everything milder: the word the
// library's located lines and the tool's show.
inline const char* severityOf(const NALOUTDiagnostic& diagnostic) {
    return isError(diagnostic) ? "error" : "warning";
}

// The line, without its newline; a message of several lines is joined into one.
std::string locatedLine(const NALOUTDiagnostic& diagnostic);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DIAGNOSTIC_TEXT_H
