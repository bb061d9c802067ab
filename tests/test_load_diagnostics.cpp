// SPDX-License-Identifier: MIT
// What an observer of a load is told: every logged line with its file and the
// input line of the element concerned, libxml2's own errors, and lint notes; and
// that attaching one changes nothing else.
#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <syslog.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "LogExpect.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Declared in the namespace that encloses NALOUTDiagnostic because gtest finds PrintTo by
// argument-dependent lookup; in the unnamed namespace below it would not be found. A failed
// comparison of codes then shows each one by its number.
void PrintTo(NALOUTDiagnostic::Code code, std::ostream* out) {
    *out << "code " << static_cast<int>(code);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

namespace {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::LogLine;
using nalout_test::SyslogCapture;
using Origin = NALOUTDiagnostic::Origin;

// The part of a diagnostic the location tests compare. Its code, subject and logged text are left
// out on purpose: other tests below check those, so a change there does not disturb the
// expectations built from this type.
struct Located {
    Origin origin;
    int priority;
    std::string path;
    long line;
    std::string message;

    // gtest compares the vectors element by element with this, so a field added to the struct must
    // be added here too or differences in it go unnoticed.
    bool operator==(const Located& other) const {
        return origin == other.origin && priority == other.priority && path == other.path && line == other.line &&
               message == other.message;
    }
};

void PrintTo(const Located& d, std::ostream* out) {
    // Indexed by the enumerator's number, so the names must stay in the order of Origin's
    // enumerators, and a new origin needs a name here before it can be printed.
    static const char* const kOrigins[] = {"logged", "parser", "lint"};
    *out << "\n  {" << kOrigins[static_cast<int>(d.origin)] << ", priority " << d.priority << ", " << d.path << ":"
         << d.line << ", \"" << d.message << "\"}";
}

// The same function gives the path handed to the load and the path expected back in the
// diagnostics, so the two strings match exactly wherever the test data lies.
std::string fixture(const std::string& name) {
    return nalout_test::dataFile(name);
}

// Loads the sources with an observer that keeps what it receives.
std::vector<NALOUTDiagnostic> observeLoad(const std::vector<std::string>& sources) {
    // Declared before the registry because the observer holds a reference to it: locals are
    // destroyed in reverse order, so the vector outlives the lambda that writes to it.
    std::vector<NALOUTDiagnostic> received;
    // The registry itself is not used. Building it does the load, and the diagnostics are copied
    // as they arrive, so they can be examined after the registry is gone.
    const NALOUTTypeMapping registry(sources, [&received](const NALOUTDiagnostic& d) { received.push_back(d); });
    return received;
}

// Keeps the order of arrival, so comparing the result with an expected list checks the sequence of
// the diagnostics as well as their content.
std::vector<Located> located(const std::vector<NALOUTDiagnostic>& diagnostics) {
    std::vector<Located> result;
    for (const NALOUTDiagnostic& d : diagnostics) {
        result.push_back(Located{d.origin, d.priority, d.path, d.line, d.message});
    }
    return result;
}

// A line of 0 is expected where the message concerns the file as a whole, such as "failed to parse
// xml". The priority is a parameter because one message, the one on a missing conformed-to type,
// is logged at LOG_INFO.
Located logged(const std::string& file, long line, const std::string& message, int priority = LOG_ERR) {
    return Located{Origin::Logged, priority, fixture(file), line, message};
}
// The line that ends the diagnostics of a file that was given up. It names the path twice: in the
// path field, and spelled out within the message.
Located skipped(const std::string& file) {
    return logged(file, 0, "skipped type declaration source " + fixture(file) + ": failed to load");
}
// The message is expected without libxml2's trailing newline and without the "libxml2: PATH:LINE:"
// prefix that the syslog form carries.
Located parser(const std::string& file, long line, const std::string& message) {
    return Located{Origin::Parser, LOG_ERR, fixture(file), line, message};
}
Located parserWarning(const std::string& file, long line, const std::string& message) {
    return Located{Origin::Parser, LOG_WARNING, fixture(file), line, message};
}
// Lint notes have no priority parameter: a warning is the one priority these tests expect of them.
Located lint(const std::string& file, long line, const std::string& message) {
    return Located{Origin::Lint, LOG_WARNING, fixture(file), line, message};
}

// One load of one or more files into a single registry, in the order given. The name becomes the
// end of the test's name, so it must be unique in its list and made of characters gtest accepts
// there.
struct DiagnosticsCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<Located> expected;
};

// Without this gtest would print the parameter as raw bytes, since the struct has no stream
// operator.
void PrintTo(const DiagnosticsCase& c, std::ostream* out) {
    *out << c.name;
}

// The instantiated tests run under the prefix "Fixtures/", so they form a suite apart from the
// plain TESTs further down that use the same suite name.
class ObservedDiagnostics : public testing::TestWithParam<DiagnosticsCase> {};

TEST_P(ObservedDiagnostics, NameTheFileAndTheLine) {
    std::vector<std::string> sources;
    for (const std::string& file : GetParam().files) {
        sources.push_back(fixture(file));
    }
    // In place before the load begins. What it captures is not compared here;
    // ObserverSeesExactlyWhatSyslogGets does that.
    SyslogCapture log;
    // The whole list is compared, so one diagnostic too many, one missing or two swapped fail the
    // case just as a wrong line does.
    EXPECT_EQ(located(observeLoad(sources)), GetParam().expected);
}

// Line numbers are those of the fixture files, so adding or removing a line in a fixture shifts
// them here. A replacement has two: in ReplacementAcrossFiles, 7 is the new declaration's line in
// override.xml, while the ":18" inside the message is the old one's in base.xml. A case without
// skipped() expects the file to load despite what was told, as with a conformance value of the
// wrong kind.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ObservedDiagnostics,
    testing::Values(
        DiagnosticsCase{
            "NotWellFormed",
            {"reader/not_well_formed.xml"},
            {parser("reader/not_well_formed.xml", 6, "Opening and ending tag mismatch: array line 5 and dict"),
             parser("reader/not_well_formed.xml", 7, "Opening and ending tag mismatch: dict line 3 and plist"),
             parser("reader/not_well_formed.xml", 8, "Premature end of data in tag plist line 2"),
             logged("reader/not_well_formed.xml", 0, "failed to parse xml"), skipped("reader/not_well_formed.xml")}},
        // A libxml2 warning stays a warning, and the file loads.
        DiagnosticsCase{"ParserWarning",
                        {"diagnostics/xml-version-1.1.xml"},
                        {parserWarning("diagnostics/xml-version-1.1.xml", 1, "Unsupported version '1.1'")}},
        DiagnosticsCase{
            "RootNotPlist",
            {"reader/root_not_plist.xml"},
            {logged("reader/root_not_plist.xml", 2, "expect plist as root"), skipped("reader/root_not_plist.xml")}},
        // The value that is not a string, then the declaration it belongs to.
        DiagnosticsCase{"MalformedDeclaration",
                        {"reader/third_declaration_malformed.xml"},
                        {logged("reader/third_declaration_malformed.xml", 18, "expect id being string"),
                         logged("reader/third_declaration_malformed.xml", 16, "error parsing content type node"),
                         skipped("reader/third_declaration_malformed.xml")}},
        DiagnosticsCase{
            "ConformanceValueOfTheWrongKind",
            {"reader/conformance_dict.xml"},
            {logged("reader/conformance_dict.xml", 12, "expect conformTo field being stirng or string array (dict)")}},
        DiagnosticsCase{"ExtensionWithoutText",
                        {"reader/extension_array_item_without_text.xml"},
                        {logged("reader/extension_array_item_without_text.xml", 14, "cannot extract text")}},
        DiagnosticsCase{
            "TagKeyWithoutValue",
            {"reader/tags_key_without_value.xml"},
            {logged("reader/tags_key_without_value.xml", 13, "can't find value for key: public.mime-type")}},
        // The line of the conformance entry that names the missing type.
        DiagnosticsCase{
            "ConformanceToAnUndeclaredType",
            {"registry/missing-conformed-to-type.xml"},
            {logged("registry/missing-conformed-to-type.xml", 28, "Warning: some type does not exist (u)", LOG_INFO)}},
        DiagnosticsCase{"BinaryPropertyList",
                        {"diagnostics/binary-property-list.plist"},
                        {lint("diagnostics/binary-property-list.plist", 0,
                              "binary property list: only the XML form of a property list can be read"),
                         parser("diagnostics/binary-property-list.plist", 1, "Start tag expected, '<' not found"),
                         logged("diagnostics/binary-property-list.plist", 0, "failed to parse xml"),
                         skipped("diagnostics/binary-property-list.plist")}},
        DiagnosticsCase{"DeclarationWithoutIdentifier",
                        {"reader/declaration_without_identifier.xml"},
                        {lint("reader/declaration_without_identifier.xml", 6,
                              "type declaration without UTTypeIdentifier: stored under the empty identifier")}},
        DiagnosticsCase{"FileWithoutDeclarations",
                        {"reader/only_other_keys.xml"},
                        {lint("reader/only_other_keys.xml", 0, "no type declarations in this file")}},
        DiagnosticsCase{
            "ReplacementInTheSameFile",
            {"reader/same_identifier_twice.xml"},
            {lint("reader/same_identifier_twice.xml", 17,
                  "declaration of a replaces the earlier one at " + fixture("reader/same_identifier_twice.xml") +
                      ":6: description: \"First\" -> (none); extensions: first -> (none)")}},
        // Across files, and never against a declaration of a file that failed.
        DiagnosticsCase{
            "ReplacementAcrossFiles",
            {"sources/base.xml", "sources/broken.xml", "sources/override.xml"},
            {logged("sources/broken.xml", 24, "expect id being string"),
             logged("sources/broken.xml", 22, "error parsing content type node"), skipped("sources/broken.xml"),
             lint("sources/override.xml", 7,
                  "declaration of test.shared replaces the earlier one at " + fixture("sources/base.xml") +
                      ":18: description: \"First shared\" -> \"Second shared\"; extensions: s1 -> s2")}},
        // A type that only a failed file declared is new to the next file.
        DiagnosticsCase{
            "NoReplacementOfAFailedFilesDeclaration",
            {"sources/broken.xml", "sources/redeclares-lost.xml"},
            {logged("sources/broken.xml", 24, "expect id being string"),
             logged("sources/broken.xml", 22, "error parsing content type node"), skipped("sources/broken.xml")}},
        // Declared by a file that loaded, then by one that failed (told while it is
        // read): the next file replaces the declaration of the file that loaded.
        DiagnosticsCase{
            "ReplacementSkipsAFailedFile",
            {"sources/redeclares-lost.xml", "sources/broken.xml", "sources/redeclares-lost.xml"},
            {lint("sources/broken.xml", 7,
                  "declaration of test.lost replaces the earlier one at " + fixture("sources/redeclares-lost.xml") +
                      ":7: description: \"Found again\" -> \"Lost\"; conformance: (none) -> test.base; extensions: "
                      "(none) -> l"),
             logged("sources/broken.xml", 24, "expect id being string"),
             logged("sources/broken.xml", 22, "error parsing content type node"), skipped("sources/broken.xml"),
             lint("sources/redeclares-lost.xml", 7,
                  "declaration of test.lost replaces the earlier one at " + fixture("sources/redeclares-lost.xml") +
                      ":7: nothing changes")}}),
    [](const testing::TestParamInfo<DiagnosticsCase>& info) { return std::string(info.param.name); });

using Code = NALOUTDiagnostic::Code;

// Like DiagnosticsCase, but it expects codes alone, so rewording a message or moving a line in a
// fixture leaves these cases passing.
struct CodesCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<Code> expected;
};

void PrintTo(const CodesCase& c, std::ostream* out) {
    *out << c.name;
}

class DiagnosticCodes : public testing::TestWithParam<CodesCase> {};

// Every diagnostic names its fault by a code, whatever its wording: one case per
// reader fault, skip reason and lint note an observer can be told of.
TEST_P(DiagnosticCodes, NameEachFault) {
    std::vector<std::string> sources;
    for (const std::string& file : GetParam().files) {
        sources.push_back(fixture(file));
    }
    // Set up before observeLoad so that it is there for the whole load; its lines are not examined
    // in this test.
    SyslogCapture log;
    std::vector<Code> codes;
    // Codes are gathered in the order told, which lets a case pin the chain from cause to
    // consequence.
    for (const NALOUTDiagnostic& d : observeLoad(sources)) {
        codes.push_back(d.code);
    }
    EXPECT_EQ(codes, GetParam().expected);
}

// The length of a list shows how far a fault reaches. A bad identifier gives three codes: the
// fault, DeclarationNotRead, then SourceFailedToLoad. A top-level fault gives two, as there is no
// declaration to blame. A fault in the conformance or the tags gives no SourceFailedToLoad,
// because the file is still loaded. XML that cannot be parsed has one ParserMessage for each
// libxml2 message, then XmlNotRead and SourceFailedToLoad.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DiagnosticCodes,
    testing::Values(
        CodesCase{"NotWellFormed",
                  {"reader/not_well_formed.xml"},
                  {Code::ParserMessage, Code::ParserMessage, Code::ParserMessage, Code::XmlNotRead,
                   Code::SourceFailedToLoad}},
        CodesCase{"RootNotPlist", {"reader/root_not_plist.xml"}, {Code::RootNotPlist, Code::SourceFailedToLoad}},
        CodesCase{
            "PlistNotDict", {"reader/plist_first_child_array.xml"}, {Code::PlistNotDict, Code::SourceFailedToLoad}},
        CodesCase{"TopLevelKeyExpected",
                  {"reader/top_level_value_without_key.xml"},
                  {Code::KeyExpected, Code::SourceFailedToLoad}},
        CodesCase{"TopLevelKeyWithoutText",
                  {"reader/top_level_key_without_text.xml"},
                  {Code::KeyWithoutText, Code::SourceFailedToLoad}},
        CodesCase{"TopLevelKeyWithoutValue",
                  {"reader/top_level_key_without_value.xml"},
                  {Code::KeyWithoutValue, Code::SourceFailedToLoad}},
        CodesCase{"DeclarationListNotArray",
                  {"reader/declaration_list_not_array.xml"},
                  {Code::DeclarationListNotArray, Code::SourceFailedToLoad}},
        CodesCase{"DeclarationNotDict",
                  {"reader/declaration_not_dict.xml"},
                  {Code::DeclarationNotDict, Code::DeclarationNotRead, Code::SourceFailedToLoad}},
        CodesCase{"DeclarationKeyExpected",
                  {"reader/declaration_value_without_key.xml"},
                  {Code::KeyExpected, Code::DeclarationNotRead, Code::SourceFailedToLoad}},
        CodesCase{"DeclarationKeyWithoutText",
                  {"reader/declaration_key_without_text.xml"},
                  {Code::KeyWithoutText, Code::DeclarationNotRead, Code::SourceFailedToLoad}},
        CodesCase{"IdentifierNotString",
                  {"reader/identifier_not_string.xml"},
                  {Code::IdentifierNotString, Code::DeclarationNotRead, Code::SourceFailedToLoad}},
        CodesCase{"DescriptionNotString",
                  {"reader/description_not_string.xml"},
                  {Code::DescriptionNotString, Code::DeclarationNotRead, Code::SourceFailedToLoad}},
        CodesCase{"ConformanceNotStringOrArray", {"reader/conformance_dict.xml"}, {Code::ConformanceNotStringOrArray}},
        CodesCase{"ConformanceWithoutText",
                  {"reader/conformance_array_item_without_text.xml"},
                  {Code::ItemWithoutText, Code::UndeclaredParent}},
        CodesCase{"TagSpecificationNotDict", {"reader/tags_array.xml"}, {Code::TagSpecificationNotDict}},
        CodesCase{"ExtensionNotStringOrArray", {"reader/extension_dict.xml"}, {Code::ExtensionNotStringOrArray}},
        CodesCase{"ExtensionWithoutText", {"reader/extension_array_item_without_text.xml"}, {Code::ItemWithoutText}},
        CodesCase{"UndeclaredParent", {"registry/missing-conformed-to-type.xml"}, {Code::UndeclaredParent}},
        CodesCase{"MissingSource", {"sources/absent.xml"}, {Code::SourceUnreadable}},
        // The subdirectory named like a declaration file, then what the files say.
        CodesCase{"DirectoryEntryNotARegularFile",
                  {"sources/dir"},
                  {Code::SourceNotRegularFile, Code::DeclarationReplaced, Code::UndeclaredParent}},
        CodesCase{"FileWithoutDeclarations", {"reader/only_other_keys.xml"}, {Code::NoDeclarations}},
        CodesCase{"DeclarationWithoutIdentifier",
                  {"reader/declaration_without_identifier.xml"},
                  {Code::DeclarationWithoutIdentifier}},
        CodesCase{"DeclarationReplaced", {"reader/same_identifier_twice.xml"}, {Code::DeclarationReplaced}},
        CodesCase{"BinaryPropertyList",
                  {"diagnostics/binary-property-list.plist"},
                  {Code::BinaryPropertyList, Code::ParserMessage, Code::XmlNotRead, Code::SourceFailedToLoad}}),
    [](const testing::TestParamInfo<CodesCase>& info) { return std::string(info.param.name); });

// A declaration whose identifier key, identifier, description and extension are
// the given elements, each on its own line (5 to 8), with the entity co declared.
std::string declarationWith(const std::string& idKey, const std::string& id, const std::string& desc,
                            const std::string& ext) {
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE plist [<!ENTITY co \"and company\">]>\n"
           "<plist version=\"1.0\"><dict><key>UTExportedTypeDeclarations</key><array>\n"
           "<dict>\n" +
           idKey + "\n" + id + "\n<key>UTTypeDescription</key>" + desc + "\n" +
           "<key>UTTypeTagSpecification</key><dict><key>public.filename-extension</key>" + ext +
           "</dict>\n</dict></array></dict></plist>\n";
}

// Where a comment, a CDATA section, an entity reference or a processing
// instruction splits an element's text, the reader still reads the first text
// alone (the stored record is the same observed or not), and the observer is told
// so at the element's line; syslog hears nothing. Text that only white space
// follows, or an empty CDATA section, loses nothing and is not told.
TEST(TextSplit, ToldAtTheElementWithTheTextUnchanged) {
    // The unsplit form of each element. A case replaces one or two of them and keeps the others,
    // so a wrong stored value points at the element that was changed.
    const std::string key = "<key>UTTypeIdentifier</key>";
    const std::string id = "<string>org.example.thing</string>";
    const std::string desc = "<string>Thing</string>";
    const std::string ext = "<string>thg</string>";
    const struct {
        const char* name;
        std::string document;
        std::string storedId, storedDesc, storedExt;
        std::vector<std::pair<long, std::string>> told;  // line, message
    } cases[] = {
        {"comment",
         declarationWith(key, "<string>org.example.<!-- x -->thing</string>", desc, ext),
         "org.example.",
         "Thing",
         "thg",
         {{6, "text of <string> split by a comment: only the text before the comment is read"}}},
        {"entity reference",
         declarationWith(key, id, "<string>A &co; B</string>", ext),
         "org.example.thing",
         "A ",
         "thg",
         {{7, "text of <string> split by an entity reference: only the text before the entity reference is read"}}},
        {"CDATA section",
         declarationWith(key, id, desc, "<string>t<![CDATA[h]]>x</string>"),
         "org.example.thing",
         "Thing",
         "t",
         {{8, "text of <string> split by a CDATA section: only the text before the CDATA section is read"}}},
        {"processing instruction",
         declarationWith(key, id, desc, "<string>t<?pi h?>g</string>"),
         "org.example.thing",
         "Thing",
         "t",
         {{8,
           "text of <string> split by a processing instruction: only the text before the processing "
           "instruction is read"}}},
        {"CDATA section before the text",
         declarationWith(key, "<string><![CDATA[org.]]>example.thing</string>", desc, ext),
         "example.thing",
         "Thing",
         "thg",
         {{6, "text of <string> split by a CDATA section: only the text after the CDATA section is read"}}},
        // The key read is "UTType", which is no key the reader knows.
        {"key",
         declarationWith("<key>UTType<!-- x -->Identifier</key>", id, desc, ext),
         "",
         "Thing",
         "thg",
         {{5, "text of <key> split by a comment: only the text before the comment is read"},
          {4, "type declaration without UTTypeIdentifier: stored under the empty identifier"}}},
        {"nothing lost",
         declarationWith(key, "<string><!-- x -->org.example.thing<!-- y -->  </string>", desc,
                         "<string>thg<![CDATA[]]></string>"),
         "org.example.thing",
         "Thing",
         "thg",
         {}},
    };
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place with
    // the name it made.
    char directory[] = "/tmp/nalout-split-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/split.xml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the stream, and so flushes it, before the file is loaded.
            // Opening truncates, so each case replaces the previous document at the same path.
            std::ofstream out(path, std::ios::binary);
            out << c.document;
        }
        SyslogCapture log;
        std::vector<NALOUTDiagnostic> told;
        // The list holds one path. The vector the lambda refers to is declared before the registry
        // and so outlives it, which matters because this registry is kept and queried further
        // down.
        const NALOUTTypeMapping observed({path}, [&told](const NALOUTDiagnostic& d) { told.push_back(d); });
        // Read before the unobserved registry is built, so it speaks for the observed load alone.
        EXPECT_EQ(log.lines(), std::vector<LogLine>{});
        std::vector<std::pair<long, std::string>> heard;
        for (const NALOUTDiagnostic& d : told) {
            EXPECT_EQ(d.origin, Origin::Lint);
            EXPECT_EQ(d.priority, LOG_WARNING);
            EXPECT_EQ(d.path, path);
            // Ties code and wording together in both directions: a split note must carry
            // TextSplit, and the note on the missing identifier in the "key" case must not.
            EXPECT_EQ(d.code == Code::TextSplit, d.message.find("split by") != std::string::npos) << d.message;
            heard.emplace_back(d.line, d.message);
        }
        EXPECT_EQ(heard, c.told);
        // Reads the same file with nobody listening, to show that the observer changes what is
        // told and not what is stored.
        const NALOUTTypeMapping unobserved(path);
        for (const NALOUTTypeMapping* registry : {&observed, &unobserved}) {
            // Fatal, because the next line dereferences begin(), which is not allowed on an empty
            // map.
            ASSERT_EQ(registry->getTypes().size(), 1u);
            const auto& record = registry->getTypes().begin()->second;
            EXPECT_EQ(record.getId(), c.storedId);
            EXPECT_EQ(record.getDesc(), c.storedDesc);
            EXPECT_EQ(record.getOwnExts(), std::vector<std::string>{c.storedExt});
        }
    }
    // The file goes first, since rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(directory);
}

// Only the undeclared parent names a subject: the identifier, for a program to say
// in its own words what is missing.
TEST(DiagnosticSubject, NamesTheUndeclaredParentOnly) {
    SyslogCapture log;
    // The code is kept beside the subject, so the comparison shows which kind of diagnostic
    // carried it.
    std::vector<std::pair<Code, std::string>> subjects;
    for (const NALOUTDiagnostic& d : observeLoad(
             {fixture("registry/missing-conformed-to-type.xml"), fixture("reader/same_identifier_twice.xml")})) {
        subjects.emplace_back(d.code, d.subject);
    }
    // UndeclaredParent comes last although its file is listed first: whether a parent is missing
    // can be told only once both files are read. The second file alone gives one replacement, as
    // DeclarationReplaced above shows; the other arises because it also redeclares a type of the
    // first file.
    EXPECT_EQ(subjects,
              (std::vector<std::pair<Code, std::string>>{
                  {Code::DeclarationReplaced, ""}, {Code::DeclarationReplaced, ""}, {Code::UndeclaredParent, "u"}}));
}

// Syslog gets the library's own lines with and without an observer, and the
// observer's logged diagnostics are exactly those lines, in order. libxml2's
// messages go to the observer when one listens, and only then not to syslog.
TEST(ObservedDiagnostics, ObserverSeesExactlyWhatSyslogGets) {
    // A mix of outcomes in one load: a file that loads, one that is not well formed, one with a
    // bad conformance value, one with a missing parent, a path that does not exist and a
    // directory.
    const std::vector<std::string> sources{fixture("sources/base.xml"),
                                           fixture("reader/not_well_formed.xml"),
                                           fixture("reader/conformance_dict.xml"),
                                           fixture("registry/missing-conformed-to-type.xml"),
                                           fixture("sources/absent.xml"),
                                           fixture("sources/dir")};
    SyslogCapture log;
    { const NALOUTTypeMapping unobserved(sources); }
    std::vector<LogLine> without;
    std::vector<std::string> parserLinesWithout;
    for (const LogLine& line : log.lines()) {
        // rfind with position 0 tests for a prefix. Lines logged from that source file are
        // libxml2's messages; the rest are the library's own.
        if (line.text.rfind("NALOUTParserMessages.cpp:", 0) == 0) {
            // Drops the source file and its line number up to the first space, which leaves
            // "libxml2: PATH:LINE: MESSAGE", so the comparison does not depend on where in the
            // source the call stands.
            parserLinesWithout.push_back(line.text.substr(line.text.find(' ') + 1));
        } else {
            without.push_back(line);
        }
    }
    // Empties the capture so that the next comparison sees the observed load only.
    log.clear();
    const std::vector<NALOUTDiagnostic> received = observeLoad(sources);
    // The parser lines were taken out of this list above, so equality also proves that libxml2's
    // messages stay out of syslog while an observer listens.
    EXPECT_EQ(log.lines(), without);
    std::vector<LogLine> toldAsLogged;
    std::vector<std::string> toldByTheParser;
    for (const NALOUTDiagnostic& d : received) {
        if (d.origin == Origin::Logged) {
            // Uses the logged field, which holds the line as syslog gets it, and not message,
            // which is the bare text.
            toldAsLogged.push_back(LogLine{d.priority, d.logged});
        } else if (d.origin == Origin::Parser) {
            toldByTheParser.push_back("libxml2: " + d.path + ":" + std::to_string(d.line) + ": " + d.message + "\n");
        }
    }
    EXPECT_EQ(toldAsLogged, without);
    // Guards against the equalities above holding merely because little or nothing was logged.
    EXPECT_GE(without.size(), 6u);
    EXPECT_EQ(toldByTheParser, parserLinesWithout);
    EXPECT_EQ(parserLinesWithout.size(), 3u);
}

// The libxml2 lines an unobserved load of one file logs, "MESSAGE" of their
// "NALOUTParserMessages.cpp:N libxml2: PATH:LINE: MESSAGE", and the line after
// them that says how many more there were, if any.
struct ParserLines {
    // Each ends in the newline it was logged with.
    std::vector<std::string> messages;
    // A vector and not a single string, so that a summary logged twice would show up in a
    // comparison.
    std::vector<std::string> more;
};

ParserLines parserLinesOf(const std::vector<LogLine>& lines, const std::string& path) {
    ParserLines found;
    for (const LogLine& line : lines) {
        if (line.text.rfind("NALOUTParserMessages.cpp:", 0) != 0) {
            continue;
        }
        const std::string rest = line.text.substr(line.text.find(' ') + 1);
        const std::string head = "libxml2: " + path + ":";
        // A parser line about another file fails the test that called this helper, and the line
        // itself is printed.
        EXPECT_EQ(rest.rfind(head, 0), 0u) << rest;
        // The character after "PATH:" tells the two forms apart. A space means no line number
        // follows, as in "PATH: 50 more messages not logged", and the line is the summary. A digit
        // starts the line number of an ordinary message.
        if (rest.compare(head.size(), 1, " ") == 0) {
            found.more.push_back(rest.substr(head.size() + 1));
        } else {
            found.messages.push_back(rest.substr(rest.find(": ", head.size()) + 2));
        }
    }
    return found;
}

// A file of many libxml2 messages, read by nobody's observer: the first 100 are
// logged, then one line says how many more there were.
TEST(UnobservedDiagnostics, AtMostAHundredParserMessagesPerFile) {
    // Ties the directory to a scope, so it is removed even when the ASSERT in the loop leaves the
    // test early.
    struct Scratch {
        // The member initializer of name has run before this body, although it is written below,
        // so mkdtemp finds its template ready. EXPECT is used because gtest's fatal assertions
        // cannot be used in a constructor.
        Scratch() { EXPECT_NE(mkdtemp(name), nullptr); }
        ~Scratch() { EXPECT_EQ(std::system(("rm -rf '" + std::string(name) + "'").c_str()), 0); }
        // The template has 32 characters and a terminating zero; a longer one needs a larger
        // array.
        char name[34] = "/tmp/nalout-many-messages.XXXXXX";
    } scratch;
    const std::string path = std::string(scratch.name) + "/many.xml";
    // Both sides of the limit: 99 and 100 must give no summary, 101 gives "1 more messages not
    // logged" and 150 gives "50 more messages not logged".
    for (const int total : {99, 100, 101, 150}) {
        SCOPED_TRACE(std::to_string(total) + " messages");
        {
            // Each element of an undeclared namespace prefix: one message, and the
            // reading goes on.
            std::ofstream file(path);
            file << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n";
            for (int i = 0; i < total; ++i) {
                // The prefix x is never bound to a namespace, so each element adds exactly one
                // message and the total is under the test's control.
                file << "<x:a/>\n";
            }
            file << "</dict></plist>\n";
        }
        SyslogCapture log;
        { const NALOUTTypeMapping unobserved(std::vector<std::string>{path}); }
        const ParserLines lines = parserLinesOf(log.lines(), path);
        // For 150 elements 100 messages are expected, for 99 all 99. Fatal, because back() on an
        // empty vector is undefined.
        ASSERT_EQ(lines.messages.size(), static_cast<std::size_t>(std::min(total, 100)));
        EXPECT_EQ(lines.messages.back(), "Namespace prefix x on a is not defined\n");
        EXPECT_EQ(lines.more,
                  total > 100 ? std::vector<std::string>{std::to_string(total - 100) + " more messages not logged\n"}
                              : std::vector<std::string>{});
    }
}

// libxml2 says some things without a parser context (a byte sequence its
// encoding converter refuses): they reach syslog, or the observer, and never the
// program's standard error, which is where libxml2 itself would write them.
TEST(UnobservedDiagnostics, MessagesWithoutAParserContextStayOffStandardError) {
    const std::string path = fixture("diagnostics/conversion-error.xml");
    // Kept without a newline: the syslog form adds one and the observer's form does not, so the
    // two checks below compare differently.
    const std::string refused = "input conversion failed due to input error, bytes 0xFF 0xFF 0xFE 0x3C";
    // A child process has a standard error of its own that can be read back whole. The checks
    // inside report through the exit status and standard output, since a gtest failure recorded in
    // the child would not reach this process.
    const nalout_test::ChildRun run = nalout_test::runInChild("", [&] {
        SyslogCapture log;
        { const NALOUTTypeMapping unobserved(std::vector<std::string>{path}); }
        const std::vector<std::string> logged = parserLinesOf(log.lines(), path).messages;
        // Asks for at least one such line, so other messages about the same file do no harm.
        if (std::count(logged.begin(), logged.end(), refused + "\n") == 0) {
            std::fprintf(stdout, "not logged\n");
            return 1;
        }
        // The second load runs in the same child, so the empty standard error required at the end
        // covers the observed load as well as the unobserved one.
        const std::vector<NALOUTDiagnostic> told = observeLoad({path});
        if (std::none_of(told.begin(), told.end(), [&refused](const NALOUTDiagnostic& d) {
                return d.origin == Origin::Parser && d.message == refused;
            })) {
            std::fprintf(stdout, "not told\n");
            return 2;
        }
        return 0;
    });
    // Status 1 means the message was missing from syslog, 2 that the observer did not get it; the
    // text printed by the child is shown with it.
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(run.err, "");
}

// At namespace scope because a plain C callback cannot capture a local.
std::vector<std::string> errorsSeenByTheProgramsHandler;

void programsHandler(void*, xmlErrorPtr error) {
    // Copies the text, as the error structure belongs to libxml2 and is not to be kept after the
    // call.
    errorsSeenByTheProgramsHandler.push_back(error->message);
}

// libxml2's errors about the library's own reads never reach the program's
// structured handler (observed or not); the handler is back in place afterwards
// and gets the program's own errors.
TEST(ObservedDiagnostics, LibxmlHandlerIsRestored) {
    SyslogCapture log;
    // Only its address matters: it is a recognisable context pointer to look for after the loads.
    int context = 0;
    // Installed before the loads, so there is a handler for them to set aside and put back.
    xmlSetStructuredErrorFunc(&context, programsHandler);
    errorsSeenByTheProgramsHandler.clear();

    const std::vector<NALOUTDiagnostic> received = observeLoad({fixture("reader/not_well_formed.xml")});
    // The first diagnostic for this file is a libxml2 message, which shows that errors did occur
    // and went to the observer, so the empty list checked below means something.
    EXPECT_EQ(received.front().origin, Origin::Parser);
    { const NALOUTTypeMapping unobserved(std::vector<std::string>{fixture("reader/not_well_formed.xml")}); }
    EXPECT_TRUE(errorsSeenByTheProgramsHandler.empty());
    // Handler and context are separate globals of libxml2, and both have to be restored: the right
    // function with the wrong context would still break a program that uses it.
    EXPECT_EQ(xmlStructuredError, programsHandler);
    EXPECT_EQ(xmlStructuredErrorContext, &context);

    // The program's own parse still reports to it.
    xmlFreeDoc(xmlReadMemory("<a>", 3, "own.xml", nullptr, 0));
    // The three bytes "<a>" leave the element open, which is an error. The parse may then return
    // no document, which xmlFreeDoc accepts.
    EXPECT_FALSE(errorsSeenByTheProgramsHandler.empty());
    // Takes the handler out before context goes out of scope, so later tests in this process do
    // not run with a pointer to a dead local.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

}  // namespace
