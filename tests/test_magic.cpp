// SPDX-License-Identifier: MIT
// Detection by content, as far as the packages and the building blocks go: magic
// and root-XML rules read and merged, translations and icons, the malformed rules
// skipped with their diagnostics, the matching of rules (the fixture packages' and
// the machine's own) against small sample files, data that no rule matches judged
// as text or binary as GIO judges it, and the document element of XML data. The
// library's sources are compiled in, so that what the packages gave can be asked
// directly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DiagnosticTold.h"
#include "LogExpect.h"
#include "MagicRules.h"
#include "NALOUTTypeMapping.h"
#include "Prerequisites.h"
#include "SyslogCapture.h"
#include "TestPaths.h"
#include "detect/NALOUTTextTest.h"
#include "detect/NALOUTXmlRoot.h"
#include "query/NALOUTMagicMatching.h"
#include "sources/NALOUTMimePackages.h"

// Printed and compared where GoogleTest looks for them: beside the type.
namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

bool operator==(const MagicMatch& a, const MagicMatch& b) {
    return a.offset == b.offset && a.rangeLength == b.rangeLength && a.wordSize == b.wordSize && a.value == b.value &&
           a.mask == b.mask && a.subtreeSize == b.subtreeSize;
}

std::ostream& operator<<(std::ostream& out, const MagicMatch& m) {
    return out << "{offset " << m.offset << " +" << m.rangeLength << " ~" << m.wordSize << " =" << hex(m.value) << " &"
               << hex(m.mask) << " subtree " << m.subtreeSize << "}";
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

namespace {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeMap;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using namespace NALO::TALVEN::UTILS::detail;
using nalout_test::SyslogCapture;
using Strings = std::vector<std::string>;
using Code = NALOUTDiagnostic::Code;
using Translations = std::vector<std::pair<std::string, std::string>>;

std::string package(const std::string& name) {
    return nalout_test::dataFile("mime-info/" + name);
}

std::string sample(const std::string& name) {
    std::ifstream in(nalout_test::dataFile("magic/" + name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The packages read in order, over the declared types of `declared` (a declaration
// file; none when empty), merged as a load merges them.
MimeTypeData readPackages(const Strings& packages, const std::string& declared = std::string(),
                          NALOUTTypeMap* stored = nullptr) {
    NALOUTTypeMap types;
    if (!declared.empty()) {
        const NALOUTTypeMapping registry(Strings{declared});
        EXPECT_TRUE(registry.isValid());
        types = registry.getTypes();
    }
    std::vector<MimeInfoEntry> entries;
    for (const std::string& path : packages) {
        EXPECT_TRUE(readMimeInfoFile(path, entries)) << path;
    }
    MimeTypeData data;
    addMimeTypes(types, entries, data);
    if (stored != nullptr) {
        *stored = std::move(types);
    }
    return data;
}

// What the packages gave, as lists over every MIME type in their order: each rule,
// root-XML rule and pattern with the MIME type it belongs to and the type that
// MIME type maps to.
struct ReadRule {
    std::string mimeType;
    std::string id;
    int priority = 50;
    std::vector<MagicMatch> matches;
};
struct ReadRoot {
    std::string namespaceURI;
    std::string localName;
    std::string mimeType;
    std::string id;
};

std::vector<ReadRule> rulesIn(const MimeTypeData& data) {
    std::vector<ReadRule> rules;
    for (const MimeTypeRules& type : data.types) {
        for (const MimeMagic& magic : type.magic) {
            rules.push_back(ReadRule{type.mimeType, type.id, magic.priority, magic.matches});
        }
    }
    return rules;
}

std::vector<ReadRoot> rootsIn(const MimeTypeData& data) {
    std::vector<ReadRoot> roots;
    for (const MimeTypeRules& type : data.types) {
        for (const MimeRootXml& root : type.rootXml) {
            roots.push_back(ReadRoot{root.namespaceURI, root.localName, type.mimeType, type.id});
        }
    }
    return roots;
}

// (pattern, the MIME type it came from)
std::vector<std::pair<std::string, std::string>> patternsIn(const MimeTypeData& data) {
    std::vector<std::pair<std::string, std::string>> patterns;
    for (const MimeTypeRules& type : data.types) {
        for (const MimeGlob& glob : type.globs) {
            patterns.emplace_back(glob.pattern, type.mimeType);
        }
    }
    return patterns;
}

std::vector<ReadRule> rulesOf(const MimeTypeData& data, const std::string& mimeType) {
    std::vector<ReadRule> rules;
    for (const ReadRule& rule : rulesIn(data)) {
        if (rule.mimeType == mimeType) {
            rules.push_back(rule);
        }
    }
    return rules;
}

bool matches(const ReadRule& rule, const std::string& data) {
    return nalout_test::magicMatchesBytes(nalout_test::MagicRuleMatches(rule.matches), data,
                                          [] { ADD_FAILURE() << "damage in a rule read from a package"; });
}

// The MIME types of the rules that match, each once, in ascending order.
std::set<std::string> matchingTypes(const MimeTypeData& data, const std::string& bytes) {
    std::set<std::string> types;
    for (const ReadRule& rule : rulesIn(data)) {
        if (matches(rule, bytes)) {
            types.insert(rule.mimeType);
        }
    }
    return types;
}

bool looksLikeText(std::string_view bytes) {
    return NALO::TALVEN::UTILS::detail::looksLikeText(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                      bytes.size());
}

MagicMatch match(std::uint32_t offset, std::uint32_t rangeLength, std::uint32_t wordSize, std::string value,
                 std::string mask, std::uint32_t subtreeSize = 1) {
    MagicMatch m;
    m.offset = offset;
    m.rangeLength = rangeLength;
    m.wordSize = wordSize;
    m.value = std::move(value);
    m.mask = std::move(mask);
    m.subtreeSize = subtreeSize;
    return m;
}

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// Reading and merging.
// ---------------------------------------------------------------------------

struct RuleCase {
    const char* mimeType;
    int priority;
    std::vector<MagicMatch> matches;
};

class MagicReading : public ::testing::TestWithParam<RuleCase> {};

// Each rule's matches, flattened in pre-order with their subtree sizes, and values
// and masks turned into the bytes compared.
TEST_P(MagicReading, FlattensEachRuleIntoTheBytesCompared) {
    const MimeTypeData data = readPackages({package("magic.xml")});
    const std::vector<ReadRule> rules = rulesOf(data, GetParam().mimeType);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].priority, GetParam().priority);
    EXPECT_EQ(rules[0].matches, GetParam().matches);
    EXPECT_EQ(rules[0].id, derivedIdentifier(GetParam().mimeType));
}

INSTANTIATE_TEST_SUITE_P(
    Magic, MagicReading,
    ::testing::Values(
        // \xAB with one or two digits, \ooo with up to three, \t \n \r, \0, and any
        // other escaped character as itself.
        RuleCase{"application/x-escapes", 50, {match(0, 1, 1, "\x89PNG\r\n\x1a\n\t\0\\q\x04S4"s, "")}},
        RuleCase{"application/x-numbers",
                 0,
                 {
                     match(4, 4, 1, "\x7f", "\xf0"),
                     match(0, 1, 1, "\xca\xfe", ""),
                     match(8, 1, 1, "\x12\x34\x56\x78", "\xff\xff\x00\xff"s),
                     match(0, 1, 1, "\x78\x00"s, ""),  // octal 0170, little-endian
                     match(2, 1, 1, "\x01\x02\x03\x04", "\xff\x00\x00\x00"s),
                     match(0, 1, 1, "\x01\x02", ""),  // host types big-endian, as GIO compares them
                     match(16, 16, 1, "\x01\x02\x03\x04", "\xff\xff\x00\x00"s),
                     match(0, 4294967295u, 1, "AB", "\xff\xdf"),
                     match(4294967295u, 1, 1, "\xff", ""),
                 }},
        // A match nested in another element is not one of the rule's.
        RuleCase{"application/x-nested",
                 100,
                 {match(0, 1, 1, "NEST", "", 4), match(4, 1, 1, "\x01", "", 2), match(5, 1, 1, "\x02", "", 1),
                  match(4, 1, 1, "\x03", "", 1), match(0, 1, 1, "ALSO", "", 1)}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return "case" + std::to_string(info.index); });

TEST(MagicMerging, LaterPackagesDropAddAndReplace) {
    NALOUTTypeMap stored;
    const MimeTypeData data =
        readPackages({package("magic.xml"), package("magic-override.xml")}, package("declared.xml"), &stored);
    // magic-deleteall drops the earlier package's magic, keeping its own rule
    // whether before or after it; without it, a later package adds.
    const std::vector<ReadRule> replaced = rulesOf(data, "application/x-replaced");
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].matches, (std::vector<MagicMatch>{match(0, 1, 1, "NEW", "")}));
    const std::vector<ReadRule> added = rulesOf(data, "application/x-added-to");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].matches[0].value, "FIRST");
    EXPECT_EQ(added[0].priority, 60);
    EXPECT_EQ(added[1].matches[0].value, "SECOND");
    EXPECT_EQ(added[1].priority, 70);
    // A claimed MIME type's rule maps to the declared type, as its patterns do.
    const std::vector<ReadRule> png = rulesOf(data, "image/png");
    ASSERT_EQ(png.size(), 1u);
    EXPECT_EQ(png[0].id, "test.png");
    // The rules in ascending order of MIME type.
    const std::vector<ReadRule> all = rulesIn(data);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const ReadRule& a, const ReadRule& b) { return a.mimeType < b.mimeType; }));
    // The largest extent: a byte at offset 2^32 - 1, and two bytes anywhere in a
    // range that ends there.
    EXPECT_EQ(magicExtentOf(data), 4294967296u);
    EXPECT_EQ(magicExtentOf(readPackages({package("magic-override.xml")})), 6u);
    EXPECT_EQ(magicExtentOf(readPackages({package("packages.xml")})), 3u);
    EXPECT_EQ(magicExtentOf(readPackages({package("roots.xml")})), 0u);

    // Root-XML rules: an empty local name kept as any; one repeated by a later
    // package kept once.
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> roots;
    for (const ReadRoot& rule : rootsIn(data)) {
        roots.emplace_back(rule.namespaceURI, rule.localName, rule.mimeType, rule.id);
    }
    EXPECT_EQ(
        roots,
        (std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
            {"urn:x-any", "", "application/x-any-in-namespace", derivedIdentifier("application/x-any-in-namespace")},
            {"http://docbook.org/ns/docbook", "article", "application/x-docbook5",
             derivedIdentifier("application/x-docbook5")},
            {"http://docbook.org/ns/docbook", "book", "application/x-docbook5",
             derivedIdentifier("application/x-docbook5")},
            {"urn:x-replaced", "old", "application/x-replaced", derivedIdentifier("application/x-replaced")},
        }));
}

struct AppearanceCase {
    std::string id;
    Translations descriptions;
    std::string icon;
    std::string genericIcon;
};

TEST(MagicMerging, EveryStoredTypeHasItsTranslationsAndIcons) {
    NALOUTTypeMap stored;
    const MimeTypeData data =
        readPackages({package("magic.xml"), package("magic-override.xml")}, package("declared.xml"), &stored);
    ASSERT_EQ(data.appearances.size(), stored.size());
    auto type = stored.begin();
    for (const TypeAppearance& appearance : data.appearances) {
        EXPECT_EQ(appearance.id, type->first);
        ++type;
    }
    const AppearanceCase cases[] = {
        // Language tags as written; the first comment of a language in an element;
        // xml:lang="" is no language. Icons the package's.
        {derivedIdentifier("application/x-docbook5"),
         {{"de", "DocBook 5"}, {"pt_BR", "DocBook 5 (Brasil)"}, {"sr@latin", "DocBook 5 latinicom"}},
         "docbook-icon",
         "x-office-document"},
        // A later package replaces a language and an icon, adds a language.
        {derivedIdentifier("application/x-replaced"),
         {{"de", "Ersetzt, neu"}, {"fr", "Remplacé"}},
         "replaced-new",
         "application-x-generic"},
        // Without icons of the package: by the platform's rule.
        {derivedIdentifier("application/x-nested"), {}, "application-x-nested", "application-x-generic"},
        // A declared type: those of the MIME type it claims, found through another
        // letter case, or through an alias; the rule applied to the package's name.
        {"test.png", {{"fr", "Image PNG"}}, "image-png", "image-x-generic"},
        {"test.claimed-by-alias", {{"es", "Nombre nuevo"}}, "new-name-icon", "application-x-generic"},
        // Claiming a MIME type no package knows: the rule applied to it as declared.
        {"public.plain-text", {}, "text-plain", "text-x-generic"},
        // No MIME type: nothing.
        {"public.data", {}, "", ""},
    };
    for (const AppearanceCase& expected : cases) {
        const auto found = std::find_if(data.appearances.begin(), data.appearances.end(),
                                        [&](const TypeAppearance& a) { return a.id == expected.id; });
        ASSERT_NE(found, data.appearances.end()) << expected.id;
        EXPECT_EQ(found->descriptions, expected.descriptions) << expected.id;
        EXPECT_EQ(found->icon, expected.icon) << expected.id;
        EXPECT_EQ(found->genericIcon, expected.genericIcon) << expected.id;
    }
}

// A declared type takes the translations of the first MIME type it claims that has
// any, and the icons of the first it claims.
TEST(MagicMerging, ADeclaredTypeTakesTheFirstClaimedMimeTypeWithTranslations) {
    NALOUTTypeMap types;
    NALO::TALVEN::UTILS::NALOUTType declared;
    declared.setId("test.two-mime-types");
    declared.addMimeType("application/x-untranslated");
    declared.addMimeType("application/x-translated");
    types.emplace(declared.getId(), declared);
    std::vector<MimeInfoEntry> entries(2);
    entries[0].type = "application/x-untranslated";
    entries[0].genericIcon = "first-generic";
    entries[1].type = "application/x-translated";
    entries[1].translations = {{"it", "Tradotto"}};
    entries[1].icon = "second-icon";
    MimeTypeData data;
    addMimeTypes(types, entries, data);
    ASSERT_EQ(data.appearances.size(), 1u);
    EXPECT_EQ(data.appearances[0].descriptions, (Translations{{"it", "Tradotto"}}));
    EXPECT_EQ(data.appearances[0].icon, "application-x-untranslated");
    EXPECT_EQ(data.appearances[0].genericIcon, "first-generic");
}

// Every pattern names the MIME type it came from: the package's canonical name,
// also when a declared type claims it (by another case, or by an alias).
TEST(MagicMerging, PatternsNameTheirMimeType) {
    const MimeTypeData data = readPackages({package("packages.xml")}, package("declared.xml"));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"*.apng", "image/png"},
        {"*.newname", "application/x-new-name"},
        {"*.smp", "text/x-sample"},
        {"*.[1-9]", "application/x-chain-a"},
    };
    for (const auto& pattern : expected) {
        const auto patterns = patternsIn(data);
        const auto found =
            std::find_if(patterns.begin(), patterns.end(),
                         [&](const std::pair<std::string, std::string>& p) { return p.first == pattern.first; });
        ASSERT_NE(found, patterns.end()) << pattern.first;
        EXPECT_EQ(found->second, pattern.second) << pattern.first;
    }
}

// ---------------------------------------------------------------------------
// Malformed rules.
// ---------------------------------------------------------------------------

using nalout_test::Told;
using nalout_test::toldBy;

TEST(MagicFaults, EachMalformedRuleIsSkippedWithItsLine) {
    const std::string path = package("magic-faults.xml");
    SyslogCapture log;
    std::vector<NALOUTDiagnostic> diagnostics;
    const NALOUTTypeMapping registry(Strings{path}, [&](const NALOUTDiagnostic& d) { diagnostics.push_back(d); });
    EXPECT_TRUE(registry.isValid());
    EXPECT_TRUE(log.lines().empty());
    std::vector<Told> told;
    for (const NALOUTDiagnostic& d : diagnostics) {
        EXPECT_EQ(d.origin, NALOUTDiagnostic::Origin::MimeInfo) << d.message;
        EXPECT_EQ(d.path, path);
        told.push_back(toldBy(d));
    }
    std::vector<Told> expected{{Code::MagicPriorityInvalid, LOG_WARNING, 7}};
    // Unknown or missing type; missing, malformed, reversed, beyond 2^32 - 1 and
    // too long offsets; missing, empty and badly escaped string values; numbers too
    // large for their width or malformed; masks of the wrong length or form (a
    // string mask shorter than its value, line 30, is no fault: update-mime-database
    // fills it with zeros).
    for (long line = 9; line <= 35; ++line) {
        if (line != 30) {
            expected.push_back({Code::MagicRuleInvalid, LOG_WARNING, line});
        }
    }
    // A malformed match nested two levels down skips its whole top-level match.
    expected.push_back({Code::MagicRuleInvalid, LOG_WARNING, 41});
    expected.push_back({Code::MagicPriorityInvalid, LOG_WARNING, 45});
    expected.push_back({Code::MagicRuleInvalid, LOG_WARNING, 49});
    expected.push_back({Code::RootXmlInvalid, LOG_WARNING, 51});
    expected.push_back({Code::RootXmlInvalid, LOG_WARNING, 52});
    expected.push_back({Code::MimeInfoValueMissing, LOG_WARNING, 54});
    expected.push_back({Code::MimeInfoValueMissing, LOG_WARNING, 55});
    expected.push_back({Code::MimeTypeWithoutType, LOG_ERR, 57});
    EXPECT_EQ(told, expected);
    // The message names the rule's own line, and why.
    ASSERT_GE(diagnostics.size(), 30u);
    EXPECT_EQ(diagnostics[1].message,
              "magic match of application/x-magic-faults skipped (line 9): unknown match type \"string16\"");
    EXPECT_EQ(
        diagnostics[27].message,
        "magic match of application/x-magic-faults skipped (line 39): byte value \"x\" is not a number that fits");
    ASSERT_EQ(registry.getSourceReports().size(), 1u);
    EXPECT_TRUE(registry.getSourceReports()[0].loaded);
    EXPECT_EQ(registry.getSourceReports()[0].declarations, 2u);
    EXPECT_EQ(registry.getRankedTypesForFileName("a.mfault"), Strings{derivedIdentifier("application/x-magic-faults")});

    // What stays: the well-formed rules, priorities out of range as 50.
    const MimeTypeData data = readPackages({path});
    const std::vector<ReadRule> kept = rulesOf(data, "application/x-magic-faults");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].priority, 50);
    EXPECT_EQ(kept[0].matches, (std::vector<MagicMatch>{match(0, 1, 1, "KEPT1", ""), match(0, 1, 1, "AB", "\xff\x00"s),
                                                        match(0, 1, 1, "KEPT2", "", 2), match(5, 1, 1, "\x01", "")}));
    EXPECT_EQ(kept[1].priority, 50);
    EXPECT_EQ(kept[1].matches, (std::vector<MagicMatch>{match(0, 1, 1, "KEPT3", "")}));
    EXPECT_EQ(rulesOf(data, "application/x-after-the-faults").size(), 1u);
    ASSERT_EQ(rootsIn(data).size(), 1u);
    EXPECT_EQ(rootsIn(data)[0].namespaceURI, "urn:kept");
    const auto faulty = std::find_if(data.appearances.begin(), data.appearances.end(), [](const TypeAppearance& a) {
        return a.id == derivedIdentifier("application/x-magic-faults");
    });
    ASSERT_NE(faulty, data.appearances.end());
    EXPECT_EQ(faulty->icon, "application-x-magic-faults");
    EXPECT_EQ(faulty->genericIcon, "application-x-generic");
}

// A scratch folder for generated packages, removed with what it holds.
class ScratchFolder {
  public:
    ScratchFolder() {
        char name[] = "/tmp/nalout-magic-XXXXXX";
        const char* made = mkdtemp(name);
        EXPECT_NE(made, nullptr);
        path = made != nullptr ? made : "";
    }
    ~ScratchFolder() {
        for (const std::string& file : files) {
            unlink(file.c_str());
        }
        rmdir(path.c_str());
    }
    std::string write(const std::string& name, const std::string& content) {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        files.push_back(file);
        return file;
    }

  private:
    std::string path;
    std::vector<std::string> files;
};

// A range that ends just before it starts ("N:N-1") holds no offset: skipped as
// malformed like any other reversed range, never kept as a rule of no offsets.
TEST(MagicFaults, ARangeEndingJustBeforeItStartsIsSkipped) {
    ScratchFolder folder;
    const std::string path = folder.write(
        "reversed.xml",
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "<mime-type type=\"application/x-reversed\"><magic>\n"
        "<match type=\"string\" offset=\"5:4\" value=\"A\"/>\n"
        "</magic></mime-type>\n</mime-info>\n");
    SyslogCapture log;
    std::vector<NALOUTDiagnostic> diagnostics;
    const NALOUTTypeMapping registry(Strings{path}, [&](const NALOUTDiagnostic& d) { diagnostics.push_back(d); });
    EXPECT_TRUE(registry.isValid());
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].code, Code::MagicRuleInvalid);
    EXPECT_EQ(diagnostics[0].line, 4);
    EXPECT_EQ(
        diagnostics[0].message,
        "magic match of application/x-reversed skipped (line 4): match offset \"5:4\" is not N or N:M below 2^32");
    EXPECT_TRUE(rulesIn(readPackages({path})).empty());
}

std::string nestedPackage(int depth) {
    std::string xml =
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "<mime-type type=\"application/x-deep\"><magic>\n";
    for (int i = 0; i < depth; ++i) {
        xml += "<match type=\"byte\" offset=\"" + std::to_string(i) + "\" value=\"" + std::to_string(i % 256) + "\">";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</match>";
    }
    xml += "\n</magic></mime-type>\n</mime-info>\n";
    return xml;
}

// Nesting as deep as libxml2 reads by default is read without recursion; deeper,
// libxml2 refuses the document, so the package is skipped with its located
// diagnostics and the skip line, and never crashes.
TEST(MagicLimits, DeepNesting) {
    ScratchFolder folder;
    const MimeTypeData read = readPackages({folder.write("deep-200.xml", nestedPackage(200))});
    ASSERT_EQ(rulesIn(read).size(), 1u);
    const ReadRule rule = rulesIn(read)[0];
    ASSERT_EQ(rule.matches.size(), 200u);
    for (std::uint32_t i = 0; i < 200; ++i) {
        EXPECT_EQ(rule.matches[i].subtreeSize, 200 - i);
    }
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
        bytes += static_cast<char>(i);
    }
    EXPECT_TRUE(matches(rule, bytes));
    bytes[199] = 'x';
    EXPECT_FALSE(matches(rule, bytes));

    const std::string deep = folder.write("deep-10000.xml", nestedPackage(10000));
    SyslogCapture log;
    std::vector<NALOUTDiagnostic> diagnostics;
    const NALOUTTypeMapping registry(Strings{deep}, [&](const NALOUTDiagnostic& d) { diagnostics.push_back(d); });
    EXPECT_FALSE(registry.isValid());
    EXPECT_EQ(log.lines(), std::vector<nalout_test::LogLine>{nalout_test::skippedSource(deep, "failed to load")});
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_EQ(diagnostics.front().origin, NALOUTDiagnostic::Origin::Parser);
    EXPECT_GT(diagnostics.front().line, 0);
    const bool notWellFormed = std::any_of(diagnostics.begin(), diagnostics.end(), [](const NALOUTDiagnostic& d) {
        return d.origin == NALOUTDiagnostic::Origin::MimeInfo && d.code == Code::MimeInfoNotWellFormed;
    });
    EXPECT_TRUE(notWellFormed);
}

// 100,000 rules, each scanning a range of 2^32 - 1 offsets, read, merged and
// matched against 100 bytes: every scan stops where the data does.
TEST(MagicLimits, AHundredThousandRules) {
    ScratchFolder folder;
    std::string xml =
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "<mime-type type=\"application/x-many\">\n";
    for (int i = 0; i < 100000; ++i) {
        xml += "<magic priority=\"" + std::to_string(i % 101) +
               "\"><match type=\"string\" offset=\"0:4294967294\" value=\"" + std::to_string(i) + "\"/></magic>\n";
    }
    xml += "</mime-type>\n</mime-info>\n";
    const MimeTypeData data = readPackages({folder.write("many.xml", xml)});
    const std::vector<ReadRule> rules = rulesIn(data);
    ASSERT_EQ(rules.size(), 100000u);
    const std::string bytes = std::string(95, ' ') + "12345";
    std::size_t matched = 0;
    for (const ReadRule& rule : rulesIn(data)) {
        matched += matches(rule, bytes) ? 1 : 0;
    }
    // Every substring of "12345" that is a number below 100,000 without a leading 0.
    EXPECT_EQ(matched, 15u);
}

// ---------------------------------------------------------------------------
// Matching.
// ---------------------------------------------------------------------------

struct MatchCase {
    std::string data;
    std::set<std::string> types;
};

TEST(MagicMatching, TheFixturePackagesRules) {
    const MimeTypeData data = readPackages({package("magic.xml")});
    // host16 and host32 compare big-endian, as the platform's detection does on
    // any host.
    const std::string host16 = "\x01\x02";
    const std::string host32 = "\x01\x02\x99\x99";
    const MatchCase cases[] = {
        // Nesting: the match and any of its nested ones.
        {"NEST\x01\x02"s, {"application/x-nested"}},
        {"NEST\x01\x03"s, {}},
        {"NEST\x03"s, {"application/x-nested"}},
        {"NEST", {}},
        {"ALSO", {"application/x-nested"}},
        {" NEST\x03"s, {}},
        // Masks, ranges and byte orders.
        {"zzAb", {"application/x-numbers"}},
        {"zzab", {}},
        {"\0\0\0\0\0\0\0\x75"s, {"application/x-numbers"}},
        {"\0\0\0\0\0\0\0\x85"s, {}},
        {"\0\0\0\0\0\0\0\0\x12\x34\x99\x78"s, {"application/x-numbers"}},
        {"\0\0\0\0\0\0\0\0\x12\x34\x99\x79"s, {}},
        {"\0\0\x01\x77\x77\x77"s, {"application/x-numbers"}},
        {"\xca\xfe"s, {"application/x-numbers"}},
        {"\x78\x00"s, {"application/x-numbers"}},
        {host16, {"application/x-numbers"}},
        {std::string(20, '\0') + host32, {"application/x-numbers"}},
        {std::string(28, '\0') + host32, {"application/x-numbers"}},
        {std::string(32, '\0') + host32, {}},
        // A value that does not fit before the data ends does not match.
        {"\x89PNG\r\n\x1a\n\t\0\\q\x04S"s, {"image/png"}},
        {"\x89PNG\r\n\x1a\n\t\0\\q\x04S4"s, {"application/x-escapes", "image/png"}},
        {sample("sample.png"), {"image/png"}},
        {"", {}},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(matchingTypes(data, c.data), c.types) << hex(c.data);
    }
}

// An accessor over hand-made matches that counts what is read.
struct CountingMatches {
    const std::vector<MagicMatch>& matches;
    mutable std::size_t reads = 0;
    std::size_t count() const { return matches.size(); }
    MagicMatchView match(std::size_t i) const {
        ++reads;
        const MagicMatch& m = matches[i];
        return MagicMatchView{m.offset, m.rangeLength, m.wordSize, m.subtreeSize, m.value, m.mask};
    }
};

// A chain: each match nested in the one before, all looking for 'a' at offset 0.
std::vector<MagicMatch> chain(std::size_t depth) {
    std::vector<MagicMatch> matches;
    for (std::size_t i = 0; i < depth; ++i) {
        matches.push_back(match(0, 1, 1, "a", "", static_cast<std::uint32_t>(depth - i)));
    }
    return matches;
}

TEST(MagicMatching, DeepAndWideRulesAreReadOnceWithoutRecursion) {
    for (std::size_t depth : {1u, 63u, 64u, 65u, 10000u, 100000u}) {
        std::vector<MagicMatch> matches = chain(depth);
        CountingMatches all{matches};
        EXPECT_TRUE(nalout_test::magicMatchesBytes(all, "a", [] { FAIL(); })) << depth;
        EXPECT_EQ(all.reads, depth);
        matches.back().value = "b";
        CountingMatches failing{matches};
        EXPECT_FALSE(nalout_test::magicMatchesBytes(failing, "a", [] { FAIL(); })) << depth;
        EXPECT_EQ(failing.reads, depth);
    }
    // Wide: 100,000 siblings under one match, only the last matching.
    std::vector<MagicMatch> wide{match(0, 1, 1, "a", "", 100001)};
    for (int i = 0; i < 100000; ++i) {
        wide.push_back(match(1, 1, 1, i == 99999 ? "b" : "c", ""));
    }
    CountingMatches counted{wide};
    EXPECT_TRUE(nalout_test::magicMatchesBytes(counted, "ab", [] { FAIL(); }));
    EXPECT_EQ(counted.reads, wide.size());
    // A failing match skips its subtree unread.
    wide[0].value = "z";
    CountingMatches skipped{wide};
    EXPECT_FALSE(nalout_test::magicMatchesBytes(skipped, "ab", [] { FAIL(); }));
    EXPECT_EQ(skipped.reads, 1u);
}

// Offsets and ranges up to 2^32 against little data: only the offsets whose value
// fits in the data are looked at.
TEST(MagicMatching, OffsetsAndRangesFarBeyondTheData) {
    const std::string data = std::string(99, '.') + "x";
    const struct {
        MagicMatch m;
        bool matches;
    } cases[] = {
        {match(4294967295u, 1, 1, "x", ""), false},
        {match(4294967295u, 4294967295u, 1, "x", ""), false},
        {match(0, 4294967295u, 1, "x", ""), true},
        {match(0, 4294967295u, 1, "x", "\xff"), true},
        {match(0, 4294967295u, 1, "xy", ""), false},
        {match(99, 1, 1, "x", ""), true},
        {match(100, 1, 1, "x", ""), false},
        {match(98, 2, 1, ".x", ""), true},
        {match(0, 100, 1, "..x", ""), true},  // each candidate overlaps the one before it
        {match(0, 4294967295u, 4, magic_detail::kLittleEndianHost ? "...x" : "x...", ""), false},
        {match(96, 4294967295u, 4, magic_detail::kLittleEndianHost ? "x..." : "...x", ""), true},
    };
    for (const auto& c : cases) {
        ReadRule rule;
        rule.matches = {c.m};
        EXPECT_EQ(matches(rule, data), c.matches) << c.m;
    }
}

struct DamageCase {
    const char* what;
    std::vector<MagicMatch> matches;
};

// A forged rule is damage, reported before anything past it is believed.
TEST(MagicMatching, DamageIsReported) {
    const DamageCase cases[] = {
        {"a subtree size of zero", {match(0, 1, 1, "a", "", 0)}},
        {"a subtree past the rule", {match(0, 1, 1, "a", "", 3), match(0, 1, 1, "a", "")}},
        {"a nested subtree leaving its parent",
         {match(0, 1, 1, "a", "", 2), match(0, 1, 1, "a", "", 2), match(0, 1, 1, "a", "")}},
        {"a mask longer than the value", {match(0, 1, 1, "a", "\xff\xff")}},
        {"a mask shorter than the value", {match(0, 1, 1, "ab", "\xff")}},
        {"an empty value", {match(0, 1, 1, "", "")}},
        {"a word size of 3", {match(0, 1, 3, "abc", "")}},
        {"a value not made of its words", {match(0, 1, 4, "ab", "")}},
        {"no offsets", {match(0, 0, 1, "a", "")}},
    };
    for (const DamageCase& c : cases) {
        ReadRule rule;
        rule.matches = c.matches;
        int damaged = 0;
        EXPECT_FALSE(nalout_test::magicMatchesBytes(nalout_test::MagicRuleMatches(rule.matches), "aaaa", [&] {
            ++damaged;
        })) << c.what;
        EXPECT_EQ(damaged, 1) << c.what;
        EXPECT_THROW(nalout_test::magicMatchesBytes(nalout_test::MagicRuleMatches(rule.matches), "aaaa",
                                                    [] { throw std::runtime_error("damaged"); }),
                     std::runtime_error)
            << c.what;
    }
    // Damage after the match that decides is not reached.
    ReadRule decided;
    decided.matches = {match(0, 1, 1, "a", ""), match(0, 1, 1, "a", "", 0)};
    EXPECT_TRUE(nalout_test::magicMatchesBytes(nalout_test::MagicRuleMatches(decided.matches), "a", [] { FAIL(); }));
}

// ---------------------------------------------------------------------------
// The machine's own packages against the sample files.
// ---------------------------------------------------------------------------

constexpr char kFreedesktopPackage[] = "/usr/share/mime/packages/freedesktop.org.xml";

bool haveFreedesktopPackage() {
    struct stat status;
    return stat(kFreedesktopPackage, &status) == 0;
}

const MimeTypeData& freedesktopData() {
    static const MimeTypeData data = readPackages({kFreedesktopPackage});
    return data;
}

// The MIME types of the matching rules of the highest priority.
std::set<std::string> bestMatches(const MimeTypeData& data, const std::string& bytes) {
    std::set<std::string> best;
    int priority = -1;
    for (const ReadRule& rule : rulesIn(data)) {
        if (rule.priority < priority || !matches(rule, bytes)) {
            continue;
        }
        if (rule.priority > priority) {
            best.clear();
            priority = rule.priority;
        }
        best.insert(rule.mimeType);
    }
    return best;
}

// The sample files, with GIO's answer by content (g_content_type_guess without a
// file name) written down: the best rules of the machine's package give it, or, for
// data that no rule matches, the text test does.
TEST(SystemMagic, TheRightRuleMatchesEachSample) {
    NALOUT_SKIP_UNLESS(haveFreedesktopPackage(), "no " << kFreedesktopPackage << " here");
    const MimeTypeData& data = freedesktopData();
    EXPECT_GT(rulesIn(data).size(), 400u);
    EXPECT_GT(magicExtentOf(data), 256u);
    const std::vector<std::pair<const char*, std::set<std::string>>> samples{
        {"sample.png", {"image/png"}},
        {"sample.pdf", {"application/pdf"}},
        {"sample.gz", {"application/gzip"}},
        {"sample-executable", {"application/x-executable"}},
        {"sample-script", {"application/x-shellscript"}},
        {"sample.svg", {"image/svg+xml"}},
        {"sample-docbook5.xml", {"application/xml"}},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(bestMatches(data, sample(s.first)), s.second) << s.first;
    }
    const std::vector<std::pair<const char*, bool>> unmatched{
        {"sample-utf8.txt", true}, {"sample-latin1.txt", true}, {"noise.bin", false}, {"empty", true}};
    for (const auto& s : unmatched) {
        const std::string bytes = sample(s.first);
        EXPECT_EQ(bestMatches(data, bytes), std::set<std::string>{}) << s.first;
        EXPECT_EQ(looksLikeText(bytes), s.second) << s.first;
    }
    // The SVG by its document element, under its prefix.
    const std::optional<XmlDocumentElement> svg = xmlDocumentElement(sample("sample.svg"));
    ASSERT_TRUE(svg.has_value());
    const std::vector<ReadRoot> roots = rootsIn(data);
    const auto rule = std::find_if(roots.begin(), roots.end(), [&](const ReadRoot& r) {
        return r.namespaceURI == svg->namespaceURI && (r.localName.empty() || r.localName == svg->localName);
    });
    ASSERT_NE(rule, roots.end());
    EXPECT_EQ(rule->mimeType, "image/svg+xml");
}

// ---------------------------------------------------------------------------
// Text or binary; the document element of XML.
// ---------------------------------------------------------------------------

// GIO's answers (g_content_type_guess(NULL, data, size, &uncertain)) for data that
// none of its rules matches, observed and written down: text/plain or
// application/octet-stream.
TEST(LooksLikeText, AsGioJudgesIt) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"hello world\n", true},
        {"caf\xe9 au lait\n", true},              // Latin-1
        {"caf\xc3\xa9 au lait\n", true},          // UTF-8
        {"caf\xc3", true},                        // UTF-8 cut at the end of the buffer
        {"ab\xf0\x9f\x98", true},                 // a four-byte sequence cut after three
        {"caf\xc3x au", true},                    // invalid UTF-8
        {"a\xff\x80\xc0\x80\xed\xa0\x80", true},  // no UTF-8 at all
        {"hello\x7fworld", true},                 // DEL
        {"a\bb\tc\nd\fe\rf", true},               // the control bytes text may hold
        {"abc\0"s, false},                        // NUL
        {"\0abc"s, false},
        {"a\x01", false},
        {"a\x07", false},
        {"a\x0b", false},  // vertical tab
        {"a\x0e", false},
        {"a\x1b[0m", false},  // escape
        {"a\x1f", false},
        {"", true},
        {sample("noise.bin"), false},
        // Only the first 128 bytes are looked at.
        {std::string(127, 'a') + "\x01", false},
        {std::string(128, 'a') + "\x01", true},
        // A form feed or backspace there: the whole data then, where DEL counts.
        {"\x0c"
         "abc\x7f"
         "def",
         false},
        {"\b"
         "abc\x7f"
         "def",
         false},
        {"\x0c"
         "abc\x80"
         "def",
         true},
        {"\x0c" + std::string(200, 'a') + "\x0b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikeText(c.first), c.second) << hex(c.first);
    }
}

struct RootCase {
    std::string data;
    std::optional<std::pair<std::string, std::string>> element;  // namespace, local name
};

TEST(XmlDocumentElement, FromTheFirstBytes) {
    using Element = std::pair<std::string, std::string>;
    const RootCase cases[] = {
        {"<a/>", Element{"", "a"}},
        {"<a>", Element{"", "a"}},
        {"<a >text", Element{"", "a"}},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a xmlns=\"urn:a\"/>", Element{"urn:a", "a"}},
        {"<?xml version='1.0'?><!-- <b> --><?pi ?>\n\t<p:a xmlns='urn:default' xmlns:p='urn:p'>",
         Element{"urn:p", "a"}},
        {"<a xmlns:p=\"urn:p\">", Element{"", "a"}},
        {"<a xmlns=\"\">", Element{"", "a"}},
        {"<a xmlns = \"urn:a&amp;b&#x41;&#66;\" >", Element{"urn:a&bAB", "a"}},
        {"<!DOCTYPE a PUBLIC \"-//x>y//EN\" \"a.dtd\"><a xmlns=\"urn:a\">", Element{"urn:a", "a"}},
        {"<!DOCTYPE a [ <!ENTITY e \"]>\"> <!-- ]> --> <?pi ]> ?> ]>\n<a xmlns=\"urn:a\">", Element{"urn:a", "a"}},
        {"<xml:a>", Element{"http://www.w3.org/XML/1998/namespace", "a"}},
        {"<\xc3\xa9l\xc3\xa9ment/>", Element{"", "\xc3\xa9l\xc3\xa9ment"}},
        {sample("sample.svg"), Element{"http://www.w3.org/2000/svg", "svg"}},
        {sample("sample-docbook5.xml"), Element{"http://docbook.org/ns/docbook", "article"}},
        // Not XML, or not so far.
        {"", std::nullopt},
        {"hello <a>", std::nullopt},
        {"< a>", std::nullopt},
        {"<1a>", std::nullopt},
        {"<![CDATA[x]]><a>", std::nullopt},
        {"<?xml version=\"1.0\"", std::nullopt},
        {"<!-- never ends", std::nullopt},
        {"<!DOCTYPE a [ <!ENTITY e \"x\"> ", std::nullopt},
        {"<a xmlns=\"urn:a\"", std::nullopt},
        {"<a xmlns=\"urn:a", std::nullopt},
        {"<p:a>", std::nullopt},
        {"<p:a xmlns:p=\"\">", std::nullopt},
        {"<:a>", std::nullopt},
        {"<p:>", std::nullopt},
        {"<a b=\"1\"c=\"2\">", std::nullopt},
        {"<a b>", std::nullopt},
        {"<a b=1>", std::nullopt},
        {"<a b=\"<\">", std::nullopt},
        {"<a xmlns=\"urn:&bogus;\">", std::nullopt},
        {sample("sample.png"), std::nullopt},
    };
    for (const RootCase& c : cases) {
        const std::optional<XmlDocumentElement> element = xmlDocumentElement(c.data);
        ASSERT_EQ(element.has_value(), c.element.has_value()) << c.data;
        EXPECT_EQ(xmlDocumentElement(c.data).has_value(), c.element.has_value()) << c.data;
        if (element) {
            EXPECT_EQ(element->namespaceURI, c.element->first) << c.data;
            EXPECT_EQ(element->localName, c.element->second) << c.data;
        }
    }
}

}  // namespace
