// SPDX-License-Identifier: MIT
// syslog and its fortified forms as no-ops, for the benchmarks that time reading:
// the figures then count the library's work, not the system log's. Linked into an
// executable that exports its symbols, it replaces them for the library too.
#undef _FORTIFY_SOURCE

#include <cstdarg>

extern "C" {
void syslog(int, const char*, ...) {}
void vsyslog(int, const char*, va_list) {}
void __syslog_chk(int, int, const char*, ...) {}
void __vsyslog_chk(int, int, const char*, va_list) {}
}
