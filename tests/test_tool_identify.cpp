// SPDX-License-Identifier: MIT
// The tool's identify command, and desc in the caller's language, run as a
// program: each file's line, standard input, --mime, --encoding, --json, the
// statuses; the encodings beside libmagic's file(1).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Prerequisites.h"
#include "ScopedEnvironment.h"
#include "TestPaths.h"
#include "ToolRun.h"

namespace {

using nalout_test::dataFile;
using nalout_test::runTool;
using nalout_test::ToolCase;
using nalout_test::ToolRun;

// These words go in front of each command that withSources builds, so the tool reads its options
// before the command word. The types the cases expect, such as org.example.translated, rest on
// these three files being passed together.
const std::vector<std::string> kSources{"-q",
                                        "--file",
                                        dataFile("content/detection.xml"),
                                        "--file",
                                        dataFile("content/translated.xml"),
                                        "--file",
                                        dataFile("content/claimed.xml")};
// The path constants further down are built from this one while the program starts. Within one
// source file that happens from top to bottom, so this must stay above them.
const std::string kMagic = dataFile("magic");

// Takes args by value, so the caller's list is the copy that is changed and returned. For example
// {"identify", "-"} becomes nine words: the seven of kSources, then identify and the dash.
std::vector<std::string> withSources(std::vector<std::string> args) {
    args.insert(args.begin(), kSources.begin(), kSources.end());
    return args;
}

// The fixture holds nothing itself. A case gives, in order, its name, the arguments, the bytes for
// standard input, the exit status, and the expected standard output and standard error.
class IdentifyAnswers : public ::testing::TestWithParam<ToolCase> {};

TEST_P(IdentifyAnswers, ExactOutputAndStatus) {
    nalout_test::expectToolCase(GetParam());
}

// The tool prints a file's name just as it was given, so these full paths serve both as arguments
// and as part of the expected output.
const std::string kNoise = kMagic + "/noise.bin";
const std::string kText = kMagic + "/sample-utf8.txt";
const std::string kEmpty = kMagic + "/empty";
// No file of this name may ever be added to the data directory: the cases that use it expect the
// system's message for a missing file, and status 2.
const std::string kMissing = kMagic + "/no-such-sample";
const std::string kLatin1 = kMagic + "/sample-latin1.txt";
const std::string kScript = kMagic + "/sample-script";
// A byte order mark, then text of CJK and Latin letters in UTF-16LE.
const std::string kUtf16 = dataFile("tool/utf16le-with-bom.txt");
// Made from a count and a character, because a string built from the literal "\0" alone would stop
// at that byte and be empty.
const std::string kNul(1, '\0');

// Status 0 means each file got an answer beyond plain binary, 1 that some file did not, and 2 that
// there was trouble, which wins over 1. After status 2 the readable files still have their lines
// in the expected output, but a usage error prints none. Literals with NUL bytes inside carry
// their length, since the constructor would otherwise stop at the first one: 1 + 10 + 1 = 12 for
// text/plain, 1 + 24 + 1 = 26 for application/octet-stream. The 6000 filler bytes push the book
// element beyond 4096.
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
                     "\",\"types\":[\"org.freedesktop.mime.text.plain\"],\"certain\":true},{\"name\":\"" + kMissing +
                     "\",\"error\":\"No such file or directory\"}]}\n",
                 "nalotalven-uttype: " + kMissing + ": No such file or directory\n"},
        ToolCase{"json, mime", withSources({"identify", "--json", "--mime", "-"}), "ALPHA", 0,
                 "{\"files\":[{\"name\":\"-\",\"mimeType\":\"application/x-alpha\",\"certain\":true}]}\n", ""},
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
                 kText + "\torg.freedesktop.mime.text.plain\n", ""},
        // --encoding: the encoding instead of the types, the status still the
        // types' (noise.bin's say nothing more: 1).
        ToolCase{"encoding",
                 withSources({"identify", "--encoding", kText, kLatin1, kUtf16, kScript, kNoise, kEmpty, kMagic}), "",
                 1,
                 kText + "\tutf-8\n" + kLatin1 + "\tiso-8859-1\n" + kUtf16 + "\tutf-16le\n" + kScript + "\tus-ascii\n" +
                     kNoise + "\tbinary\n" + kEmpty + "\tbinary\n" + kMagic + "\tbinary\n",
                 ""},
        ToolCase{"encoding, of text types: 0", withSources({"identify", "--encoding", kText, kUtf16}), "", 0,
                 kText + "\tutf-8\n" + kUtf16 + "\tutf-16le\n", ""},
        ToolCase{"mime and encoding, as file -i",
                 withSources({"--encoding", "identify", "--mime", kLatin1, kNoise, kMagic}), "", 1,
                 kLatin1 + "\ttext/plain; charset=iso-8859-1\n" + kNoise +
                     "\tapplication/octet-stream; charset=binary\n" + kMagic + "\tinode/directory; charset=binary\n",
                 ""},
        ToolCase{"encoding, standard input", withSources({"identify", "--encoding", "-"}), "PRIO caf\xC3\xA9\n", 0,
                 "-\tutf-8\n", ""},
        ToolCase{"mime and encoding, empty standard input", withSources({"identify", "--mime", "--encoding", "-"}), "",
                 0, "-\tapplication/x-zerosize; charset=binary\n", ""},
        ToolCase{"encoding, a file that cannot be read: 2, the others answered",
                 withSources({"identify", "--encoding", kMissing, kLatin1}), "", 2, kLatin1 + "\tiso-8859-1\n",
                 "nalotalven-uttype: " + kMissing + ": No such file or directory\n"},
        ToolCase{"encoding, print0", withSources({"identify", "-0", "--encoding", kText, "--mime", kNoise}), "", 1,
                 kText + kNul + "text/plain; charset=utf-8" + kNul + kNoise + kNul +
                     "application/octet-stream; charset=binary" + kNul,
                 ""},
        ToolCase{"encoding, NUL-ended files from standard input",
                 withSources({"identify", "--encoding", "--null", "--files-from", "-", kText}), kUtf16 + kNul + kLatin1,
                 0, kText + "\tutf-8\n" + kUtf16 + "\tutf-16le\n" + kLatin1 + "\tiso-8859-1\n", ""},
        // "certain" on every answered entry: false for bytes that no rule names
        // and for an empty file whose name does not settle it.
        ToolCase{"json, certain and encoding",
                 withSources({"identify", "--json", "--encoding", kText, kNoise, kEmpty, kMissing}), "", 2,
                 "{\"files\":[{\"name\":\"" + kText +
                     "\",\"types\":[\"org.freedesktop.mime.text.plain\"],\"certain\":true,\"encoding\":\"utf-8\"},"
                     "{\"name\":\"" +
                     kNoise +
                     "\",\"types\":[\"org.freedesktop.mime.application.octet-stream\"],\"certain\":false,"
                     "\"encoding\":\"binary\"},{\"name\":\"" +
                     kEmpty +
                     "\",\"types\":[\"org.freedesktop.mime.text.plain\"],\"certain\":false,\"encoding\":\"binary\"},"
                     "{\"name\":\"" +
                     kMissing + "\",\"error\":\"No such file or directory\"}]}\n",
                 "nalotalven-uttype: " + kMissing + ": No such file or directory\n"},
        ToolCase{"json, mime and encoding, standard input",
                 withSources({"identify", "--json", "--mime", "--encoding", "-"}), "ALPHA", 0,
                 "{\"files\":[{\"name\":\"-\",\"mimeType\":\"application/x-alpha\",\"certain\":true,"
                 "\"encoding\":\"us-ascii\"}]}\n",
                 ""},
        ToolCase{"--encoding is identify's", withSources({"type-of", "--encoding", "a.txt"}), "", 2, "",
                 "nalotalven-uttype: option '--encoding' does not apply to type-of\n"
                 "Try 'nalotalven-uttype --help' for more information.\n"}),
    [](const ::testing::TestParamInfo<ToolCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so every
        // other character becomes an underscore: "json, mime", the case at index 8, turns into
        // json__mime_8.
        std::string name;
        for (const char c : std::string(info.param.name)) {
            // std::isalnum is undefined for negative values other than EOF, which a plain char can
            // hold, hence the cast.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        // The index keeps names distinct even when two cases read the same after the replacement,
        // as GoogleTest requires.
        return name + "_" + std::to_string(info.index);
    });

// A list's files come after the operands; a '-' among them is a file of that
// name (here none: reported, 2), while the operand '-' is standard input.
TEST(IdentifyFilesFrom, NulEndedListAfterTheOperands) {
    // A writable array, not a pointer to a literal, because mkstemp overwrites the six X's in
    // place. Afterwards it holds the real path, which is what --files-from gets.
    char name[] = "/tmp/nalout-identify-list.XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Three entries: kText, a lone dash and kNoise. The last has no NUL after it and must still be
    // read as a name. The length 3 covers NUL, dash, NUL.
    const std::string list = kText + std::string("\0-\0", 3) + kNoise;
    // write returns a signed count, so the size is cast to match. A short write fails here too,
    // before the tool could see a truncated list.
    ASSERT_EQ(write(fd, list.data(), list.size()), static_cast<ssize_t>(list.size()));
    ASSERT_EQ(close(fd), 0);
    // The list comes from a file, which leaves standard input free for the operand '-' to read
    // ALPHA.
    const ToolRun run = runTool(withSources({"identify", "--mime", "-", "--null", "--files-from", name}), "ALPHA");
    // The tool opens the list by its name, so it can be removed only once runTool has returned.
    unlink(name);
    // The operand's answer comes first, then the list's files in their order. The dash from the
    // list has no line here, only its message on standard error.
    EXPECT_EQ(run.out, "-\tapplication/x-alpha\n" + kText + "\ttext/plain\n" + kNoise + "\tapplication/octet-stream\n");
    EXPECT_EQ(run.err, "nalotalven-uttype: -: No such file or directory\n");
    // kNoise alone would give 1; the name that cannot be opened raises it to 2.
    EXPECT_EQ(run.exitStatus, 2);
}

// Files of names that detection alone cannot settle, made for the test.
class IdentifyNamed : public ::testing::Test {
  protected:
    // Runs before each test, so each one has a directory of its own. If mkdtemp fails, the
    // assertion leaves SetUp and GoogleTest skips the test's body.
    void SetUp() override {
        char name[] = "/tmp/nalout-identify-named.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
    }
    // rmdir removes only an empty directory, so the files go first. A test that creates a file by
    // other means than make would leave the directory behind.
    void TearDown() override {
        for (const std::string& file : made) {
            unlink(file.c_str());
        }
        rmdir(directory.c_str());
    }
    // Returns the full path, ready to be passed to the tool and compared with its output.
    std::string make(const std::string& name, const std::string& bytes) {
        const std::string path = directory + "/" + name;
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file, so the bytes are there before the tool runs. Binary mode keeps them
        // unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        made.push_back(path);
        return path;
    }
    std::string directory;
    // Paths in the order they were made; TearDown deletes exactly these.
    std::vector<std::string> made;
};

// A name of two types that the bytes do not tell apart is answered with the
// name's first, uncertain.
TEST_F(IdentifyNamed, NameOfTwoTypesIsUncertain) {
    // The words are plain ASCII, so the encoding is settled as us-ascii even though the type is
    // not.
    const std::string pair = make("x.pair", "plain words\n");
    const ToolRun run = runTool(withSources({"identify", "--json", "--mime", "--encoding", pair}));
    EXPECT_EQ(run.out, "{\"files\":[{\"name\":\"" + pair +
                           "\",\"mimeType\":\"application/x-in-container\",\"certain\":false,\"encoding\":"
                           "\"us-ascii\"}]}\n");
    EXPECT_EQ(run.err, "");
    // Uncertainty shows only in the JSON field "certain"; the status remains 0 because a type was
    // named.
    EXPECT_EQ(run.exitStatus, 0);
}

// A type chosen by name that has no MIME type: the MIME type is empty (null in
// JSON), the encoding is still told, and the status says there is no MIME type.
TEST_F(IdentifyNamed, TypeWithoutMimeTypeKeepsItsEncoding) {
    // The byte E9 followed by a newline is not valid UTF-8, so the expected encoding is
    // iso-8859-1. The same word spelled with C3 A9 is expected as utf-8 in the cases above.
    const std::string doc = make("letter.doc", "caf\xE9\n");
    // Used in place of kSources, so withSources must not be called here: it would add other
    // declarations to the ones this test relies on.
    const std::vector<std::string> sources{"-q", "--file", dataFile("tool/clean.xml")};
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Both forms describe the same answer. In the text form nothing stands between the tab and the
    // semicolon, where the type would be.
    const std::vector<Case> cases{
        {{"identify", "--mime", "--encoding", doc}, doc + "\t; charset=iso-8859-1\n"},
        {{"identify", "--json", "--mime", "--encoding", doc},
         "{\"files\":[{\"name\":\"" + doc + "\",\"mimeType\":null,\"certain\":true,\"encoding\":\"iso-8859-1\"}]}\n"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, as otherwise the second command would be appended to the
        // first.
        std::vector<std::string> args = sources;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args);
        // The second argument tells the cases apart in a failure message: --mime for the text
        // form, --json for the other.
        EXPECT_EQ(run.out, c.out) << c.args[1];
        EXPECT_EQ(run.err, "") << c.args[1];
        EXPECT_EQ(run.exitStatus, 1) << c.args[1];
    }
}

// libmagic's file(1): its lines for some files, `-b` (no name) and OPTION.
nalout_test::ChildRun libmagic(const std::string& option, const std::vector<std::string>& files,
                               const std::string& input = std::string()) {
    // The "--" ends the options, so a file name that starts with a dash cannot be taken for one.
    // With no files, as in the --version probe, the command simply ends there.
    std::vector<std::string> words{"file", "-b", option, "--"};
    words.insert(words.end(), files.begin(), files.end());
    // execvp wants an array of writable char pointers closed by a null pointer. They point into
    // the strings of words, so words must not be changed or destroyed before the child has started
    // the program.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    // execvp returns only when it fails, so 127, the shell's status for a command not found, means
    // that file could not be started. The encoding test relies on this to skip itself.
    return nalout_test::runInChild(input, [&argv] {
        execvp("file", argv.data());
        return 127;
    });
}

// Only text closed by a newline counts as a line: "a\nb\n" gives a and b, while "a\nb" gives just
// a. Empty lines are kept, and empty output gives an empty list.
std::vector<std::string> linesOf(const std::string& out) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // The condition sets end before the body or the step uses it, and the step moves start just
    // past the newline.
    for (std::string::size_type end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(out.substr(start, end - start));
    }
    return lines;
}

// What the tool prints after each file's tab, one per line.
std::vector<std::string> answersOf(const std::string& out) {
    std::vector<std::string> answers = linesOf(out);
    for (std::string& answer : answers) {
        // For "-\tutf-8" the tab is at 1, so two characters go and utf-8 remains. Without a tab,
        // npos + 1 wraps to 0 and the line stays whole, which shows it in the failed comparison.
        answer.erase(0, answer.find('\t') + 1);
    }
    return answers;
}

// The charset of a "TYPE; charset=ENCODING" answer.
std::string charsetOf(const std::string& answer) {
    const std::string::size_type at = answer.rfind("; charset=");
    // The marker "; charset=" is 10 characters long. An answer without it yields a text that
    // quotes the answer, so a mismatch explains itself instead of comparing an empty string.
    return at == std::string::npos ? "(none in '" + answer + "')" : answer.substr(at + 10);
}

// Each encoding as libmagic names the same bytes: the encoding alone, the
// charset of the MIME form, and standard input's.
TEST(IdentifyEncoding, AsLibmagicNamesIt) {
    // Asking for the version is a cheap way to learn whether the program can be run at all; any
    // status other than 0 skips the test.
    NALOUT_SKIP_UNLESS(libmagic("--version", {}).exitStatus == 0, "file(1) (Debian: file) is missing");
    // Both programs must print one line per file in this order, since the answers are matched by
    // position. kMissing is left out because the tool prints no output line for it.
    const std::vector<std::string> files{kText, kLatin1, kUtf16, kScript, kNoise, kEmpty, kMagic};

    std::vector<std::string> args = withSources({"identify", "--encoding"});
    args.insert(args.end(), files.begin(), files.end());
    const ToolRun ours = runTool(args);
    const nalout_test::ChildRun theirs = libmagic("--mime-encoding", files);
    ASSERT_EQ(theirs.exitStatus, 0) << theirs.err;
    // The tool's own status is not checked here; for these same files it is 1, as the "encoding"
    // case expects.
    EXPECT_EQ(answersOf(ours.out), linesOf(theirs.out));

    args = withSources({"identify", "--mime", "--encoding"});
    args.insert(args.end(), files.begin(), files.end());
    // Only the charsets are compared in this form, because the tool's types come from the
    // declarations it was given and need not match libmagic's.
    const std::vector<std::string> oursMime = answersOf(runTool(args).out);
    const std::vector<std::string> theirsMime = linesOf(libmagic("--mime", files).out);
    // The loop below indexes both lists by file, so a missing line has to stop the test here,
    // before an access out of range.
    ASSERT_EQ(oursMime.size(), files.size());
    ASSERT_EQ(theirsMime.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(charsetOf(oursMime[i]), charsetOf(theirsMime[i])) << files[i];
    }

    for (const std::string& file : files) {
        if (file == kMagic) {
            continue;  // a directory is no standard input
        }
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<std::string> fromInput =
            answersOf(runTool(withSources({"identify", "--encoding", "-"}), bytes).out);
        // Both sides are lists of one line. The tool sees only bytes here, with no file name to
        // help it.
        EXPECT_EQ(fromInput, linesOf(libmagic("--mime-encoding", {"-"}, bytes).out)) << file << " as standard input";
    }
}

// Without --lang, desc takes the environment's languages, in gettext's order.
TEST(DescLanguage, FromTheEnvironment) {
    // A null pointer stands for a variable that the case gives no value. LC_MESSAGES has no field,
    // as it is null in every case.
    struct Environment {
        const char* language;
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    // LANGUAGE is a list and wins over LANG, so fr:de gives French although LANG says de. LC_ALL
    // likewise outranks LANG: pt_BR.UTF-8 gives the Brazilian text, and C gives the untranslated
    // one even with LANG set to de. With nothing given, the untranslated text is expected too.
    const std::vector<Environment> cases{
        {"fr:de", nullptr, "de", "Francais\n"},       {nullptr, "pt_BR.UTF-8", "de", "Brasileiro\n"},
        {nullptr, nullptr, "sr@latin", "Latinica\n"}, {nullptr, "C", "de", "Declared\n"},
        {nullptr, nullptr, nullptr, "Declared\n"},
    };
    // Must stay in the same order as values below, since the loop pairs them by index. All four
    // are handled in each case, so that the languages of whoever runs the tests do not decide the
    // answer.
    const char* const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const Environment& c : cases) {
        // Declared inside the loop so that each case has its own, which ends before the next case
        // begins.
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
