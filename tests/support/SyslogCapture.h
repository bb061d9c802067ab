// SPDX-License-Identifier: MIT
// Records what the library sends to syslog, so that tests can assert log lines
// exactly. Linking SyslogCapture.cpp into an executable replaces syslog and its
// fortified forms for the whole process; nothing reaches the real log. Lines are
// kept only while a SyslogCapture exists, and dropped otherwise, so that a process
// that logs a great deal (the fuzz target) keeps nothing it does not look at. It
// needs nothing but the standard library.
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

// Starts with an empty record; lines() returns everything logged since then. The
// record is the process's one: a capture made while another exists empties it, and
// either one's end empties it again.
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
