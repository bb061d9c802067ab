// SPDX-License-Identifier: MIT
// Application Info.plist files as they are published, read by the registry and
// compared with what Python's plistlib reads from the same files: each
// <file>.expected beside them is written by tests/tools/real_world_expectations.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "LogExpect.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::LogLine;
using nalout_test::missingTypeWarning;
using nalout_test::SyslogCapture;

struct TypeRecord {
    std::string id;
    std::string desc;
    std::vector<std::string> conformTo;
    std::string ownExts;     // own extensions, as getExts() gives them before linking
    std::string collection;  // getTypeExts() after linking

    // conformTo is compared in order and with its repeats, so the same parents listed in another
    // order count as a difference.
    bool operator==(const TypeRecord& other) const {
        return id == other.id && desc == other.desc && conformTo == other.conformTo && ownExts == other.ownExts &&
               collection == other.collection;
    }
};

// GoogleTest finds this function through argument-dependent lookup, so it has to stay in the
// namespace of TypeRecord. Without it a failed comparison would show the records as raw bytes.
void PrintTo(const TypeRecord& record, std::ostream* out) {
    *out << "\n  {id \"" << record.id << "\", desc \"" << record.desc << "\", conformTo [";
    for (const std::string& parent : record.conformTo) {
        *out << " \"" << parent << "\"";
    }
    *out << " ], own \"" << record.ownExts << "\", collection \"" << record.collection << "\"}";
}

// The count has its own line in the .expected file, which lets a test check it against the number
// of type lines and notice a file that was cut short.
struct Expectations {
    std::size_t count = 0;
    std::vector<TypeRecord> types;  // ascending byte order of identifiers
    // Holds identifiers of missing parents, not whole messages; missingTypeWarning() turns each
    // into a log line. Their order matters, because the captured lines are compared as a sequence.
    std::vector<std::string> warnings;
};

std::string unescape(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept. The size check also keeps
        // the read of value[++i] below inside the string.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            default:
                text += value[i];
        }
    }
    return text;
}

// Each line is a tag, a space and an escaped value. The desc, conforms, ext and collection lines
// belong to the latest type line and must follow one, since back() on an empty vector is
// undefined.
Expectations readExpectations(const std::string& path) {
    std::ifstream in(path);
    // The ASSERT_ macros return without a value, so they can't be used in a function that returns
    // one. After a failure here the loop reads nothing and the result stays empty.
    EXPECT_TRUE(in.good()) << "cannot read " << path << "; run tests/tools/real_world_expectations.py";
    Expectations expected;
    std::vector<std::string> ownExts;
    for (std::string line; std::getline(in, line);) {
        // Only the first space separates, so "desc Plain text" gives the tag "desc" and the value
        // "Plain text". A line without a space is all tag and has an empty value.
        const std::size_t space = line.find(' ');
        const std::string tag = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : unescape(line.substr(space + 1));
        if (tag == "count") {
            expected.count = std::stoul(value);
        } else if (tag == "type") {
            expected.types.push_back(TypeRecord{value, "", {}, "", ""});
            ownExts.clear();
        } else if (tag == "desc") {
            expected.types.back().desc = value;
        } else if (tag == "conforms") {
            expected.types.back().conformTo.push_back(value);
        } else if (tag == "ext") {
            ownExts.push_back(value);
            // The separator depends on how many extensions came before, not on whether the text is
            // empty: an empty extension followed by "b" gives " b".
            expected.types.back().ownExts += (ownExts.size() > 1 ? " " : "") + value;
        } else if (tag == "collection") {
            expected.types.back().collection = value;
        } else if (tag == "warning") {
            expected.warnings.push_back(value);
        } else {
            ADD_FAILURE() << path << ": unknown line " << line;
        }
    }
    return expected;
}

class RealWorldFile : public testing::TestWithParam<const char*> {};

TEST_P(RealWorldFile, StoresWhatTheFileDeclaresAndLinksIt) {
    const std::string file = nalout_test::dataFile(std::string("real-world/") + GetParam());
    const Expectations expected = readExpectations(file + ".expected");
    ASSERT_EQ(expected.types.size(), expected.count);

    // The capture must exist before the registry does, because the constructor already loads and
    // links the file and logs its warnings then.
    SyslogCapture capture;
    const NALOUTTypeMapping linked(file);
    std::vector<LogLine> warnings;
    for (const std::string& parent : expected.warnings) {
        warnings.push_back(missingTypeWarning(parent));
    }
    EXPECT_EQ(capture.lines(), warnings);
    EXPECT_TRUE(linked.isValid());

    // The same file read without the loading sequence: nothing linked, so each
    // record's collection is its own extensions.
    NALOUTTypeMapping unlinked(nalout_test::dataFile("reader/empty_top_level_dict.xml"));
    // Emptied so that the check after parse() covers parsing alone: parents that are missing are
    // reported by linking, not by reading.
    capture.clear();
    ASSERT_EQ(unlinked.parse(file), 0);
    EXPECT_TRUE(capture.lines().empty());
    // The loop below advances a second iterator in step without testing it for the end, so unequal
    // sizes have to stop the test here.
    ASSERT_EQ(unlinked.getTypes().size(), linked.getTypes().size());

    std::vector<TypeRecord> stored;
    auto own = unlinked.getTypes().begin();
    for (const auto& [id, record] : linked.getTypes()) {
        EXPECT_EQ(own->first, id);
        stored.push_back(TypeRecord{record.getId(), record.getDesc(), record.getConformTo(), own->second.getExts(),
                                    linked.getTypeExts(id)});
        ++own;
    }
    EXPECT_EQ(stored.size(), expected.count);
    EXPECT_EQ(stored, expected.types);
}

// Loaded after the shipped base file, an application's types link under the base
// types they name: only conformances to types that neither file declares warn,
// and a base type's collection gains the application's extensions.
TEST_P(RealWorldFile, LinksUnderTheShippedBaseFile) {
    const std::string base = std::string(NALOUT_SOURCE_DIR) + "/data/uttype.xml";
    const std::string file = nalout_test::dataFile(std::string("real-world/") + GetParam());
    const Expectations alone = readExpectations(file + ".expected");

    SyslogCapture capture;
    const NALOUTTypeMapping baseOnly(base);
    ASSERT_TRUE(baseOnly.isValid());
    // Drops whatever loading the base file logged, leaving only the lines of the merged load for
    // the comparison.
    capture.clear();
    const NALOUTTypeMapping merged(std::vector<std::string>{base, file});
    EXPECT_TRUE(merged.isValid());

    std::vector<LogLine> warnings;
    for (const std::string& parent : alone.warnings) {
        // The .expected file describes the application file read alone, so a parent it lists as
        // missing may well be declared by the base file.
        if (baseOnly.getTypes().count(parent) == 0) {
            warnings.push_back(missingTypeWarning(parent));
        }
    }
    EXPECT_EQ(capture.lines(), warnings);

    // Every application type named as conforming to a base type that the
    // application does not redeclare brings its own extensions into that type's
    // collection.
    std::size_t linked = 0;
    for (const TypeRecord& type : alone.types) {
        for (const std::string& parent : type.conformTo) {
            const bool redeclared = std::any_of(alone.types.begin(), alone.types.end(),
                                                [&parent](const TypeRecord& t) { return t.id == parent; });
            if (baseOnly.getTypes().count(parent) == 0 || redeclared || type.ownExts.empty()) {
                continue;
            }
            // The added spaces make the search match whole words: " c " is not found in " cpp h ".
            // Several own extensions must also stand together and in order.
            const std::string collection = " " + merged.getTypeExts(parent) + " ";
            EXPECT_NE(collection.find(" " + type.ownExts + " "), std::string::npos)
                << type.id << " under " << parent << ": " << collection;
            // Counts the links really checked, since the loop would also pass if it skipped every
            // type.
            ++linked;
        }
    }
    // Converted to std::string because == on two const char* would compare addresses, not text.
    if (std::string(GetParam()) == "coteditor-Info.plist") {
        EXPECT_GE(linked, 20u) << "coteditor's source-code types should link under public.source-code";
        EXPECT_NE(merged.getTypeExts("public.source-code").find("mojo"), std::string::npos);
        EXPECT_EQ(baseOnly.getTypeExts("public.source-code").find("mojo"), std::string::npos);
    }
}

// The MIT- and Apache-licensed files of tests/data/real-world/SOURCES.md, and one
// of ours in the same style that declares an identifier twice.
INSTANTIATE_TEST_SUITE_P(InfoPlists, RealWorldFile,
                         testing::Values("coteditor-Info.plist", "hammerspoon-Info.plist", "macdown-Info.plist",
                                         "sequel-ace-Info.plist", "declared-twice-Info.plist"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "sequel-ace-Info.plist" becomes "sequel_ace".
                             std::string name = info.param;
                             name = name.substr(0, name.find("-Info.plist"));
                             for (char& c : name) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
