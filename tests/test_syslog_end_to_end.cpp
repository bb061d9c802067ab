// SPDX-License-Identifier: MIT
// The library's diagnostics through the C library's own syslog, not a capture:
// a child process opens the log with LOG_PERROR, so that glibc copies every
// message it lets through to standard error as "<ident>: <message>", and the
// parent reads that copy from a pipe.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "LogExpect.h"
#include "NALOUTTypeMapping.h"
#include "TestPaths.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;

constexpr char kIdent[] = "nalout-e2e";

// Runs work in a child process whose standard error is a pipe; returns what the
// child wrote there.
std::string stderrOfChild(const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return {};
    }
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        work();
        _exit(0);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return output;
}

// What the child writes when it constructs a registry on path with the given log mask.
std::string stderrOfLoading(const std::string& path, int mask) {
    return stderrOfChild([&] {
        openlog(kIdent, LOG_PERROR, LOG_USER);
        setlogmask(mask);
        { const NALOUTTypeMapping registry(path); }
        closelog();
    });
}

// The line glibc copies to standard error for one of the library's messages.
std::string copied(const nalout_test::LogLine& line) {
    return std::string(kIdent) + ": " + line.text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line + "\n");
    }
    return lines;
}

TEST(SyslogEndToEnd, MissingFileLogsTheReadersLineThenTheLoadFailure) {
    const std::string output = stderrOfLoading(nalout_test::dataFile("reader/no_such_file.xml"), LOG_UPTO(LOG_DEBUG));
    // libxml2 reports the missing file on standard error too, in its own words.
    std::vector<std::string> ours;
    for (const std::string& line : linesOf(output)) {
        if (line.rfind(std::string(kIdent) + ":", 0) == 0) {
            ours.push_back(line);
        }
    }
    EXPECT_EQ(ours, (std::vector<std::string>{copied(nalout_test::err("failed to parse xml\n")),
                                              copied(nalout_test::loadFailure())}))
        << "whole output:\n"
        << output;
}

// A structural fault that libxml2 has nothing to say about: the output is exactly ours.
TEST(SyslogEndToEnd, StructuralFaultWritesExactlyTheTwoLines) {
    EXPECT_EQ(stderrOfLoading(nalout_test::dataFile("reader/plist_first_child_array.xml"), LOG_UPTO(LOG_DEBUG)),
              copied(nalout_test::err("expect dict in plist\n")) + copied(nalout_test::loadFailure()));
}

// The log mask lets a priority through or not, which shows the priority each
// message really carries: the reader's fault LOG_ERR, the linking warning LOG_INFO.
TEST(SyslogEndToEnd, EachMessageCarriesItsPriority) {
    const std::string fault = copied(nalout_test::err("can't extract text\n"));
    const std::string warning = copied(nalout_test::missingTypeWarning("public.text"));
    struct MaskCase {
        const char* name;
        int mask;
        std::string output;
    };
    const std::vector<MaskCase> cases = {
        {"everything", LOG_UPTO(LOG_DEBUG), fault + warning},
        {"LOG_ERR only", LOG_MASK(LOG_ERR), fault},
        {"LOG_INFO only", LOG_MASK(LOG_INFO), warning},
    };
    for (const MaskCase& maskCase : cases) {
        SCOPED_TRACE(maskCase.name);
        EXPECT_EQ(
            stderrOfLoading(nalout_test::dataFile("reader/conformance_array_item_without_text.xml"), maskCase.mask),
            maskCase.output);
    }
}

}  // namespace
