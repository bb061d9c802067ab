// SPDX-License-Identifier: MIT
// The command-line tool run as a program, for the tests of its commands: its
// arguments and standard input in, what it writes and its exit status out. The
// test defines NALOUT_TOOL_PATH, the built tool.
#ifndef NALOUT_TEST_TOOL_RUN_H
#define NALOUT_TEST_TOOL_RUN_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace nalout_test {

using ToolRun = ChildRun;

// Where the tool's standard output goes: the file the run reads back, a device
// that refuses every write, or nowhere (closed).
enum class Stdout { Captured, Full, Closed };

inline ToolRun runTool(const std::vector<std::string>& args, const std::string& input = std::string(),
                       Stdout stdoutTo = Stdout::Captured) {
    std::vector<char*> argv{const_cast<char*>(NALOUT_TOOL_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return runInChild(input, [&argv, stdoutTo] {
        if (stdoutTo == Stdout::Full) {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, STDOUT_FILENO) < 0) {
                return 126;
            }
            close(full);
        } else if (stdoutTo == Stdout::Closed) {
            close(STDOUT_FILENO);
        }
        execv(NALOUT_TOOL_PATH, argv.data());
        return 127;
    });
}

// One row of the tool tests' tables: a run and everything it must give, exactly.
struct ToolCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int exitStatus;
    std::string out;
    std::string err;
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const ToolCase& c, std::ostream* out) {
    *out << c.name;
}

inline void expectToolCase(const ToolCase& c) {
    const ToolRun run = runTool(c.args, c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
}

}  // namespace nalout_test

#endif
