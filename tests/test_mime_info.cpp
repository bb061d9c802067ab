// SPDX-License-Identifier: MIT
// shared-mime-info packages as sources: the reader, how MIME types become types
// (claimed by a declared type, or derived under a root), the ranked file-name
// lookup over their patterns, the reader's faults, and, where the machine has one,
// the platform's own MIME database.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationFault.h"
#include "DiagnosticTold.h"
#include "LogExpect.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "Prerequisites.h"
#include "RunTogether.h"
#include "SyslogCapture.h"
#include "SystemMimeDatabase.h"
#include "TestPaths.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTType;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::cxxAllocations;
using nalout_test::SyslogCapture;
using nalout_test::xmlAllocations;
using Strings = std::vector<std::string>;
using Code = NALOUTDiagnostic::Code;

std::string fixture(const std::string& name) {
    return nalout_test::dataFile("mime-info/" + name);
}

std::string derived(const std::string& rest) {
    return "org.freedesktop.mime." + rest;
}

const NALOUTType* find(const NALOUTTypeMapping& registry, const std::string& id) {
    const auto found = registry.getTypes().find(id);
    return found == registry.getTypes().end() ? nullptr : &found->second;
}

// The packages before the declarations, as the system sources order them.
const NALOUTTypeMapping& packagesAndDeclarations() {
    static const NALOUTTypeMapping registry(Strings{fixture("packages.xml"), fixture("declared.xml")});
    return registry;
}

// The same registry linked into the table the tool's queries walk.
const NALOUTTypeDatabase& packagesAndDeclarationsTable() {
    static const std::unique_ptr<NALOUTTypeDatabase> table = NALOUTTypeDatabase::of(packagesAndDeclarations());
    return *table;
}

TEST(MimeInfoReader, LoadsBesideDeclarationsWithoutLogging) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{fixture("packages.xml"), fixture("declared.xml")});
    EXPECT_TRUE(registry.isValid());
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(registry.getSourceReports().size(), 2u);
    EXPECT_TRUE(registry.getSourceReports()[0].loaded);
    EXPECT_EQ(registry.getSourceReports()[0].declarations, 14u);
}

// What each derived type holds: untranslated comment, MIME type then aliases,
// "*.ext" patterns (compound ones too) as extensions, conformance through the
// same mapping, or a root.
struct DerivedCase {
    const char* mimeType;
    std::string id;
    std::string desc;
    Strings mimeTypes;
    Strings exts;
    Strings conformTo;
};

class DerivedTypes : public ::testing::TestWithParam<DerivedCase> {};

TEST_P(DerivedTypes, HoldWhatThePackageSays) {
    const DerivedCase& expected = GetParam();
    const NALOUTType* record = find(packagesAndDeclarations(), expected.id);
    ASSERT_NE(record, nullptr) << expected.id;
    EXPECT_EQ(record->getDesc(), expected.desc);
    EXPECT_EQ(record->getMimeTypes(), expected.mimeTypes);
    EXPECT_EQ(record->getOwnExts(), expected.exts);
    EXPECT_EQ(record->getConformTo(), expected.conformTo);
    EXPECT_EQ(packagesAndDeclarations().getTypesForMimeType(expected.mimeType), Strings{expected.id});
}

INSTANTIATE_TEST_SUITE_P(
    MimeInfo, DerivedTypes,
    ::testing::Values(
        // Text without a parent: under text/plain's type, here a declared one.
        DerivedCase{"text/x-sample",
                    derived("text.x-sample"),
                    "Sample text",
                    {"text/x-sample"},
                    {"smp", "tar.smp"},
                    {"public.plain-text"}},
        // A chain a -> b -> c, c without a parent and no octet-stream known: data.
        DerivedCase{"application/x-chain-a",
                    derived("application.x-chain-a"),
                    "Chain A",
                    {"application/x-chain-a", "application/x-chain-alias"},
                    {},
                    {derived("application.x-chain-b")}},
        DerivedCase{"application/x-chain-b",
                    derived("application.x-chain-b"),
                    "",
                    {"application/x-chain-b"},
                    {},
                    {derived("application.x-chain-c")}},
        DerivedCase{"application/x-chain-c",
                    derived("application.x-chain-c"),
                    "",
                    {"application/x-chain-c"},
                    {"so"},
                    {"public.data"}},
        // An alias as a parent names its MIME type; an alias finds its type too.
        DerivedCase{"application/x-chain-alias",
                    derived("application.x-chain-a"),
                    "Chain A",
                    {"application/x-chain-a", "application/x-chain-alias"},
                    {},
                    {derived("application.x-chain-b")}},
        DerivedCase{"application/x-by-alias",
                    derived("application.x-by-alias"),
                    "",
                    {"application/x-by-alias"},
                    {},
                    {derived("application.x-chain-a")}},
        // A cycle: the edge that closes it is dropped, so the last one reaches a root.
        DerivedCase{"application/x-cycle-one",
                    derived("application.x-cycle-one"),
                    "",
                    {"application/x-cycle-one"},
                    {},
                    {derived("application.x-cycle-two")}},
        DerivedCase{"application/x-cycle-two",
                    derived("application.x-cycle-two"),
                    "",
                    {"application/x-cycle-two"},
                    {},
                    {"public.data"}},
        // A parent only a declaration knows; a case-sensitive "*.S" is an extension.
        DerivedCase{"text/x-upper", derived("text.x-upper"), "", {"text/x-upper"}, {"S"}, {"public.plain-text"}},
        // Aliases naming the type's own MIME type, in any letter case, are not listed again.
        DerivedCase{"Text/X-Lower", derived("text.x-lower"), "", {"text/x-lower"}, {"s"}, {"public.plain-text"}},
        // Media roots.
        DerivedCase{"image/x-sample", derived("image.x-sample"), "", {"image/x-sample"}, {"simg"}, {"public.image"}},
        DerivedCase{
            "font/x-sample", derived("font.x-sample"), "", {"font/x-sample"}, {"otf", "sfont"}, {"public.font"}},
        // Escaped characters; globs outside the namespace or nested elsewhere unread.
        DerivedCase{"application/vnd.x+y.z",
                    derived("application.vnd.x_2By.z"),
                    "",
                    {"application/vnd.x+y.z"},
                    {},
                    {"public.data"}}),
    [](const ::testing::TestParamInfo<DerivedCase>& info) {
        std::string name;
        for (char c : std::string(info.param.mimeType)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// Derived identifiers are one-to-one: the media type's '.' is escaped, the
// subtype's kept, so x.y/z and x/y.z are two types; letter case does not count.
TEST(MimeInfoMapping, DerivedIdentifiersKeepMimeTypesApart) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{fixture("identifiers.xml")});
    ASSERT_TRUE(registry.isValid());
    EXPECT_TRUE(log.lines().empty());
    const struct {
        const char* mimeType;
        std::string id;
    } cases[] = {
        {"x.y/z", derived("x_2Ey.z")}, {"x/y.z", derived("x.y.z")},   {"x.y/z.z", derived("x_2Ey.z.z")},
        {"x/y_z", derived("x.y_5Fz")}, {"x/y+z", derived("x.y_2Bz")}, {"x/caf\xC3\xA9", derived("x.caf_C3_A9")},
    };
    for (const auto& c : cases) {
        const NALOUTType* record = find(registry, c.id);
        ASSERT_NE(record, nullptr) << c.mimeType;
        EXPECT_EQ(registry.getTypesForMimeType(c.mimeType), Strings{c.id}) << c.mimeType;
    }
    EXPECT_EQ(registry.getTypeMimeTypes(derived("x_2Ey.z.z")), Strings{"X.Y/Z.Z"});
    EXPECT_EQ(registry.getTypes().size(), std::size(cases));
}

// A MIME type without parents goes under the root its media type names, when a
// source declares that root, else under what claims application/octet-stream
// (inode/ types excepted), else public.data.
TEST(MimeInfoMapping, TypesWithoutParentsGoUnderTheirRoots) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{fixture("roots.xml"), fixture("roots-declared.xml")});
    ASSERT_TRUE(registry.isValid());
    const struct {
        const char* mimeType;
        std::string id;
        Strings conformTo;
    } cases[] = {
        {"audio/x-root-test", derived("audio.x-root-test"), {"public.audio"}},
        {"video/x-root-test", derived("video.x-root-test"), {"public.movie"}},
        {"inode/directory", derived("inode.directory"), {"public.folder"}},
        {"inode/x-root-test", derived("inode.x-root-test"), {"public.data"}},
        {"text/x-root-test", derived("text.x-root-test"), {"public.plain-text"}},
        {"application/x-root-test", derived("application.x-root-test"), {"public.data"}},
        // No image type is declared: the octet-stream claim takes it.
        {"image/x-root-test", derived("image.x-root-test"), {"public.data"}},
    };
    for (const auto& c : cases) {
        const NALOUTType* record = find(registry, c.id);
        ASSERT_NE(record, nullptr) << c.mimeType;
        EXPECT_EQ(record->getConformTo(), c.conformTo) << c.mimeType;
    }
    EXPECT_TRUE(log.lines().empty());
}

// text/plain of a package, unclaimed, has no parent: it is no text type below
// itself but goes under application/octet-stream's type or public.data, as any
// other type; the text types without parents go under it.
TEST(MimeInfoMapping, TextPlainOfItsOwnGoesUnderTheDataRoots) {
    const struct {
        Strings sources;
        Strings plainConformsTo;
    } cases[] = {
        // Nothing to go under.
        {{fixture("plain-text.xml")}, {}},
        {{fixture("plain-text.xml"), fixture("data-declared.xml")}, {"public.data"}},
        {{fixture("plain-text.xml"), fixture("stream-declared.xml")}, {"test.stream"}},
        {{fixture("plain-text.xml"), fixture("octet-stream.xml")}, {derived("application.octet-stream")}},
        {{fixture("plain-text.xml"), fixture("octet-stream.xml"), fixture("data-declared.xml")},
         {derived("application.octet-stream")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sources.back());
        SyslogCapture log;
        const NALOUTTypeMapping registry(c.sources);
        ASSERT_TRUE(registry.isValid());
        const NALOUTType* plain = find(registry, derived("text.plain"));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->getConformTo(), c.plainConformsTo);
        const NALOUTType* note = find(registry, derived("text.x-note"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getConformTo(), Strings{derived("text.plain")});
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(MimeInfoMapping, AClaimedMimeTypeIsTheDeclaredTypeUnchanged) {
    const NALOUTTypeMapping& registry = packagesAndDeclarations();
    // image/png: claimed by name (compared without case); the declaration is kept.
    const NALOUTType* png = find(registry, "test.png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->getDesc(), "Declared PNG");
    EXPECT_EQ(png->getOwnExts(), Strings{"png"});
    EXPECT_EQ(png->getConformTo(), Strings{"public.image"});
    EXPECT_EQ(find(registry, derived("image.png")), nullptr);
    EXPECT_EQ(registry.getTypesForMimeType("image/png"), Strings{"test.png"});
    // Claimed through an alias: no derived twin, its patterns find the declared type.
    EXPECT_EQ(find(registry, derived("application.x-new-name")), nullptr);
    EXPECT_EQ(registry.getRankedTypesForFileName("a.newname"), Strings{"test.claimed-by-alias"});
    // Passed over: unknown elements, translations.
    EXPECT_EQ(find(registry, derived("application.x-never")), nullptr);
    for (const auto& entry : registry.getTypes()) {
        EXPECT_EQ(entry.second.getDesc().find("Beispiel"), std::string::npos);
    }
}

// An alias that is also a MIME type of its own names that type: as a parent, as
// the root application/octet-stream, and by its patterns.
TEST(MimeInfoMapping, AnAliasDefinedInItsOwnRightKeepsItsOwnType) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{fixture("aliases.xml")});
    ASSERT_TRUE(registry.isValid());
    EXPECT_TRUE(log.lines().empty());
    const NALOUTType* second = find(registry, derived("application.x-second"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getDesc(), "Second in its own right");
    EXPECT_EQ(second->getMimeTypes(), Strings{"application/x-second"});
    EXPECT_EQ(registry.getRankedTypesForFileName("a.second"), Strings{derived("application.x-second")});
    const struct {
        std::string id;
        Strings conformTo;
    } cases[] = {
        {derived("application.x-below-second"), {derived("application.x-second")}},
        {derived("application.x-second"), {derived("application.octet-stream")}},
        {derived("application.x-first"), {derived("application.octet-stream")}},
        {derived("application.x-stream-alias"), {derived("application.octet-stream")}},
        {derived("application.octet-stream"), {}},
    };
    for (const auto& c : cases) {
        const NALOUTType* record = find(registry, c.id);
        ASSERT_NE(record, nullptr) << c.id;
        EXPECT_EQ(record->getConformTo(), c.conformTo) << c.id;
    }
    EXPECT_EQ(registry.getTypeDesc(derived("application.octet-stream")), "Stream in its own right");
}

struct RankCase {
    const char* name;
    Strings ranked;
};

class Ranking : public ::testing::TestWithParam<RankCase> {};

TEST_P(Ranking, BestFirst) {
    EXPECT_EQ(packagesAndDeclarations().getRankedTypesForFileName(GetParam().name), GetParam().ranked)
        << GetParam().name;
    EXPECT_EQ(packagesAndDeclarationsTable().getRankedTypesForFileName(GetParam().name), GetParam().ranked)
        << GetParam().name << ", through the table";
}

INSTANTIATE_TEST_SUITE_P(
    MimeInfo, Ranking,
    ::testing::Values(
        RankCase{"a.smp", {derived("text.x-sample")}}, RankCase{"dir/a.TAR.SMP", {derived("text.x-sample")}},
        // Literal names first, ignoring case unless case-sensitive.
        RankCase{"Samplefile", {derived("text.x-sample")}}, RankCase{"samplefile", {derived("text.x-sample")}},
        RankCase{"CORE", {derived("text.x-upper")}}, RankCase{"core", {}},
        // The higher weight wins over the longer pattern: README* (10) against *.txt.
        RankCase{"README", {derived("application.x-chain-b")}}, RankCase{"README.txt", {"public.plain-text"}},
        // *.so.[0-9]* (60) against *.[1-9] (50); a plain suffix.
        RankCase{"libz.so.1", {derived("application.x-chain-c")}},
        RankCase{"Samplefile.1", {derived("application.x-chain-a")}},
        RankCase{"libz.so", {derived("application.x-chain-c")}},
        // A case-sensitive pattern before a folded one of the same length and weight.
        RankCase{"x.S", {derived("text.x-upper"), derived("text.x-lower")}}, RankCase{"x.s", {derived("text.x-lower")}},
        // A claimed MIME type's patterns give the declared type.
        RankCase{"a.apng", {"test.png"}}, RankCase{"a.PNG", {"test.png"}},
        // At a tie the declared type first; the higher weight alone.
        RankCase{"f.otf", {"test.otf-font", derived("font.x-sample")}}, RankCase{"f.sfont", {derived("font.x-sample")}},
        RankCase{"nothing.zzz", {}}, RankCase{"dir.d/", {}},
        // A case-sensitive literal name or glob matches the name's own case alone.
        RankCase{"Buildfile", {derived("text.x-upper")}}, RankCase{"buildfile", {}}, RankCase{"BUILDFILE", {}},
        RankCase{"NOTES-today", {derived("text.x-upper")}}, RankCase{"notes-today", {}}, RankCase{"Notes-today", {}},
        // A literal name longer than 32 bytes.
        RankCase{"A-Literal-Name-Of-Forty-One-Characters-XY", {derived("text.x-sample")}}),
    [](const ::testing::TestParamInfo<RankCase>& info) { return "case" + std::to_string(info.index); });

// The MIME type of a name: the package pattern's own name for the first type's
// best match, else that type's preferred MIME type.
TEST(MimeInfoMapping, TheMimeTypeOfANameIsItsBestPackagePatterns) {
    const struct {
        const char* name;
        const char* mimeType;
    } cases[] = {
        // The declared type claims IMAGE/PNG; the package names it image/png.
        {"a.png", "image/png"},
        {"a.apng", "image/png"},
        // Claimed through an alias: the package's own name, not the alias.
        {"x.newname", "application/x-new-name"},
        // A declared extension alone: the type's preferred MIME type.
        {"a.txt", "text/plain"},
        // The declared type that wins the tie declares no MIME type; the package's
        // pattern is another type's.
        {"f.otf", ""},
        {"x.S", "text/x-upper"},
        {"libz.so.1", "application/x-chain-c"},
        {"nothing.zzz", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packagesAndDeclarations().getMimeTypeForFileName(c.name), c.mimeType) << c.name;
        EXPECT_EQ(packagesAndDeclarationsTable().getMimeTypeForFileName(c.name), c.mimeType) << c.name;
    }
}

// Among the packages' patterns at a tie: a later source first, then the order in
// which they were read (not the MIME types' names).
TEST(MimeInfoMapping, TiesAmongPackagesGoByReadingOrder) {
    const NALOUTTypeMapping registry(Strings{fixture("ties.xml"), fixture("later")});
    EXPECT_EQ(registry.getRankedTypesForFileName("x.tie"),
              (Strings{derived("application.x-zeta"), derived("application.x-alpha")}));
    EXPECT_EQ(registry.getMimeTypeForFileName("x.tie"), "application/x-zeta");
    EXPECT_EQ(registry.getRankedTypesForFileName("x.later"),
              (Strings{derived("application.x-beta"), derived("application.x-zeta"), derived("application.x-alpha")}));
    EXPECT_EQ(registry.getMimeTypeForFileName("x.later"), "application/x-beta");
}

// Names no lookup should be slow on or trip over: long, all dots, every byte but
// NUL; patterns full of stars and brackets. Each gets an answer (or none) in time
// linear in the name.
TEST(MimeInfoMapping, HostileNamesAndPatternsGetAnAnswer) {
    const NALOUTTypeMapping registry(Strings{fixture("hostile-patterns.xml"), fixture("declared.xml")});
    const std::string longName(64 * 1024, 'a');
    const std::string dots(64 * 1024, '.');
    std::string binary;
    for (int c = 1; c < 256; ++c) {
        binary += static_cast<char>(c);
    }
    EXPECT_EQ(registry.getRankedTypesForFileName(longName), Strings{derived("application.x-stars")});
    EXPECT_EQ(registry.getRankedTypesForFileName(longName + "b"), Strings{derived("application.x-stars")});
    EXPECT_EQ(registry.getRankedTypesForFileName(dots), Strings{});
    EXPECT_EQ(registry.getTypesForFileName(dots), Strings{});
    EXPECT_EQ(registry.getRankedTypesForFileName(dots + "txt"), Strings{"public.plain-text"});
    // The glob of stars is the longer pattern, at the same weight as *.txt.
    EXPECT_EQ(registry.getRankedTypesForFileName(longName + ".txt"), Strings{derived("application.x-stars")});
    EXPECT_EQ(registry.getRankedTypesForFileName("x[y"), Strings{derived("application.x-bracket")});
    EXPECT_EQ(registry.getRankedTypesForFileName("x*"), Strings{derived("application.x-escaped")});
    EXPECT_EQ(registry.getRankedTypesForFileName("xy"), Strings{});
    EXPECT_EQ(registry.getRankedTypesForFileName(binary), Strings{});
    EXPECT_EQ(registry.getMimeTypeForFileName(binary + ".txt"), "text/plain");
}

// The first ranked lookups of many threads at once build the index once and all
// get the same answers.
TEST(MimeInfoMapping, ConcurrentFirstRankedLookupsAgree) {
    const NALOUTTypeMapping registry(Strings{fixture("packages.xml"), fixture("declared.xml")});
    constexpr int kThreads = 8;
    std::vector<Strings> answers(kThreads);
    nalout_test::runTogether(kThreads, [&](int t) {
        for (const char* name : {"f.otf", "x.S", "README", "libz.so.1", "a.apng"}) {
            const Strings ranked = registry.getRankedTypesForFileName(name);
            answers[t].insert(answers[t].end(), ranked.begin(), ranked.end());
        }
    });
    for (const Strings& answer : answers) {
        EXPECT_EQ(answer, answers[0]);
    }
    EXPECT_EQ(answers[0].size(), 7u);
}

// getTypesForFileName keeps its rule over every stored type's own extensions.
TEST(MimeInfoMapping, TypesForFileNameStillAscendingOverOwnExtensions) {
    EXPECT_EQ(packagesAndDeclarations().getTypesForFileName("f.otf"),
              (Strings{derived("font.x-sample"), "test.otf-font"}));
    EXPECT_EQ(packagesAndDeclarations().getTypesForFileName("libz.so.1"), Strings{});
}

// Declaration files alone: the ranked answer is getTypesForFileName's.
TEST(MimeInfoMapping, RankedIsTheOldAnswerForDeclarationsAlone) {
    const NALOUTTypeMapping registry(Strings{nalout_test::dataFile("queries/file-name-extensions.xml")});
    for (const char* name : {"IMG_0001.JPG", "/tmp/backup.tar.gz", "a.gz", ".bashrc", "x..jpg", "scan.jfif", "README",
                             "a.b.", "photo.jpeg"}) {
        EXPECT_EQ(registry.getRankedTypesForFileName(name), registry.getTypesForFileName(name)) << name;
    }
}

TEST(MimeInfoMapping, LaterPackagesAddToAndOverrideEarlierOnes) {
    const NALOUTTypeMapping registry(
        Strings{fixture("packages.xml"), fixture("override.xml"), fixture("declared.xml")});
    const NALOUTType* sample = find(registry, derived("text.x-sample"));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getDesc(), "Sample text, overridden");
    EXPECT_EQ(sample->getOwnExts(), Strings{"smp2"});
    EXPECT_EQ(registry.getRankedTypesForFileName("a.smp"), Strings{});
    EXPECT_EQ(registry.getRankedTypesForFileName("a.smp2"), Strings{derived("text.x-sample")});
    // The glob before glob-deleteall in the same element is dropped too.
    EXPECT_EQ(registry.getRankedTypesForFileName("a.dropped"), Strings{});
}

// The path constructor reads a package too; with nothing declared there is no root
// to go under, and nothing is logged.
TEST(MimeInfoMapping, PathConstructorReadsAPackageAlone) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(fixture("packages.xml"));
    EXPECT_TRUE(registry.isValid());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(registry.getTypes().size(), 14u);
    const NALOUTType* sample = find(registry, derived("text.x-sample"));
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->getConformTo().empty());
    EXPECT_EQ(registry.getRankedTypesForFileName("a.png"), Strings{derived("image.png")});
}

// Found as a package whatever precedes the root, with the namespace on a prefix;
// an element of no namespace inside is passed over.
TEST(MimeInfoReader, PrefixedNamespaceAfterADocumentTypeDeclaration) {
    const NALOUTTypeMapping registry(Strings{fixture("prefixed.xml")});
    EXPECT_TRUE(registry.isValid());
    const NALOUTType* prefixed = find(registry, derived("application.x-prefixed"));
    ASSERT_NE(prefixed, nullptr);
    EXPECT_EQ(prefixed->getDesc(), "Prefixed package");
    EXPECT_EQ(prefixed->getOwnExts(), Strings{"pfx1"});
}

using nalout_test::Told;
using nalout_test::toldBy;

std::vector<Told> mimeInfoFaults(const std::vector<NALOUTDiagnostic>& diagnostics) {
    std::vector<Told> told;
    for (const NALOUTDiagnostic& d : diagnostics) {
        if (d.origin == NALOUTDiagnostic::Origin::MimeInfo) {
            told.push_back(toldBy(d));
        }
    }
    return told;
}

TEST(MimeInfoFaults, ElementFaultsAreNotedAndReadPast) {
    SyslogCapture log;
    std::vector<NALOUTDiagnostic> diagnostics;
    const NALOUTTypeMapping registry(Strings{fixture("faults.xml")},
                                     [&](const NALOUTDiagnostic& d) { diagnostics.push_back(d); });
    EXPECT_TRUE(registry.isValid());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(mimeInfoFaults(diagnostics), (std::vector<Told>{{Code::MimeInfoValueMissing, LOG_WARNING, 6},
                                                              {Code::GlobAttributeInvalid, LOG_WARNING, 7},
                                                              {Code::GlobAttributeInvalid, LOG_WARNING, 8},
                                                              {Code::MimeInfoValueMissing, LOG_WARNING, 9},
                                                              {Code::MimeInfoValueMissing, LOG_WARNING, 10},
                                                              {Code::GlobAttributeInvalid, LOG_WARNING, 12}}));
    for (const NALOUTDiagnostic& d : diagnostics) {
        EXPECT_EQ(d.path, fixture("faults.xml"));
    }
    const NALOUTType* faulty = find(registry, derived("application.x-faulty"));
    ASSERT_NE(faulty, nullptr);
    EXPECT_EQ(faulty->getOwnExts(), (Strings{"heavy", "odd", "full", "over"}));
}

// A package that cannot be read is skipped whole, with the skip line alone in the
// log; the other sources are kept.
struct SkippedCase {
    const char* file;
    Code fault;
    long line;
};

class SkippedPackages : public ::testing::TestWithParam<SkippedCase> {};

TEST_P(SkippedPackages, AreSkippedLikeAFailingDeclarationFile) {
    const std::string path = fixture(GetParam().file);
    SyslogCapture log;
    std::vector<NALOUTDiagnostic> diagnostics;
    const NALOUTTypeMapping registry(Strings{path, fixture("declared.xml")},
                                     [&](const NALOUTDiagnostic& d) { diagnostics.push_back(d); });
    EXPECT_FALSE(registry.isValid());
    EXPECT_EQ(log.lines(), std::vector<nalout_test::LogLine>{nalout_test::skippedSource(path, "failed to load")});
    EXPECT_EQ(mimeInfoFaults(diagnostics), (std::vector<Told>{{GetParam().fault, LOG_ERR, GetParam().line}}));
    EXPECT_FALSE(registry.getSourceReports()[0].loaded);
    EXPECT_TRUE(registry.getSourceReports()[0].read);
    EXPECT_NE(find(registry, "test.png"), nullptr);
    EXPECT_EQ(find(registry, derived("application.x-kept-until-the-fault")), nullptr);
    EXPECT_EQ(registry.getRankedTypesForFileName("a.kept"), Strings{});
}

INSTANTIATE_TEST_SUITE_P(MimeInfo, SkippedPackages,
                         ::testing::Values(SkippedCase{"truncated.xml", Code::MimeInfoNotWellFormed, 0}),
                         [](const ::testing::TestParamInfo<SkippedCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// A mime-type without a valid type is skipped alone, with its located fault and
// nothing in the log; the package's other types load.
TEST(MimeInfoFaults, AMimeTypeWithoutAValidTypeIsSkippedAlone) {
    const std::string path = fixture("without-type.xml");
    SyslogCapture log;
    std::vector<NALOUTDiagnostic> diagnostics;
    const NALOUTTypeMapping registry(Strings{path, fixture("declared.xml")},
                                     [&](const NALOUTDiagnostic& d) { diagnostics.push_back(d); });
    EXPECT_TRUE(registry.isValid());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(mimeInfoFaults(diagnostics), (std::vector<Told>{{Code::MimeTypeWithoutType, LOG_ERR, 8}}));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].path, path);
    EXPECT_TRUE(registry.getSourceReports()[0].loaded);
    EXPECT_EQ(registry.getSourceReports()[0].declarations, 2u);
    EXPECT_NE(find(registry, derived("application.x-kept-until-the-fault")), nullptr);
    EXPECT_EQ(registry.getRankedTypesForFileName("a.kept"), Strings{derived("application.x-kept-until-the-fault")});
    EXPECT_EQ(registry.getRankedTypesForFileName("a.lost"), Strings{});
    EXPECT_EQ(registry.getRankedTypesForFileName("a.after"), Strings{derived("application.x-after-the-fault")});
}

// Only shared-mime-info's namespace makes a package; another goes to the
// declaration file reader, whose lines it gets.
TEST(MimeInfoFaults, AnotherNamespaceIsNoPackage) {
    const std::string path = fixture("other-namespace.xml");
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{path});
    EXPECT_FALSE(registry.isValid());
    EXPECT_EQ(log.lines(), (std::vector<nalout_test::LogLine>{nalout_test::err("expect plist as root\n"),
                                                              nalout_test::skippedSource(path, "failed to load")}));
}

// What a load of the packages and declarations answers, for the allocation tests.
struct Loaded {
    bool valid = false;
    std::size_t types = 0;
    Strings ranked;
    Strings conformTo;
    std::size_t told = 0;
    bool operator==(const Loaded& o) const {
        return valid == o.valid && types == o.types && ranked == o.ranked && conformTo == o.conformTo && told == o.told;
    }
};

Loaded loadPackagesAndDeclarations() {
    SyslogCapture log;
    Loaded loaded;
    const NALOUTTypeMapping registry(Strings{fixture("packages.xml"), fixture("faults.xml"), fixture("declared.xml")},
                                     [&loaded](const NALOUTDiagnostic&) { ++loaded.told; });
    loaded.valid = registry.isValid();
    loaded.types = registry.getTypes().size();
    loaded.ranked = registry.getRankedTypesForFileName("f.otf");
    const NALOUTType* sample = find(registry, derived("text.x-sample"));
    if (sample != nullptr) {
        loaded.conformTo = sample->getConformTo();
    }
    return loaded;
}

// Every allocation of a load, the packages' mapping and the ranked index failing in
// turn: std::bad_alloc out of the call with nothing left behind, or the full answer.
TEST(MimeInfoAllocation, EveryAllocationFailureEndsInTheFullLoadOrBadAlloc) {
    const Loaded expected = loadPackagesAndDeclarations();
    ASSERT_EQ(expected.ranked, (Strings{"test.otf-font", derived("font.x-sample")}));
    cxxAllocations.count();
    loadPackagesAndDeclarations();
    const long allocations = cxxAllocations.disarm();
    for (long n = 1; n <= allocations + 1; n += n < 2000 ? 1 : 7) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        const long liveBefore = cxxAllocations.liveBlocks();
        bool threw = false;
        cxxAllocations.failAt(n);
        try {
            const Loaded loaded = loadPackagesAndDeclarations();
            cxxAllocations.disarm();
            EXPECT_EQ(loaded, expected);
        } catch (const std::bad_alloc&) {
            cxxAllocations.disarm();
            threw = true;
        }
        EXPECT_EQ(threw, n <= allocations);
        EXPECT_EQ(cxxAllocations.liveBlocks(), liveBefore) << "blocks left behind";
    }
}

// libxml2 running out of memory while a package is read: the package is skipped, as
// one that cannot be read, or read whole; libxml2's blocks are all given back.
TEST(MimeInfoAllocation, Libxml2AllocationFailureSkipsThePackageOrReadsIt) {
    ASSERT_EQ(nalout_test::xmlAllocatorSetupResult(), 0);
    const Loaded expected = loadPackagesAndDeclarations();
    xmlAllocations.count();
    loadPackagesAndDeclarations();
    const long allocations = xmlAllocations.disarm();
    ASSERT_GT(allocations, 20);
    for (long n = 1; n <= allocations + 1; ++n) {
        SCOPED_TRACE("libxml2 allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        const long liveBefore = xmlAllocations.liveBlocks();
        xmlAllocations.failAt(n);
        const Loaded loaded = loadPackagesAndDeclarations();
        xmlAllocations.disarm();
        // libxml2 may also tell of a failure it recovered from: the count is not compared.
        if (loaded.valid) {
            EXPECT_EQ(loaded.types, expected.types);
            EXPECT_EQ(loaded.ranked, expected.ranked);
            EXPECT_EQ(loaded.conformTo, expected.conformTo);
        } else {
            EXPECT_LT(loaded.types, expected.types);
        }
        EXPECT_EQ(xmlAllocations.liveBlocks(), liveBefore) << "libxml2 blocks left behind";
    }
}

// ---------------------------------------------------------------------------
// The machine's own MIME database, with the shipped declarations.
// ---------------------------------------------------------------------------

constexpr auto& kPackages = nalout_test::kSystemPackages;
constexpr auto& kGlobs = nalout_test::kSystemGlobs;
using nalout_test::haveSystemDatabase;
using nalout_test::sampleNameOf;

#define NALOUT_SKIP_WITHOUT_SYSTEM_DATABASE() NALOUT_SKIP_UNLESS(haveSystemDatabase(), nalout_test::kNoSystemDatabase)

const NALOUTTypeMapping& systemRegistry() {
    static const NALOUTTypeMapping registry(Strings{kPackages, NALOUT_SHIPPED_DATA_FILE});
    return registry;
}

// The platform's package directories that exist come first, lowest precedence.
TEST(SystemMimeDatabase, PackageDirectoriesComeFirstAmongTheSystemSources) {
    Strings expected;
    struct stat status;
    for (const char* packages : {"/usr/share/mime/packages", "/usr/local/share/mime/packages"}) {
        if (stat(packages, &status) == 0 && S_ISDIR(status.st_mode)) {
            expected.push_back(packages);
        }
    }
    expected.push_back("/usr/nalo/share/nalotalven/uttype.xml");
    const Strings sources = NALOUTTypeMapping::systemSources();
    ASSERT_GE(sources.size(), expected.size());
    EXPECT_EQ(Strings(sources.begin(), sources.begin() + static_cast<long>(expected.size())), expected);
}

TEST(SystemMimeDatabase, EveryPatternResolvesToAType) {
    NALOUT_SKIP_WITHOUT_SYSTEM_DATABASE();
    EXPECT_TRUE(systemRegistry().isValid());
    std::ifstream globs(kGlobs);
    std::string line;
    std::size_t patterns = 0;
    while (std::getline(globs, line)) {
        if (line.empty() || line[0] == '#' || line.find("__NOGLOBS__") != std::string::npos) {
            continue;
        }
        // weight:type:pattern[:flags]
        std::istringstream fields(line);
        std::string weight, type, pattern;
        std::getline(fields, weight, ':');
        std::getline(fields, type, ':');
        std::getline(fields, pattern, ':');
        ++patterns;
        const std::string name = sampleNameOf(pattern);
        const Strings ranked = systemRegistry().getRankedTypesForFileName(name);
        EXPECT_FALSE(ranked.empty()) << pattern << " (" << type << "): " << name;
    }
    EXPECT_GT(patterns, 500u);
}

// Names and GIO's answer for them by name (g_content_type_guess), written down here.
TEST(SystemMimeDatabase, NamesGetGiosAnswer) {
    NALOUT_SKIP_WITHOUT_SYSTEM_DATABASE();
    const std::vector<std::pair<const char*, const char*>> names{
        {"photo.JPG", "image/jpeg"},
        {"Makefile", "text/x-makefile"},
        {"libc.so.6", "application/x-sharedlib"},
        {"ls.1", "application/x-troff-man"},
        {"x.pyc", "application/x-python-bytecode"},
        {"backup.tar.gz", "application/x-compressed-tar"},
        {"README", "text/x-readme"},
        {"README.txt", "text/plain"},
        {"x.desktop", "application/x-desktop"},
        {"config.h", "text/x-chdr"},
        {"main.cpp", "text/x-c++src"},
        {"x.C", "text/x-c++src"},
        {"notes.md", "text/markdown"},
        {"lib.la", "application/x-shared-library-la"},
        {"x.m4", "application/x-m4"},
        {"x.pas", "text/x-pascal"},
        {"x.adb", "text/x-adasrc"},
        {"core", "application/x-core"},
        {"page.svg", "image/svg+xml"},
        {"font.ttf", "font/ttf"},
        {"x.deb", "application/vnd.debian.binary-package"},
        {"ChangeLog", "text/x-changelog"},
        {"CMakeLists.txt", "text/x-cmake"},
        {"x.pl", "application/x-perl"},
        {"x.js", "application/javascript"},
        {"foo~", "application/x-trash"},
        {"x.gmo", "application/x-gettext-translation"},
        {"x.jar", "application/x-java-archive"},
        {"x.wav", "audio/x-wav"},
        {"x.yaml", "application/x-yaml"},
        // Kinds the platform tells apart, each a shipped subtype of a broader type.
        {"test.pbm", "image/x-portable-bitmap"},
        {"test.pgm", "image/x-portable-graymap"},
        {"test.ppm", "image/x-portable-pixmap"},
        {"balloon.jpf", "image/jpx"},
        {"balloon.jpm", "image/jpm"},
        {"sample.ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
        {"template.dot", "application/msword-template"},
        {"x.nrw", "image/x-nikon-nrw"},
        {"x.el", "text/x-emacs-lisp"},
        {"x.lisp", "text/x-common-lisp"},
        {"x.scm", "text/x-scheme"},
        // Extensions that belong to another type than a shipped one once declared.
        {"x.cl", "text/x-opencl-src"},
        {"x.aiff", "audio/x-aiff"},
        {"x.crt", "application/x-x509-ca-cert"},
        {"x.pem", "application/x-x509-ca-cert"},
        {"x.afm", "application/x-font-afm"},
        {"x.exe", "application/x-ms-dos-executable"},
    };
    for (const auto& name : names) {
        const Strings ranked = systemRegistry().getRankedTypesForFileName(name.first);
        ASSERT_FALSE(ranked.empty()) << name.first;
        const Strings mimeTypes = systemRegistry().getTypeMimeTypes(ranked.front());
        EXPECT_NE(std::find(mimeTypes.begin(), mimeTypes.end(), name.second), mimeTypes.end())
            << name.first << " -> " << ranked.front() << ", not " << name.second;
    }
}

// The shipped declarations against the platform's own. A declared extension ranks
// like a package pattern `*.EXT` of weight 50, and a declared type wins a tie: so a
// shipped type must claim the platform's answer for each extension it declares, or
// it turns that answer into its own.

constexpr char kAliases[] = "/usr/share/mime/aliases";
constexpr char kMimeTypes[] = "/usr/share/mime/types";

const NALOUTTypeMapping& shippedRegistry() {
    static const NALOUTTypeMapping registry(NALOUT_SHIPPED_DATA_FILE);
    return registry;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool contains(const Strings& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Each platform MIME type (lower case) with its aliases, from the compiled database.
std::map<std::string, Strings> platformMimeTypes() {
    std::map<std::string, Strings> names;
    std::ifstream types(kMimeTypes);
    for (std::string type; std::getline(types, type);) {
        if (!type.empty()) {
            names[lowerAscii(type)];
        }
    }
    std::ifstream aliases(kAliases);
    for (std::string alias, type; aliases >> alias >> type;) {
        names[lowerAscii(type)].push_back(lowerAscii(alias));
    }
    return names;
}

// Whether shipped type `id` claims `mimeType` or one of its aliases, compared as the
// library compares them.
bool claims(const std::string& id, const std::string& mimeType, const std::map<std::string, Strings>& platform) {
    Strings names{mimeType};
    const auto known = platform.find(lowerAscii(mimeType));
    if (known != platform.end()) {
        names.insert(names.end(), known->second.begin(), known->second.end());
    }
    for (const std::string& name : names) {
        if (contains(shippedRegistry().getTypesForMimeType(name), id)) {
            return true;
        }
    }
    return false;
}

struct PlatformAnswer {
    int weight;
    std::string mimeType;
};

// The platform's answer for a name matched by `*.EXT`, by EXT in lower case: the
// first case-folded line in globs2, which lists the highest weight first and, at one
// weight, in the platform's own order (the one GIO takes). Case-sensitive patterns
// are left out: at the same weight they rank before a declared extension, and every
// one of them is at 50. globs2 repeats each of them without its flag, for readers
// that predate flags; the repeat is left out too.
std::map<std::string, PlatformAnswer> platformAnswersByExtension() {
    std::map<std::string, PlatformAnswer> answers;
    std::ifstream globs(kGlobs);
    std::string caseSensitive;
    for (std::string line; std::getline(globs, line);) {
        if (line.empty() || line[0] == '#' || line.find("__NOGLOBS__") != std::string::npos) {
            continue;
        }
        std::istringstream fields(line);
        std::string weight, type, pattern, flags;
        std::getline(fields, weight, ':');
        std::getline(fields, type, ':');
        std::getline(fields, pattern, ':');
        std::getline(fields, flags);
        const std::string glob = weight + ":" + type + ":" + pattern;
        if (("," + flags + ",").find(",cs,") != std::string::npos) {
            EXPECT_GE(std::stoi(weight), 50) << line;
            caseSensitive = glob;
            continue;
        }
        if (glob == caseSensitive || pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 ||
            pattern.find_first_of("*?[", 2) != std::string::npos) {
            continue;
        }
        answers.emplace(lowerAscii(pattern.substr(2)), PlatformAnswer{std::stoi(weight), type});
    }
    return answers;
}

// The extensions the shipped file declares for another type than the one the platform
// lists first for them, at the same weight (README.md, "The platform's MIME
// database", lists the same).
struct DeliberateDifference {
    const char* extension;
    const char* platformMimeType;
    const char* reason;
};

const DeliberateDifference kDeliberateDifferences[] = {
    {"otf", "application/vnd.oasis.opendocument.formula-template",
     "an OpenType font (public.opentype-font, font/otf), where GIO answers an OpenDocument formula template: "
     "OpenType fonts are far the more common"},
    {"pot", "application/vnd.ms-powerpoint",
     "a gettext translation template (org.gnu.gettext-pot), where GIO answers a PowerPoint template: on this "
     "platform .pot files are gettext's"},
    {"opus", "audio/ogg",
     "Opus audio (org.xiph.opus, audio/x-opus+ogg), the platform's own narrower type for *.opus, where GIO answers "
     "its generic Ogg audio (audio/ogg)"},
};

TEST(SystemMimeDatabase, ShippedExtensionsKeepThePlatformsAnswer) {
    NALOUT_SKIP_WITHOUT_SYSTEM_DATABASE();
    const std::map<std::string, Strings> platform = platformMimeTypes();
    const std::map<std::string, PlatformAnswer> answers = platformAnswersByExtension();
    ASSERT_GT(answers.size(), 500u);
    std::set<std::string> differencesSeen;
    std::size_t compared = 0;
    for (const auto& entry : shippedRegistry().getTypes()) {
        for (const std::string& extension : entry.second.getOwnExts()) {
            const auto answer = answers.find(lowerAscii(extension));
            // A pattern of higher weight ranks before the declared extension anyway.
            if (answer == answers.end() || answer->second.weight > 50) {
                continue;
            }
            ++compared;
            const std::string& mimeType = answer->second.mimeType;
            const DeliberateDifference* deliberate = nullptr;
            for (const DeliberateDifference& difference : kDeliberateDifferences) {
                if (lowerAscii(extension) == difference.extension && mimeType == difference.platformMimeType) {
                    deliberate = &difference;
                }
            }
            if (deliberate != nullptr) {
                differencesSeen.insert(deliberate->extension);
                continue;
            }
            EXPECT_TRUE(claims(entry.first, mimeType, platform))
                << entry.first << " declares ." << extension << ", which the platform gives " << mimeType;
            // Claimed first, so that the MIME type told for the name is the platform's.
            const std::string preferred = lowerAscii(shippedRegistry().getPreferredMimeType(entry.first));
            const auto known = platform.find(lowerAscii(mimeType));
            EXPECT_TRUE(preferred == lowerAscii(mimeType) ||
                        (known != platform.end() && contains(known->second, preferred)))
                << entry.first << " prefers " << preferred << " to " << mimeType << " (." << extension << ")";
            // And so the registry of both answers the name with a type that claims it.
            const Strings ranked = systemRegistry().getRankedTypesForFileName("x." + extension);
            ASSERT_FALSE(ranked.empty()) << extension;
            EXPECT_TRUE(claims(ranked.front(), mimeType, platform))
                << "x." << extension << " -> " << ranked.front() << ", not " << mimeType;
        }
    }
    EXPECT_GT(compared, 200u);
    // Every deliberate difference is still one.
    for (const DeliberateDifference& difference : kDeliberateDifferences) {
        EXPECT_EQ(differencesSeen.count(difference.extension), 1u) << difference.extension << ": " << difference.reason;
    }
}

// A platform MIME type that the shipped file claims maps to the one shipped type that
// claims it or one of its aliases; and a type that claims one prefers a name the
// platform knows, the one programs hand to the platform's tools and handlers.
TEST(SystemMimeDatabase, EachClaimedPlatformMimeTypeHasOneShippedType) {
    NALOUT_SKIP_WITHOUT_SYSTEM_DATABASE();
    const std::map<std::string, Strings> platform = platformMimeTypes();
    ASSERT_GT(platform.size(), 500u);
    std::set<std::string> platformNames;
    std::set<std::string> claimingTypes;
    for (const auto& type : platform) {
        Strings names{type.first};
        names.insert(names.end(), type.second.begin(), type.second.end());
        std::set<std::string> claimedBy;
        for (const std::string& name : names) {
            platformNames.insert(name);
            for (const std::string& id : shippedRegistry().getTypesForMimeType(name)) {
                claimedBy.insert(id);
            }
        }
        EXPECT_LE(claimedBy.size(), 1u) << type.first << " is claimed by "
                                        << ::testing::PrintToString(Strings(claimedBy.begin(), claimedBy.end()));
        claimingTypes.insert(claimedBy.begin(), claimedBy.end());
    }
    EXPECT_GT(claimingTypes.size(), 150u);
    for (const std::string& id : claimingTypes) {
        const std::string preferred = shippedRegistry().getPreferredMimeType(id);
        EXPECT_EQ(platformNames.count(lowerAscii(preferred)), 1u) << id << " prefers " << preferred;
    }
}

}  // namespace
