// SPDX-License-Identifier: MIT
// Deliberately does not include <syslog.h>: with _FORTIFY_SOURCE it turns syslog
// into an inline wrapper, and this file must define the real symbols.
#undef _FORTIFY_SOURCE

#include "SyslogCapture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace nalout_test {
namespace {

// Defines the syslog entry points so that each call in the process becomes a formatted line in one
// shared list. The four C functions pass their arguments to record, which stores a line only while
// a SyslogCapture is counted. Captures and logging threads share the list and the count, both
// guarded by one mutex.
std::mutex& captureMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<LogLine>& captured() {
    static std::vector<LogLine> lines;
    return lines;
}

// The captures that exist; lines are kept only while there is one.
int& captures() {
    static int count = 0;
    return count;
}

void record(int priority, const char* format, va_list args) {
    {
        std::lock_guard<std::mutex> lock(captureMutex());
        if (captures() == 0) {
            return;
        }
    }
    // Measuring uses up a va_list, so it works on a copy and leaves args for the real formatting.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // For "%d" with 42, length is 2: text holds two characters, and the size of 3 lets the
    // terminator land on the string's own. A format error gives a negative length and records an
    // empty text.
    if (length > 0) {
        std::vsnprintf(&text[0], text.size() + 1, format, args);
    }
    // Formatting ran unlocked, so the last capture may have ended meanwhile; the count is checked
    // again.
    std::lock_guard<std::mutex> lock(captureMutex());
    if (captures() != 0) {
        captured().push_back(LogLine{priority, std::move(text)});
    }
}

}  // namespace

void PrintTo(const LogLine& line, std::ostream* out) {
    *out << "{priority " << line.priority << ", \"";
    for (char c : line.text) {
        if (c == '\n') {
            *out << "\\n";
        } else {
            *out << c;
        }
    }
    *out << "\"}";
}

SyslogCapture::SyslogCapture() {
    std::lock_guard<std::mutex> lock(captureMutex());
    ++captures();
    captured().clear();
}
SyslogCapture::~SyslogCapture() {
    std::lock_guard<std::mutex> lock(captureMutex());
    --captures();
    captured().clear();
}

std::vector<LogLine> SyslogCapture::lines() const {
    std::lock_guard<std::mutex> lock(captureMutex());
    // The copy is made before the lock is released, so later logging cannot change it.
    return captured();
}

void SyslogCapture::clear() {
    std::lock_guard<std::mutex> lock(captureMutex());
    captured().clear();
}

}  // namespace nalout_test

extern "C" {

void vsyslog(int priority, const char* format, va_list args) {
    nalout_test::record(priority, format, args);
}

void syslog(int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    nalout_test::record(priority, format, args);
    va_end(args);
}

void __vsyslog_chk(int priority, int /*flag*/, const char* format, va_list args) {
    nalout_test::record(priority, format, args);
}

void __syslog_chk(int priority, int /*flag*/, const char* format, ...) {
    va_list args;
    va_start(args, format);
    nalout_test::record(priority, format, args);
    va_end(args);
}

}  // extern "C"
