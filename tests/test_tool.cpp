// SPDX-License-Identifier: MIT
// The command-line tool, run as a program: arguments, standard input, and what it
// writes to standard output and standard error, with its exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "LogExpect.h"
#include "NALOUTVersion.h"
#include "TestPaths.h"
#include "ToolRun.h"

namespace {

using nalout_test::dataFile;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using nalout_test::runTool;
using nalout_test::Stdout;
using nalout_test::ToolRun;
using namespace std::string_literals;

// A diagnostic of the load as a query shows it on standard error: located, as
// check prints it, after the program's name. line 0 is a diagnostic without one.
std::string shown(const std::string& path, long line, const std::string& severity, const std::string& message) {
    return "nalotalven-uttype: " + path + (line > 0 ? ":" + std::to_string(line) : "") + ": " + severity + ": " +
           message + "\n";
}

// The library's line for a source it skipped, as a query shows it.
std::string shownSkip(const std::string& path, const std::string& reason = "failed to load") {
    // The path comes out twice, once as the location and once inside the message, and there is no
    // line number because the message concerns the source as a whole. The default reason suits a
    // file that was opened but could not be used; a path that does not exist passes "No such file
    // or directory", and an entry of a directory that is no plain file passes "not a regular
    // file".
    return shown(path, 0, "error", "skipped type declaration source " + path + ": " + reason);
}

// The plain good case, with three declarations that the expected outputs rely on. test.letter has
// the extensions ltr and let; test.doc has doc and collects those of test.letter, which conforms
// to it, hence "doc ltr let"; test.bare has neither description nor extensions and shows up as a
// blank line. A change to this file changes expectations in almost all the tests below.
const std::string kClean = dataFile("tool/clean.xml");
const std::string kMissingConformedType = dataFile("tool/missing-conformed-type.xml");
const std::string kNotAPlist = dataFile("tool/not-a-plist.xml");
// Declarations for lookups by file name. The expected answers cover an extension in capitals
// (IMG_0001.JPG), one with two parts behind a directory (/tmp/backup.tar.gz gives
// public.tar-gzip), and names that find nothing (.bashrc, README). A name may match several types,
// which then stand on one line separated by spaces, as org.example.thumbnail and public.jpeg do.
const std::string kFileNames = dataFile("queries/file-name-extensions.xml");
// Identifiers, extensions and a description that hold a quote, a backslash, a tab, a line feed or
// a letter outside ASCII. Line output passes them through unchanged, while JSON output has to
// escape all of them but the UTF-8 letter, which stays as its two bytes c3 a9.
const std::string kAwkwardNames = dataFile("tool/awkward-names.xml");
// This path comes from a macro and not from dataFile(), since the file is the data the library
// ships and no test fixture. The tests use it for the size of its output alone, so its contents
// can change without touching an expected text here.
const std::string kShipped = NALOUT_SHIPPED_DATA_FILE;
const std::string kBinary = dataFile("diagnostics/binary-property-list.plist");
const std::string kNotWellFormed = dataFile("reader/not_well_formed.xml");
// Declares XML version 1.1 on its first line, which draws a warning from libxml2 but does not stop
// the load. It separates the two results of check: the file is reported as loaded with one
// declaration, and the exit status is 1 all the same because there was a warning.
const std::string kXmlVersion11 = dataFile("diagnostics/xml-version-1.1.xml");
// A valid property list whose top level holds no declarations. The commands differ about it: list
// succeeds with empty output and status 0, because the file did load, while check warns about it
// and exits 1. It must not be confused with a source that failed to load, for which list exits 2.
const std::string kEmpty = dataFile("reader/empty_top_level_dict.xml");
const std::string kWithoutIdentifier = dataFile("reader/declaration_without_identifier.xml");
const std::string kSameIdentifierTwice = dataFile("reader/same_identifier_twice.xml");
const std::string kBase = dataFile("sources/base.xml");
const std::string kBroken = dataFile("sources/broken.xml");
const std::string kOverride = dataFile("sources/override.xml");
// Four entries, taken in byte order and not by number: 10-first.xml, 20-second.plist,
// 30-nested.xml, 9-late.xml, since the character 9 sorts after 1, 2 and 3. So 9-late.xml is read
// last and its test.dir.first replaces the one in 10-first.xml, turning extension d1 into d9.
// 30-nested.xml is not a regular file and is skipped with a message.
const std::string kDirectory = dataFile("sources/dir");
const std::string kTextSplit = dataFile("diagnostics/text-split.xml");
// Must not exist. Apart from the cases about missing sources, the usage errors below name it on
// purpose: had the tool tried to load it before it checked its arguments, a line about a missing
// file would show up on standard error and the exact comparison would fail.
const std::string kMissing = dataFile("tool/no-such-file.xml");
// Declarations with MIME types. Two views of them are tested: mime prints the strings just as
// declared, even with the white space around Application/X-Padded, while type-of-mime compares
// them in a normal form, so that application/x-padded finds that same type.
const std::string kMime = dataFile("mime/matching.xml");
// Types that can be reached by more than one path, and in a cycle. For public.image the plain
// collection gives ten words, "img jpg jpeg shared jpg jpeg shared png shared png", and --unique
// leaves five, "img jpg jpeg shared png", in the order of their first occurrence.
const std::string kHierarchy = dataFile("hierarchy/diamond-and-cycle.xml");

// The failed load of tool/not-a-plist.xml as a query shows it.
const std::string kNotAPlistLoad = shown(kNotAPlist, 3, "error", "expect plist as root") + shownSkip(kNotAPlist);

// The failed load of sources/broken.xml as a query shows it.
const std::string kBrokenLoad = shown(kBroken, 24, "error", "expect id being string") +
                                shown(kBroken, 22, "error", "error parsing content type node") + shownSkip(kBroken);

// libxml2's errors for reader/not_well_formed.xml, located.
const std::string kNotWellFormedErrors =
    kNotWellFormed + ":6: error: Opening and ending tag mismatch: array line 5 and dict\n" + kNotWellFormed +
    ":7: error: Opening and ending tag mismatch: dict line 3 and plist\n" + kNotWellFormed +
    ":8: error: Premature end of data in tag plist line 2\n";

// The library's note for a binary property list, located.
const std::string kBinaryNote =
    kBinary + ": warning: binary property list: only the XML form of a property list can be read";

// What every usage error writes to standard error after its reason.
const std::string kTryHelp = "Try 'nalotalven-uttype --help' for more information.\n";

using Case = nalout_test::ToolCase;

// The fixture holds no state, because a case brings along all that its run needs. A case lists, in
// this order, its name, the arguments, the text for standard input, the exit status, and the exact
// standard output and standard error.
class ToolAnswers : public ::testing::TestWithParam<Case> {};

// One body serves the whole table below, and GoogleTest registers a separate test for each row, so
// a row that fails does not hide the others and can be run by itself with a filter on its name.
TEST_P(ToolAnswers, ExactOutputAndStatus) {
    // The comparison is left to the shared helper, which gets the row unchanged. To cover another
    // behaviour, add a row to the table and leave this body alone.
    nalout_test::expectToolCase(GetParam());
}

// A row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores. Expected statuses follow one scheme: 0 for a full answer, 1 when something
// asked for was not found or check has findings, 2 for trouble. Texts with NUL bytes need the s
// suffix or an explicit length, because a plain literal would end at the first NUL when it becomes
// a std::string; the 31 in TypeOfFilesFromNulSeparated counts 7 + 1 + 16 + 1 + 6 bytes.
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
        // check: every diagnostic on standard output, located, then one line per
        // file and a total; nothing on standard error.
        Case{"CheckCleanFile",
             {"--file", kClean, "check"},
             "",
             0,
             kClean + ": loaded, 3 declarations\n" +
                 "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 3 types; 0 errors, 0 warnings\n",
             ""},
        // The library's LOG_INFO line, at the conformance entry that names the type.
        Case{"CheckMissingConformedType",
             {"--file", kMissingConformedType, "check"},
             "",
             1,
             kMissingConformedType + ":22: warning: conforms to test.absent, which no source declares\n" +
                 kMissingConformedType + ": loaded, 2 declarations\n" +
                 "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 2 types; 0 errors, 1 warning\n",
             ""},
        Case{"CheckNotWellFormedWithLibxml2Errors",
             {"check", "-f", kNotWellFormed},
             "",
             1,
             kNotWellFormedErrors + kNotWellFormed + ": error: failed to parse xml\n" + kNotWellFormed +
                 ": error: skipped type declaration source " + kNotWellFormed + ": failed to load\n" + kNotWellFormed +
                 ": failed to load\n" +
                 "total: 1 file, 0 loaded, 1 failed to load, 0 skipped; 0 types; 5 errors, 0 warnings\n",
             ""},
        Case{"CheckNotAPlist",
             {"--file", kNotAPlist, "check"},
             "",
             1,
             kNotAPlist + ":3: error: expect plist as root\n" + kNotAPlist +
                 ": error: skipped type declaration source " + kNotAPlist + ": failed to load\n" + kNotAPlist +
                 ": failed to load\n" +
                 "total: 1 file, 0 loaded, 1 failed to load, 0 skipped; 0 types; 2 errors, 0 warnings\n",
             ""},
        Case{"CheckBinaryPropertyList",
             {"--file", kBinary, "check"},
             "",
             1,
             kBinaryNote + "\n" + kBinary + ":1: error: Start tag expected, '<' not found\n" + kBinary +
                 ": error: failed to parse xml\n" + kBinary + ": error: skipped type declaration source " + kBinary +
                 ": failed to load\n" + kBinary + ": failed to load\n" +
                 "total: 1 file, 0 loaded, 1 failed to load, 0 skipped; 0 types; 3 errors, 1 warning\n",
             ""},
        // A libxml2 warning counts as a warning, and the file loads.
        Case{"CheckXmlVersionWarning",
             {"--file", kXmlVersion11, "check"},
             "",
             1,
             kXmlVersion11 + ":1: warning: Unsupported version '1.1'\n" + kXmlVersion11 + ": loaded, 1 declaration\n" +
                 "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 1 type; 0 errors, 1 warning\n",
             ""},
        // Lint notes, which never reach syslog: a file without declarations, a
        // declaration without identifier, a replacement (naming both places).
        Case{"CheckFileWithoutDeclarations",
             {"--file", kEmpty, "check"},
             "",
             1,
             kEmpty + ": warning: no type declarations in this file\n" + kEmpty + ": loaded, 0 declarations\n" +
                 "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 0 types; 0 errors, 1 warning\n",
             ""},
        Case{"CheckDeclarationWithoutIdentifier",
             {"--file", kWithoutIdentifier, "check"},
             "",
             1,
             kWithoutIdentifier +
                 ":6: warning: type declaration without UTTypeIdentifier: stored under the empty identifier\n" +
                 kWithoutIdentifier + ": loaded, 1 declaration\n" +
                 "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 1 type; 0 errors, 1 warning\n",
             ""},
        Case{"CheckReplacementInOneFile",
             {"--file", kSameIdentifierTwice, "check"},
             "",
             1,
             kSameIdentifierTwice + ":17: warning: declaration of a replaces the earlier one at " +
                 kSameIdentifierTwice + ":6: description: \"First\" -> (none); extensions: first -> (none)\n" +
                 kSameIdentifierTwice + ": loaded, 2 declarations\n" +
                 "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 1 type; 0 errors, 1 warning\n",
             ""},
        // A text split by a comment, an entity reference, a CDATA section: the
        // text before each is read, and each is a warning; queries keep quiet.
        Case{"CheckTextSplit",
             {"--file", kTextSplit, "check"},
             "",
             1,
             kTextSplit +
                 ":13: warning: text of <string> split by a comment: only the text before the comment is read\n" +
                 kTextSplit +
                 ":15: warning: text of <string> split by an entity reference: only the text before the entity "
                 "reference is read\n" +
                 kTextSplit +
                 ":19: warning: text of <string> split by a CDATA section: only the text before the CDATA section "
                 "is read\n" +
                 kTextSplit + ": loaded, 1 declaration\n" +
                 "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 1 type; 0 errors, 3 warnings\n",
             ""},
        Case{"DescOfTextSplit", {"--file", kTextSplit, "desc", "org.example."}, "", 0, "A \n", ""},
        // A failed file in the middle: the replacement names the earlier place that
        // was kept, not one in the file that failed.
        Case{"CheckReplacementAcrossFilesAroundAFailedOne",
             {"-f", kBase, "-f", kBroken, "-f", kOverride, "check"},
             "",
             1,
             kBroken + ":24: error: expect id being string\n" + kBroken +
                 ":22: error: error parsing content type node\n" + kBroken +
                 ": error: skipped type declaration source " + kBroken + ": failed to load\n" + kOverride +
                 ":7: warning: declaration of test.shared replaces the earlier one at " + kBase +
                 ":18: description: \"First shared\" -> \"Second shared\"; extensions: s1 -> s2\n" + kBase +
                 ": loaded, 2 declarations\n" + kBroken + ": failed to load\n" + kOverride +
                 ": loaded, 2 declarations\n" +
                 "total: 3 files, 2 loaded, 1 failed to load, 0 skipped; 3 types; 3 errors, 1 warning\n",
             ""},
        // A directory: its files in byte order of their names, hidden and other
        // names left out, a subdirectory skipped.
        Case{"CheckDirectory",
             {"--file", kDirectory, "check"},
             "",
             1,
             kDirectory + "/30-nested.xml: error: skipped type declaration source " + kDirectory +
                 "/30-nested.xml: not a regular file\n" + kDirectory +
                 "/9-late.xml:7: warning: declaration of test.dir.first replaces the earlier one at " + kDirectory +
                 "/10-first.xml:7: description: \"Dir first\" -> \"Late first\"; extensions: d1 -> d9\n" + kDirectory +
                 "/9-late.xml:14: warning: conforms to test.base, which no source declares\n" + kDirectory +
                 "/10-first.xml: loaded, 1 declaration\n" + kDirectory + "/20-second.plist: loaded, 1 declaration\n" +
                 kDirectory + "/30-nested.xml: skipped\n" + kDirectory + "/9-late.xml: loaded, 1 declaration\n" +
                 "total: 4 files, 3 loaded, 0 failed to load, 1 skipped; 2 types; 1 error, 2 warnings\n",
             ""},
        // -q changes nothing for check, which never echoes the log.
        Case{"CheckMissingSourceQuiet",
             {"-q", "--file", kMissing, "-f", kClean, "check"},
             "",
             1,
             kMissing + ": error: skipped type declaration source " + kMissing + ": No such file or directory\n" +
                 kMissing + ": skipped\n" + kClean + ": loaded, 3 declarations\n" +
                 "total: 2 files, 1 loaded, 0 failed to load, 1 skipped; 3 types; 1 error, 0 warnings\n",
             ""},
        // Queries answer from what loaded, the load's diagnostics located on
        // standard error; nothing loaded at all is trouble after the answers.
        Case{"ExtsOnFailedFile",
             {"--file", kNotAPlist, "exts", "test.doc"},
             "",
             2,
             "",
             kNotAPlistLoad + "nalotalven-uttype: unknown type: test.doc\n"},
        Case{"InspectOnFailedFile",
             {"--file", kNotAPlist, "inspect"},
             "test.doc\n",
             2,
             "input some UTType: \nCan't find type with id = test.doc\n",
             kNotAPlistLoad},
        Case{"TypeOfOnFailedFile", {"--file", kNotAPlist, "type-of", "a.jpg"}, "", 2, "a.jpg\t\n", kNotAPlistLoad},
        Case{"ConformsOnFailedFile",
             {"--file", kNotAPlist, "conforms", "test.doc", "test.doc"},
             "",
             2,
             "",
             kNotAPlistLoad + "nalotalven-uttype: unknown type: test.doc\n"},
        Case{"ListOnFailedFile", {"--json", "--file", kNotAPlist, "list"}, "", 2, "{\"types\":[]}\n", kNotAPlistLoad},
        // libxml2's own errors come through the library, located like check's.
        Case{"ListOnNotWellFormedFile",
             {"--file", kNotWellFormed, "list"},
             "",
             2,
             "",
             "nalotalven-uttype: " + kNotWellFormed +
                 ":6: error: Opening and ending tag mismatch: array line 5 and dict\nnalotalven-uttype: " +
                 kNotWellFormed +
                 ":7: error: Opening and ending tag mismatch: dict line 3 and plist\nnalotalven-uttype: " +
                 kNotWellFormed + ":8: error: Premature end of data in tag plist line 2\n" +
                 shown(kNotWellFormed, 0, "error", "failed to parse xml") + shownSkip(kNotWellFormed)},
        // Several sources: a later declaration replaces an earlier one, types link
        // across files, and a replacement is no diagnostic for a query.
        Case{"SourcesInOrderLaterOverrides",
             {"-f", kBase, "exts", "test.base", "test.shared", "-f", kOverride},
             "",
             0,
             "b s2 c\ns2 c\n",
             ""},
        Case{"SourcesOtherOrder", {"-f", kOverride, "-f", kBase, "desc", "test.shared"}, "", 0, "First shared\n", ""},
        Case{"BrokenSourceInTheMiddle",
             {"-f", kBase, "-f", kBroken, "-f", kOverride, "exts", "test.base", "test.lost"},
             "",
             1,
             "b s2 c\n",
             kBrokenLoad + "nalotalven-uttype: unknown type: test.lost\n"},
        Case{"BrokenSourceInTheMiddleJson",
             {"--json", "-f", kBase, "-f", kBroken, "-f", kOverride, "list"},
             "",
             0,
             "{\"types\":[\"test.base\",\"test.child\",\"test.shared\"]}\n",
             kBrokenLoad},
        // -q keeps the library's lines off standard error; the tool's own stay.
        Case{"BrokenSourceInTheMiddleQuiet",
             {"-f", kBase, "-f", kBroken, "--quiet", "-f", kOverride, "exts", "test.base", "test.lost"},
             "",
             1,
             "b s2 c\n",
             "nalotalven-uttype: unknown type: test.lost\n"},
        Case{"MissingSourceAmongOthers",
             {"-f", kMissing, "-f", kClean, "desc", "test.doc"},
             "",
             2,
             "Document\n",
             shownSkip(kMissing, "No such file or directory")},
        Case{"DirectorySource",
             {"-f", kDirectory, "list"},
             "",
             0,
             "test.dir.first\ntest.dir.second\n",
             shownSkip(kDirectory + "/30-nested.xml", "not a regular file") +
                 shown(kDirectory + "/9-late.xml", 14, "warning", "conforms to test.base, which no source declares")},
        Case{"DirectorySourceAfterItsBase",
             {"-q", "-f", kBase, "-f", kDirectory, "exts", "test.base"},
             "",
             0,
             "b d9 d2 s1\n",
             ""},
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
        // --files-from: the list's names after the operands, as if given with
        // them; one per line (the last need not end), or with --null ended by NUL.
        Case{"TypeOfFilesFromAFile",
             {"--file", kFileNames, "type-of", "--files-from", dataFile("tool/names.list")},
             "",
             0,
             "IMG_0001.JPG\torg.example.thumbnail public.jpeg\n/tmp/backup.tar.gz\tpublic.tar-gzip\n",
             ""},
        Case{"TypeOfFilesFromStandardInputAfterTheOperands",
             {"--file", kFileNames, "type-of", "scan.jfif", "--files-from", "-"},
             ".bashrc\n\n/tmp/backup.tar.gz\n",
             1,
             "scan.jfif\tcom.example.jfif\n.bashrc\t\n\t\n/tmp/backup.tar.gz\tpublic.tar-gzip\n",
             ""},
        Case{"TypeOfFilesFromNulSeparated",
             {"--file", kFileNames, "type-of", "--null", "--files-from=-"},
             std::string("a\nb.JPG\0with tab\t.tar.gz\0README", 31),
             1,
             "a\nb.JPG\torg.example.thumbnail public.jpeg\nwith tab\t.tar.gz\tpublic.tar-gzip\nREADME\t\n",
             ""},
        Case{"TypeOfFilesFromAnEmptyList", {"--file", kFileNames, "type-of", "--files-from", "-"}, "", 0, "", ""},
        Case{"TypeOfFilesFromAsJson",
             {"--json", "--file", kFileNames, "type-of", "--files", "-"},
             "IMG_0001.JPG\nREADME\n",
             1,
             "{\"files\":[{\"name\":\"IMG_0001.JPG\",\"types\":[\"org.example.thumbnail\",\"public.jpeg\"]},"
             "{\"name\":\"README\",\"types\":[]}]}\n",
             ""},
        Case{"TypeOfFilesFromWithMime",
             {"--file", kFileNames, "type-of", "--mime", "--files-from", "-"},
             "x.tar.gz\n",
             1,
             "x.tar.gz\t\n",
             ""},
        // A list that cannot be read is trouble, before any answer.
        Case{"TypeOfFilesFromAMissingList",
             {"--file", kFileNames, "type-of", "a.jpg", "--files-from", kMissing},
             "",
             2,
             "",
             "nalotalven-uttype: " + kMissing + ": No such file or directory\n"},
        Case{"TypeOfFilesFromADirectory",
             {"--file", kFileNames, "type-of", "--files-from", kDirectory},
             "",
             2,
             "",
             "nalotalven-uttype: " + kDirectory + ": Is a directory\n"},
        // --print0: a NUL byte after each name and each answer, so that a name
        // holding a tab or a newline stays one field; nothing after a name
        // without type but its NUL.
        Case{"TypeOfPrint0",
             {"--file", kFileNames, "type-of", "-0", "a\tb.jpg", "new\nline.jpeg", "nothing"},
             "",
             1,
             "a\tb.jpg\0org.example.thumbnail public.jpeg\0new\nline.jpeg\0public.jpeg\0nothing\0\0"s,
             ""},
        Case{"TypeOfMimePrint0FromANulList",
             {"--file", kMime, "type-of", "--print0", "--mime", "--null", "--files-from", "-"},
             "x.jpg\0y\n\0"s,
             1,
             "x.jpg\0image/jpeg\0y\n\0\0"s,
             ""},
        Case{"ListPrint0", {"--file", kClean, "list", "-0"}, "", 0, "test.bare\0test.doc\0test.letter\0"s, ""},
        // icon: the packages' icons of the first MIME type, else the platform's
        // rule; a tab alone for a type without MIME type; unknown as for exts.
        Case{"IconNames",
             {"-q", "-f", dataFile("content/translated.xml"), "-f", dataFile("content/claimed.xml"), "-f", kClean,
              "icon", "org.example.translated", "org.freedesktop.mime.image.x-own", "test.doc", "nosuch"},
             "",
             1,
             "translated-icon\tx-office-document\nimage-x-own\timage-x-generic\n\t\n",
             "nalotalven-uttype: unknown type: nosuch\n"},
        Case{"IconJson",
             {"-q", "-f", dataFile("content/translated.xml"), "-f", dataFile("content/claimed.xml"), "-f", kClean,
              "icon", "--json", "org.example.translated", "test.doc", "nosuch"},
             "",
             1,
             "{\"types\":[{\"id\":\"org.example.translated\",\"known\":true,\"icon\":\"translated-icon\","
             "\"genericIcon\":\"x-office-document\"},{\"id\":\"test.doc\",\"known\":true,\"icon\":null,"
             "\"genericIcon\":null},{\"id\":\"nosuch\",\"known\":false}]}\n",
             "nalotalven-uttype: unknown type: nosuch\n"},
        // check --json: the lines' content as keys, nothing on standard error,
        // the same status.
        Case{"CheckJson",
             {"-f", kBase, "-f", kBroken, "-f", kOverride, "-f", kMissing, "check", "--json"},
             "",
             1,
             "{\"diagnostics\":[{\"path\":\"" + kBroken +
                 "\",\"line\":24,\"severity\":\"error\",\"message\":\"expect id being string\"},"
                 "{\"path\":\"" +
                 kBroken +
                 "\",\"line\":22,\"severity\":\"error\",\"message\":\"error parsing content type node\"},"
                 "{\"path\":\"" +
                 kBroken + "\",\"line\":null,\"severity\":\"error\",\"message\":\"skipped type declaration source " +
                 kBroken + ": failed to load\"},{\"path\":\"" + kOverride +
                 "\",\"line\":7,\"severity\":\"warning\",\"message\":\"declaration of test.shared replaces the "
                 "earlier one at " +
                 kBase +
                 ":18: description: \\\"First shared\\\" -> \\\"Second shared\\\"; extensions: s1 -> s2\"},"
                 "{\"path\":\"" +
                 kMissing + "\",\"line\":null,\"severity\":\"error\",\"message\":\"skipped type declaration source " +
                 kMissing + ": No such file or directory\"}],\"files\":[{\"path\":\"" + kBase +
                 "\",\"state\":\"loaded\",\"declarations\":2},{\"path\":\"" + kBroken +
                 "\",\"state\":\"failed to load\",\"declarations\":0},{\"path\":\"" + kOverride +
                 "\",\"state\":\"loaded\",\"declarations\":2},{\"path\":\"" + kMissing +
                 "\",\"state\":\"skipped\",\"declarations\":0}],\"total\":{\"files\":4,\"loaded\":2,"
                 "\"failedToLoad\":1,\"skipped\":1,\"types\":3,\"errors\":4,\"warnings\":1}}\n",
             ""},
        Case{"CheckJsonClean",
             {"-f", kClean, "--json", "check"},
             "",
             0,
             "{\"diagnostics\":[],\"files\":[{\"path\":\"" + kClean +
                 "\",\"state\":\"loaded\",\"declarations\":3}],\"total\":{\"files\":1,\"loaded\":1,"
                 "\"failedToLoad\":0,\"skipped\":0,\"types\":3,\"errors\":0,\"warnings\":0}}\n",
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
        // mime: the type's own MIME types as declared, in order; unknown as exts.
        Case{"MimeOneLinePerType",
             {"-f", kMime, "mime", "public.jpeg", "public.image", "nosuch.type", "org.example.repeat", "public.jpeg"},
             "",
             1,
             "image/jpeg image/pjpeg\n\ntext/x-repeat TEXT/X-REPEAT; version=2\nimage/jpeg image/pjpeg\n",
             "nalotalven-uttype: unknown type: nosuch.type\n"},
        Case{"JsonMime",
             {"--json", "-f", kMime, "mime", "public.jpeg", "nosuch.type", "public.image", "org.example.padded"},
             "",
             1,
             "{\"types\":[{\"id\":\"public.jpeg\",\"known\":true,\"mimeTypes\":[\"image/jpeg\",\"image/pjpeg\"]},"
             "{\"id\":\"nosuch.type\",\"known\":false},{\"id\":\"public.image\",\"known\":true,\"mimeTypes\":[]},"
             "{\"id\":\"org.example.padded\",\"known\":true,\"mimeTypes\":[\"\\t Application/X-Padded \\n\"]}]}\n",
             "nalotalven-uttype: unknown type: nosuch.type\n"},
        // type-of-mime: each operand as given, a tab, the types declaring it;
        // letter case, parameters and surrounding white space do not count.
        Case{"TypeOfMimeOneLinePerMimeType",
             {"-f", kMime, "type-of-mime", "IMAGE/JPEG; q=0.9", " text/plain ", "application/none", "", "image/pjpeg"},
             "",
             1,
             "IMAGE/JPEG; q=0.9\torg.example.thumbnail public.jpeg\n"
             " text/plain \tpublic.plain-text public.utf8-plain-text\n"
             "application/none\t\n"
             "\t\n"
             "image/pjpeg\tpublic.jpeg\n",
             ""},
        Case{"TypeOfMimeEveryOneFound",
             {"-f", kMime, "type-of-mime", "text/x-caf\xc3\xa9", "application/x-padded"},
             "",
             0,
             "text/x-caf\xc3\xa9\torg.example.cafe\napplication/x-padded\torg.example.padded\n",
             ""},
        Case{"JsonTypeOfMime",
             {"--json", "-f", kMime, "type-of-mime", "text/plain;charset=utf-8", "x/none"},
             "",
             1,
             "{\"mimeTypes\":[{\"mimeType\":\"text/plain;charset=utf-8\",\"types\":[\"public.plain-text\","
             "\"public.utf8-plain-text\"]},{\"mimeType\":\"x/none\",\"types\":[]}]}\n",
             ""},
        // exts --unique: the extension set, each word once where it first occurs
        // (the collection repeats the diamond's, and splits "shared png").
        Case{"ExtsCollectionRepeats",
             {"-q", "-f", kHierarchy, "exts", "public.image"},
             "",
             0,
             "img jpg jpeg shared jpg jpeg shared png shared png\n",
             ""},
        Case{"ExtsUnique",
             {"-q", "-f", kHierarchy, "exts", "--unique", "public.item", "org.empty", "nosuch.type", "public.image"},
             "",
             1,
             "itm cnt img jpg jpeg shared png dat c b a\n\nimg jpg jpeg shared png\n",
             "nalotalven-uttype: unknown type: nosuch.type\n"},
        Case{"JsonExtsUnique",
             {"--uniq", "-q", "--json", "-f", kHierarchy, "exts", "public.image", "org.empty"},
             "",
             0,
             "{\"types\":[{\"id\":\"public.image\",\"known\":true,\"exts\":[\"img\",\"jpg\",\"jpeg\",\"shared\","
             "\"png\"]},{\"id\":\"org.empty\",\"known\":true,\"exts\":[]}]}\n",
             ""},
        Case{"Version", {"--version"}, "", 0, std::string("nalotalven-uttype ") + NALOUT_VERSION_STRING + "\n", ""},
        Case{"VersionShort", {"-V"}, "", 0, std::string("nalotalven-uttype ") + NALOUT_VERSION_STRING + "\n", ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Help goes to standard output and exits 0, wherever --help stands, with or
// without a command before it; every form prints the same text.
TEST(ToolHelp, UsageOnStandardOutputWherever) {
    // This run is the reference: its text is examined in pieces here, and the other spellings
    // further down are compared with it as a whole. If it goes wrong, the later comparisons say
    // little.
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    // The pieces are matched and not the full text, so the wording of the descriptions may change
    // freely. The line feed at the front of a piece ties it to the start of a line, and a blank at
    // its end stops a longer word from matching, as "type-of " would otherwise be found in
    // "type-of-mime". The order of the pieces is not checked, except that the first and the last
    // must stand at the two ends.
    EXPECT_THAT(
        help.out,
        AllOf(StartsWith("Usage: nalotalven-uttype [OPTION...] COMMAND [ARG...]\n"), HasSubstr("\n  exts TYPE..."),
              HasSubstr("\n  desc TYPE..."), HasSubstr("\n  conforms TYPE PARENT "), HasSubstr("\n  type-of NAME... "),
              HasSubstr("\n  mime TYPE... "), HasSubstr("\n  type-of-mime MIME... "), HasSubstr("\n  tree TYPE "),
              HasSubstr("\n  graph [TYPE...] "), HasSubstr("\n      --unique "), HasSubstr("\n      --depth N "),
              HasSubstr("\n  list "), HasSubstr("\n  check "), HasSubstr("\n  inspect "), HasSubstr("\n      --json "),
              HasSubstr("--version"), HasSubstr("\nExit status:\n  0  "), HasSubstr("\n  1  a negative answer"),
              HasSubstr("\n  2  trouble: a usage error"), HasSubstr("\n  -q, --quiet "),
              HasSubstr("\n  -f, --file PATH "), HasSubstr("\n  PATH:LINE: SEVERITY: MESSAGE "),
              EndsWith("nothing reaches the system log unless\n--syslog is given.\n")));

    // Help wins over what would otherwise be an error or another action: "conforms" lacks its
    // operands here, and "--version" stands beside it. "--he" is accepted as an abbreviation since
    // it fits a single option. A word that is no command is still refused, as the case "--help
    // extra" among the usage errors shows. A list added here must not be empty, because the loop
    // reads args[0].
    const std::vector<std::vector<std::string>> sameHelp = {
        {"-h"},
        {"exts", "--help"},
        {"--file", kClean, "exts", "test.doc", "--help"},
        {"--help", "conforms"},
        {"--json", "list", "-h"},
        {"--help", "--version"},
        {"--he"},
    };
    // Failures are recorded with EXPECT, so one spelling that goes wrong does not keep the
    // remaining ones from being tried.
    for (const auto& args : sameHelp) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitStatus, 0) << args[0];
        // Comparing with the reference instead of a stored copy checks that the forms agree
        // without spelling out the help text a second time.
        EXPECT_EQ(run.out, help.out) << args[0];
        EXPECT_EQ(run.err, "") << args[0];
    }
}

// A usage error: one line with the reason, then where to find help, on standard
// error; nothing on standard output, no file read, exit 2.
TEST(ToolUsageErrors, OneLineReasonThenTryHelp) {
    // Nearly all rows that name a source use tool/no-such-file.xml, which proves that the
    // arguments are judged before anything is loaded. Some rows pin which complaint comes first:
    // in "--json -f PATH compile" the option that does not fit the command is reported, and
    // neither the missing operands nor the missing file.
    const struct {
        // The words after the program's name. An empty list stands for a call without any
        // argument, which is an error of its own, "missing command".
        std::vector<std::string> args;
        // Just the part that differs from row to row. The loop puts the program's name before it
        // and the line end and the pointer to --help after it, so a reason is written here without
        // prefix or line feed.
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
        {{"--json", "-f", kMissing, "compile"}, "option '--json' does not apply to compile"},
        {{"--quiet=yes", "list"}, "option '--quiet' doesn't allow an argument"},
        {{"inspect", "--json"}, "option '--json' does not apply to inspect"},
        {{"--file", kMissing, "exts"}, "exts: missing TYPE..."},
        {{"--file", kMissing, "desc"}, "desc: missing TYPE..."},
        {{"--file", kMissing, "check", "extra"}, "check: unexpected argument: extra"},
        {{"--file", kMissing, "inspect", "test.doc"}, "inspect: unexpected argument: test.doc"},
        {{"--file", kMissing, "list", "test.doc"}, "list: unexpected argument: test.doc"},
        {{"--file", kMissing, "conforms", "test.doc"}, "conforms: missing TYPE PARENT"},
        {{"--file", kMissing, "conforms", "test.doc", "test.doc", "extra"}, "conforms: unexpected argument: extra"},
        {{"--file", kMissing, "type-of"}, "type-of: missing NAME..."},
        {{"--file", kMissing, "mime"}, "mime: missing TYPE..."},
        {{"--file", kMissing, "type-of-mime"}, "type-of-mime: missing MIME..."},
        {{"--file", kMissing, "tree"}, "tree: missing TYPE"},
        {{"--file", kMissing, "tree", "a", "b"}, "tree: unexpected argument: b"},
        // --depth: a number of levels in decimal digits, for tree only.
        {{"--depth", "-1", "tree", "a"},
         "invalid argument '-1' for '--depth': a number of levels, 0 or more, is needed"},
        {{"tree", "a", "--depth=x"}, "invalid argument 'x' for '--depth': a number of levels, 0 or more, is needed"},
        {{"tree", "a", "--depth="}, "invalid argument '' for '--depth': a number of levels, 0 or more, is needed"},
        {{"tree", "a", "--dep", "1.5"},
         "invalid argument '1.5' for '--depth': a number of levels, 0 or more, is needed"},
        {{"tree", "a", "--depth", "+1"},
         "invalid argument '+1' for '--depth': a number of levels, 0 or more, is needed"},
        {{"tree", "a", "--depth", " 1"},
         "invalid argument ' 1' for '--depth': a number of levels, 0 or more, is needed"},
        {{"tree", "a", "--depth"}, "option '--depth' requires an argument"},
        {{"--file", kMissing, "--depth", "1", "exts", "a"}, "option '--depth' does not apply to exts"},
        {{"--file", kMissing, "graph", "--depth=1"}, "option '--depth' does not apply to graph"},
        {{"--file", kMissing, "--unique", "desc", "a"}, "option '--unique' does not apply to desc"},
        {{"--file", kMissing, "--unique", "tree", "a"}, "option '--unique' does not apply to tree"},
        {{"--unique=yes", "exts", "a"}, "option '--unique' doesn't allow an argument"},
        {{"--file", kMissing, "--print0", "exts", "a"}, "option '--print0' does not apply to exts"},
        {{"--file", kMissing, "-0", "type-of-mime", "a"}, "option '--print0' does not apply to type-of-mime"},
        {{"--file", kMissing, "-0", "--json", "list"}, "options '--print0' and '--json' cannot both shape the output"},
        // --files-from and --null: type-of's, standard input read once; "--fil"
        // is still --file, "--files" --files-from.
        {{"--file", kMissing, "exts", "a", "--files-from", "-"}, "option '--files-from' does not apply to exts"},
        {{"--file", kMissing, "type-of", "a", "--null"},
         "option '--null' needs '--files-from': it says how the names there end"},
        {{"--file", "-", "type-of", "--files-from", "-"},
         "'--files-from -' and '--file -' cannot both read standard input"},
        {{"--file", kMissing, "identify", "-", "--files-from", "-"},
         "'--files-from -' and the operand '-' of identify cannot both read standard input"},
        {{"type-of", "--files"}, "option '--files-from' requires an argument"},
        {{"type-of", "--files-from="},
         "invalid argument '' for '--files-from': a path, or - for standard input, is needed"},
        {{"type-of", "a", "--fil"}, "option '--file' requires an argument"},
        {{"--null=yes", "type-of", "a"}, "option '--null' doesn't allow an argument"},
        {{"--file", kMissing, "status", "extra"}, "status: unexpected argument: extra"},
        {{"--file", "-", "status"},
         "'--file -' does not apply to status: a database records files it can look at again"},
        {{"--file", kMissing, "status", "--strict"}, "option '--strict' does not apply to status"},
    };
    // Each row is a fresh run of the tool, with no input given, and the expectations do not stop
    // the test, so a single pass reports all the rows that fail.
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        // Inside this loop the name stands for a string and hides the function shown() above. It
        // collects the arguments for the failure messages, since the rows have no names of their
        // own.
        std::string shown;
        for (const std::string& arg : c.args) {
            // Every word gets a blank in front, so the arguments "-x" and "check" are reported as
            // " -x check", and a row without arguments leaves the text empty.
            shown += " " + arg;
        }
        // Status 2 sets a usage error apart from a negative answer, which is 1. A script that
        // calls conforms or exts depends on that difference to tell "no" from "called wrongly".
        EXPECT_EQ(run.exitStatus, 2) << shown;
        // Nothing may reach standard output, so that a caller that reads the answer through a pipe
        // never takes an error text for a result.
        EXPECT_EQ(run.out, "") << shown;
        // The whole of standard error is compared, so any extra line fails the row, such as a
        // diagnostic from a load that should not have started. For the call without arguments the
        // expected text is "nalotalven-uttype: missing command", a line end, and then the line
        // that points to --help.
        EXPECT_EQ(run.err, "nalotalven-uttype: " + c.reason + "\n" + kTryHelp) << shown;
    }
}

// Output that cannot be written fails the run (2) with a message, whatever the
// answer; a run that writes nothing has nothing to fail.
TEST(ToolWriteErrors, FailedOutputIsTrouble) {
    // The words after "write error: " are the system's text for ENOSPC. The row with a closed
    // standard output expects the text for EBADF in their place, so the tool has to report the
    // actual cause and not a fixed message.
    const std::string kNoSpace = "nalotalven-uttype: write error: No space left on device\n";
    // A failed write outranks the answer. With "exts test.nope test.doc" the unknown type alone
    // would give 1, but the run has to end with 2, and the write error comes after the line about
    // the unknown type. The conforms rows are the counterpart: they print nothing, so they keep
    // their plain answers, 0 on a full device and 1 on a closed descriptor.
    const struct {
        std::vector<std::string> args;
        // Used by inspect, which reads its words from standard input; the other rows leave it
        // empty.
        std::string input;
        // Full makes writes fail for lack of space, Closed starts the tool without a usable
        // standard output. Both matter, because output held in a buffer may not meet the error
        // until it is flushed near the end of the run.
        Stdout stdoutTo;
        // Given for each row, unlike in the table of usage errors, because the conforms rows must
        // not end with 2.
        int exitStatus;
        // The complete text expected on standard error, program name included. Standard output has
        // no field here, since what was written to it cannot be read back in these runs.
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
        {{"-f", kShipped, "graph"}, "", Stdout::Full, 2, kNoSpace},
        {{"-f", kClean, "tree", "test.doc"}, "", Stdout::Full, 2, kNoSpace},
        {{"-f", kClean, "mime", "test.doc"}, "", Stdout::Full, 2, kNoSpace},
        {{"-f", kClean, "check"}, "", Stdout::Full, 2, kNoSpace},
        {{"--help"}, "", Stdout::Full, 2, kNoSpace},
        {{"--version"}, "", Stdout::Full, 2, kNoSpace},
        {{"-f", kClean, "conforms", "test.letter", "test.doc"}, "", Stdout::Full, 0, ""},
        {{"-f", kClean, "list"}, "", Stdout::Closed, 2, "nalotalven-uttype: write error: Bad file descriptor\n"},
        {{"-f", kClean, "conforms", "test.doc", "test.letter"}, "", Stdout::Closed, 1, ""},
    };
    // The same pattern as for the usage errors, but with the input and the kind of standard output
    // passed on to the run as well.
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args, c.input, c.stdoutTo);
        // Labels the failure messages with the arguments. Rows that share the same command can
        // differ in where standard output goes, which the label does not show.
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        EXPECT_EQ(run.exitStatus, c.exitStatus) << shown;
        // An exact comparison also makes sure that the write error is reported once, even for a
        // long list, where the first write fails while most of the output is still to come.
        EXPECT_EQ(run.err, c.err) << shown;
    }
}

// libxml2's own complaint about a binary property list ("Start tag expected") does
// not say what the file is: the library's note does, which the query commands
// show with how to convert the file, before libxml2's error and the library's
// lines. -q keeps all of it off standard error.
TEST(ToolFailedLoad, BinaryPropertyListNamed) {
    const std::string parserError = kBinary + ":1: error: Start tag expected, '<' not found\n";
    // These two lines have no line number, because they speak of the file as a whole. They come
    // last: the library can say that the parse failed, and that it skips the source, just after
    // libxml2 has given up.
    const std::string libraryLines = shown(kBinary, 0, "error", "failed to parse xml") + shownSkip(kBinary);
    // The binary file is paired with a good one, so that the run shows both things at once: the
    // diagnostics of the failed source and an answer from the source that did load.
    const ToolRun exts = runTool({"-f", kBinary, "-f", kClean, "exts", "test.doc"});
    // A file that exists but cannot be loaded does not spoil the status as long as another source
    // loads and the type is known. A path that does not exist is treated more strictly: the case
    // MissingSourceAmongOthers expects 2 although the answer is printed.
    EXPECT_EQ(exts.exitStatus, 0);
    EXPECT_EQ(exts.out, "doc ltr let\n");
    // Four lines in a fixed order: the note, libxml2's error, "failed to parse xml" and the
    // skipped source. The hint about plistutil belongs to the same line as the note and repeats
    // the path, so that the command can be copied after choosing an output name. check prints the
    // note without this hint, as CheckBinaryPropertyList expects.
    EXPECT_EQ(exts.err, "nalotalven-uttype: " + kBinaryNote + " (plistutil -i " + kBinary +
                            " -o FILE.xml converts it)\nnalotalven-uttype: " + parserError + libraryLines);

    // The same sources and the same question as before, with -q as the sole difference, so any
    // change in status or answer would have to come from that option.
    const ToolRun quiet = runTool({"-q", "-f", kBinary, "-f", kClean, "exts", "test.doc"});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.out, "doc ltr let\n");
    // Empty means that the note, the hint, libxml2's error and the library's lines are all
    // silenced together. The tool's own messages are not covered by -q: an unknown type is still
    // reported in BrokenSourceInTheMiddleQuiet.
    EXPECT_EQ(quiet.err, "");

    // An XML file that fails is not taken for one.
    const ToolRun xml = runTool({"-f", kNotAPlist, "list"});
    // Equality does the work here: the expected text has no note about a binary form, so if the
    // library took this file for a binary property list, the extra line would fail the comparison.
    EXPECT_EQ(xml.err, kNotAPlistLoad);
}

// ToolRun through run_with_default_file.sh with tool/clean.xml at the library's
// default path, in a mount namespace of its own: without --file the tool reads the
// system's sources, the default file and then the drop-in directory beside it when
// there is one.
TEST(ToolWithDefaultFile, ReadsTheSystemSources) {
    // The test looks at whether the variable is set and not at its value. The guard must stay at
    // the top: the steps below read a fixed path of the system and create a directory there, which
    // is meant for the separate mount namespace and not for the machine itself.
    if (std::getenv("NALOUT_DEFAULT_FILE") == nullptr) {
        // GTEST_SKIP also returns from the test body, so nothing after it runs, and the test is
        // reported as skipped and not as passed.
        GTEST_SKIP() << "run through run_with_default_file.sh";
    }
    // Written out here and not taken from the library, so the test also pins the default path
    // itself. If that path moves, both this constant and the drop-in directory below have to
    // follow.
    const std::string defaultFile = "/usr/nalo/share/nalotalven/uttype.xml";
    const ToolRun check = runTool({"check"});
    // Exactly one file is expected in the report. There is no drop-in directory at this point, and
    // its absence must not be reported, neither as a skipped source nor as a warning.
    EXPECT_EQ(check.out, defaultFile + ": loaded, 3 declarations\n" +
                             "total: 1 file, 1 loaded, 0 failed to load, 0 skipped; 3 types; 0 errors, 0 warnings\n");
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.exitStatus, 0);

    // The query commands have to find the default source just as check does. The expected answers
    // are the same as those for tool/clean.xml given through --file in the table above.
    const ToolRun exts = runTool({"exts", "test.doc"});
    EXPECT_EQ(exts.out, "doc ltr let\n");
    EXPECT_EQ(exts.exitStatus, 0);

    const ToolRun list = runTool({"list"});
    EXPECT_EQ(list.out, "test.bare\ntest.doc\ntest.letter\n");
    EXPECT_EQ(list.exitStatus, 0);

    // The drop-in directory: its files override the default file's declarations,
    // and the default file's types link under theirs.
    const std::string dropIn = "/usr/nalo/share/nalotalven/uttype.d";
    // The assertion stops the test if the directory cannot be made, including when it already
    // exists, since the runs above count on its absence and the ones below on its holding a single
    // file. mkdir must come after those earlier runs for the same reason.
    ASSERT_EQ(mkdir(dropIn.c_str(), 0755), 0);
    {
        // The inner block matters: both streams are closed at its end, and closing the output
        // stream writes out what is still buffered. Without it the tool, a separate process, could
        // start while the copy is incomplete.
        std::ifstream in(kMissingConformedType, std::ios::binary);
        std::ofstream out(dropIn + "/50-app.xml", std::ios::binary);
        // Copies the file in one go through the stream's buffer. If not a single character can be
        // taken from the source, this operator sets the failure bit on the output stream.
        out << in.rdbuf();
        // That bit makes one check enough for several mistakes: a source that is missing or empty,
        // and a target that could not be opened.
        ASSERT_TRUE(out.good());
    }
    // test.doc is now declared twice, and the one from the drop-in file wins. Its list is still
    // "doc ltr let", because the replacement has the same extension doc and test.letter from the
    // default file links under it. test.orphan is known but has no extensions, hence the blank
    // line at the end.
    const ToolRun merged = runTool({"exts", "test.doc", "test.orphan"});
    EXPECT_EQ(merged.out, "doc ltr let\n\n");
    EXPECT_EQ(merged.err,
              shown(dropIn + "/50-app.xml", 22, "warning", "conforms to test.absent, which no source declares"));
    // A warning during the load leaves the status of a query alone: both types were found, so it
    // is 0, while check on the same sources gives 1.
    EXPECT_EQ(merged.exitStatus, 0);

    const ToolRun mergedCheck = runTool({"check"});
    // Findings come first, then one line per file in the order of loading, then the total. The
    // replacement lists what changed, so the description is named and the equal extensions are
    // not. The number of types follows from 3 + 2 declarations less the one replaced, which makes
    // 4: test.bare, test.doc, test.letter and test.orphan.
    EXPECT_EQ(mergedCheck.out,
              dropIn + "/50-app.xml:7: warning: declaration of test.doc replaces the earlier one at " + defaultFile +
                  ":8: description: \"Document\" -> (none)\n" + dropIn +
                  "/50-app.xml:22: warning: conforms to test.absent, which no source declares\n" + defaultFile +
                  ": loaded, 3 declarations\n" + dropIn + "/50-app.xml: loaded, 2 declarations\n" +
                  "total: 2 files, 2 loaded, 0 failed to load, 0 skipped; 4 types; 0 errors, 2 warnings\n");
    // Both files loaded and there is no error, yet two warnings are enough for a status of 1.
    EXPECT_EQ(mergedCheck.exitStatus, 1);
    // The file has to go first, because rmdir removes a directory only when it is empty. With both
    // gone, the mkdir above can succeed again if the test is repeated in the same namespace.
    unlink((dropIn + "/50-app.xml").c_str());
    rmdir(dropIn.c_str());
}

}  // namespace
