// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace nalout_test {
namespace {

std::FILE* fileHolding(const std::string& text) {
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    // Rewinding writes out the buffered text and puts the descriptor back at the start, where the
    // child begins reading.
    std::rewind(file);
    return file;
}

std::string contentsOf(std::FILE* file) {
    // The child's descriptors share their file offset with this one, so its writes left the offset
    // at the end.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

}  // namespace

ChildRun runInChild(const std::string& input, const std::function<int()>& body) {
    std::FILE* in = fileHolding(input);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // Nothing buffered in this process may be written twice by the child.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(in), STDIN_FILENO);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        const int status = body();
        std::cout.flush();
        std::fflush(nullptr);
        // _exit skips exit handlers and static destructors inherited from the parent, and it
        // flushes no streams, hence the two flushes before it.
        _exit(status);
    }
    ChildRun run;
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
    // Only the low eight bits of body's result arrive: 3 reads as 3, but 256 as 0. A child ended
    // by a signal gives -1.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::fclose(in);
    run.out = contentsOf(out);
    run.err = contentsOf(err);
    return run;
}

}  // namespace nalout_test
