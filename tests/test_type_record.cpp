// SPDX-License-Identifier: MIT
// The type record: value semantics and the extension collection.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "NALOUTType.h"

using NALO::TALVEN::UTILS::NALOUTType;

namespace {

// One record of a small hierarchy: own extensions, children by index, and the
// collection the record is expected to answer.
struct Node {
    // Passed to addExt one by one in this order, so repeats, inner blanks and empty strings reach
    // the record unchanged.
    std::vector<std::string> exts;
    // Indices into the same case's node list. They may point forwards, repeat or name the node
    // itself, but must stay below the list's size, since build indexes without a check.
    std::vector<std::size_t> children;
    // Own extensions come first, then each child's collection in link order. A space goes in only
    // once text has been collected, and a child whose collection is empty adds neither text nor
    // space. So own "a", "" gives "a ", own "", "a" gives "a", and "a" over a child holding "b",
    // "" and a child holding "c" gives "a b  c" with two spaces.
    std::string expected;
};

// Each node carries its own expected answer, so one case checks the hierarchy from every starting
// record, not just from its root.
struct HierarchyCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<Node> nodes;
};

// Records at fixed addresses, linked as the case describes.
std::vector<NALOUTType> build(const std::vector<Node>& nodes) {
    // Sized up front because the loop stores addresses of elements; a vector that grew while being
    // linked would move its records and leave those pointers dangling.
    std::vector<NALOUTType> records(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (const std::string& ext : nodes[i].exts) {
            records[i].addExt(ext);
        }
        // A child with a higher index is still empty when linked here: in WorkedExample record 0
        // links records 1 and 2 before either has its extensions or children. That works because
        // getExts reads the children when it is called.
        for (std::size_t child : nodes[i].children) {
            records[i].addChildren(&records[child]);
        }
    }
    // The return moves the vector or elides the move, so the elements keep their addresses. In a
    // copied vector the records would still point at children in the original.
    return records;
}

// Where records are named A, B, C, D in a comment, they are the indices 0 to 3.
const HierarchyCase kHierarchies[] = {
    {"NoExtensionsAnywhere", {{{}, {}, ""}}},
    {"OwnExtsInOrderRepeated", {{{"tar", "gz", "tar"}, {}, "tar gz tar"}}},
    {"SpacesInsideExtsKept", {{{"a b", " c "}, {}, "a b  c "}}},
    {"EmptyOwnExtensionBetween", {{{"a", "", "b"}, {}, "a  b"}}},
    {"EmptyOwnExtensionLast", {{{"a", ""}, {}, "a "}}},
    {"EmptyOwnExtensionFirst", {{{"", "a"}, {}, "a"}}},
    // T(tar tgz) -> U(zip), V -> W(7z)
    {"WorkedExample",
     {{{"tar", "tgz"}, {1, 2}, "tar tgz zip 7z"}, {{"zip"}, {}, "zip"}, {{}, {3}, "7z"}, {{"7z"}, {}, "7z"}}},
    {"WorkedExampleWithoutW",
     {{{"tar", "tgz"}, {1, 2}, "tar tgz zip"}, {{"zip"}, {}, "zip"}, {{}, {3}, ""}, {{}, {}, ""}}},
    {"WorkedExampleTWithoutExts", {{{}, {1, 2}, "zip 7z"}, {{"zip"}, {}, "zip"}, {{}, {3}, "7z"}, {{"7z"}, {}, "7z"}}},
    {"EmptyChildFirst", {{{"a"}, {1, 2}, "a c"}, {{}, {}, ""}, {{"c"}, {}, "c"}}},
    {"EmptyChildLater", {{{"a"}, {1, 2}, "a b"}, {{"b"}, {}, "b"}, {{}, {}, ""}}},
    {"EmptyChildBetween", {{{"a"}, {1, 2, 3}, "a b d"}, {{"b"}, {}, "b"}, {{}, {}, ""}, {{"d"}, {}, "d"}}},
    {"ChildOnlyEmptyExt", {{{"a"}, {1}, "a"}, {{""}, {}, ""}}},
    {"ChildEndingInEmptyExt", {{{"a"}, {1, 2}, "a b  c"}, {{"b", ""}, {}, "b "}, {{"c"}, {}, "c"}}},
    {"NoOwnExtsChildFirst", {{{}, {1, 2}, "b c"}, {{"b"}, {}, "b"}, {{"c"}, {}, "c"}}},
    // A -> B, C; B -> D; C -> D
    {"DiamondRepeatsChild", {{{}, {1, 2}, "d d"}, {{}, {3}, "d"}, {{}, {3}, "d"}, {{"d"}, {}, "d"}}},
    {"SameChildTwiceInARow", {{{"a"}, {1, 1, 2}, "a b b c"}, {{"b"}, {}, "b"}, {{"c"}, {}, "c"}}},
    // Cycles: a child already on the descent path contributes nothing.
    {"OwnChild", {{{"a"}, {0}, "a"}}},
    {"OwnChildThenOther", {{{}, {0, 1}, "b"}, {{"b"}, {}, "b"}}},
    {"EachOthersChild", {{{"a"}, {1}, "a b"}, {{"b"}, {0}, "b a"}}},
    {"CycleViaEmptyNoSpace", {{{"a"}, {1}, "a"}, {{}, {0}, "a"}}},
    {"ThreeCycle", {{{"a"}, {1}, "a b c"}, {{"b"}, {2}, "b c a"}, {{"c"}, {0}, "c a b"}}},
    // A -> B, C; B -> D; C -> D; D -> A. D is reached twice, but never with A
    // skipped for having been visited: only the path counts.
    {"CycleBelowDiamond",
     {{{"a"}, {1, 2}, "a b d c d"}, {{"b"}, {3}, "b d a c"}, {{"c"}, {3}, "c d a b"}, {{"d"}, {0}, "d a b c"}}},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// HierarchyCase; failure messages then show the case's name instead of its raw bytes.
void PrintTo(const HierarchyCase& c, std::ostream* out) {
    *out << c.name;
}

class ExtensionCollection : public testing::TestWithParam<HierarchyCase> {};

// Starting from each record matters most for cycles: in ThreeCycle, record 1 yields b, then c,
// then a, and stops on meeting itself again, which gives "b c a" where record 0 gives "a b c".
TEST_P(ExtensionCollection, EveryRecordAnswersItsCollection) {
    const std::vector<Node>& nodes = GetParam().nodes;
    const std::vector<NALOUTType> records = build(nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(records[i].getExts(), nodes[i].expected) << "record " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Hierarchies, ExtensionCollection, testing::ValuesIn(kHierarchies),
                         [](const testing::TestParamInfo<HierarchyCase>& info) { return info.param.name; });

// The child is linked while empty and filled afterwards, so an answer fixed at link time or kept
// from the first call would still be "p" at the second.
TEST(ExtensionCollection, ReflectsChildrenAsTheyAreAtTheCall) {
    NALOUTType parent;
    NALOUTType child;
    parent.addExt("p");
    parent.addChildren(&child);
    EXPECT_EQ(parent.getExts(), "p");
    child.addExt("c");
    EXPECT_EQ(parent.getExts(), "p c");
}

// A walk that used a call frame per level could exhaust the stack at this depth, and one that
// searched the whole descent path at every step would need billions of comparisons.
TEST(ExtensionCollection, HundredThousandDeepChain) {
    constexpr std::size_t kDepth = 100000;
    std::vector<NALOUTType> chain(kDepth);
    std::string expected;
    for (std::size_t i = 0; i < kDepth; ++i) {
        const std::string ext = "e" + std::to_string(i);
        chain[i].addExt(ext);
        // The last record has no successor to link.
        if (i + 1 < kDepth) {
            chain[i].addChildren(&chain[i + 1]);
        }
        expected += (i == 0 ? "" : " ") + ext;
    }
    EXPECT_EQ(chain[0].getExts(), expected);
    // The answer covers only what lies below a record, so the end of the chain yields just
    // "e99999".
    EXPECT_EQ(chain[kDepth - 1].getExts(), "e" + std::to_string(kDepth - 1));
}

TEST(TypeRecord, DefaultIsEmpty) {
    const NALOUTType record;
    EXPECT_EQ(record.getId(), "");
    EXPECT_EQ(record.getDesc(), "");
    EXPECT_TRUE(record.getConformTo().empty());
    EXPECT_EQ(record.getExts(), "");
}

// The second call of each setter shows that it replaces the value, while the adders append and
// keep the repeated "public.data".
TEST(TypeRecord, SettersAndAddersTakeBothStringForms) {
    NALOUTType record;
    record.setId("first.id");
    record.setId(std::string("public.text"));
    record.setDesc(std::string("first"));
    record.setDesc("Text");
    record.addExt("txt");
    record.addExt(std::string("text"));
    record.addConformTo(std::string("public.data"));
    record.addConformTo("public.content");
    record.addConformTo("public.data");
    EXPECT_EQ(record.getId(), "public.text");
    EXPECT_EQ(record.getDesc(), "Text");
    EXPECT_EQ(record.getExts(), "txt text");
    EXPECT_EQ(record.getConformTo(), (std::vector<std::string>{"public.data", "public.content", "public.data"}));
}

TEST(TypeRecord, NullCStringsChangeNothing) {
    NALOUTType child;
    child.addExt("c");
    NALOUTType record;
    record.setId("id");
    record.setDesc("desc");
    record.addExt("x");
    record.addConformTo("p");
    record.addChildren(&child);

    // Every field already holds a value, so a null that cleared or appended something would show;
    // an empty extension added here, for instance, would turn "x c" into "x  c".
    record.setId(static_cast<const char*>(nullptr));
    record.setDesc(static_cast<const char*>(nullptr));
    record.addExt(static_cast<const char*>(nullptr));
    record.addConformTo(static_cast<const char*>(nullptr));
    record.addChildren(nullptr);

    EXPECT_EQ(record.getId(), "id");
    EXPECT_EQ(record.getDesc(), "desc");
    EXPECT_EQ(record.getExts(), "x c");
    EXPECT_EQ(record.getConformTo(), std::vector<std::string>{"p"});
}

// The reference is taken before anything is added and must still show both later entries, so the
// record has to keep one vector and change it in place.
TEST(TypeRecord, ConformToIsALiveReference) {
    NALOUTType record;
    const std::vector<std::string>& conformTo = record.getConformTo();
    EXPECT_TRUE(conformTo.empty());
    record.addConformTo("a");
    record.addConformTo(std::string("b"));
    EXPECT_EQ(conformTo, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(&conformTo, &record.getConformTo());
}

// MIME types are kept as given, in order, repeats and all, like extensions, and a
// copy or an assignment carries them.
TEST(TypeRecord, MimeTypesAreKeptAsGivenAndTravelWithTheRecord) {
    NALOUTType record;
    const std::vector<std::string>& mimeTypes = record.getMimeTypes();
    EXPECT_TRUE(mimeTypes.empty());
    record.addMimeType("image/JPEG");
    record.addMimeType(std::string(" text/plain; charset=utf-8 "));
    record.addMimeType(static_cast<const char*>(nullptr));
    // Unlike the null before it, an empty string is an entry: five calls leave four MIME types.
    record.addMimeType("");
    record.addMimeType("image/JPEG");
    const std::vector<std::string> expected{"image/JPEG", " text/plain; charset=utf-8 ", "", "image/JPEG"};
    EXPECT_EQ(mimeTypes, expected);
    EXPECT_EQ(&mimeTypes, &record.getMimeTypes());
    EXPECT_EQ(record.getExts(), "") << "MIME types are no extensions";

    const NALOUTType copy(record);
    EXPECT_EQ(copy.getMimeTypes(), expected);
    record.addMimeType("source/only");
    EXPECT_EQ(copy.getMimeTypes(), expected);

    NALOUTType target;
    // Gives the target an entry of its own, so that an assignment that appended instead of
    // replacing would be noticed.
    target.addMimeType("target/old");
    target = copy;
    EXPECT_EQ(target.getMimeTypes(), expected);
    target = NALOUTType();
    EXPECT_TRUE(target.getMimeTypes().empty());
}

// A record with every field set and one child, each value marked with `tag`.
struct FilledRecord {
    // The record below points at this member, so a copied FilledRecord would have its record still
    // pointing at the original's child.
    NALOUTType child;
    NALOUTType record;
    explicit FilledRecord(const std::string& tag) {
        child.addExt(tag + "-child");
        record.setId(tag + ".id");
        record.setDesc(tag + " desc");
        record.addExt(tag + "-own");
        record.addConformTo(tag + ".parent");
        record.addChildren(&child);
    }
};

TEST(TypeRecord, CopySharesChildren) {
    FilledRecord source("s");
    const NALOUTType copy(source.record);
    EXPECT_EQ(copy.getId(), "s.id");
    EXPECT_EQ(copy.getDesc(), "s desc");
    EXPECT_EQ(copy.getConformTo(), std::vector<std::string>{"s.parent"});
    // Equal contents in separate vectors: the copy must not refer to the source's list.
    EXPECT_NE(&copy.getConformTo(), &source.record.getConformTo());
    EXPECT_EQ(copy.getExts(), "s-own s-child");

    // The child is the source's, not a copy of it.
    source.child.addExt("later");
    EXPECT_EQ(copy.getExts(), "s-own s-child later");

    // The copy's own lists are its own.
    source.record.addExt("source-only");
    source.record.addConformTo("source.only");
    EXPECT_EQ(copy.getExts(), "s-own s-child later");
    EXPECT_EQ(copy.getConformTo(), std::vector<std::string>{"s.parent"});
}

TEST(TypeRecord, AssignmentReplacesEveryField) {
    FilledRecord source("s");
    FilledRecord target("t");
    target.record.addExt("t-more");
    target.record.addConformTo("t.more");

    // The child links are replaced too: afterwards the target's record reaches the source's child,
    // and "t-child" no longer appears.
    target.record = source.record;
    EXPECT_EQ(target.record.getId(), "s.id");
    EXPECT_EQ(target.record.getDesc(), "s desc");
    EXPECT_EQ(target.record.getConformTo(), std::vector<std::string>{"s.parent"});
    EXPECT_EQ(target.record.getExts(), "s-own s-child");
}

TEST(TypeRecord, AssigningAnEmptyRecordClearsEverything) {
    FilledRecord target("t");
    target.record = NALOUTType();
    EXPECT_EQ(target.record.getId(), "");
    EXPECT_EQ(target.record.getDesc(), "");
    EXPECT_TRUE(target.record.getConformTo().empty());
    // The target's child still holds "t-child", so an empty answer also proves that the link to it
    // is gone.
    EXPECT_EQ(target.record.getExts(), "");
}

}  // namespace
