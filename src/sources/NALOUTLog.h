// SPDX-License-Identifier: MIT
// The library's one way to the system log. Every diagnostic starts with
// "<file>:<line> ", the bare name of the source file (never the build machine's
// path) and the line of the logging statement.
#ifndef NALOUT_LOG_H
#define NALOUT_LOG_H

#include <syslog.h>

#include "sources/NALOUTLoadContext.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The priority every diagnostic of `code` is logged at.
constexpr int priorityOf(NALOUTDiagnostic::Code code) {
    return code == NALOUTDiagnostic::Code::UndeclaredParent ? LOG_INFO : LOG_ERR;
}

constexpr const char* baseName(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            base = p + 1;
        }
    }
    return base;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#if defined(__FILE_NAME__)
#define NALOUT_SOURCE_FILE_NAME __FILE_NAME__
#else
#define NALOUT_SOURCE_FILE_NAME ::NALO::TALVEN::UTILS::detail::baseName(__FILE__)
#endif

// Logs fmt (a string literal; the arguments fill its own conversions) as the
// diagnostic `code` (a NALOUTDiagnostic::Code), at the code's priority. `place` is
// what the diagnostic is about, for an observer of the load in progress (see
// NALOUTLoadContext.h): a node of the document being read, a Place, or nullptr. It
// is only evaluated while such an observer listens; syslog receives the same line
// either way. The arguments are then evaluated a second time, for the observer's
// copy: they must have no side effects. Keep each statement on one line: the line
// is part of what is logged, and compilers agree on it only there.
#define NALOUT_LOG(place, code, fmt, ...)                                                                        \
    do {                                                                                                         \
        const ::NALO::TALVEN::UTILS::NALOUTDiagnostic::Code nalout_code_ = (code);                               \
        ::syslog(::NALO::TALVEN::UTILS::detail::priorityOf(nalout_code_), "%s:%d " fmt, NALOUT_SOURCE_FILE_NAME, \
                 __LINE__, ##__VA_ARGS__);                                                                       \
        if (::NALO::TALVEN::UTILS::detail::LoadContext* nalout_observed_load_ =                                  \
                ::NALO::TALVEN::UTILS::detail::LoadContext::observed()) {                                        \
            nalout_observed_load_->logged((place), nalout_code_,                                                 \
                                          ::NALO::TALVEN::UTILS::detail::priorityOf(nalout_code_), "%s:%d " fmt, \
                                          NALOUT_SOURCE_FILE_NAME, __LINE__, ##__VA_ARGS__);                     \
        }                                                                                                        \
    } while (false)

#endif  // NALOUT_LOG_H
