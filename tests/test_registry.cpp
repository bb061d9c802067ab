// SPDX-License-Identifier: MIT
// The registry core: how declarations are stored, how types are linked under the
// types they conform to, and what the two lookups answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "LogExpect.h"
#include "NALOUTTypeMapping.h"
#include "TestPaths.h"

using NALO::TALVEN::UTILS::NALOUTType;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::LogLine;
using nalout_test::SyslogCapture;

// Records link into their own map, so a registry must not be copied.
static_assert(!std::is_copy_constructible_v<NALOUTTypeMapping>);
static_assert(!std::is_copy_assignable_v<NALOUTTypeMapping>);
// With copying ruled out, moving is how a registry changes hands; the ownership tests below check
// that it leaves the records at their addresses.
static_assert(std::is_nothrow_move_constructible_v<NALOUTTypeMapping>);
static_assert(std::is_nothrow_move_assignable_v<NALOUTTypeMapping>);

namespace {

// Only builds a path. The file need not exist, and a test of a failed load passes a name that
// doesn't.
std::string fixture(const std::string& name) {
    return nalout_test::dataFile("registry/" + name);
}

struct Answer {
    const char* id;
    const char* exts;
};

// The whole string is compared, so the order of the extensions and their repeats count as much as
// their presence. A wrong answer doesn't stop the remaining ones from being checked.
void expectExts(const NALOUTTypeMapping& registry, const std::vector<Answer>& answers) {
    for (const Answer& answer : answers) {
        EXPECT_EQ(registry.getTypeExts(answer.id), answer.exts) << "extensions of " << answer.id;
    }
}

// Keeps the map's own iteration order, so one comparison checks both which identifiers are stored
// and how they are sorted.
std::vector<std::string> keysOf(const NALOUTTypeMapping& registry) {
    std::vector<std::string> keys;
    for (const auto& entry : registry.getTypes()) {
        keys.push_back(entry.first);
    }
    return keys;
}

TEST(RegistryLoading, MissingFileLogsReaderLineThenLoadFailure) {
    SyslogCapture log;
    NALOUTTypeMapping registry(nalout_test::dataFile("does-not-exist.xml"));
    EXPECT_FALSE(registry.isValid());
    EXPECT_TRUE(registry.getTypes().empty());
    // The order is part of the check: the reader reports its failure first, then the loading
    // sequence reports that the load failed.
    EXPECT_EQ(log.lines(), (std::vector<nalout_test::LogLine>{nalout_test::err("failed to parse xml\n"),
                                                              nalout_test::loadFailure()}));
}

// ---------------------------------------------------------------------------
// Storing

TEST(RegistryStore, LaterDeclarationReplacesEarlierWholesale) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(fixture("replace-by-later-declaration.xml"));
    ASSERT_TRUE(registry.isValid());
    EXPECT_EQ(keysOf(registry), (std::vector<std::string>{"a", "p", "q"}));

    const NALOUTType& a = registry.getTypes().at("a");
    EXPECT_EQ(a.getId(), "a");
    EXPECT_EQ(a.getConformTo(), std::vector<std::string>{"q"});
    // The second declaration has no description, and the first one's is gone.
    EXPECT_EQ(registry.getTypeDesc("a"), "");
    // The link follows the conformance of the later declaration: "y" shows up under "q", while "p"
    // keeps nothing but its own "p1".
    expectExts(registry, {{"a", "y"}, {"p", "p1"}, {"q", "q1 y"}});
    EXPECT_TRUE(log.lines().empty());
}

TEST(RegistryStore, FileWithoutDeclarationsGivesAnEmptyValidRegistry) {
    SyslogCapture log;
    NALOUTTypeMapping registry(fixture("no-declarations.xml"));
    EXPECT_TRUE(registry.isValid());
    EXPECT_TRUE(registry.getTypes().empty());
    // Linking with nothing to link counts as success and returns 0.
    EXPECT_EQ(registry.linkUTTypeChildren(), 0);
    for (const char* id : {"", "a", "public.data"}) {
        EXPECT_EQ(registry.getTypeDesc(id), "") << id;
        EXPECT_EQ(registry.getTypeExts(id), "") << id;
    }
    EXPECT_TRUE(log.lines().empty());
}

// A comparison of signed bytes would sort the lead byte 0xc3 as negative, ahead of "z" (0x7a), and
// change both the key order and the order in which children are linked.
TEST(RegistryStore, KeysOrderedByUnsignedBytesAndLinkedInThatOrder) {
    const NALOUTTypeMapping registry(fixture("key-order.xml"));
    ASSERT_TRUE(registry.isValid());
    // 0x21 "!", then ASCII upper before lower, a prefix before what it begins,
    // '.' (0x2e) before letters, and UTF-8 (0xc3, 0xe6 lead bytes) after all ASCII.
    const std::vector<std::string> expected{"!", "A", "a",      "a.b",         "ab", "public.data", "public.data-x",
                                            "z", "~", "\u00e9", "\u65e5\u672c"};
    EXPECT_EQ(keysOf(registry), expected);
    for (const auto& entry : registry.getTypes()) {
        EXPECT_EQ(entry.second.getId(), entry.first);
    }
    // Every type is a child of "!" and has its identifier as its one extension, so
    // the root's collection lists the children in the order linking met them.
    EXPECT_EQ(registry.getTypeExts("!"), "A a a.b ab public.data public.data-x z ~ \u00e9 \u65e5\u672c");
}

// ---------------------------------------------------------------------------
// Linking

TEST(RegistryLinking, ChildrenInIdentifierOrderWhateverTheDeclarationOrder) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(fixture("link-order-independent-of-declaration-order.xml"));
    ASSERT_TRUE(registry.isValid());
    // A type's own extensions come first, here "x", followed by the collections of its children,
    // "b" before "c".
    expectExts(registry, {{"a", "x b1 c1"}, {"b", "b1"}, {"c", "c1"}});
    EXPECT_TRUE(log.lines().empty());
}

TEST(RegistryLinking, ParentNamedTwiceHoldsTheChildsCollectionTwice) {
    const NALOUTTypeMapping registry(fixture("conform-to-same-parent-twice.xml"));
    ASSERT_TRUE(registry.isValid());
    // "b" is linked under "a" twice, and each link brings the whole collection of "b", not just
    // its own extension: "x", then "b1 c1" two times.
    expectExts(registry, {{"a", "x b1 c1 b1 c1"}, {"b", "b1 c1"}, {"c", "c1"}});
}

TEST(RegistryLinking, MissingConformedToTypeWarnsOnceAndLoads) {
    SyslogCapture log;
    NALOUTTypeMapping registry(fixture("missing-conformed-to-type.xml"));
    EXPECT_EQ(log.lines(), std::vector<LogLine>{nalout_test::missingTypeWarning("u")});
    // A parent that isn't declared is no loading error. The registry stays valid, and the missing
    // "u" gets no record of its own, so it answers with an empty string below.
    EXPECT_TRUE(registry.isValid());
    EXPECT_EQ(registry.getTypeDesc("b"), "B");
    expectExts(registry, {{"a", "x b1"}, {"b", "b1"}, {"u", ""}});

    // Every run of linking warns again.
    log.clear();
    EXPECT_EQ(registry.linkUTTypeChildren(), 0);
    EXPECT_EQ(log.lines(), std::vector<LogLine>{nalout_test::missingTypeWarning("u")});
}

TEST(RegistryLinking, SecondRunDuplicatesEveryLink) {
    NALOUTTypeMapping registry(fixture("conform-to-same-parent-twice.xml"));
    EXPECT_EQ(registry.linkUTTypeChildren(), 0);
    // Linking adds to the existing links and doesn't clear them first. After two runs "c" hangs
    // under "b" twice, giving "b1 c1 c1", and "b" hangs under "a" four times, so that group
    // appears four times after "x".
    expectExts(registry, {{"a", "x b1 c1 c1 b1 c1 c1 b1 c1 c1 b1 c1 c1"}, {"b", "b1 c1 c1"}, {"c", "c1"}});
}

struct CycleCase {
    const char* file;
    std::vector<Answer> answers;
};

// A type already on the path of the descent is skipped and adds nothing.
TEST(RegistryLinking, CyclesAnswerWithoutEnd) {
    // In the three-type case "c" is a child of "a", "b" of "c" and "a" of "b". From "a" the
    // descent gives a1, c1, b1 and then meets "a" again, which is on the path and is skipped. From
    // "t" it enters at "c" and ends the same way. What counts is the current path, not whether a
    // type was met before: a parent named twice still gets its child's collection twice.
    const CycleCase cases[] = {
        {"cycle-self.xml", {{"a", "a1"}}},
        {"cycle-mutual.xml", {{"a", "a1 b1"}, {"b", "b1 a1"}}},
        {"cycle-three-below-parent.xml",
         {{"a", "a1 c1 b1"}, {"b", "b1 a1 c1"}, {"c", "c1 b1 a1"}, {"t", "t1 c1 b1 a1"}}},
    };
    for (const CycleCase& c : cases) {
        // Adds the fixture's name to failures in this round of the loop, since the cases share the
        // same identifiers.
        SCOPED_TRACE(c.file);
        SyslogCapture log;
        const NALOUTTypeMapping registry(fixture(c.file));
        EXPECT_TRUE(registry.isValid());
        expectExts(registry, c.answers);
        EXPECT_TRUE(log.lines().empty());
    }
}

// A declaration file, written for one test and removed after it.
class TemporaryFile {
  public:
    // Only forms the path and creates nothing. The process id in front keeps test processes
    // running side by side from using the same file: process 4321 would get
    // "4321-nalout-deep-chain.xml".
    explicit TemporaryFile(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)) {}
    // Runs on an early return from a failed ASSERT_ too. The error_code overload reports a failed
    // removal without throwing, and an exception leaving a destructor would end the program.
    ~TemporaryFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    // A copy would remove the file while the other object still relies on it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::string name() const { return path.string(); }

  private:
    std::filesystem::path path;
};

// A descent that called itself once per level would need 100,000 nested calls to answer for "t0",
// so this test guards against exhausting the stack.
TEST(RegistryLinking, HundredThousandDeepChain) {
    constexpr int kDepth = 100000;
    TemporaryFile file("nalout-deep-chain.xml");
    std::string expected;
    {
        // The stream lives in a block of its own so that it is flushed and closed before the
        // registry opens the file; otherwise the end of the XML could still sit in the buffer.
        std::ofstream out(file.name());
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>UTExportedTypeDeclarations</key>\n<array>\n";
        // t<i+1> conforms to t<i>; each has the one extension e<i>.
        for (int i = 0; i < kDepth; ++i) {
            out << "<dict><key>UTTypeIdentifier</key><string>t" << i << "</string>";
            // "t0" is the root and names no parent; a conformance to "t-1" would add a warning and
            // break the empty log expected at the end.
            if (i > 0) {
                out << "<key>UTTypeConformsTo</key><string>t" << i - 1 << "</string>";
            }
            out << "<key>UTTypeTagSpecification</key><dict><key>public.filename-extension</key><string>e" << i
                << "</string></dict></dict>\n";
            // Grows along with the file into "e0 e1 e2 ...", the order in which a descent from
            // "t0" meets the types.
            expected += (i == 0 ? "e" : " e") + std::to_string(i);
        }
        out << "</array>\n</dict>\n</plist>\n";
        ASSERT_TRUE(out.good());
    }

    SyslogCapture log;
    const NALOUTTypeMapping registry(file.name());
    ASSERT_TRUE(registry.isValid());
    EXPECT_EQ(registry.getTypes().size(), static_cast<std::size_t>(kDepth));
    // The map sorts "t10" before "t2", but each type has at most one child, so the answer follows
    // the chain and not the key order.
    EXPECT_EQ(registry.getTypeExts("t0"), expected);
    const std::string fromHalfway = "t" + std::to_string(kDepth / 2);
    // From the middle of the chain only the types below remain: the expected text is cut from
    // "e50000" onwards. No earlier entry contains that text, so find() lands on the right one.
    EXPECT_EQ(registry.getTypeExts(fromHalfway), expected.substr(expected.find("e" + std::to_string(kDepth / 2))));
    EXPECT_EQ(registry.getTypeExts("t" + std::to_string(kDepth - 1)), "e" + std::to_string(kDepth - 1));
    EXPECT_TRUE(log.lines().empty());
}

// ---------------------------------------------------------------------------
// Lookups

TEST(RegistryLookup, MatchesIdentifiersExactly) {
    const NALOUTTypeMapping registry(fixture("exact-identifier-matching.xml"));
    ASSERT_TRUE(registry.isValid());
    struct Lookup {
        const char* id;
        const char* desc;
        const char* exts;
    };
    // The first three identifiers are stored and the others are near misses: other case, added
    // spaces, a trailing dot, a mere prefix, a longer name. None may match, so "a.b.c" doesn't
    // fall back to "a.b".
    const Lookup lookups[] = {
        {"a", "short", "a1"},
        {"a.b", "longer", "ab1"},
        {"public.text", "Text", "txt"},
        {"A", "", ""},
        {"a ", "", ""},
        {" a", "", ""},
        {"a.", "", ""},
        {"a.b.c", "", ""},
        {"Public.Text", "", ""},
        {"public.text ", "", ""},
        {"public", "", ""},
        {"", "", ""},
    };
    for (const Lookup& lookup : lookups) {
        // The quotes in the message make a leading or trailing space in the identifier visible.
        EXPECT_EQ(registry.getTypeDesc(lookup.id), lookup.desc) << "\"" << lookup.id << "\"";
        EXPECT_EQ(registry.getTypeExts(lookup.id), lookup.exts) << "\"" << lookup.id << "\"";
    }
}

TEST(RegistryLookup, EmptyDescriptionAnswersLikeAnAbsentOne) {
    const NALOUTTypeMapping registry(fixture("empty-description.xml"));
    ASSERT_TRUE(registry.isValid());
    EXPECT_EQ(keysOf(registry), (std::vector<std::string>{"absent", "empty.end-tag", "empty.self-closing"}));
    // An identifier that isn't stored gives the same empty answer, so a caller who must tell the
    // cases apart has to look in getTypes().
    for (const char* id : {"empty.end-tag", "empty.self-closing", "absent", "not.stored"}) {
        EXPECT_EQ(registry.getTypeDesc(id), "") << id;
    }
    EXPECT_EQ(registry.getTypeExts("empty.end-tag"), "e1");
}

// ---------------------------------------------------------------------------
// Ownership

constexpr char kLinked[] = "link-order-independent-of-declaration-order.xml";

TEST(RegistryOwnership, MoveConstructionKeepsRecordsInPlace) {
    auto source = std::make_unique<NALOUTTypeMapping>(fixture(kLinked));
    // The address is taken before the move and compared after it. Links between records refer to
    // places in the map, so they hold only if the records stay where they are.
    const NALOUTType* a = &source->getTypes().at("a");
    NALOUTTypeMapping moved(std::move(*source));
    // Destroying the source before the lookups would expose any link that still pointed into it.
    source.reset();
    EXPECT_TRUE(moved.isValid());
    EXPECT_EQ(&moved.getTypes().at("a"), a);
    expectExts(moved, {{"a", "x b1 c1"}, {"b", "b1"}, {"c", "c1"}});
    EXPECT_EQ(moved.getTypeDesc("b"), "B");
}

TEST(RegistryOwnership, MoveAssignmentReplacesTheTargetsTypes) {
    auto source = std::make_unique<NALOUTTypeMapping>(fixture(kLinked));
    const NALOUTType* a = &source->getTypes().at("a");
    NALOUTTypeMapping target(fixture("missing-conformed-to-type.xml"));
    target = std::move(*source);
    source.reset();
    EXPECT_TRUE(target.isValid());
    EXPECT_EQ(&target.getTypes().at("a"), a);
    // Exactly the source's keys remain; nothing from the target's former file is merged in.
    EXPECT_EQ(keysOf(target), (std::vector<std::string>{"a", "b", "c"}));
    expectExts(target, {{"a", "x b1 c1"}, {"b", "b1"}, {"c", "c1"}});
}

TEST(RegistryOwnership, MoveAssignmentOfAFailedRegistryEmptiesTheTarget) {
    NALOUTTypeMapping target(fixture(kLinked));
    // The assigned registry never loaded, and its failed state moves along with its empty map: the
    // target doesn't keep its old types as a fallback.
    target = NALOUTTypeMapping(fixture("does-not-exist.xml"));
    EXPECT_FALSE(target.isValid());
    EXPECT_TRUE(target.getTypes().empty());
    EXPECT_EQ(target.getTypeExts("a"), "");
}

TEST(RegistryOwnership, RegistriesFromOneFileAreIndependent) {
    // Held by pointer so that it can be destroyed while the second registry is still in use.
    auto first = std::make_unique<NALOUTTypeMapping>(fixture(kLinked));
    NALOUTTypeMapping second(fixture(kLinked));
    EXPECT_NE(&first->getTypes().at("a"), &second.getTypes().at("a"));

    // Linking one again changes nothing in the other.
    first->linkUTTypeChildren();
    // A second run appends both children once more, giving "b1 c1" twice after "x", since this
    // registry wasn't loaded again in between.
    EXPECT_EQ(first->getTypeExts("a"), "x b1 c1 b1 c1");
    EXPECT_EQ(second.getTypeExts("a"), "x b1 c1");

    first.reset();
    expectExts(second, {{"a", "x b1 c1"}, {"b", "b1"}, {"c", "c1"}});
}

TEST(RegistryOwnership, PathConstructorKeepsItsOwnCopy) {
    SyslogCapture log;
    std::string path = fixture(kLinked);
    // The caller's string changes right after this. A registry that kept only a reference to it
    // would then try to load the missing file in init().
    NALOUTTypeMapping registry(path);
    path = fixture("does-not-exist.xml");

    // Loading again reads the registry's own path: the same file, whose records
    // replace the stored ones, unlinked, before they are linked once more.
    registry.init();
    EXPECT_TRUE(registry.isValid());
    // Unlike a second call of linkUTTypeChildren() alone, init() doesn't double the links: "b1 c1"
    // appears once.
    expectExts(registry, {{"a", "x b1 c1"}, {"b", "b1"}, {"c", "c1"}});
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
