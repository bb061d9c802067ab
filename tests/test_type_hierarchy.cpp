// SPDX-License-Identifier: MIT
// The hierarchy as lists: a type's supertypes, its direct subtypes, and the set of
// extensions it collects, in C++ and through the C entry point.
#include <gtest/gtest.h>

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "CResult.h"
#include "LogExpect.h"
#include "NALOUTTypeDB.h"
#include "NALOUTTypeGetExts.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::LogLine;
using nalout_test::missingTypeWarning;
using nalout_test::SyslogCapture;
using nalout_test::takeCString;

using Strings = std::vector<std::string>;

const std::string kHierarchyFile = nalout_test::dataFile("hierarchy/diamond-and-cycle.xml");

// The registry of the fixture, loaded once per test suite.
class Hierarchy : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        SyslogCapture log;
        registry = new NALOUTTypeMapping(kHierarchyFile);
        loadLog = new std::vector<LogLine>(log.lines());
    }
    static void TearDownTestSuite() {
        delete registry;
        delete loadLog;
    }
    void SetUp() override {
        ASSERT_TRUE(registry->isValid());
        ASSERT_EQ(*loadLog, std::vector<LogLine>{missingTypeWarning("x.undeclared")});
    }
    static NALOUTTypeMapping* registry;
    static std::vector<LogLine>* loadLog;
};
NALOUTTypeMapping* Hierarchy::registry = nullptr;
std::vector<LogLine>* Hierarchy::loadLog = nullptr;

TEST_F(Hierarchy, SupertypesBreadthFirstEachOnceWithoutTheTypeItself) {
    const struct {
        const char* id;
        Strings expected;
    } cases[] = {
        // Through the diamond public.item is reached twice, and listed once, last.
        {"public.jpeg", {"public.image", "public.data", "public.content", "public.item"}},
        {"public.image", {"public.data", "public.content", "public.item"}},
        // An undeclared parent is listed where it is named, and leads no further.
        {"public.png", {"public.image", "x.undeclared", "public.data", "public.content", "public.item"}},
        // Round a cycle: every other member, what the cycle leads to, never the type itself.
        {"org.cycle.a", {"org.cycle.b", "org.cycle.c", "public.data", "public.item"}},
        {"org.cycle.c", {"org.cycle.a", "public.data", "org.cycle.b", "public.item"}},
        {"org.self", {}},
        {"public.item", {}},
        // An undeclared id has none, exact identifiers only.
        {"x.undeclared", {}},
        {"Public.Jpeg", {}},
        {"", {}},
    };
    SyslogCapture log;
    for (const auto& c : cases) {
        const Strings supertypes = registry->getSupertypes(c.id);
        EXPECT_EQ(supertypes, c.expected) << c.id;
        for (const std::string& supertype : supertypes) {
            EXPECT_TRUE(registry->conformsTo(c.id, supertype)) << c.id << " -> " << supertype;
        }
    }
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

struct SubtypesCase {
    const char* id;
    Strings expected;
};

const SubtypesCase kSubtypesCases[] = {
    {"public.item", {"public.content", "public.data"}},
    // public.jpeg names public.image twice.
    {"public.image", {"public.jpeg", "public.png"}},
    {"public.data", {"org.cycle.c", "public.image"}},
    {"org.cycle.a", {"org.cycle.c"}},
    {"org.self", {"org.self"}},
    // Declared or not, a type named in a conformance list has the namer as subtype.
    {"x.undeclared", {"public.png"}},
    {"public.jpeg", {}},
    {"PUBLIC.IMAGE", {}},
    {"", {}},
};

TEST_F(Hierarchy, SubtypesAreTheTypesNamingItAscendingEachOnce) {
    SyslogCapture log;
    for (const SubtypesCase& c : kSubtypesCases) {
        EXPECT_EQ(registry->getSubtypes(c.id), c.expected) << c.id;
    }
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

// Linking again appends every link a second time (the collections repeat), but the
// subtypes stay ascending and each once: they are not the links in link order.
TEST(HierarchyRelinked, SubtypesStayAscendingEachOnceAfterLinkingAgain) {
    SyslogCapture log;
    NALOUTTypeMapping registry(kHierarchyFile);
    ASSERT_TRUE(registry.isValid());
    ASSERT_EQ(registry.linkUTTypeChildren(), 0);
    EXPECT_EQ(log.lines(),
              (std::vector<LogLine>{missingTypeWarning("x.undeclared"), missingTypeWarning("x.undeclared")}));
    for (const SubtypesCase& c : kSubtypesCases) {
        EXPECT_EQ(registry.getSubtypes(c.id), c.expected) << c.id;
    }
}

// The full collection repeats what several paths reach; the set keeps each word
// once, where it first occurs, words of an extension holding a space included.
TEST_F(Hierarchy, ExtensionSetIsTheCollectionWithoutRepeats) {
    const struct {
        const char* id;
        const char* collection;
        Strings set;
    } cases[] = {
        {"public.item",
         "itm cnt img jpg jpeg shared jpg jpeg shared png shared png dat shared c b shared a img jpg jpeg shared jpg "
         "jpeg shared png shared png",
         {"itm", "cnt", "img", "jpg", "jpeg", "shared", "png", "dat", "c", "b", "a"}},
        {"public.data",
         "dat shared c b shared a img jpg jpeg shared jpg jpeg shared png shared png",
         {"dat", "shared", "c", "b", "a", "img", "jpg", "jpeg", "png"}},
        {"public.image", "img jpg jpeg shared jpg jpeg shared png shared png", {"img", "jpg", "jpeg", "shared", "png"}},
        {"public.png", "png shared png", {"png", "shared"}},
        {"org.cycle.a", "a c b shared", {"a", "c", "b", "shared"}},
        {"org.cycle.b", "b shared a c", {"b", "shared", "a", "c"}},
        {"org.self", "self", {"self"}},
        {"org.empty", "", {}},
        {"x.undeclared", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(registry->getTypeExts(c.id), c.collection) << c.id;
        EXPECT_EQ(registry->getTypeExtSet(c.id), c.set) << c.id;
    }
}

// ---------------------------------------------------------------------------
// Generated files
// ---------------------------------------------------------------------------

struct Declaration {
    std::string id;
    Strings conformTo;
    Strings exts;
};

// A declaration file, written for one test and removed after it.
class DeclarationFile {
  public:
    DeclarationFile(const std::string& name, const std::vector<Declaration>& declarations)
        : path(std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)) {
        std::ofstream out(path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>UTExportedTypeDeclarations</key>\n<array>\n";
        for (const Declaration& declaration : declarations) {
            out << "<dict><key>UTTypeIdentifier</key><string>" << declaration.id << "</string>";
            out << "<key>UTTypeConformsTo</key><array>";
            for (const std::string& parent : declaration.conformTo) {
                out << "<string>" << parent << "</string>";
            }
            out << "</array><key>UTTypeTagSpecification</key><dict><key>public.filename-extension</key><array>";
            for (const std::string& ext : declaration.exts) {
                out << "<string>" << ext << "</string>";
            }
            out << "</array></dict></dict>\n";
        }
        out << "</array>\n</dict>\n</plist>\n";
        good = out.good();
    }
    ~DeclarationFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    DeclarationFile(const DeclarationFile&) = delete;
    DeclarationFile& operator=(const DeclarationFile&) = delete;

    std::string name() const { return path.string(); }
    bool written() const { return good; }

  private:
    std::filesystem::path path;
    bool good = false;
};

// The words of a collection: split at single spaces, empty words dropped.
Strings wordsOf(const std::string& collection) {
    Strings words;
    std::istringstream in(collection);
    for (std::string word; std::getline(in, word, ' ');) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

// The reference: those words with every repeat after the first dropped.
Strings distinctWords(const Strings& words) {
    Strings distinct;
    std::unordered_set<std::string> seen;
    for (const std::string& word : words) {
        if (seen.insert(word).second) {
            distinct.push_back(word);
        }
    }
    return distinct;
}

// Small random hierarchies with diamonds, repeated and self links, cycles and
// undeclared parents: on every type the set equals the deduplicated collection.
TEST(ExtensionSet, EqualsTheDeduplicatedCollectionOnRandomHierarchies) {
    std::mt19937 random(20240611);
    // Repeats across types, an extension holding a space, one that is only a space.
    const Strings extensionPool{"a", "b", "c", "d", "e", "f", "a b", " ", "b  c"};
    constexpr int kGraphs = 300;
    int collectionsWithRepeats = 0;
    for (int graph = 0; graph < kGraphs; ++graph) {
        const int typeCount = 1 + static_cast<int>(random() % 8);
        std::vector<Declaration> declarations(typeCount);
        for (int i = 0; i < typeCount; ++i) {
            Declaration& declaration = declarations[i];
            declaration.id = "t" + std::to_string(i);
            for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                declaration.exts.push_back(extensionPool[random() % extensionPool.size()]);
            }
            // Up to three parents, the type itself among the candidates, and an undeclared one.
            for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                const int parent = static_cast<int>(random() % (typeCount + 1));
                declaration.conformTo.push_back(parent == typeCount ? "x.undeclared" : "t" + std::to_string(parent));
            }
        }
        const DeclarationFile file("random-hierarchy.xml", declarations);
        ASSERT_TRUE(file.written());
        SyslogCapture log;
        const NALOUTTypeMapping registry(file.name());
        ASSERT_TRUE(registry.isValid()) << "graph " << graph;
        for (const Declaration& declaration : declarations) {
            const Strings words = wordsOf(registry.getTypeExts(declaration.id));
            const Strings expected = distinctWords(words);
            EXPECT_EQ(registry.getTypeExtSet(declaration.id), expected) << "graph " << graph << ", " << declaration.id;
            collectionsWithRepeats += words.size() > expected.size() ? 1 : 0;
        }
    }
    // Enough of the collections must hold repeats for the comparison to show anything.
    EXPECT_GT(collectionsWithRepeats, kGraphs);
}

// Stacked diamonds: each level two types conforming to both types of the level
// above, so the top's collection doubles with every level (2^40 copies of the
// bottom's extensions here, far beyond memory). The set visits each type once.
TEST(ExtensionSet, StackedDiamondsCostOneVisitPerType) {
    constexpr int kLevels = 40;
    std::vector<Declaration> declarations{{"d0", {}, {"e0"}}};
    Strings expectedSet{"e0"};
    Strings bSide;
    for (int level = 1; level <= kLevels; ++level) {
        const std::string above = std::to_string(level - 1);
        const Strings parents = level == 1 ? Strings{"d0"} : Strings{"d" + above + "a", "d" + above + "b"};
        const std::string n = std::to_string(level);
        declarations.push_back({"d" + n + "a", parents, {"a" + n, "shared"}});
        declarations.push_back({"d" + n + "b", parents, {"b" + n, "shared"}});
        expectedSet.push_back("a" + n);
        if (level == 1) {
            expectedSet.push_back("shared");
        }
        bSide.insert(bSide.begin(), "b" + n);
    }
    // Down the a side first, then the b types from the deepest up.
    expectedSet.insert(expectedSet.end(), bSide.begin(), bSide.end());

    const DeclarationFile file("stacked-diamonds.xml", declarations);
    ASSERT_TRUE(file.written());
    SyslogCapture log;
    const NALOUTTypeMapping registry(file.name());
    ASSERT_TRUE(registry.isValid());
    EXPECT_EQ(registry.getTypeExtSet("d0"), expectedSet);
    EXPECT_EQ(registry.getSubtypes("d0"), (Strings{"d1a", "d1b"}));
    const Strings supertypes = registry.getSupertypes("d" + std::to_string(kLevels) + "b");
    ASSERT_EQ(supertypes.size(), static_cast<std::size_t>(2 * (kLevels - 1) + 1));
    EXPECT_EQ(supertypes.front(), "d" + std::to_string(kLevels - 1) + "a");
    EXPECT_EQ(supertypes.back(), "d0");
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

// The walks keep their own stacks and queues: a chain as deep as a file can be long
// does not exhaust the call stack.
TEST(ExtensionSet, HundredThousandDeepChain) {
    constexpr int kDepth = 100000;
    std::vector<Declaration> declarations;
    Strings expectedSet;
    for (int i = 0; i < kDepth; ++i) {
        declarations.push_back({"t" + std::to_string(i),
                                i == 0 ? Strings{} : Strings{"t" + std::to_string(i - 1)},
                                {"e" + std::to_string(i % 1000)}});
        if (i < 1000) {
            expectedSet.push_back("e" + std::to_string(i));
        }
    }
    const DeclarationFile file("deep-chain.xml", declarations);
    ASSERT_TRUE(file.written());
    SyslogCapture log;
    const NALOUTTypeMapping registry(file.name());
    ASSERT_TRUE(registry.isValid());
    EXPECT_EQ(registry.getTypeExtSet("t0"), expectedSet);
    const Strings supertypes = registry.getSupertypes("t" + std::to_string(kDepth - 1));
    ASSERT_EQ(supertypes.size(), static_cast<std::size_t>(kDepth - 1));
    EXPECT_EQ(supertypes.front(), "t" + std::to_string(kDepth - 2));
    EXPECT_EQ(supertypes.back(), "t0");
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

TEST(HierarchyRegistry, MovedFromAndFailedRegistriesFindNothing) {
    SyslogCapture log;
    NALOUTTypeMapping registry(kHierarchyFile);
    ASSERT_EQ(registry.getSubtypes("public.image"), (Strings{"public.jpeg", "public.png"}));
    NALOUTTypeMapping moved(std::move(registry));
    EXPECT_EQ(moved.getTypeExtSet("public.png"), (Strings{"png", "shared"}));
    // Moved from: empty, not a crash.
    EXPECT_EQ(registry.getSupertypes("public.jpeg"), Strings{});
    EXPECT_EQ(registry.getSubtypes("public.image"), Strings{});
    EXPECT_EQ(registry.getSubtypes("x.undeclared"), Strings{});
    EXPECT_EQ(registry.getTypeExtSet("public.item"), Strings{});

    const NALOUTTypeMapping failed(nalout_test::dataFile("hierarchy/does-not-exist.xml"));
    EXPECT_EQ(failed.getSupertypes("public.jpeg"), Strings{});
    EXPECT_EQ(failed.getTypeExtSet("public.item"), Strings{});
}

// ---------------------------------------------------------------------------
// The database handle
// ---------------------------------------------------------------------------

TEST(ExtSetDatabase, AnswersWithTheHandlesConventions) {
    const char* const sources[] = {kHierarchyFile.c_str(), nullptr};
    SyslogCapture log;
    NALOUTTypeDB* db = NALOUTTypeDBOpen(sources);
    ASSERT_NE(db, nullptr);

    errno = 0;
    EXPECT_EQ(takeCString(NALOUTTypeDBGetExtSet(db, "public.item")), "itm cnt img jpg jpeg shared png dat c b a");
    EXPECT_EQ(takeCString(NALOUTTypeDBGetExtSet(db, "org.cycle.b")), "b shared a c");
    for (const char* none : {"org.empty", "x.undeclared", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(NALOUTTypeDBGetExtSet(db, none), nullptr) << (none == nullptr ? "null" : none);
    }
    EXPECT_EQ(errno, 0) << "an answer, none included, leaves errno alone";

    EXPECT_EQ(NALOUTTypeDBGetExtSet(nullptr, "public.item"), nullptr);
    EXPECT_EQ(errno, EINVAL);

    NALOUTTypeDBClose(db);
}

// ---------------------------------------------------------------------------
// The C entry point. It answers from the process-wide registry, read from the
// fixed default path: these tests run only through run_with_default_file.sh with
// hierarchy/diamond-and-cycle.xml at that path.
// ---------------------------------------------------------------------------

bool runsWithHierarchyFileAsDefault() {
    const char* defaultFile = std::getenv("NALOUT_DEFAULT_FILE");
    return defaultFile != nullptr && defaultFile == kHierarchyFile;
}

TEST(ExtSetCEntry, AnswersLikeTheRegistryOfTheSameFile) {
    if (!runsWithHierarchyFileAsDefault()) {
        GTEST_SKIP() << "needs " << kHierarchyFile << " at the default path (run through run_with_default_file.sh)";
    }
    SyslogCapture log;
    EXPECT_EQ(takeCString(NALOUTTypeGetExtSet("public.item")), "itm cnt img jpg jpeg shared png dat c b a");
    EXPECT_EQ(log.lines(), std::vector<LogLine>{missingTypeWarning("x.undeclared")});
    log.clear();
    EXPECT_EQ(takeCString(NALOUTTypeGetExtSet("org.cycle.b")), "b shared a c");
    for (const char* none : {"org.empty", "x.undeclared", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(NALOUTTypeGetExtSet(none), nullptr) << (none == nullptr ? "null" : none);
    }
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

}  // namespace
