// SPDX-License-Identifier: MIT
#include "LogExpect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace nalout_test {
namespace {

// The format as it is spelled in C++ source: escapes for newline, quote, backslash.
std::string asSourceLiteral(const std::string& format) {
    // The enclosing quotes are part of the text searched for, so a format that only begins a
    // longer literal does not match it. The word failed and a newline, seven characters, become
    // ten: two quotes, six letters, a backslash and an n.
    std::string literal = "\"";
    for (char c : format) {
        switch (c) {
            case '\n':
                literal += "\\n";
                break;
            case '"':
                literal += "\\\"";
                break;
            case '\\':
                literal += "\\\\";
                break;
            default:
                literal += c;
        }
    }
    return literal + "\"";
}

}  // namespace

// The library's source file of that name, in whichever of src/'s folders it is.
static std::string librarySourcePath(const std::string& sourceFile) {
    const std::filesystem::path src = std::filesystem::path(NALOUT_SOURCE_DIR) / "src";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        if (entry.is_regular_file() && entry.path().filename() == sourceFile) {
            return entry.path().string();
        }
    }
    // Gives sourceLineOf a path to name in its failure message when no folder holds the file.
    return (src / sourceFile).string();
}

int sourceLineOf(const std::string& format, const std::string& sourceFile) {
    const std::string path = librarySourcePath(sourceFile);
    std::ifstream source(path);
    EXPECT_TRUE(source.good()) << "cannot read " << path;
    const std::string literal = asSourceLiteral(format);
    int found = 0;
    int lineNumber = 0;
    int matches = 0;
    // Reads on after a match, so that a second statement with the same format is counted too; a
    // line holding the literal twice counts once.
    for (std::string line; std::getline(source, line);) {
        ++lineNumber;
        if (line.find(literal) != std::string::npos) {
            ++matches;
            found = lineNumber;
            // Both compilers give a one-line statement the same __LINE__.
            EXPECT_NE(line.find("NALOUT_LOG("), std::string::npos)
                << path << ":" << lineNumber << " logs " << literal << " from a statement split over lines";
        }
    }
    EXPECT_EQ(matches, 1) << literal << " should be logged by exactly one statement of " << path;
    // The EXPECT failures above do not stop the function, so an unreadable file, no match or
    // several all end here with 0, which is no real line, as counting starts at 1.
    return matches == 1 ? found : 0;
}

LogLine expectedLogFrom(const std::string& sourceFile, int priority, const std::string& format,
                        const std::vector<std::string>& arguments) {
    std::string message = format;
    std::size_t from = 0;
    for (const std::string& argument : arguments) {
        const std::size_t conversion = message.find("%s", from);
        EXPECT_NE(conversion, std::string::npos) << "more arguments than %s in " << format;
        if (conversion == std::string::npos) {
            break;
        }
        message.replace(conversion, 2, argument);
        // Resumes after the inserted text, so a %s inside an argument is kept: "%s: %s" with
        // "a%sb" and "c" sets from to 4 and ends as "a%sb: c".
        from = conversion + argument.size();
    }
    // The lookup takes the unfilled format, as the source spells it. A %s with no argument left
    // stays in the message.
    return LogLine{priority, sourceFile + ":" + std::to_string(sourceLineOf(format, sourceFile)) + " " + message};
}

LogLine expectedLog(int priority, const std::string& format, const std::string& argument) {
    std::string message = format;
    const std::size_t conversion = message.find("%s");
    // Without a %s the argument is ignored; with several, only the first is filled.
    if (conversion != std::string::npos) {
        message.replace(conversion, 2, argument);
    }
    return LogLine{priority, "NALOUTTypeMapping.cpp:" + std::to_string(sourceLineOf(format)) + " " + message};
}

}  // namespace nalout_test
