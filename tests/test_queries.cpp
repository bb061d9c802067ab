// SPDX-License-Identifier: MIT
// The conformance test and the types-by-file-name query of the registry.
#include <gtest/gtest.h>

#include <syslog.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CResult.h"
#include "LogExpect.h"
#include "NALOUTTypeGetExts.h"
#include "NALOUTTypeMapping.h"
#include "ParamName.h"
#include "RunTogether.h"
#include "TestPaths.h"

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::LogLine;
using nalout_test::SyslogCapture;

namespace {

using nalout_test::takeCString;

using Ids = std::vector<std::string>;

const std::string kExtensionsFile = nalout_test::dataFile("queries/file-name-extensions.xml");
const std::string kConformanceFile = nalout_test::dataFile("queries/conformance-chain-and-cycle.xml");

const Ids kJpegTypes{"org.example.thumbnail", "public.jpeg"};

struct FileNameCase {
    const char* name;
    Ids expected;
};

void PrintTo(const FileNameCase& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

class TypesForFileName : public testing::TestWithParam<FileNameCase> {};

TEST_P(TypesForFileName, FindsTypesByTheirOwnExtension) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(kExtensionsFile);
    ASSERT_TRUE(registry.isValid());
    EXPECT_EQ(registry.getTypesForFileName(GetParam().name), GetParam().expected);
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypesForFileName,
    testing::Values(
        // Two types declare jpg: ascending, and public.jpeg (which declares it as jpg and JPG) once.
        FileNameCase{"photo.jpg", kJpegTypes}, FileNameCase{"IMG_0001.JPG", kJpegTypes},
        FileNameCase{"photo.jpeg", {"public.jpeg"}},
        // Only own extensions count: the child's jfif is not public.jpeg's.
        FileNameCase{"scan.jfif", {"com.example.jfif"}},
        // Compound extensions, longest first, with fallback to the last part.
        FileNameCase{"backup.tar.gz", {"public.tar-gzip"}}, FileNameCase{"backup.TAR.Gz", {"public.tar-gzip"}},
        FileNameCase{"notes.txt.gz", {"public.gzip"}}, FileNameCase{"my.backup.tar", {"public.tar"}},
        FileNameCase{"archive.tgz", {"public.tar-gzip"}},
        // No extension: no dot, a trailing dot (even though "b." is declared), nothing but dots, empty.
        FileNameCase{"README", {}}, FileNameCase{"photo.", {}}, FileNameCase{"a.b.", {}},
        FileNameCase{"x.b", {"com.example.letters"}}, FileNameCase{"...", {}}, FileNameCase{".", {}},
        FileNameCase{"", {}},
        // A dot that begins the base name starts no extension ("bashrc" is declared).
        FileNameCase{".bashrc", {}}, FileNameCase{".profile.bak", {"com.example.backup"}},
        FileNameCase{"..jpg", kJpegTypes},
        // Only the text after the last '/' is looked at ("b" and "d" are declared).
        FileNameCase{"/home/a.b/file", {}}, FileNameCase{"dir.d/", {}}, FileNameCase{"/home/a.b/photo.jpg", kJpegTypes},
        FileNameCase{"/home/user/.bashrc", {}},
        // A declared leading dot is literal text: ".jpg" needs the extension text ".jpg".
        FileNameCase{"x..jpg", {"com.example.dot-jpg"}},
        // Case folding is ASCII only: 'É' is not 'é'.
        FileNameCase{"menu.CAFé", {"com.example.cafe"}}, FileNameCase{"menu.CAFÉ", {}},
        // Not declared at all.
        FileNameCase{"song.mp3", {}}),
    [](const testing::TestParamInfo<FileNameCase>& info) {
        return nalout_test::paramName(info.index, info.param.name);
    });

TEST(TypesForFileNameRegistry, EmptyRegistryFindsNothing) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(nalout_test::dataFile("queries/does-not-exist.xml"));
    log.clear();
    EXPECT_EQ(registry.getTypesForFileName("photo.jpg"), Ids{});
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

// Building the index must not disturb what the registry already answers.
TEST(TypesForFileNameRegistry, ExistingLookupsAnswerTheSameAfterTheIndexIsBuilt) {
    const NALOUTTypeMapping registry(kExtensionsFile);
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& entry : registry.getTypes()) {
        before.emplace_back(registry.getTypeDesc(entry.first), registry.getTypeExts(entry.first));
    }
    ASSERT_EQ(registry.getTypeExts("public.jpeg"), "jpg jpeg JPG jfif");

    ASSERT_EQ(registry.getTypesForFileName("photo.jpg"), kJpegTypes);

    std::vector<std::pair<std::string, std::string>> after;
    for (const auto& entry : registry.getTypes()) {
        after.emplace_back(registry.getTypeDesc(entry.first), registry.getTypeExts(entry.first));
    }
    EXPECT_EQ(after, before);
}

TEST(TypesForFileNameRegistry, MovedRegistryKeepsAnsweringWhetherOrNotTheIndexWasBuilt) {
    NALOUTTypeMapping built(kExtensionsFile);
    ASSERT_EQ(built.getTypesForFileName("a.tar"), Ids{"public.tar"});
    NALOUTTypeMapping movedBuilt(std::move(built));
    EXPECT_EQ(movedBuilt.getTypesForFileName("photo.jpg"), kJpegTypes);
    EXPECT_EQ(built.getTypesForFileName("photo.jpg"), Ids{});  // moved from: empty, not a crash

    NALOUTTypeMapping assigned(kConformanceFile);
    ASSERT_EQ(assigned.getTypesForFileName("photo.jpg"), Ids{"public.jpeg"});
    assigned = NALOUTTypeMapping(kExtensionsFile);
    EXPECT_EQ(assigned.getTypesForFileName("photo.jpg"), kJpegTypes);
    EXPECT_TRUE(assigned.conformsTo("com.example.jfif", "public.jpeg"));
}

// Many first calls at once: one builds the index, all get the full answer.
TEST(TypesForFileNameRegistry, ConcurrentFirstCallsAllSeeTheWholeIndex) {
    constexpr int kThreads = 16;
    for (int round = 0; round < 5; ++round) {
        const NALOUTTypeMapping registry(kExtensionsFile);
        std::vector<Ids> jpeg(kThreads);
        std::vector<Ids> tarGz(kThreads);
        nalout_test::runTogether(kThreads, [&](int t) {
            jpeg[t] = registry.getTypesForFileName("photo.JPG");
            tarGz[t] = registry.getTypesForFileName("backup.tar.gz");
        });
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(jpeg[t], kJpegTypes) << "thread " << t;
            EXPECT_EQ(tarGz[t], Ids{"public.tar-gzip"}) << "thread " << t;
        }
    }
}

struct ConformanceCase {
    const char* id;
    const char* parent;
    bool expected;
};

void PrintTo(const ConformanceCase& c, std::ostream* out) {
    *out << c.id << " -> " << c.parent;
}

class ConformsTo : public testing::TestWithParam<ConformanceCase> {};

TEST_P(ConformsTo, FollowsStoredConformanceLists) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(kConformanceFile);
    ASSERT_TRUE(registry.isValid());
    EXPECT_EQ(log.lines(), std::vector<LogLine>{nalout_test::missingTypeWarning("com.example.undeclared")});
    log.clear();
    EXPECT_EQ(registry.conformsTo(GetParam().id, GetParam().parent), GetParam().expected);
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ConformsTo,
    testing::Values(
        // Itself, then one, two and three levels up; never downwards.
        ConformanceCase{"public.jpeg", "public.jpeg", true}, ConformanceCase{"public.jpeg", "public.image", true},
        ConformanceCase{"public.jpeg", "public.data", true}, ConformanceCase{"public.jpeg", "public.item", true},
        ConformanceCase{"public.item", "public.jpeg", false}, ConformanceCase{"public.image", "public.jpeg", false},
        // A declared conformance to an undeclared type counts, for the declarer only.
        ConformanceCase{"public.jpeg", "com.example.undeclared", true},
        ConformanceCase{"public.image", "com.example.undeclared", false},
        // ... and for the types below it, through the walk rather than the direct check.
        ConformanceCase{"com.example.progressive-jpeg", "com.example.undeclared", true},
        ConformanceCase{"com.example.progressive-jpeg", "public.item", true},
        // An undeclared id conforms to nothing, not even itself.
        ConformanceCase{"public.png", "public.png", false}, ConformanceCase{"public.png", "public.item", false},
        ConformanceCase{"", "", false},
        // Exact, case-sensitive.
        ConformanceCase{"PUBLIC.JPEG", "public.item", false}, ConformanceCase{"public.jpeg", "Public.Item", false},
        ConformanceCase{"public.jpeg", "public.item ", false},
        // Cycles: every member reaches the others and what the cycle leads to, and stops.
        ConformanceCase{"org.cycle.a", "org.cycle.c", true}, ConformanceCase{"org.cycle.c", "org.cycle.b", true},
        ConformanceCase{"org.cycle.a", "org.cycle.a", true}, ConformanceCase{"org.cycle.b", "public.item", true},
        ConformanceCase{"org.cycle.a", "public.image", false}, ConformanceCase{"org.self", "org.self", true},
        ConformanceCase{"org.self", "public.item", false}),
    [](const testing::TestParamInfo<ConformanceCase>& info) {
        return nalout_test::paramName(info.index, std::string(info.param.id) + " " + info.param.parent);
    });

// The C entry points answer from the process-wide registry, read from the fixed
// default path. These tests run only through run_with_default_file.sh with
// queries/file-name-extensions.xml at that path.

bool runsWithExtensionsFileAsDefault() {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    return fixture != nullptr && fixture == kExtensionsFile;
}

TEST(QueriesCEntry, AnswerLikeTheRegistryOfTheSameFile) {
    if (!runsWithExtensionsFileAsDefault()) {
        GTEST_SKIP() << "needs " << kExtensionsFile << " at the default path (run through run_with_default_file.sh)";
    }
    SyslogCapture log;
    EXPECT_EQ(takeCString(NALOUTTypeGetTypesForFileName("IMG_0001.JPG")), "org.example.thumbnail public.jpeg");
    EXPECT_EQ(log.lines(), std::vector<LogLine>{}) << "the default file should load cleanly";

    const NALOUTTypeMapping sameFile(kExtensionsFile);
    for (const char* name : {"backup.tar.gz", "notes.txt.gz", ".profile.bak", "x..jpg"}) {
        const Ids ids = sameFile.getTypesForFileName(name);
        ASSERT_EQ(ids.size(), 1u) << name;
        EXPECT_EQ(takeCString(NALOUTTypeGetTypesForFileName(name)), ids.front()) << name;
    }
    for (const char* none : {"README", ".bashrc", "a.b.", "dir.d/", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(NALOUTTypeGetTypesForFileName(none), nullptr) << (none == nullptr ? "null" : none);
    }

    EXPECT_EQ(NALOUTTypeConformsTo("com.example.jfif", "public.jpeg"), 1);
    EXPECT_EQ(NALOUTTypeConformsTo("public.jpeg", "public.jpeg"), 1);
    EXPECT_EQ(NALOUTTypeConformsTo("public.jpeg", "com.example.jfif"), 0);
    EXPECT_EQ(NALOUTTypeConformsTo("public.png", "public.png"), 0);
    EXPECT_EQ(NALOUTTypeConformsTo(nullptr, "public.jpeg"), 0);
    EXPECT_EQ(NALOUTTypeConformsTo("public.jpeg", nullptr), 0);
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

}  // namespace
