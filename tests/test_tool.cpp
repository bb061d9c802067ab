// SPDX-License-Identifier: MIT
// The command-line tool, run as a program: arguments, standard input, and what it
// writes to standard output and standard error, with its exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogExpect.h"
#include "NALOUTVersion.h"
#include "TestPaths.h"

namespace {

using nalout_test::dataFile;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using ToolRun = nalout_test::ChildRun;

ToolRun runTool(const std::vector<std::string>& args, const std::string& input = std::string()) {
    std::vector<char*> argv{const_cast<char*>(NALOUT_TOOL_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return nalout_test::runInChild(input, [&argv] {
        execv(NALOUT_TOOL_PATH, argv.data());
        return 127;
    });
}

// A library diagnostic as the tool's log, opened with LOG_PERROR, echoes it.
std::string echoed(const nalout_test::LogLine& line) {
    return "nalotalven-uttype: " + line.text;
}

const std::string kClean = dataFile("tool/clean.xml");
const std::string kMissingConformedType = dataFile("tool/missing-conformed-type.xml");
const std::string kNotAPlist = dataFile("tool/not-a-plist.xml");
const std::string kFileNames = dataFile("queries/file-name-extensions.xml");

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int exitStatus;
    std::string out;
    std::string err;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ToolAnswers : public ::testing::TestWithParam<Case> {};

TEST_P(ToolAnswers, ExactOutputAndStatus) {
    const Case& c = GetParam();
    const ToolRun run = runTool(c.args, c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ToolAnswers,
    ::testing::Values(
        Case{"ExtsOneLinePerType",
             {"--file", kClean, "exts", "test.doc", "test.bare", "test.letter"},
             "",
             0,
             "doc ltr let\n\nltr let\n",
             ""},
        Case{"DescOneLinePerType",
             {"-f", kClean, "desc", "test.letter", "test.bare", "test.doc"},
             "",
             0,
             "Letter\n\nDocument\n",
             ""},
        Case{"UnknownTypeAmongKnownOnes",
             {"--file", kClean, "exts", "test.doc", "TEST.LETTER", "test.letter"},
             "",
             1,
             "doc ltr let\nltr let\n",
             "nalotalven-uttype: unknown type: TEST.LETTER\n"},
        // Options end at the command: what follows it is a type.
        Case{"OptionAfterCommandIsAType",
             {"--file", kClean, "desc", "--help"},
             "",
             1,
             "",
             "nalotalven-uttype: unknown type: --help\n"},
        Case{"InspectScriptedInput",
             {"--file", kClean, "inspect"},
             "test.letter\tTEST.DOC\ntest.bare",
             0,
             "input some UTType: \n"
             "======Type Summary=====\n"
             "Type ID:       test.letter\n"
             "Type Desc:     Letter\n"
             "Included exts: ltr let\n"
             "=======================\n"
             "Can't find type with id = TEST.DOC\n"
             "======Type Summary=====\n"
             "Type ID:       test.bare\n"
             "Type Desc:     \n"
             "Included exts: \n"
             "=======================\n",
             ""},
        Case{"CheckCleanFile",
             {"--file", kClean, "check"},
             "",
             0,
             "loaded: " + kClean + "\ntypes: 3\nwarnings: 0\n",
             ""},
        Case{"CheckMissingConformedType",
             {"--file", kMissingConformedType, "check"},
             "",
             1,
             "loaded: " + kMissingConformedType +
                 "\ntypes: 2\nwarnings: 1\nwarning: test.orphan conforms to undeclared type test.absent\n",
             echoed(nalout_test::missingTypeWarning("test.absent"))},
        Case{"CheckFailedFile",
             {"--file", kNotAPlist, "check"},
             "",
             1,
             "failed: " + kNotAPlist + "\n",
             echoed(nalout_test::err("expect plist as root\n")) + echoed(nalout_test::loadFailure())},
        Case{"ExtsOnFailedFile",
             {"--file", kNotAPlist, "exts", "test.doc"},
             "",
             1,
             "",
             echoed(nalout_test::err("expect plist as root\n")) + echoed(nalout_test::loadFailure()) +
                 "nalotalven-uttype: failed to load " + kNotAPlist + "\n"},
        Case{"InspectOnFailedFile",
             {"--file", kNotAPlist, "inspect"},
             "test.doc\n",
             1,
             "",
             echoed(nalout_test::err("expect plist as root\n")) + echoed(nalout_test::loadFailure()) +
                 "nalotalven-uttype: failed to load " + kNotAPlist + "\n"},
        Case{"TypeOfOneLinePerName",
             {"--file", kFileNames, "type-of", "IMG_0001.JPG", "/tmp/backup.tar.gz"},
             "",
             0,
             "IMG_0001.JPG\torg.example.thumbnail public.jpeg\n/tmp/backup.tar.gz\tpublic.tar-gzip\n",
             ""},
        Case{"TypeOfNameWithoutType",
             {"--file", kFileNames, "type-of", ".bashrc", "scan.jfif", "README"},
             "",
             1,
             ".bashrc\t\nscan.jfif\tcom.example.jfif\nREADME\t\n",
             ""},
        Case{"ConformsThroughDeclaredType",
             {"--file", kFileNames, "conforms", "com.example.jfif", "public.jpeg"},
             "",
             0,
             "",
             ""},
        Case{"ConformsToItself", {"--file", kFileNames, "conforms", "public.jpeg", "public.jpeg"}, "", 0, "", ""},
        Case{"ConformsNotDownwards",
             {"--file", kFileNames, "conforms", "public.jpeg", "com.example.jfif"},
             "",
             1,
             "",
             ""},
        Case{"ConformsUnknownType",
             {"--file", kFileNames, "conforms", "PUBLIC.JPEG", "public.jpeg"},
             "",
             1,
             "",
             "nalotalven-uttype: unknown type: PUBLIC.JPEG\n"},
        Case{"TypeOfOnFailedFile",
             {"--file", kNotAPlist, "type-of", "a.jpg"},
             "",
             1,
             "",
             echoed(nalout_test::err("expect plist as root\n")) + echoed(nalout_test::loadFailure()) +
                 "nalotalven-uttype: failed to load " + kNotAPlist + "\n"},
        Case{"Version", {"--version"}, "", 0, std::string("nalotalven-uttype ") + NALOUT_VERSION_STRING + "\n", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ToolHelp, UsageOnStandardOutput) {
    const ToolRun run = runTool({"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(run.out, AllOf(StartsWith("Usage: nalotalven-uttype [--file PATH] COMMAND [ARG...]\n"),
                               HasSubstr("\n  exts TYPE..."), HasSubstr("\n  desc TYPE..."), HasSubstr("\n  inspect "),
                               HasSubstr("\n  check "), HasSubstr("\n  conforms TYPE PARENT "),
                               HasSubstr("\n  type-of FILE... "), HasSubstr("--version")));
}

// A usage error: the reason, then the usage, on standard error; nothing else and no
// file read.
TEST(ToolUsageErrors, ExitTwoWithReasonAndUsage) {
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{}, "missing command"},
        {{"--file", kClean}, "missing command"},
        {{"--bogus", "exts", "test.doc"}, "unknown option: --bogus"},
        {{"-x", "check"}, "unknown option: -x"},
        {{"--file"}, "option requires an argument: --file"},
        {{"frobnicate"}, "unknown command: frobnicate"},
        {{"--file", kClean, "exts"}, "exts: missing TYPE..."},
        {{"--file", kClean, "desc"}, "desc: missing TYPE..."},
        {{"--file", kClean, "check", "extra"}, "check: unexpected argument: extra"},
        {{"--file", kClean, "inspect", "test.doc"}, "inspect: unexpected argument: test.doc"},
        {{"--file", kClean, "conforms", "test.doc"}, "conforms: missing TYPE PARENT"},
        {{"--file", kClean, "conforms", "test.doc", "test.doc", "extra"}, "conforms: unexpected argument: extra"},
        {{"--file", kClean, "type-of"}, "type-of: missing FILE..."},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        EXPECT_EQ(run.exitStatus, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_THAT(run.err, StartsWith("nalotalven-uttype: " + c.reason + "\nUsage: nalotalven-uttype ")) << shown;
    }
}

// ToolRun through run_with_default_file.sh with tool/clean.xml at the library's
// default path.
TEST(ToolWithDefaultFile, ReadsTheLibrarysDefaultPath) {
    if (std::getenv("NALOUT_DEFAULT_FILE") == nullptr) {
        GTEST_SKIP() << "run through run_with_default_file.sh";
    }
    const ToolRun check = runTool({"check"});
    EXPECT_EQ(check.out, "loaded: /usr/nalo/share/nalotalven/uttype.xml\ntypes: 3\nwarnings: 0\n");
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.exitStatus, 0);

    const ToolRun exts = runTool({"exts", "test.doc"});
    EXPECT_EQ(exts.out, "doc ltr let\n");
    EXPECT_EQ(exts.exitStatus, 0);
}

}  // namespace
