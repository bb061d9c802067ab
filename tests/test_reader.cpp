// SPDX-License-Identifier: MIT
// The declaration file reader and the loading sequence, driven through the
// registry's constructor with small fixture files under tests/data/reader/.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "LogExpect.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTType;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::err;
using nalout_test::loadFailure;
using nalout_test::LogLine;
using nalout_test::missingTypeWarning;
using nalout_test::SyslogCapture;

// What a stored record shows: its map key (always its identifier), description,
// conformance list and extension collection (its own extensions, then those of
// the records linked beneath it).
struct Stored {
    std::string id;
    std::string desc;
    std::vector<std::string> conformTo;
    std::string exts;

    bool operator==(const Stored& other) const {
        return id == other.id && desc == other.desc && conformTo == other.conformTo && exts == other.exts;
    }
};

void PrintTo(const Stored& stored, std::ostream* out) {
    *out << "{id \"" << stored.id << "\", desc \"" << stored.desc << "\", conformTo [";
    for (const std::string& parent : stored.conformTo) {
        *out << " \"" << parent << "\"";
    }
    *out << " ], exts \"" << stored.exts << "\"}";
}

std::vector<Stored> storedTypes(const NALOUTTypeMapping& registry) {
    std::vector<Stored> stored;
    for (const auto& [key, record] : registry.getTypes()) {
        EXPECT_EQ(key, record.getId()) << "a record is stored under another identifier than its own";
        stored.push_back(Stored{key, record.getDesc(), record.getConformTo(), record.getExts()});
    }
    return stored;
}

// A registry constructed on a path, with everything it logged while loading.
struct Loaded {
    std::unique_ptr<NALOUTTypeMapping> registry;
    std::vector<LogLine> log;
};

Loaded loadPath(const std::string& path) {
    SyslogCapture capture;
    auto registry = std::make_unique<NALOUTTypeMapping>(path);
    return Loaded{std::move(registry), capture.lines()};
}

std::string fixture(const std::string& name) {
    return nalout_test::dataFile("reader/" + name);
}

Loaded load(const std::string& name) {
    return loadPath(fixture(name));
}

// One fixture file and everything its load must show.
struct LoadCase {
    std::string fixture;
    std::vector<LogLine> log;
    bool valid;
    std::vector<Stored> stored;  // in map order
};

void expectLoad(const LoadCase& expected) {
    SCOPED_TRACE(expected.fixture);
    const Loaded loaded = load(expected.fixture);
    EXPECT_EQ(loaded.log, expected.log);
    EXPECT_EQ(loaded.registry->isValid(), expected.valid);
    EXPECT_EQ(storedTypes(*loaded.registry), expected.stored);
}

LogLine declarationFailed() {
    return err("error parsing content type node\n");
}

// Every failure text of the reader, where it is logged and what it does: a fault
// of the file's structure or of a declaration ends the file, and the failed load
// keeps nothing, not even the declarations read before the fault; a fault inside
// a conformance value or a tag specification is only logged, and the declaration
// is stored with what was read around it.
TEST(ReaderFaults, EveryFailureTextIsLoggedWhereItArisesWithItsEffect) {
    const Stored kept{"x.kept", "Read after the fault", {}, ""};
    const std::vector<LoadCase> cases = {
        // The file fails.
        {"not_well_formed.xml", {err("failed to parse xml\n"), loadFailure()}, false, {}},
        {"root_not_plist.xml", {err("expect plist as root\n"), loadFailure()}, false, {}},
        {"plist_without_dict.xml", {err("expect dict in plist\n"), loadFailure()}, false, {}},
        {"top_level_value_without_key.xml", {err("expect key but %s found\n", "string"), loadFailure()}, false, {}},
        {"top_level_key_without_text.xml", {err("can't extract key\n"), loadFailure()}, false, {}},
        {"top_level_key_without_value.xml",
         {err("can't find value for key: %s\n", "UTImportedTypeDeclarations"), loadFailure()},
         false,
         {}},
        {"declaration_list_not_array.xml",
         {err("expect array in exported/imported type declaration but %s found\n", "dict"), loadFailure()},
         false,
         {}},
        // The declaration fails, and with it the file; declarations after it are not read.
        {"declaration_not_dict.xml",
         {err("expect content type declaration being DICT but %s found\n", "string"), declarationFailed(),
          loadFailure()},
         false,
         {}},
        {"declaration_value_without_key.xml",
         {err("expecting KEY but %s found\n", "string"), declarationFailed(), loadFailure()},
         false,
         {}},
        {"declaration_key_without_text.xml",
         {err("failed to extract key\n"), declarationFailed(), loadFailure()},
         false,
         {}},
        {"declaration_key_without_value.xml",
         {err("can't find value for key: %s\n", "UTTypeDescription"), declarationFailed(), loadFailure()},
         false,
         {}},
        {"identifier_not_string.xml", {err("expect id being string\n"), declarationFailed(), loadFailure()}, false, {}},
        {"description_not_string.xml",
         {err("expect description being string\n"), declarationFailed(), loadFailure()},
         false,
         {}},
        // Only logged: the declaration is stored and the load succeeds.
        {"conformance_string_without_text.xml", {err("can't extract text\n")}, true, {kept}},
        {"conformance_array_item_without_text.xml",
         {err("can't extract text\n"), missingTypeWarning("public.text")},
         true,
         {{"x.kept", "Read after the fault", {"public.text"}, "kept"}}},
        {"conformance_dict.xml",
         {err("expect conformTo field being stirng or string array (%s)\n", "dict")},
         true,
         {{"x.kept", "Kept", {}, "k1 k2"}}},
        {"tags_array.xml", {err("expect tag spec being DICT but %s found\n", "array")}, true, {kept}},
        {"tags_value_without_key.xml",
         {err("expecting KEY but %s found\n", "string")},
         true,
         {{"x.kept", "Read after the fault", {}, "before"}}},
        {"tags_key_without_text.xml",
         {err("failed to extract key\n")},
         true,
         {{"x.kept", "Read after the fault", {}, "before"}}},
        {"tags_key_without_value.xml",
         {err("can't find value for key: %s\n", "public.mime-type")},
         true,
         {{"x.kept", "Read after the fault", {}, "before"}}},
        {"extension_string_without_text.xml", {err("cannot extract text\n")}, true, {kept}},
        {"extension_array_item_without_text.xml",
         {err("cannot extract text\n")},
         true,
         {{"x.kept", "Read after the fault", {}, "first"}}},
        {"extension_dict.xml", {err("expec filename extension being string or string array\n")}, true, {kept}},
    };
    for (const LoadCase& expected : cases) {
        expectLoad(expected);
    }
}

// Only the first child element of plist is read, only the two declaration list
// keys are looked into, and every occurrence of them is read in document order.
TEST(ReaderTopLevel, ReadsOnlyTheDeclarationListsOfTheFirstDictInDocumentOrder) {
    const std::vector<LoadCase> cases = {
        {"only_other_keys.xml", {}, true, {}},
        {"empty_top_level_dict.xml", {}, true, {}},
        {"two_dicts_in_plist.xml", {}, true, {{"x.first-dict", "", {}, ""}}},
        // x.first is declared again in a later list: the later declaration wins.
        {"both_declaration_lists.xml",
         {},
         true,
         {{"x.exported", "", {}, ""},
          {"x.first", "Exported later", {}, ""},
          {"x.imported", "", {}, ""},
          {"x.last", "", {}, ""}}},
    };
    for (const LoadCase& expected : cases) {
        expectLoad(expected);
    }
}

// Names and keys match whole and case-sensitively; pairing is by position; a key
// whose only content is CDATA has no text.
TEST(ReaderTopLevel, NamesAndKeysMatchExactlyAndPairByPosition) {
    const std::vector<LoadCase> cases = {
        {"key_case_and_whitespace.xml", {}, true, {{"x.exact", "Exact", {}, "exact"}}},
        {"plist_first_child_array.xml", {err("expect dict in plist\n"), loadFailure()}, false, {}},
        {"plist_first_child_capitalised.xml", {err("expect dict in plist\n"), loadFailure()}, false, {}},
        {"declaration_list_capitalised.xml",
         {err("expect array in exported/imported type declaration but %s found\n", "Array"), loadFailure()},
         false,
         {}},
        // The second key is the first key's value; the string then stands where a key is due.
        {"key_taken_as_value.xml", {err("expect key but %s found\n", "string"), loadFailure()}, false, {}},
        {"top_level_key_cdata.xml", {err("can't extract key\n"), loadFailure()}, false, {}},
        {"declaration_key_cdata.xml", {err("failed to extract key\n"), declarationFailed(), loadFailure()}, false, {}},
        {"tags_key_cdata.xml", {err("failed to extract key\n")}, true, {{"x.kept", "", {}, ""}}},
    };
    for (const LoadCase& expected : cases) {
        expectLoad(expected);
    }
}

TEST(ReaderDeclarations, StoredUnderTheIdentifierSetLastAndReplacedWholesale) {
    const std::vector<LoadCase> cases = {
        {"same_identifier_twice.xml", {}, true, {{"a", "", {}, ""}}},
        {"identifier_twice_in_declaration.xml", {}, true, {{"b", "Stored under b", {}, ""}}},
        // An identifier string without text leaves the identifier as it was.
        {"empty_identifier_string.xml",
         {},
         true,
         {{"", "Never given one", {}, ""}, {"x.set-first", "Keeps its identifier", {}, ""}}},
        {"declaration_without_identifier.xml", {}, true, {{"", "Anonymous", {}, "anon"}}},
        {"empty_declaration_dict.xml", {}, true, {{"", "", {}, ""}}},
    };
    for (const LoadCase& expected : cases) {
        expectLoad(expected);
    }
}

TEST(ReaderDeclarations, ConformanceAndExtensionValueForms) {
    const std::vector<LoadCase> cases = {
        {"conformance_forms.xml",
         {missingTypeWarning("public.data"), missingTypeWarning("public.text"), missingTypeWarning("public.image"),
          missingTypeWarning("public.data")},
         true,
         {{"x.none", "", {}, ""},
          {"x.one", "", {"public.data"}, ""},
          {"x.three", "", {"public.text", "public.image", "public.data"}, ""}}},
        // Items of an array are taken by their own text, whatever their name ...
        {"other_element_names_in_arrays.xml",
         {missingTypeWarning("public.text"), missingTypeWarning("public.data")},
         true,
         {{"x.other-names", "", {"public.text", "public.data"}, "7 tar"}}},
        // ... so a nested array laid out over lines gives its indentation, not its items.
        {"nested_array_in_arrays.xml",
         {missingTypeWarning("public.data"), missingTypeWarning("\n\t\t\t\t\t")},
         true,
         {{"x.nested", "", {"public.data", "\n\t\t\t\t\t"}, "\n\t\t\t\t\t\t after"}}},
        {"other_tag_classes.xml", {}, true, {{"x.tagged", "", {}, "tg tgd"}}},
        // Repeated extension pairs, tag specifications and conformances all append.
        {"repeated_extension_pairs.xml",
         {missingTypeWarning("public.a"), missingTypeWarning("public.b")},
         true,
         {{"x.repeated", "", {"public.a", "public.b"}, "e1 e2 e3 e4"}}},
    };
    for (const LoadCase& expected : cases) {
        expectLoad(expected);
    }
}

TEST(ReaderLayout, CompactAndIndentedWithCommentsStoreTheSame) {
    const std::vector<Stored> expected = {
        {"x.also", "Also a base", {"x.base", "public.data"}, "o"},
        {"x.base", "Base type", {}, "b o d1 d2"},
        {"x.derived", "", {"x.base"}, "d1 d2"},
    };
    for (const char* name : {"compact.xml", "indented_with_comments.xml"}) {
        expectLoad({name, {missingTypeWarning("public.data")}, true, expected});
    }
}

TEST(ReaderLoad, MissingFileAndEmptyPathFailToParse) {
    for (const std::string& path : {fixture("no_such_file.xml"), std::string()}) {
        SCOPED_TRACE("path \"" + path + "\"");
        const Loaded loaded = loadPath(path);
        EXPECT_EQ(loaded.log, (std::vector<LogLine>{err("failed to parse xml\n"), loadFailure()}));
        EXPECT_FALSE(loaded.registry->isValid());
        EXPECT_TRUE(loaded.registry->getTypes().empty());
        EXPECT_EQ(loaded.registry->getTypeExts(""), "");
    }
}

TEST(ReaderLoad, TwoTypesLinkedGiveTheGeneralTypeEveryExtension) {
    const Loaded loaded = load("two_type_example.xml");
    EXPECT_TRUE(loaded.log.empty());
    EXPECT_TRUE(loaded.registry->isValid());
    EXPECT_EQ(storedTypes(*loaded.registry), (std::vector<Stored>{{"a.archive", "Archive", {}, "ar pk pkz"},
                                                                  {"a.packed", "", {"a.archive"}, "pk pkz"}}));
    EXPECT_EQ(loaded.registry->getTypeExts("a.archive"), "ar pk pkz");
    EXPECT_EQ(loaded.registry->getTypeDesc("a.archive"), "Archive");
}

// parse stops at the malformed declaration with the earlier ones stored; the
// loading sequence then empties the registry.
TEST(ReaderLoad, AMalformedThirdDeclarationLeavesTheRegistryEmpty) {
    expectLoad({"third_declaration_malformed.xml",
                {err("expect id being string\n"), declarationFailed(), loadFailure()},
                false,
                {}});

    Loaded empty = load("empty_top_level_dict.xml");
    SyslogCapture capture;
    EXPECT_EQ(empty.registry->parse(fixture("third_declaration_malformed.xml")), -1);
    EXPECT_EQ(capture.lines(), (std::vector<LogLine>{err("expect id being string\n"), declarationFailed()}));
    // Read directly, without the loading sequence, nothing is linked yet.
    EXPECT_EQ(storedTypes(*empty.registry),
              (std::vector<Stored>{{"x.first", "", {}, ""}, {"x.second", "", {"x.first"}, ""}}));
}

// init is no reload: on a registry whose load failed it ends in the failure
// branch, even when the file has since become readable and parses.
TEST(ReaderLoad, InitOnAFailedRegistryAlwaysFails) {
    const std::string path = testing::TempDir() + "nalout_init_on_failed_registry_" + std::to_string(getpid()) + ".xml";
    std::remove(path.c_str());
    Loaded failed = loadPath(path);
    ASSERT_FALSE(failed.registry->isValid());

    {
        std::ifstream source(fixture("two_type_example.xml"), std::ios::binary);
        std::ofstream target(path, std::ios::binary);
        target << source.rdbuf();
    }
    SyslogCapture capture;
    failed.registry->init();
    EXPECT_EQ(capture.lines(), std::vector<LogLine>{loadFailure()});
    EXPECT_FALSE(failed.registry->isValid());
    EXPECT_TRUE(failed.registry->getTypes().empty());
    EXPECT_EQ(failed.registry->getTypeExts("a.archive"), "");
    std::remove(path.c_str());
}

// The reader never hands these a null node; a direct caller gets -1, one line,
// and nothing changed.
TEST(ReaderDirectCalls, NullNodesAreRefused) {
    Loaded loaded = load("two_type_example.xml");
    NALOUTTypeMapping& registry = *loaded.registry;
    NALOUTType record;
    record.setId("x.record");
    record.addConformTo("public.data");
    record.addExt("rec");

    struct NullCall {
        const char* name;
        int (*call)(NALOUTTypeMapping&, NALOUTType&);
        LogLine line;
    };
    const std::vector<NullCall> calls = {
        {"parseConformToNode", [](NALOUTTypeMapping& r, NALOUTType& t) { return r.parseConformToNode(t, nullptr); },
         err("NULL tag spec node\n")},
        {"parseTagSpecNode", [](NALOUTTypeMapping& r, NALOUTType& t) { return r.parseTagSpecNode(t, nullptr); },
         err("NULL tag spec node\n")},
        {"parseContentTypeNode", [](NALOUTTypeMapping& r, NALOUTType&) { return r.parseContentTypeNode(nullptr); },
         err("expect content type declaration being DICT but %s found\n", "(null)")},
    };
    for (const NullCall& nullCall : calls) {
        SCOPED_TRACE(nullCall.name);
        SyslogCapture capture;
        EXPECT_EQ(nullCall.call(registry, record), -1);
        EXPECT_EQ(capture.lines(), std::vector<LogLine>{nullCall.line});
        EXPECT_EQ(record.getConformTo(), std::vector<std::string>{"public.data"});
        EXPECT_EQ(record.getExts(), "rec");
        EXPECT_EQ(storedTypes(registry), (std::vector<Stored>{{"a.archive", "Archive", {}, "ar pk pkz"},
                                                              {"a.packed", "", {"a.archive"}, "pk pkz"}}));
    }
}

}  // namespace
