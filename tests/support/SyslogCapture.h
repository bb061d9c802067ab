// SPDX-License-Identifier: MIT
// Records what the library sends to syslog, so that tests can assert log lines
// exactly. Linking this into a test executable replaces syslog and its fortified
// forms for the whole process; nothing reaches the real log.
#ifndef NALOUT_TEST_SYSLOG_CAPTURE_H
#define NALOUT_TEST_SYSLOG_CAPTURE_H

#include <ostream>
#include <string>
#include <vector>

namespace nalout_test {

struct LogLine {
    int priority;
    std::string text;  // fully formatted

    bool operator==(const LogLine& other) const { return priority == other.priority && text == other.text; }
};

void PrintTo(const LogLine& line, std::ostream* out);

// Starts with an empty record; lines() returns everything logged since then.
class SyslogCapture {
  public:
    SyslogCapture();
    ~SyslogCapture();
    SyslogCapture(const SyslogCapture&) = delete;
    SyslogCapture& operator=(const SyslogCapture&) = delete;

    std::vector<LogLine> lines() const;
    void clear();
};

}  // namespace nalout_test

#endif
