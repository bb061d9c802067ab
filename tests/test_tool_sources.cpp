// SPDX-License-Identifier: MIT
// The command-line tool over sources that do not all load: its exit statuses,
// the load's diagnostics on standard error, the system log kept out of a
// command-line run, standard input as a source, and type-of --mime.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LogExpect.h"
#include "Prerequisites.h"
#include "TestPaths.h"
#include "ToolRun.h"

namespace {

using nalout_test::dataFile;
using nalout_test::runInChild;
using nalout_test::runTool;
using nalout_test::ToolRun;

const std::string kClean = dataFile("tool/clean.xml");
const std::string kDropIn = dataFile("tool/drop-in");
const std::string kBroken = dataFile("sources/broken.xml");
const std::string kBase = dataFile("sources/base.xml");
const std::string kMissing = dataFile("tool/no-such-file.xml");
const std::string kLatin1 = dataFile("tool/latin1-without-encoding.xml");
const std::string kNotAPlist = dataFile("tool/not-a-plist.xml");
const std::string kDirectory = dataFile("sources/dir");
const std::string kBinary = dataFile("diagnostics/binary-property-list.plist");
const std::string kMissingConformedType = dataFile("tool/missing-conformed-type.xml");
const std::string kMimeOfNames = dataFile("tool/mime-of-names.xml");
const std::string kTryHelp = "Try 'nalotalven-uttype --help' for more information.\n";

// A diagnostic of the load as a query shows it on standard error. line 0: none.
std::string shown(const std::string& path, long line, const std::string& severity, const std::string& message) {
    return "nalotalven-uttype: " + path + (line > 0 ? ":" + std::to_string(line) : "") + ": " + severity + ": " +
           message + "\n";
}

std::string shownSkip(const std::string& path, const std::string& reason = "failed to load") {
    return shown(path, 0, "error", "skipped type declaration source " + path + ": " + reason);
}

// The broken package file of the drop-in directory, as a query shows it.
const std::string kDropInBroken = kDropIn + "/20-broken.xml";
const std::string kDropInBrokenLoad = shown(kDropInBroken, 9, "error", "expect id being string") +
                                      shown(kDropInBroken, 7, "error", "error parsing content type node") +
                                      shownSkip(kDropInBroken);
const std::string kBrokenLoad = shown(kBroken, 24, "error", "expect id being string") +
                                shown(kBroken, 22, "error", "error parsing content type node") + shownSkip(kBroken);

// libxml2's two lines for a Latin-1 byte in a file read as UTF-8, as one.
const std::string kLatin1Message = "Input is not proper UTF-8, indicate encoding ! Bytes: 0xE9 0x3C 0x2F 0x73";

using Case = nalout_test::ToolCase;

class ToolOverSources : public ::testing::TestWithParam<Case> {};

TEST_P(ToolOverSources, ExactOutputAndStatus) {
    nalout_test::expectToolCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ToolOverSources,
    ::testing::Values(
        // One broken package file in a drop-in directory: the others answer, with
        // the answer's status, and the broken one is reported.
        Case{"DropInBrokenFileConformsYes",
             {"-f", kDropIn, "conforms", "test.jpeg", "test.image"},
             "",
             0,
             "",
             kDropInBrokenLoad},
        Case{"DropInBrokenFileConformsNo",
             {"-f", kDropIn, "conforms", "test.text", "test.image"},
             "",
             1,
             "",
             kDropInBrokenLoad},
        Case{"DropInBrokenFileQuiet", {"-q", "-f", kDropIn, "conforms", "test.jpeg", "test.image"}, "", 0, "", ""},
        Case{"DropInBrokenFileExts",
             {"-f", kDropIn, "exts", "test.image", "test.broken"},
             "",
             1,
             "jpg\n",
             kDropInBrokenLoad + "nalotalven-uttype: unknown type: test.broken\n"},
        // --strict: any file that did not load is trouble, after the answers.
        Case{"StrictDropInBrokenFile",
             {"--strict", "-f", kDropIn, "exts", "test.image"},
             "",
             2,
             "jpg\n",
             kDropInBrokenLoad},
        Case{"StrictQuiet", {"-q", "--strict", "-f", kDropIn, "conforms", "test.jpeg", "test.image"}, "", 2, "", ""},
        Case{"StrictSkippedEntry",
             {"--strict", "-q", "-f", kDirectory, "list"},
             "",
             2,
             "test.dir.first\ntest.dir.second\n",
             ""},
        Case{"StrictEverythingLoaded",
             {"--strict", "-f", kClean, "-f", kBase, "list"},
             "",
             0,
             "test.bare\ntest.base\ntest.doc\ntest.letter\ntest.shared\n",
             ""},
        // A malformed file named with --file opens: the answer's status.
        Case{"NamedMalformedFileAmongGoodOnes",
             {"-f", kBroken, "-f", kClean, "desc", "test.doc"},
             "",
             0,
             "Document\n",
             kBrokenLoad},
        // A named file that is not there is trouble, after the answers.
        Case{"NamedMissingFile",
             {"-f", kClean, "-f", kMissing, "desc", "test.doc"},
             "",
             2,
             "Document\n",
             shownSkip(kMissing, "No such file or directory")},
        Case{
            "NamedMissingFileQuiet", {"-q", "-f", kMissing, "-f", kClean, "desc", "test.doc"}, "", 2, "Document\n", ""},
        Case{"NamedMissingDirectory",
             {"-f", kClean, "-f", kMissing + ".d/", "conforms", "test.letter", "test.doc"},
             "",
             2,
             "",
             shownSkip(kMissing + ".d/", "No such file or directory")},
        // Nothing loaded at all: trouble, whatever the answer.
        Case{"NothingLoaded",
             {"-f", kBroken, "conforms", "test.lost", "test.base"},
             "",
             2,
             "",
             kBrokenLoad + "nalotalven-uttype: unknown type: test.lost\n"},
        Case{"NothingLoadedJsonList", {"-q", "--json", "-f", kBroken, "list"}, "", 2, "{\"types\":[]}\n", ""},
        // check keeps its own statuses, --strict or not.
        Case{"CheckKeepsItsStatus",
             {"-f", kDropIn, "check"},
             "",
             1,
             kDropInBroken + ":9: error: expect id being string\n" + kDropInBroken +
                 ":7: error: error parsing content type node\n" + kDropInBroken +
                 ": error: skipped type declaration source " + kDropInBroken + ": failed to load\n" + kDropIn +
                 "/10-images.xml: loaded, 2 declarations\n" + kDropInBroken + ": failed to load\n" + kDropIn +
                 "/30-text.xml: loaded, 1 declaration\n" +
                 "total: 3 files, 2 loaded, 1 failed to load, 0 skipped; 3 types; 3 errors, 0 warnings\n",
             ""},
        Case{"StrictDoesNotApplyToCheck",
             {"--strict", "-f", kClean, "check"},
             "",
             2,
             "",
             "nalotalven-uttype: option '--strict' does not apply to check\n" + kTryHelp}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Messages, ToolOverSources,
    ::testing::Values(
        // libxml2's two-line message is one line, located; on standard error for a
        // query, on standard output for check.
        Case{"Latin1FileQuery",
             {"-f", kLatin1, "-f", kClean, "list"},
             "",
             0,
             "test.bare\ntest.doc\ntest.letter\n",
             shown(kLatin1, 9, "error", kLatin1Message) + shown(kLatin1, 0, "error", "failed to parse xml") +
                 shownSkip(kLatin1)},
        Case{"Latin1FileCheck",
             {"-f", kLatin1, "check"},
             "",
             1,
             kLatin1 + ":9: error: " + kLatin1Message + "\n" + kLatin1 + ": error: failed to parse xml\n" + kLatin1 +
                 ": error: skipped type declaration source " + kLatin1 + ": failed to load\n" + kLatin1 +
                 ": failed to load\n" +
                 "total: 1 file, 0 loaded, 1 failed to load, 0 skipped; 0 types; 3 errors, 0 warnings\n",
             ""},
        // The undeclared parent said once as a warning, and plainly.
        Case{"UndeclaredParentPlainly",
             {"-f", kMissingConformedType, "desc", "test.orphan"},
             "",
             0,
             "\n",
             shown(kMissingConformedType, 22, "warning", "conforms to test.absent, which no source declares")},
        // --syslog: the library's lines as the log echoes them, exactly as before.
        Case{"SyslogEchoesTheLibraryLines",
             {"--syslog", "-f", kBroken, "-f", kClean, "desc", "test.doc"},
             "",
             0,
             "Document\n",
             "nalotalven-uttype: " + nalout_test::err("expect id being string\n").text +
                 "nalotalven-uttype: " + nalout_test::err("error parsing content type node\n").text +
                 "nalotalven-uttype: " + nalout_test::skippedSource(kBroken, "failed to load").text},
        Case{"SyslogQuiet",
             {"--syslog", "-q", "-f", kBroken, "-f", kClean, "desc", "test.doc"},
             "",
             0,
             "Document\n",
             ""},
        Case{"SyslogCheckPrintsOnlyItsReport",
             {"--syslog", "-f", kNotAPlist, "check"},
             "",
             1,
             kNotAPlist + ":3: error: expect plist as root\n" + kNotAPlist +
                 ": error: skipped type declaration source " + kNotAPlist + ": failed to load\n" + kNotAPlist +
                 ": failed to load\n" +
                 "total: 1 file, 0 loaded, 1 failed to load, 0 skipped; 0 types; 2 errors, 0 warnings\n",
             ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

INSTANTIATE_TEST_SUITE_P(
    StandardInput, ToolOverSources,
    ::testing::Values(
        Case{"ReadsDeclarations", {"--file", "-", "exts", "test.doc"}, contentsOf(kClean), 0, "doc ltr let\n", ""},
        // In order among the other sources: here after the base, which it overrides.
        Case{"InOrderAmongOthers",
             {"-f", kBase, "-f", "-", "desc", "test.shared"},
             contentsOf(dataFile("sources/override.xml")),
             0,
             "Second shared\n",
             ""},
        // Named <stdin> in every diagnostic and file line, never by its copy.
        Case{"CheckNamesStandardInput",
             {"-f", "-", "check"},
             contentsOf(kBroken),
             1,
             "<stdin>:24: error: expect id being string\n"
             "<stdin>:22: error: error parsing content type node\n"
             "<stdin>: error: skipped type declaration source <stdin>: failed to load\n"
             "<stdin>: failed to load\n"
             "total: 1 file, 0 loaded, 1 failed to load, 0 skipped; 0 types; 3 errors, 0 warnings\n",
             ""},
        Case{"QueryNamesStandardInput",
             {"-f", "-", "-f", kClean, "desc", "test.doc"},
             contentsOf(kLatin1),
             0,
             "Document\n",
             shown("<stdin>", 9, "error", kLatin1Message) + shown("<stdin>", 0, "error", "failed to parse xml") +
                 shownSkip("<stdin>")},
        Case{"EmptyInputIsNoDeclarationFile",
             {"-f", "-", "list"},
             "",
             2,
             "",
             shown("<stdin>", 1, "error", "Document is empty") + shown("<stdin>", 0, "error", "failed to parse xml") +
                 shownSkip("<stdin>")},
        Case{"OnlyOnce",
             {"-f", "-", "-f", "-", "list"},
             "",
             2,
             "",
             "nalotalven-uttype: '--file -' may be given only once: standard input is read once\n" + kTryHelp},
        Case{"NotWithInspect",
             {"-f", "-", "inspect"},
             "",
             2,
             "",
             "nalotalven-uttype: '--file -' does not apply to inspect, which reads its type identifiers there\n" +
                 kTryHelp}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// type-of --mime: each name, a tab, the preferred MIME type (the first that is
// not empty) of its first type in identifier order; the file is never opened.
INSTANTIATE_TEST_SUITE_P(
    MimeOfNames, ToolOverSources,
    ::testing::Values(
        Case{"EveryNameAnswered",
             {"-f", kMimeOfNames, "type-of", "--mime", "/no/such/dir/photo.JPG", "backup.tar.gz", "notes.gz"},
             "",
             0,
             "/no/such/dir/photo.JPG\timage/jpeg\nbackup.tar.gz\tapplication/x-compressed-tar\n"
             "notes.gz\tapplication/gzip\n",
             ""},
        // b.bak: its first type, com.example.backup, declares none.
        Case{"NameWithoutMimeType",
             {"-f", kMimeOfNames, "--mime", "type-of", "README", "b.bak", "a.jpeg"},
             "",
             1,
             "README\t\nb.bak\t\na.jpeg\timage/jpeg\n",
             ""},
        Case{"Json",
             {"--json", "-f", kMimeOfNames, "type-of", "--mime", "a.jpg", "README"},
             "",
             1,
             "{\"files\":[{\"name\":\"a.jpg\",\"mimeType\":\"image/jpeg\"},{\"name\":\"README\",\"mimeType\":null}]}\n",
             ""},
        Case{"OnlyForTypeOf",
             {"--mime", "-f", kMimeOfNames, "exts", "public.jpeg"},
             "",
             2,
             "",
             "nalotalven-uttype: option '--mime' does not apply to exts\n" + kTryHelp}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A scratch directory under TMPDIR, removed with what it holds.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/nalout-tool.XXXXXX";
        if (mkdtemp(&templ[0]) != nullptr) {
            path = templ;
        }
    }
    ~ScratchDirectory() {
        if (!path.empty()) {
            const std::string command = "rm -rf '" + path + "'";
            if (std::system(command.c_str()) != 0) {
                std::cerr << "could not remove " << path << '\n';
            }
        }
    }
    std::string path;
};

// A directory source from which nothing is read warns, on standard error for a
// query and in check: empty, or its files named otherwise than *.xml, *.plist.
TEST(ToolDirectorySources, EmptyOrMisnamedDirectoryWarns) {
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string empty = scratch.path + "/empty";
    const std::string misnamed = scratch.path + "/misnamed";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(misnamed.c_str(), 0755), 0);
    std::ofstream(misnamed + "/types.xlm") << "<plist/>\n";
    std::ofstream(misnamed + "/.hidden.xml") << "<plist/>\n";
    const std::string emptyWarning = shown(empty, 0, "warning", "empty directory: no declaration file read");
    const std::string misnamedWarning =
        shown(misnamed, 0, "warning",
              "no *.xml or *.plist file in this directory (2 entries with other names): no declaration file read");

    const ToolRun query = runTool({"-f", empty, "-f", misnamed, "-f", kClean, "desc", "test.doc"});
    EXPECT_EQ(query.out, "Document\n");
    EXPECT_EQ(query.err, emptyWarning + misnamedWarning);
    EXPECT_EQ(query.exitStatus, 0);

    // Alone, it leaves nothing to answer from.
    const ToolRun alone = runTool({"-f", empty, "list"});
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, emptyWarning);
    EXPECT_EQ(alone.exitStatus, 2);

    const ToolRun quiet = runTool({"-q", "-f", misnamed, "-f", kClean, "list"});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.exitStatus, 0);

    // One entry is said in the singular.
    const std::string single = scratch.path + "/single";
    ASSERT_EQ(mkdir(single.c_str(), 0755), 0);
    std::ofstream(single + "/types.txt") << "<plist/>\n";
    const ToolRun one = runTool({"-f", single, "-f", kClean, "list"});
    EXPECT_EQ(one.err,
              shown(single, 0, "warning",
                    "no *.xml or *.plist file in this directory (1 entry with other names): no declaration file read"));
    EXPECT_EQ(one.exitStatus, 0);

    // A directory with a declaration file gives no such warning.
    const ToolRun withFile = runTool({"-f", dataFile("tool/drop-in"), "-q", "list"});
    EXPECT_EQ(withFile.err, "");

    const ToolRun check = runTool({"-f", misnamed, "-f", kClean, "check"});
    EXPECT_EQ(check.out, misnamed +
                             ": warning: no *.xml or *.plist file in this directory (2 entries with other names): no "
                             "declaration file read\n" +
                             kClean + ": loaded, 3 declarations\n" +
                             "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 3 types; 0 errors, 1 warning\n");
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.exitStatus, 1);
}

// A named file that exists but cannot be opened (a socket: even root cannot)
// is trouble like a missing one.
TEST(ToolNamedSources, FileThatCannotBeOpenedIsTrouble) {
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string socketPath = scratch.path + "/types.xml";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const ToolRun run = runTool({"-q", "-f", kClean, "-f", socketPath, "desc", "test.doc"});
    EXPECT_EQ(run.out, "Document\n");
    EXPECT_EQ(run.exitStatus, 2);
    // The same socket inside a directory source is one package's file: skipped.
    const ToolRun inDirectory = runTool({"-q", "-f", kClean, "-f", scratch.path, "desc", "test.doc"});
    EXPECT_EQ(inDirectory.out, "Document\n");
    EXPECT_EQ(inDirectory.exitStatus, 0);
    close(fd);
}

// Standard input that cannot be read is a source that cannot be opened.
TEST(ToolStandardInput, UnreadableInputIsTrouble) {
    const ToolRun run = runInChild("", [] {
        close(STDIN_FILENO);
        const std::vector<std::string> args = {NALOUT_TOOL_PATH, "-f", "-", "list"};
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(NALOUT_TOOL_PATH, argv.data());
        return 127;
    });
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "nalotalven-uttype: <stdin>: cannot read standard input: Bad file descriptor\n");
    EXPECT_EQ(run.exitStatus, 2);
}

// Every line a query writes about its load names the input, located as check
// writes it, and none is the library's log line with its source-file prefix.
TEST(ToolMessages, EveryLoadLineNamesTheInput) {
    const std::vector<std::vector<std::string>> runs = {
        {"-f", kBroken, "-f", kClean, "list"},
        {"-f", kNotAPlist, "list"},
        {"-f", kLatin1, "list"},
        {"-f", kDirectory, "list"},
        {"-f", kMissing, "list"},
        {"-f", kBinary, "list"},
        {"-f", dataFile("reader/not_well_formed.xml"), "list"},
        {"-f", kMissingConformedType, "list"},
        {"-f", kDropIn, "list"},
    };
    const std::regex located("nalotalven-uttype: .+(:[0-9]+)?: (error|warning): .+");
    for (const auto& args : runs) {
        const ToolRun run = runTool(args);
        EXPECT_NE(run.err, "") << args[1];
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(std::regex_match(line, located)) << line;
            EXPECT_EQ(line.find(".cpp:"), std::string::npos) << line;
            EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
        }
    }
}

// The system log, for real: the tool runs in a mount namespace of its own whose
// /dev/log is a socket of this test, and every datagram glibc's syslog sends
// there is read back. A command-line run sends none; --syslog sends the
// library's lines, as before.
class SyslogSocket {
  public:
    SyslogSocket() {
        if (scratch.path.empty()) {
            return;
        }
        path = scratch.path + "/log";
        fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~SyslogSocket() {
        if (fd >= 0) {
            close(fd);
        }
    }
    SyslogSocket(const SyslogSocket&) = delete;
    SyslogSocket& operator=(const SyslogSocket&) = delete;

    // Every datagram received so far, each without its trailing newline.
    std::vector<std::string> received() const {
        std::vector<std::string> messages;
        char buffer[8192];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            std::string message(buffer, static_cast<std::size_t>(n));
            while (!message.empty() && (message.back() == '\n' || message.back() == '\0')) {
                message.pop_back();
            }
            messages.push_back(message);
        }
        return messages;
    }

    ScratchDirectory scratch;
    std::string path;
    int fd = -1;
};

constexpr int kNoNamespace = 77;

// Runs the tool with /dev/log bound to the socket at socketPath.
ToolRun runToolLoggingTo(const std::string& socketPath, const std::vector<std::string>& args) {
    std::vector<std::string> words = {NALOUT_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return runInChild("", [&socketPath, &words] {
        // A /dev of its own, holding only the log: nothing changes outside.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("nalout-dev", "/dev", "tmpfs", 0, nullptr) != 0) {
            return kNoNamespace;
        }
        const int placeholder = open("/dev/log", O_CREAT | O_WRONLY, 0600);
        if (placeholder < 0 || close(placeholder) != 0 ||
            mount(socketPath.c_str(), "/dev/log", nullptr, MS_BIND, nullptr) != 0) {
            return kNoNamespace;
        }
        std::vector<char*> argv;
        for (const std::string& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        execv(NALOUT_TOOL_PATH, argv.data());
        return 127;
    });
}

TEST(ToolSyslog, NothingReachesTheLogWithoutSyslogOption) {
    SyslogSocket log;
    ASSERT_GE(log.fd, 0);
    // The positive control first: it shows that the socket receives the log.
    const ToolRun logged = runToolLoggingTo(log.path, {"--syslog", "-q", "-f", kBroken, "-f", kClean, "list"});
    NALOUT_SKIP_UNLESS(logged.exitStatus != kNoNamespace,
                       "cannot make a mount namespace with a /dev/log of its own (needs root)");
    EXPECT_EQ(logged.exitStatus, 0);
    const std::vector<std::string> received = log.received();
    const std::vector<std::string> expected = {
        nalout_test::err("expect id being string\n").text,
        nalout_test::err("error parsing content type node\n").text,
        nalout_test::skippedSource(kBroken, "failed to load").text,
    };
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // "<11>Dec 24 21:00:00 nalotalven-uttype: " and the line without its newline.
        EXPECT_THAT(received[i], ::testing::StartsWith("<11>")) << i;
        EXPECT_THAT(received[i],
                    ::testing::EndsWith(" nalotalven-uttype: " + expected[i].substr(0, expected[i].size() - 1)))
            << i;
    }

    // Without --syslog: neither a query (quiet or not), nor check, nor a
    // conformance to an undeclared type (the LOG_INFO line) reaches it.
    const std::vector<std::vector<std::string>> runs = {
        {"-f", kBroken, "-f", kClean, "list"},
        {"-q", "-f", kBroken, "-f", kClean, "list"},
        {"-f", kBroken, "check"},
        {"-f", kMissingConformedType, "-f", kMissing, "exts", "test.doc"},
    };
    for (const auto& args : runs) {
        const ToolRun run = runToolLoggingTo(log.path, args);
        EXPECT_NE(run.exitStatus, kNoNamespace) << args[1];
        EXPECT_EQ(log.received(), std::vector<std::string>()) << args[1];
    }
}

// Run through run_with_default_file.sh without a default file ("-"): the system
// sources hold nothing, which a query says instead of "unknown type".
TEST(ToolWithoutDefaultFile, SaysThereIsNothingToAnswerFrom) {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    if (fixture == nullptr || fixture[0] != '\0') {
        GTEST_SKIP() << "run through run_with_default_file.sh without a default file";
    }
    const std::string defaultFile = "/usr/nalo/share/nalotalven/uttype.xml";
    const std::string hint =
        "nalotalven-uttype: no type declarations to answer from: " + defaultFile +
        " is not there; install the nalotalven-data package, or name a file with --file (in the source tree: "
        "--file data/uttype.xml)\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"exts", "public.jpeg"}, shownSkip(defaultFile, "No such file or directory") + hint},
        {{"-q", "conforms", "public.jpeg", "public.data"}, hint},
        {{"--json", "-q", "list"}, hint},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.out, "") << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
        EXPECT_EQ(run.exitStatus, 2) << c.args[0];
    }
    // check reports the load as ever.
    const ToolRun check = runTool({"check"});
    EXPECT_EQ(check.out, defaultFile + ": error: skipped type declaration source " + defaultFile +
                             ": No such file or directory\n" + defaultFile + ": skipped\n" +
                             "total: 1 file, 0 loaded, 0 failed to load, 1 skipped; 0 types; 1 error, 0 warnings\n");
    EXPECT_EQ(check.exitStatus, 1);
    // With --file there is no such hint.
    const ToolRun named = runTool({"-q", "-f", kMissing, "exts", "test.doc"});
    EXPECT_EQ(named.err, "nalotalven-uttype: unknown type: test.doc\n");
    EXPECT_EQ(named.exitStatus, 2);
}

// Without the default file, the platform's MIME packages may still load: the
// queries answer from them, by their own statuses, after a warning that the
// declared types are missing and where they come from (none under -q). The
// package directory is the namespace's private, empty one.
TEST(ToolWithoutDefaultFile, WarnsWhenOnlyMimePackagesLoaded) {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    if (fixture == nullptr || fixture[0] != '\0') {
        GTEST_SKIP() << "run through run_with_default_file.sh without a default file";
    }
    struct stat status;
    NALOUT_SKIP_UNLESS(stat("/usr/share/mime/packages", &status) == 0 && S_ISDIR(status.st_mode),
                       "no /usr/share/mime/packages here (Debian: shared-mime-info)");
    const std::string package = "/usr/share/mime/packages/sample.xml";
    {
        std::ifstream in(nalout_test::dataFile("mime-info/packages.xml"), std::ios::binary);
        std::ofstream out(package, std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(out.good());
    }
    const std::string defaultFile = "/usr/nalo/share/nalotalven/uttype.xml";
    const std::string warning =
        "nalotalven-uttype: warning: " + defaultFile +
        " is not there: answering from the other system sources alone; install the nalotalven-data package, or "
        "name a file with --file (in the source tree: --file data/uttype.xml)\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int exitStatus;
    } cases[] = {
        {{"type-of", "notes.smp"},
         "notes.smp\torg.freedesktop.mime.text.x-sample\n",
         shownSkip(defaultFile, "No such file or directory") + warning,
         0},
        {{"-q", "desc", "org.freedesktop.mime.text.x-sample"}, "Sample text\n", "", 0},
        {{"-q", "conforms", "org.freedesktop.mime.text.x-sample", "public.image"}, "", "", 1},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.out, c.out) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.args[0];
    }
    EXPECT_EQ(std::remove(package.c_str()), 0);
}

// Run through run_with_default_file.sh with tool/clean.xml as the default file:
// the local administrator's directory, /etc/nalotalven/uttype.d, is read last,
// after the drop-in directory. /etc is overlaid here so that nothing outside the
// namespace changes.
TEST(ToolLocalDirectory, ReadLastAmongTheSystemSources) {
    if (std::getenv("NALOUT_DEFAULT_FILE") == nullptr || std::getenv("NALOUT_DEFAULT_FILE")[0] == '\0') {
        GTEST_SKIP() << "run through run_with_default_file.sh with a default file";
    }
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string upper = scratch.path + "/upper";
    const std::string work = scratch.path + "/work";
    ASSERT_EQ(mount("nalout-etc", scratch.path.c_str(), "tmpfs", 0, nullptr), 0);
    ASSERT_EQ(mkdir(upper.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    const std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
    ASSERT_EQ(mount("nalout-etc", "/etc", "overlay", 0, options.c_str()), 0) << std::strerror(errno);

    const std::string dropIn = "/usr/nalo/share/nalotalven/uttype.d";
    const std::string local = "/etc/nalotalven/uttype.d";
    ASSERT_EQ(mkdir(dropIn.c_str(), 0755), 0);
    ASSERT_EQ(mkdir("/etc/nalotalven", 0755), 0);
    ASSERT_EQ(mkdir(local.c_str(), 0755), 0);
    const auto declaring = [](const std::string& description) {
        return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>UTExportedTypeDeclarations</key><array>"
               "<dict><key>UTTypeIdentifier</key><string>test.doc</string><key>UTTypeDescription</key><string>" +
               description + "</string></dict></array></dict></plist>\n";
    };
    std::ofstream(dropIn + "/50-package.xml") << declaring("From a package");
    std::ofstream(local + "/50-local.xml") << declaring("From the administrator");

    const ToolRun desc = runTool({"desc", "test.doc"});
    EXPECT_EQ(desc.out, "From the administrator\n");
    EXPECT_EQ(desc.err, "");
    EXPECT_EQ(desc.exitStatus, 0);
    const ToolRun check = runTool({"check"});
    EXPECT_THAT(check.out, ::testing::EndsWith("/usr/nalo/share/nalotalven/uttype.xml: loaded, 3 declarations\n" +
                                               dropIn + "/50-package.xml: loaded, 1 declaration\n" + local +
                                               "/50-local.xml: loaded, 1 declaration\n" +
                                               "total: 3 files, 3 loaded, 0 failed to load, 0 skipped; 3 types; 0 "
                                               "errors, 2 warnings\n"));

    // Without the drop-in directory, the local one still comes after the default file.
    unlink((dropIn + "/50-package.xml").c_str());
    rmdir(dropIn.c_str());
    EXPECT_EQ(runTool({"desc", "test.doc"}).out, "From the administrator\n");

    unlink((local + "/50-local.xml").c_str());
    rmdir(local.c_str());
    rmdir("/etc/nalotalven");
    EXPECT_EQ(umount("/etc"), 0);
    EXPECT_EQ(umount(scratch.path.c_str()), 0);
}

}  // namespace
