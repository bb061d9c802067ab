// SPDX-License-Identifier: MIT
#include "base/NALOUTDiagnosticText.h"

#include <syslog.h>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Builds the line left to right: an empty path drops the line number with it, and a line number of
// 0 or less is left out.
std::string locatedLine(const NALOUTDiagnostic& diagnostic) {
    std::string line;
    if (!diagnostic.path.empty()) {
        line = diagnostic.path;
        if (diagnostic.line > 0) {
            line += ":" + std::to_string(diagnostic.line);
        }
        line += ": ";
    }
    line += severityOf(diagnostic);
    line += ": ";
    // A carriage return and newline together become two spaces.
    for (const char c : diagnostic.message) {
        line += c == '\n' || c == '\r' ? ' ' : c;
    }
    return line;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
