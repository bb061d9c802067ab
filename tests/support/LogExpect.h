// SPDX-License-Identifier: MIT
// Builds the exact log lines the library writes, "<file>:<line> <message>", with the
// line number taken from the library's source, so that tests name a message by its
// format and stay right when the source moves.
#ifndef NALOUT_TEST_LOG_EXPECT_H
#define NALOUT_TEST_LOG_EXPECT_H

#include <syslog.h>

#include <string>
#include <vector>

#include "SyslogCapture.h"

namespace nalout_test {

// The line of src/<sourceFile> holding the one logging statement whose format is
// `format` (as it is after the prefix, e.g. "failed to parse xml\n"). Fails the
// current test, and returns 0, unless exactly one line holds it.
int sourceLineOf(const std::string& format, const std::string& sourceFile = "NALOUTTypeMapping.cpp");

// The formatted line a statement of NALOUTTypeMapping.cpp logs: `format` may hold
// one %s, filled with `argument`.
LogLine expectedLog(int priority, const std::string& format, const std::string& argument = std::string());

// The formatted line a statement of src/<sourceFile> logs, its %s conversions
// filled with arguments in order.
LogLine expectedLogFrom(const std::string& sourceFile, int priority, const std::string& format,
                        const std::vector<std::string>& arguments);

// Shorthand for the reader's and loader's LOG_ERR lines.
inline LogLine err(const std::string& format, const std::string& argument = std::string()) {
    return expectedLog(LOG_ERR, format, argument);
}

// The LOG_INFO warning of linking for a missing conformed-to identifier.
inline LogLine missingTypeWarning(const std::string& id) {
    return expectedLog(LOG_INFO, "Warning: some type does not exist (%s)\n", id);
}

// The line every failed load ends with.
inline LogLine loadFailure() {
    return err("some error occured while parsing type plist\n");
}

// The line of a registry built from several sources for a source or file it
// skipped, with the reason.
inline LogLine skippedSource(const std::string& path, const std::string& reason) {
    return expectedLogFrom("NALOUTTypeSources.cpp", LOG_ERR, "skipped type declaration source %s: %s\n",
                           {path, reason});
}

}  // namespace nalout_test

#endif
