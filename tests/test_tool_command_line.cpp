// SPDX-License-Identifier: MIT
// The tool's command-line parser on its own, with an option table that has what
// the tool's does not yet: long options sharing a prefix, and one whose name
// begins another's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

using uttype::CommandLine;
using uttype::OptionSpec;
using uttype::parseCommandLine;
using uttype::UsageError;

enum { kFormat, kForce, kFile, kFilename, kVerbose };

const std::vector<OptionSpec> kSpecs = {
    {kFormat, "format", 'F', true},       {kForce, "force", '\0', false},    {kFile, "file", 'f', true},
    {kFilename, "filename", '\0', false}, {kVerbose, "verbose", 'v', false},
};

// The parse of `words` (argv without the program name) as "ID=ARG" per option
// and the operands, or "error: REASON".
struct Parsed {
    std::vector<std::string> options;
    std::vector<std::string> operands;
    std::string error;
};

Parsed parse(const std::vector<std::string>& words) {
    std::vector<std::string> storage = {"prog"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : storage) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    Parsed parsed;
    try {
        const CommandLine line = parseCommandLine(static_cast<int>(storage.size()), argv.data(), kSpecs);
        for (const auto& option : line.options) {
            parsed.options.push_back(std::to_string(option.spec->id) + "=" + option.argument);
        }
        parsed.operands = line.operands;
    } catch (const UsageError& error) {
        parsed.error = error.what();
    }
    return parsed;
}

TEST(ToolCommandLine, OptionsOperandsAndErrors) {
    const auto opt = [](int id, const std::string& argument = "") { return std::to_string(id) + "=" + argument; };
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> options;
        std::vector<std::string> operands;
        std::string error;
    } cases[] = {
        // Options among operands, in order; operands keep theirs.
        {{"a", "-v", "b", "--file", "x", "c"}, {opt(kVerbose), opt(kFile, "x")}, {"a", "b", "c"}, ""},
        {{"-fx", "--format=", "-vFy"}, {opt(kFile, "x"), opt(kFormat), opt(kVerbose), opt(kFormat, "y")}, {}, ""},
        // An option's argument is taken whatever it looks like.
        {{"--file", "--", "-f", "-v"}, {opt(kFile, "--"), opt(kFile, "-v")}, {}, ""},
        {{"a", "--", "-v", "--file", "--"}, {}, {"a", "-v", "--file", "--"}, ""},
        {{"-", "--", "-"}, {}, {"-", "-"}, ""},
        // An exact name wins over the longer one it begins; a prefix naming one
        // option is that option.
        {{"--file=x", "--filename", "--filen", "--forc", "--form", "z", "--verb"},
         {opt(kFile, "x"), opt(kFilename), opt(kFilename), opt(kForce), opt(kFormat, "z"), opt(kVerbose)},
         {},
         ""},
        {{"--fo"}, {}, {}, "option '--fo' is ambiguous; possibilities: '--format' '--force'"},
        {{"a", "--f"}, {}, {}, "option '--f' is ambiguous; possibilities: '--format' '--force' '--file' '--filename'"},
        {{"--fil=x"}, {}, {}, "option '--fil=x' is ambiguous; possibilities: '--file' '--filename'"},
        {{"--fi"}, {}, {}, "option '--fi' is ambiguous; possibilities: '--file' '--filename'"},
        {{"--filename=x"}, {}, {}, "option '--filename' doesn't allow an argument"},
        {{"--v=1"}, {}, {}, "option '--verbose' doesn't allow an argument"},
        {{"--forma"}, {}, {}, "option '--format' requires an argument"},
        {{"-F"}, {}, {}, "option requires an argument -- 'F'"},
        {{"--fx"}, {}, {}, "unrecognized option '--fx'"},
        {{"-vq"}, {}, {}, "invalid option -- 'q'"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& word : c.words) {
            shown += " " + word;
        }
        const Parsed parsed = parse(c.words);
        EXPECT_EQ(parsed.error, c.error) << shown;
        if (c.error.empty()) {
            EXPECT_EQ(parsed.options, c.options) << shown;
            EXPECT_EQ(parsed.operands, c.operands) << shown;
        }
    }
}

// An option whose name extends the whole name of an earlier one taking an
// argument alike ("files-from" after "file") leaves the abbreviations of both to
// the earlier, shorter one; beyond its name they are the longer one's. Options
// that differ in taking an argument stay ambiguous (as --fil above).
TEST(ToolCommandLine, AnAbbreviationOfAnOptionAndOfTheOneExtendingItIsTheShorter) {
    enum { kFile, kFilesFrom, kFix, kNull, kNullOnly };
    const std::vector<OptionSpec> specs = {
        {kFile, "file", 'f', true},   {kFilesFrom, "files-from", '\0', true}, {kFix, "fix", '\0', false},
        {kNull, "null", '\0', false}, {kNullOnly, "nullonly", '\0', false},
    };
    const auto parseWith = [&specs](std::vector<std::string> words) {
        words.insert(words.begin(), "prog");
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        try {
            std::string parsed;
            for (const auto& option : parseCommandLine(static_cast<int>(words.size()), argv.data(), specs).options) {
                parsed += std::to_string(option.spec->id) + "=" + option.argument + " ";
            }
            return parsed;
        } catch (const UsageError& error) {
            return std::string("error: ") + error.what();
        }
    };
    const struct {
        std::vector<std::string> words;
        std::string parsed;
    } cases[] = {
        {{"--file", "a"}, "0=a "},
        {{"--fil", "a"}, "0=a "},
        {{"--fil=a", "-fb"}, "0=a 0=b "},
        {{"--files", "a"}, "1=a "},
        {{"--files-from=a", "--files-f", "b"}, "1=a 1=b "},
        {{"--files-from"}, "error: option '--files-from' requires an argument"},
        {{"--files"}, "error: option '--files-from' requires an argument"},
        {{"--fil"}, "error: option '--file' requires an argument"},
        {{"--fix"}, std::to_string(kFix) + "= "},
        {{"--fi", "a"}, "error: option '--fi' is ambiguous; possibilities: '--file' '--files-from' '--fix'"},
        // Neither takes an argument: the same rule.
        {{"--nul", "--nullo"}, std::to_string(kNull) + "= " + std::to_string(kNullOnly) + "= "},
        {{"--nullonly=x"}, "error: option '--nullonly' doesn't allow an argument"},
        {{"--nul=x"}, "error: option '--null' doesn't allow an argument"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& word : c.words) {
            shown += " " + word;
        }
        EXPECT_EQ(parseWith(c.words), c.parsed) << shown;
    }
}

// POSIXLY_CORRECT would stop a default getopt_long at the first operand.
TEST(ToolCommandLine, OptionsAfterOperandsAlsoWhenPosixlyCorrect) {
    setenv("POSIXLY_CORRECT", "1", 1);
    const Parsed parsed = parse({"a", "-v", "b"});
    unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options, std::vector<std::string>{std::to_string(kVerbose) + "="});
    EXPECT_EQ(parsed.operands, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
