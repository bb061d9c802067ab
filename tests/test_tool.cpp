// SPDX-License-Identifier: MIT
// The command-line tool, run as a program: arguments, standard input, and what it
// writes to standard output and standard error, with its exit status.
#include <fcntl.h>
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
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using ToolRun = nalout_test::ChildRun;

// Where the tool's standard output goes: the file the run reads back, a device
// that refuses every write, or nowhere (closed).
enum class Stdout { Captured, Full, Closed };

ToolRun runTool(const std::vector<std::string>& args, const std::string& input = std::string(),
                Stdout stdoutTo = Stdout::Captured) {
    std::vector<char*> argv{const_cast<char*>(NALOUT_TOOL_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return nalout_test::runInChild(input, [&argv, stdoutTo] {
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

// A library diagnostic as the tool's log, opened with LOG_PERROR, echoes it.
std::string echoed(const nalout_test::LogLine& line) {
    return "nalotalven-uttype: " + line.text;
}

// The failed load of tool/not-a-plist.xml as the library echoes it.
std::string notAPlistLoad() {
    return echoed(nalout_test::err("expect plist as root\n")) + echoed(nalout_test::loadFailure());
}

const std::string kClean = dataFile("tool/clean.xml");
const std::string kMissingConformedType = dataFile("tool/missing-conformed-type.xml");
const std::string kNotAPlist = dataFile("tool/not-a-plist.xml");
const std::string kFileNames = dataFile("queries/file-name-extensions.xml");
const std::string kAwkwardNames = dataFile("tool/awkward-names.xml");
const std::string kShipped = NALOUT_SHIPPED_DATA_FILE;

// What every usage error writes to standard error after its reason.
const std::string kTryHelp = "Try 'nalotalven-uttype --help' for more information.\n";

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
        // Options stand anywhere before "--", as in git-style tools.
        Case{"OptionAfterOperands", {"exts", "test.doc", "--file", kClean}, "", 0, "doc ltr let\n", ""},
        Case{"OptionBetweenOperands",
             {"desc", "test.letter", "-f", kClean, "test.doc"},
             "",
             0,
             "Letter\nDocument\n",
             ""},
        Case{"OptionArgumentsAttached",
             {"-f" + kClean, "list", "--json"},
             "",
             0,
             "{\"types\":[\"test.bare\",\"test.doc\",\"test.letter\"]}\n",
             ""},
        Case{"LongOptionsAbbreviated",
             {"--fi=" + kClean, "--js", "desc", "test.doc"},
             "",
             0,
             "{\"types\":[{\"id\":\"test.doc\",\"known\":true,\"description\":\"Document\"}]}\n",
             ""},
        // After "--" every word is an operand, wherever the "--" stands.
        Case{"DoubleDashEndsOptionsAfterCommand",
             {"--file", kClean, "desc", "--", "--help", "-f", "test.doc"},
             "",
             1,
             "Document\n",
             "nalotalven-uttype: unknown type: --help\nnalotalven-uttype: unknown type: -f\n"},
        Case{"DoubleDashBeforeCommand", {"--file", kClean, "--", "exts", "test.doc"}, "", 0, "doc ltr let\n", ""},
        Case{"LoneDashIsAnOperand", {"-f", kClean, "type-of", "-", "x.doc"}, "", 1, "-\t\nx.doc\ttest.doc\n", ""},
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
        // check answers "failed" (1); the queries cannot answer at all (2).
        Case{
            "CheckFailedFile", {"--file", kNotAPlist, "check"}, "", 1, "failed: " + kNotAPlist + "\n", notAPlistLoad()},
        Case{"ExtsOnFailedFile",
             {"--file", kNotAPlist, "exts", "test.doc"},
             "",
             2,
             "",
             notAPlistLoad() + "nalotalven-uttype: failed to load " + kNotAPlist + "\n"},
        Case{"InspectOnFailedFile",
             {"--file", kNotAPlist, "inspect"},
             "test.doc\n",
             2,
             "",
             notAPlistLoad() + "nalotalven-uttype: failed to load " + kNotAPlist + "\n"},
        Case{"TypeOfOnFailedFile",
             {"--file", kNotAPlist, "type-of", "a.jpg"},
             "",
             2,
             "",
             notAPlistLoad() + "nalotalven-uttype: failed to load " + kNotAPlist + "\n"},
        Case{"ConformsOnFailedFile",
             {"--file", kNotAPlist, "conforms", "test.doc", "test.doc"},
             "",
             2,
             "",
             notAPlistLoad() + "nalotalven-uttype: failed to load " + kNotAPlist + "\n"},
        Case{"ListOnFailedFile",
             {"--json", "--file", kNotAPlist, "list"},
             "",
             2,
             "",
             notAPlistLoad() + "nalotalven-uttype: failed to load " + kNotAPlist + "\n"},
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
        // conforms answers as grep does: 0 yes, 1 no, 2 trouble.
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
        Case{"ConformsToUndeclaredParent", {"--file", kClean, "conforms", "test.doc", "x.undeclared"}, "", 1, "", ""},
        Case{"ConformsUnknownTypeIsTrouble",
             {"--file", kFileNames, "conforms", "PUBLIC.JPEG", "public.jpeg"},
             "",
             2,
             "",
             "nalotalven-uttype: unknown type: PUBLIC.JPEG\n"},
        Case{"ListAscending", {"-f", kClean, "list"}, "", 0, "test.bare\ntest.doc\ntest.letter\n", ""},
        Case{"ListEmptyFile", {"-f", dataFile("reader/empty_top_level_dict.xml"), "list"}, "", 0, "", ""},
        // Line output shows such names as they are, and cannot be taken apart again.
        Case{"ListAwkwardNamesAsLines",
             {"-f", kAwkwardNames, "list"},
             "",
             0,
             "test.\"quoted\"\\back\ntest.caf\xc3\xa9\ntest.new\nline\ntest.tab\there\n",
             ""},
        // --json: one document per run, on one line.
        Case{"JsonExts",
             {"--json", "-f", kClean, "exts", "test.doc", "TEST.DOC", "test.bare", "test.doc"},
             "",
             1,
             "{\"types\":[{\"id\":\"test.doc\",\"known\":true,\"exts\":[\"doc\",\"ltr\",\"let\"]},"
             "{\"id\":\"TEST.DOC\",\"known\":false},{\"id\":\"test.bare\",\"known\":true,\"exts\":[]},"
             "{\"id\":\"test.doc\",\"known\":true,\"exts\":[\"doc\",\"ltr\",\"let\"]}]}\n",
             "nalotalven-uttype: unknown type: TEST.DOC\n"},
        Case{"JsonDesc",
             {"-f", kClean, "desc", "test.bare", "test.letter", "--json"},
             "",
             0,
             "{\"types\":[{\"id\":\"test.bare\",\"known\":true,\"description\":\"\"},"
             "{\"id\":\"test.letter\",\"known\":true,\"description\":\"Letter\"}]}\n",
             ""},
        Case{"JsonConformsYes",
             {"--json", "-f", kClean, "conforms", "test.letter", "test.doc"},
             "",
             0,
             "{\"type\":\"test.letter\",\"parent\":\"test.doc\",\"conforms\":true}\n",
             ""},
        Case{"JsonConformsNo",
             {"--json", "-f", kClean, "conforms", "test.doc", "test.letter"},
             "",
             1,
             "{\"type\":\"test.doc\",\"parent\":\"test.letter\",\"conforms\":false}\n",
             ""},
        // Trouble writes no document.
        Case{"JsonConformsUnknownType",
             {"--json", "-f", kClean, "conforms", "test.nope", "test.doc"},
             "",
             2,
             "",
             "nalotalven-uttype: unknown type: test.nope\n"},
        Case{"JsonTypeOf",
             {"--json", "--file", kFileNames, "type-of", "IMG_0001.JPG", "README"},
             "",
             1,
             "{\"files\":[{\"name\":\"IMG_0001.JPG\",\"types\":[\"org.example.thumbnail\",\"public.jpeg\"]},"
             "{\"name\":\"README\",\"types\":[]}]}\n",
             ""},
        Case{"JsonListEmptyFile",
             {"--json", "-f", dataFile("reader/empty_top_level_dict.xml"), "list"},
             "",
             0,
             "{\"types\":[]}\n",
             ""},
        Case{"JsonListAwkwardNames",
             {"--json", "-f", kAwkwardNames, "list"},
             "",
             0,
             "{\"types\":[\"test.\\\"quoted\\\"\\\\back\",\"test.caf\xc3\xa9\",\"test.new\\nline\","
             "\"test.tab\\there\"]}\n",
             ""},
        Case{"JsonExtsAwkwardNames",
             {"--json", "-f", kAwkwardNames, "exts", "test.tab\there", "test.new\nline"},
             "",
             0,
             "{\"types\":[{\"id\":\"test.tab\\there\",\"known\":true,\"exts\":[\"t\\tb\",\"tab\"]},"
             "{\"id\":\"test.new\\nline\",\"known\":true,\"exts\":[]}]}\n",
             ""},
        Case{"JsonDescAwkwardNames",
             {"--json", "-f", kAwkwardNames, "desc", "test.tab\there"},
             "",
             0,
             "{\"types\":[{\"id\":\"test.tab\\there\",\"known\":true,\"description\":\"Line one\\nline two\"}]}\n",
             ""},
        Case{"JsonTypeOfAwkwardNames",
             {"--json", "-f", kAwkwardNames, "type-of", "a.QUO", "b.t\tb"},
             "",
             0,
             "{\"files\":[{\"name\":\"a.QUO\",\"types\":[\"test.\\\"quoted\\\"\\\\back\"]},"
             "{\"name\":\"b.t\\tb\",\"types\":[\"test.tab\\there\"]}]}\n",
             ""},
        // Only operands can hold bytes that are not UTF-8: they become U+FFFD, one
        // per invalid byte or incomplete sequence, and the entry stays at its
        // operand's place.
        Case{"JsonInvalidUtf8Operands",
             {"--json", "-f", kClean, "type-of", "a\xff\xfe.doc", "caf\xe9.doc", "x.\xc3", "\xe2\x82.doc"},
             "",
             1,
             "{\"files\":[{\"name\":\"a\xef\xbf\xbd\xef\xbf\xbd.doc\",\"types\":[\"test.doc\"]},"
             "{\"name\":\"caf\xef\xbf\xbd.doc\",\"types\":[\"test.doc\"]},"
             "{\"name\":\"x.\xef\xbf\xbd\",\"types\":[]},"
             "{\"name\":\"\xef\xbf\xbd.doc\",\"types\":[\"test.doc\"]}]}\n",
             ""},
        Case{"JsonInvalidUtf8UnknownType",
             {"--json", "-f", kClean, "exts", "test.\x80", "test.doc"},
             "",
             1,
             "{\"types\":[{\"id\":\"test.\xef\xbf\xbd\",\"known\":false},"
             "{\"id\":\"test.doc\",\"known\":true,\"exts\":[\"doc\",\"ltr\",\"let\"]}]}\n",
             "nalotalven-uttype: unknown type: test.\x80\n"},
        Case{"Version", {"--version"}, "", 0, std::string("nalotalven-uttype ") + NALOUT_VERSION_STRING + "\n", ""},
        Case{"VersionShort", {"-V"}, "", 0, std::string("nalotalven-uttype ") + NALOUT_VERSION_STRING + "\n", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Help goes to standard output and exits 0, wherever --help stands, with or
// without a command before it; every form prints the same text.
TEST(ToolHelp, UsageOnStandardOutputWherever) {
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_THAT(
        help.out,
        AllOf(StartsWith("Usage: nalotalven-uttype [OPTION...] COMMAND [ARG...]\n"), HasSubstr("\n  exts TYPE..."),
              HasSubstr("\n  desc TYPE..."), HasSubstr("\n  conforms TYPE PARENT "), HasSubstr("\n  type-of FILE... "),
              HasSubstr("\n  list "), HasSubstr("\n  check "), HasSubstr("\n  inspect "), HasSubstr("\n      --json "),
              HasSubstr("--version"), HasSubstr("\nExit status:\n  0  "), HasSubstr("\n  1  a negative answer"),
              HasSubstr("\n  2  trouble: a usage error"),
              EndsWith("The library's diagnostics go to standard error as well as to the system log.\n")));

    const std::vector<std::vector<std::string>> sameHelp = {
        {"-h"},
        {"exts", "--help"},
        {"--file", kClean, "exts", "test.doc", "--help"},
        {"--help", "conforms"},
        {"--json", "list", "-h"},
        {"--help", "--version"},
        {"--he"},
    };
    for (const auto& args : sameHelp) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 0) << args[0];
        EXPECT_EQ(run.out, help.out) << args[0];
        EXPECT_EQ(run.err, "") << args[0];
    }
}

// A usage error: one line with the reason, then where to find help, on standard
// error; nothing on standard output, no file read, exit 2.
TEST(ToolUsageErrors, OneLineReasonThenTryHelp) {
    const std::string kMissing = "/nonexistent/uttype.xml";
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{}, "missing command"},
        {{"--file", kMissing}, "missing command"},
        {{"--"}, "missing command"},
        {{"--bogus", "exts", "test.doc"}, "unrecognized option '--bogus'"},
        {{"exts", "test.doc", "--bogus=1"}, "unrecognized option '--bogus=1'"},
        {{"-x", "check"}, "invalid option -- 'x'"},
        {{"check", "-Vx"}, "invalid option -- 'x'"},
        {{"--file"}, "option '--file' requires an argument"},
        {{"exts", "test.doc", "--fil"}, "option '--file' requires an argument"},
        {{"exts", "test.doc", "-f"}, "option requires an argument -- 'f'"},
        {{"--help=foo"}, "option '--help' doesn't allow an argument"},
        {{"--he=foo"}, "option '--help' doesn't allow an argument"},
        {{"--version=1"}, "option '--version' doesn't allow an argument"},
        {{"--json=yes", "list"}, "option '--json' doesn't allow an argument"},
        {{"--version", "extra"}, "--version: unexpected argument: extra"},
        {{"exts", "--version"}, "--version: unexpected argument: exts"},
        {{"--help", "extra"}, "unknown command: extra"},
        {{"frobnicate"}, "unknown command: frobnicate"},
        {{"--", "--help"}, "unknown command: --help"},
        {{"-f", kMissing, "-f", kMissing, "list"}, "option '--file' given more than once"},
        {{"--json", "-f", kMissing, "check"}, "option '--json' does not apply to check"},
        {{"inspect", "--json"}, "option '--json' does not apply to inspect"},
        {{"--file", kMissing, "exts"}, "exts: missing TYPE..."},
        {{"--file", kMissing, "desc"}, "desc: missing TYPE..."},
        {{"--file", kMissing, "check", "extra"}, "check: unexpected argument: extra"},
        {{"--file", kMissing, "inspect", "test.doc"}, "inspect: unexpected argument: test.doc"},
        {{"--file", kMissing, "list", "test.doc"}, "list: unexpected argument: test.doc"},
        {{"--file", kMissing, "conforms", "test.doc"}, "conforms: missing TYPE PARENT"},
        {{"--file", kMissing, "conforms", "test.doc", "test.doc", "extra"}, "conforms: unexpected argument: extra"},
        {{"--file", kMissing, "type-of"}, "type-of: missing FILE..."},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        EXPECT_EQ(run.exitStatus, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err, "nalotalven-uttype: " + c.reason + "\n" + kTryHelp) << shown;
    }
}

// Output that cannot be written fails the run (2) with a message, whatever the
// answer; a run that writes nothing has nothing to fail.
TEST(ToolWriteErrors, FailedOutputIsTrouble) {
    const std::string kNoSpace = "nalotalven-uttype: write error: No space left on device\n";
    const struct {
        std::vector<std::string> args;
        std::string input;
        Stdout stdoutTo;
        int exitStatus;
        std::string err;
    } cases[] = {
        {{"-f", kClean, "exts", "test.doc"}, "", Stdout::Full, 2, kNoSpace},
        {{"-f", kClean, "exts", "test.nope", "test.doc"},
         "",
         Stdout::Full,
         2,
         "nalotalven-uttype: unknown type: test.nope\n" + kNoSpace},
        {{"--json", "-f", kClean, "type-of", "a.doc"}, "", Stdout::Full, 2, kNoSpace},
        // More than one buffer: the first write fails long before the exit.
        {{"-f", kShipped, "list"}, "", Stdout::Full, 2, kNoSpace},
        {{"-f", kClean, "inspect"}, "test.doc\n", Stdout::Full, 2, kNoSpace},
        {{"-f", kClean, "check"}, "", Stdout::Full, 2, kNoSpace},
        {{"--help"}, "", Stdout::Full, 2, kNoSpace},
        {{"--version"}, "", Stdout::Full, 2, kNoSpace},
        {{"-f", kClean, "conforms", "test.letter", "test.doc"}, "", Stdout::Full, 0, ""},
        {{"-f", kClean, "list"}, "", Stdout::Closed, 2, "nalotalven-uttype: write error: Bad file descriptor\n"},
        {{"-f", kClean, "conforms", "test.doc", "test.letter"}, "", Stdout::Closed, 1, ""},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args, c.input, c.stdoutTo);
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        EXPECT_EQ(run.exitStatus, c.exitStatus) << shown;
        EXPECT_EQ(run.err, c.err) << shown;
    }
}

// libxml2's own complaint about a binary property list ("Start tag expected") does
// not say what the file is: the tool does, after the library's lines.
TEST(ToolFailedLoad, BinaryPropertyListNamed) {
    const std::string binary = dataFile("tool/binary.plist");
    const std::string named = "nalotalven-uttype: " + binary +
                              " is a binary property list; only the XML form can be read (plistutil converts it)\n";
    const ToolRun exts = runTool({"-f", binary, "exts", "test.doc"});
    EXPECT_EQ(exts.exitStatus, 2);
    EXPECT_EQ(exts.out, "");
    EXPECT_THAT(exts.err, EndsWith(echoed(nalout_test::loadFailure()) + "nalotalven-uttype: failed to load " + binary +
                                   "\n" + named));

    const ToolRun check = runTool({"-f", binary, "check"});
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_EQ(check.out, "failed: " + binary + "\n");
    EXPECT_THAT(check.err, EndsWith(echoed(nalout_test::loadFailure()) + named));

    // An XML file that fails is not taken for one.
    const ToolRun xml = runTool({"-f", kNotAPlist, "check"});
    EXPECT_THAT(xml.err, Not(HasSubstr("binary")));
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

    const ToolRun list = runTool({"list"});
    EXPECT_EQ(list.out, "test.bare\ntest.doc\ntest.letter\n");
    EXPECT_EQ(list.exitStatus, 0);
}

}  // namespace
