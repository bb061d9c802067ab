// SPDX-License-Identifier: MIT
// The tool's identify command, and desc in the caller's language, run as a
// program: each file's line, standard input, --mime, --json, the statuses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>

#include <optional>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "TestPaths.h"
#include "ToolRun.h"

namespace {

using nalout_test::dataFile;
using nalout_test::runTool;
using nalout_test::ToolCase;
using nalout_test::ToolRun;

const std::vector<std::string> kSources{"-q",
                                        "--file",
                                        dataFile("content/detection.xml"),
                                        "--file",
                                        dataFile("content/translated.xml"),
                                        "--file",
                                        dataFile("content/claimed.xml")};
const std::string kMagic = dataFile("magic");

std::vector<std::string> withSources(std::vector<std::string> args) {
    args.insert(args.begin(), kSources.begin(), kSources.end());
    return args;
}

class IdentifyAnswers : public ::testing::TestWithParam<ToolCase> {};

TEST_P(IdentifyAnswers, ExactOutputAndStatus) {
    nalout_test::expectToolCase(GetParam());
}

const std::string kNoise = kMagic + "/noise.bin";
const std::string kText = kMagic + "/sample-utf8.txt";
const std::string kEmpty = kMagic + "/empty";
const std::string kMissing = kMagic + "/no-such-sample";

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifyAnswers,
    ::testing::Values(
        ToolCase{"types", withSources({"identify", kText, kMagic}), "", 0,
                 kText + "\torg.freedesktop.mime.text.plain\n" + kMagic + "\torg.freedesktop.mime.inode.directory\n",
                 ""},
        ToolCase{"mime", withSources({"identify", "--mime", kText, kEmpty}), "", 0,
                 kText + "\ttext/plain\n" + kEmpty + "\ttext/plain\n", ""},
        ToolCase{"binary says nothing more: 1", withSources({"identify", "--mime", kText, kNoise}), "", 1,
                 kText + "\ttext/plain\n" + kNoise + "\tapplication/octet-stream\n", ""},
        ToolCase{"binary, as types", withSources({"identify", kNoise}), "", 1,
                 kNoise + "\torg.freedesktop.mime.application.octet-stream\n", ""},
        ToolCase{"a file that cannot be read: 2, the others answered",
                 withSources({"identify", "--mime", kMissing, kText}), "", 2, kText + "\ttext/plain\n",
                 "nalotalven-uttype: " + kMissing + ": No such file or directory\n"},
        ToolCase{"standard input, by content alone", withSources({"identify", "--mime", "-"}), "PRIO", 0,
                 "-\tapplication/x-high\n", ""},
        ToolCase{"empty standard input", withSources({"identify", "--mime", "-"}), "", 0, "-\tapplication/x-zerosize\n",
                 ""},
        ToolCase{"json", withSources({"identify", "--json", kText, kMissing}), "", 2,
                 "{\"files\":[{\"name\":\"" + kText +
                     "\",\"types\":[\"org.freedesktop.mime.text.plain\"]},{\"name\":\"" + kMissing +
                     "\",\"error\":\"No such file or directory\"}]}\n",
                 "nalotalven-uttype: " + kMissing + ": No such file or directory\n"},
        ToolCase{"json, mime", withSources({"identify", "--json", "--mime", "-"}), "ALPHA", 0,
                 "{\"files\":[{\"name\":\"-\",\"mimeType\":\"application/x-alpha\"}]}\n", ""},
        ToolCase{"desc in a language", withSources({"desc", "--lang", "xx:de_AT", "org.example.translated"}), "", 0,
                 "Oesterreichisch\n", ""},
        ToolCase{"desc, C: untranslated", withSources({"desc", "--lang", "C:de", "org.example.translated"}), "", 0,
                 "Declared\n", ""},
        ToolCase{"desc, json", withSources({"desc", "--json", "--lang=fr", "org.example.translated"}), "", 0,
                 "{\"types\":[{\"id\":\"org.example.translated\",\"known\":true,\"description\":\"Francais\"}]}\n", ""},
        ToolCase{"--file - and the operand - both read standard input",
                 {"--file", "-", "identify", "-"},
                 "",
                 2,
                 "",
                 "nalotalven-uttype: '--file -' and the operand '-' of identify cannot both read standard input\n"
                 "Try 'nalotalven-uttype --help' for more information.\n"},
        ToolCase{"standard input is read once", withSources({"identify", "-", "-"}), "", 2, "",
                 "nalotalven-uttype: the operand '-' of identify may be given once: standard input is read once\n"
                 "Try 'nalotalven-uttype --help' for more information.\n"},
        ToolCase{"--lang needs a language", withSources({"desc", "--lang", ":", "x"}), "", 2, "",
                 "nalotalven-uttype: invalid argument ':' for '--lang': a language, or a list of them, is needed\n"
                 "Try 'nalotalven-uttype --help' for more information.\n"},
        ToolCase{"--lang is desc's", withSources({"identify", "--lang", "de", kText}), "", 2, "",
                 "nalotalven-uttype: option '--lang' does not apply to identify\n"
                 "Try 'nalotalven-uttype --help' for more information.\n"},
        // New cases go last: each test is named with its case's index.
        ToolCase{"trouble outranks a file that says nothing more: 2",
                 withSources({"identify", "--mime", kMissing, kNoise}), "", 2, kNoise + "\tapplication/octet-stream\n",
                 "nalotalven-uttype: " + kMissing + ": No such file or directory\n"},
        ToolCase{"standard input, its element past the first 4 KiB", withSources({"identify", "--mime", "-"}),
                 "<?xml version='1.0'?><!--" + std::string(6000, 'x') + "--><book xmlns='urn:x-books'/>", 0,
                 "-\tapplication/x-book\n", ""},
        // -0: a NUL byte after each file and each answer.
        ToolCase{"print0", withSources({"identify", "-0", kText, "--mime", kNoise}), "", 1,
                 kText + std::string("\0text/plain\0", 12) + kNoise + std::string("\0application/octet-stream\0", 26),
                 ""},
        ToolCase{"files from standard input, as types", withSources({"identify", "--files-from", "-"}), kText + "\n", 0,
                 kText + "\torg.freedesktop.mime.text.plain\n", ""}),
    [](const ::testing::TestParamInfo<ToolCase>& info) {
        std::string name;
        for (const char c : std::string(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name + "_" + std::to_string(info.index);
    });

// A list's files come after the operands; a '-' among them is a file of that
// name (here none: reported, 2), while the operand '-' is standard input.
TEST(IdentifyFilesFrom, NulEndedListAfterTheOperands) {
    char name[] = "/tmp/nalout-identify-list.XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string list = kText + std::string("\0-\0", 3) + kNoise;
    ASSERT_EQ(write(fd, list.data(), list.size()), static_cast<ssize_t>(list.size()));
    ASSERT_EQ(close(fd), 0);
    const ToolRun run = runTool(withSources({"identify", "--mime", "-", "--null", "--files-from", name}), "ALPHA");
    unlink(name);
    EXPECT_EQ(run.out, "-\tapplication/x-alpha\n" + kText + "\ttext/plain\n" + kNoise + "\tapplication/octet-stream\n");
    EXPECT_EQ(run.err, "nalotalven-uttype: -: No such file or directory\n");
    EXPECT_EQ(run.exitStatus, 2);
}

// Without --lang, desc takes the environment's languages, in gettext's order.
TEST(DescLanguage, FromTheEnvironment) {
    struct Environment {
        const char* language;
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    const std::vector<Environment> cases{
        {"fr:de", nullptr, "de", "Francais\n"},       {nullptr, "pt_BR.UTF-8", "de", "Brasileiro\n"},
        {nullptr, nullptr, "sr@latin", "Latinica\n"}, {nullptr, "C", "de", "Declared\n"},
        {nullptr, nullptr, nullptr, "Declared\n"},
    };
    const char* const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const Environment& c : cases) {
        nalout_test::ScopedEnvironment environment;
        const char* const values[] = {c.language, c.lcAll, nullptr, c.lang};
        for (int i = 0; i < 4; ++i) {
            environment.set(names[i], values[i]);
        }
        const ToolRun run = runTool(withSources({"desc", "org.example.translated"}));
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.exitStatus, 0);
    }
}

}  // namespace
