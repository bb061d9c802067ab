// SPDX-License-Identifier: MIT
// The library's one way to the system log. Every diagnostic starts with
// "<file>:<line> ", the bare name of the source file (never the build machine's
// path) and the line of the logging statement.
#ifndef NALOUT_LOG_H
#define NALOUT_LOG_H

#include <syslog.h>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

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

// fmt must be a string literal; the arguments fill its own conversions.
#define NALOUT_LOG(priority, fmt, ...) \
    ::syslog((priority), "%s:%d " fmt, NALOUT_SOURCE_FILE_NAME, __LINE__, ##__VA_ARGS__)

#endif  // NALOUT_LOG_H
