// SPDX-License-Identifier: MIT
// A compiled table against damage and forgery: a bit flipped in any block of a
// table of many blocks is found; a header field broken behind right checksums is
// refused; an index, a count or a string one past its bound is found, and one at
// its bound is not; freshness notices a change of any one field of a file's
// identity, and nothing else. Built with the library's sources compiled in, so
// that the table's own view and format can be reached.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AnswerList.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"
#include "TableSeal.h"
#include "base/NALOUTPaths.h"
#include "front/NALOUTDatabaseStorage.h"
#include "table/NALOUTFreshness.h"
#include "table/NALOUTTableFormat.h"
#include "table/NALOUTTableWriter.h"
#include "table/NALOUTTypeTable.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using NALO::TALVEN::UTILS::detail::CompiledFrom;
using NALO::TALVEN::UTILS::detail::DamagedTable;
using NALO::TALVEN::UTILS::detail::FileIdentity;
using NALO::TALVEN::UTILS::detail::LoadedSources;
using NALO::TALVEN::UTILS::detail::readSources;
using NALO::TALVEN::UTILS::detail::tableInputOf;
using NALO::TALVEN::UTILS::detail::TypeTable;
using NALO::TALVEN::UTILS::detail::writeTable;
namespace format = NALO::TALVEN::UTILS::detail::format;
using Bytes = std::vector<unsigned char>;

// A fresh directory, removed at the end of the test.
struct TempDir {
    TempDir() {
        char name[] = "/tmp/nalout-hostile-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A declaration file of `types` types: three roots, each other type under one or
// two of the types before it, with two extensions and a MIME type of its own.
std::string manyTypes(int types) {
    std::string out =
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>UTExportedTypeDeclarations</key><array>\n";
    for (int t = 0; t < types; ++t) {
        const std::string id = "org.example.type" + std::to_string(t);
        out += "<dict><key>UTTypeIdentifier</key><string>" + id + "</string><key>UTTypeDescription</key><string>" +
               "Type number " + std::to_string(t) + " of the generated hierarchy</string>";
        if (t >= 3) {
            out += "<key>UTTypeConformsTo</key><array><string>org.example.type" + std::to_string(t % 3) + "</string>";
            if (t % 4 == 0) {
                out += "<string>org.example.type" + std::to_string(t / 2) + "</string>";
            }
            out += "</array>";
        }
        out += "<key>UTTypeTagSpecification</key><dict><key>public.filename-extension</key><array><string>e" +
               std::to_string(t) + "</string><string>x" + std::to_string(t % 17) +
               "</string></array><key>public.mime-type</key><string>application/x-type" + std::to_string(t) +
               "</string></dict></dict>\n";
    }
    return out + "</array></dict></plist>\n";
}

// The compiled bytes of a file of many types, and its source list.
struct ManyTypes {
    TempDir dir;
    std::vector<std::string> sources;
    Bytes bytes;
    std::vector<std::string> ids;

    explicit ManyTypes(int types) {
        sources = {dir.path + "/types.xml"};
        writeFile(sources[0], manyTypes(types));
        nalout_test::SyslogCapture log;
        const LoadedSources loaded = readSources(sources, NALO::TALVEN::UTILS::NALOUTDiagnosticObserver());
        const std::vector<FileIdentity> noPlaces;
        const CompiledFrom from{sources, false, noPlaces, loaded.looked};
        const std::string written = writeTable(tableInputOf(loaded), &from);
        bytes.assign(written.begin(), written.end());
        for (const auto& entry : loaded.records) {
            ids.push_back(entry.first);
        }
    }
};

std::uint32_t word(const Bytes& bytes, std::size_t at) {
    return format::load32(bytes.data() + at);
}
void putWord(Bytes& bytes, std::size_t at, std::uint32_t value) {
    nalout_test::putLittleEndian(bytes, at, value, 4);
}
// Byte offsets of a header field, of a section, and of field `field` of element
// `index` of a section.
std::size_t headerAt(unsigned field) {
    return 4 * std::size_t(field);
}
std::uint32_t sectionOffset(const Bytes& bytes, unsigned section) {
    return word(bytes, headerAt(format::sectionOffsetField(section)));
}
std::uint32_t sectionCount(const Bytes& bytes, unsigned section) {
    return word(bytes, headerAt(format::sectionOffsetField(section) + 1));
}
std::size_t fieldAt(const Bytes& bytes, unsigned section, std::size_t index, unsigned field) {
    return sectionOffset(bytes, section) + index * format::elementSize(section) + 4 * std::size_t(field);
}
// Where the block sums begin: the end of every other section.
std::uint32_t sumsAt(const Bytes& bytes) {
    return sectionOffset(bytes, format::kBlockSums);
}

// Recomputes the sum of every block before `sums`, kept from there on (where the
// intact table keeps them, so that the checksums stay right after a change to the
// header's own sums fields), as many as the bytes have room for.
void resealAt(Bytes& bytes, std::size_t sums) {
    for (std::size_t begin = 0, at = sums; begin < sums && at + 8 <= bytes.size();
         begin += format::kBlockSize, at += 8) {
        nalout_test::putLittleEndian(
            bytes, at, format::blockChecksum(bytes.data() + begin, std::min(format::kBlockSize, sums - begin)), 8);
    }
}

// The answer of every query of a database for the ids, each as text, or
// "<damaged>" where the query found damage; with the staleness check, which alone
// reads what the load looked at.
using nalout_test::kDamaged;

std::vector<std::string> everyAnswer(const NALOUTTypeDatabase& table, const TypeTable& view,
                                     const std::vector<std::string>& sources, const std::vector<std::string>& ids) {
    nalout_test::AnswerList list;
    const auto record = [&list](auto query) { list.add(query); };
    const auto words = nalout_test::AnswerList::words;
    record([&] { return words(table.getIdentifiers()); });
    record([&] { return std::to_string(table.getSourceReports().size()); });
    record([&] { return view.stalenessFor(sources, false); });
    for (const std::string& id : ids) {
        record([&] { return table.getTypeDesc(id); });
        record([&] { return table.getTypeExts(id); });
        record([&] { return words(table.getTypeMimeTypes(id)); });
        record([&] { return words(table.getSupertypes(id)); });
        record([&] { return words(table.getSubtypes(id)); });
        record([&] { return std::to_string(table.conformsTo(id, "org.example.type1")); });
        const std::string number = id.substr(id.find("type") + 4);
        record([&] { return words(table.getRankedTypesForFileName("file.e" + number)); });
        record([&] { return words(table.getTypesForFileName("FILE.E" + number)); });
        const std::string shared = "x" + std::to_string(std::stoi(number) % 17);
        record([&] { return words(table.getTypesForFileName("file." + shared)); });
        record([&] { return words(table.getRankedTypesForFileName("file." + shared)); });
        record([&] { return words(table.getTypesForMimeType("application/x-type" + number)); });
    }
    return list.answers;
}

std::unique_ptr<NALOUTTypeDatabase> untrusted(const Bytes& bytes) {
    return NALOUTTypeDatabase::Storage::ofBytes(std::string(bytes.begin(), bytes.end()), false);
}

// A bit flipped in the middle of each block of a table of many blocks, the string
// pool's among them, in turn: the table is refused on opening (the first block,
// the header's), or a query reading that block finds the damage; every other
// answer is the intact table's.
TEST(HostileTable, DamageIsFoundBlockByBlock) {
    const ManyTypes many(320);
    const Bytes& bytes = many.bytes;
    const std::size_t blocks = (bytes.size() + format::kBlockSize - 1) / format::kBlockSize;
    ASSERT_GT(blocks, 64u) << "more blocks than one word of the verified bits";
    const std::size_t pool = sectionOffset(bytes, format::kPool);
    const std::size_t poolEnd = pool + sectionCount(bytes, format::kPool);
    ASSERT_GT(poolEnd / format::kBlockSize, pool / format::kBlockSize + 2) << "the pool spans several blocks";

    TypeTable intactView;
    ASSERT_TRUE(intactView.open(bytes.data(), bytes.size()));
    const std::vector<std::string> intact = everyAnswer(*untrusted(bytes), intactView, many.sources, many.ids);
    ASSERT_EQ(std::count(intact.begin(), intact.end(), kDamaged), 0);

    std::size_t poolBlocksFound = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        Bytes flipped = bytes;
        const std::size_t at = std::min(block * format::kBlockSize + format::kBlockSize / 2 + 3, bytes.size() - 1);
        flipped[at] ^= 0x10;
        TypeTable view;
        const std::unique_ptr<NALOUTTypeDatabase> table = untrusted(flipped);
        const bool opened = view.open(flipped.data(), flipped.size());
        EXPECT_EQ(opened, table != nullptr);
        if (!opened) {
            EXPECT_EQ(block, 0u) << "only the first block is read on opening";
            continue;
        }
        const std::vector<std::string> answers = everyAnswer(*table, view, many.sources, many.ids);
        ASSERT_EQ(answers.size(), intact.size());
        std::size_t damaged = 0;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i] == kDamaged) {
                ++damaged;
            } else {
                EXPECT_EQ(answers[i], intact[i]) << "answer " << i;
            }
        }
        EXPECT_GT(damaged, 0u) << "byte " << at << " of " << bytes.size();
        poolBlocksFound += damaged > 0 && at >= pool && at < poolEnd ? 1 : 0;
    }
    EXPECT_GE(poolBlocksFound, 2u);
}

// One header field broken, every checksum right: refused on opening, by the
// check of that field, for every section's offset and count.
TEST(HostileTable, BrokenHeaderFieldsAreRefusedBehindRightChecksums) {
    const ManyTypes many(200);
    const Bytes& intact = many.bytes;
    const std::size_t sums = sumsAt(intact);
    struct Case {
        std::string name;
        std::size_t at;
        std::uint32_t value;
        // A second field changed with it, where one alone would break another rule,
        // and where the sums are then written (0: where the intact table has them).
        std::size_t alsoAt = 0;
        std::uint32_t alsoValue = 0;
        std::size_t sealAt = 0;
    };
    std::vector<Case> cases = {
        {"version", headerAt(format::Header::kVersion), format::kVersion + 1},
        {"an unknown flag", headerAt(format::Header::kFlags), word(intact, headerAt(format::Header::kFlags)) | 4},
        {"size one word more", headerAt(format::Header::kSize), static_cast<std::uint32_t>(intact.size() + 8)},
        {"size one word less", headerAt(format::Header::kSize), static_cast<std::uint32_t>(intact.size() - 8)},
        {"a block sum more", headerAt(format::sectionOffsetField(format::kBlockSums) + 1),
         sectionCount(intact, format::kBlockSums) + 1},
        {"a block sum less", headerAt(format::sectionOffsetField(format::kBlockSums) + 1),
         sectionCount(intact, format::kBlockSums) - 1},
        // Sums that end the table, each right, but one fewer than the blocks before
        // them: the last block's would be read past the end.
        {"a block left without a sum", headerAt(format::sectionOffsetField(format::kBlockSums) + 1),
         sectionCount(intact, format::kBlockSums) - 1, headerAt(format::sectionOffsetField(format::kBlockSums)),
         static_cast<std::uint32_t>(sums + 8), sums + 8},
    };
    for (unsigned section = 0; section < format::kSectionCount; ++section) {
        const std::string name = "section " + std::to_string(section);
        const std::size_t offsetAt = headerAt(format::sectionOffsetField(section));
        const std::uint32_t offset = sectionOffset(intact, section);
        const std::size_t end = section == format::kBlockSums ? intact.size() : sums;
        const std::size_t size = format::elementSize(section);
        cases.push_back({name + ": offset within the header", offsetAt, static_cast<std::uint32_t>(8)});
        cases.push_back({name + ": offset not word-aligned", offsetAt, offset + 2});
        cases.push_back({name + ": offset past the end", offsetAt, static_cast<std::uint32_t>(end + 4)});
        // One element more than lies between its offset and the end of the sections.
        cases.push_back({name + ": count one element past the end", offsetAt + 4,
                         static_cast<std::uint32_t>((end - offset) / size + 1)});
        if (section == format::kTypeHash || section == format::kExtHash || section == format::kMimeHash ||
            section == format::kPatternHash) {
            cases.push_back({name + ": slots not a power of two", offsetAt + 4, sectionCount(intact, section) + 1});
        }
    }
    {
        Bytes resealed = intact;
        resealAt(resealed, sums);
        ASSERT_EQ(resealed, intact) << "resealing an intact table changes nothing";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes broken = intact;
        putWord(broken, c.at, c.value);
        if (c.alsoAt != 0) {
            putWord(broken, c.alsoAt, c.alsoValue);
        }
        resealAt(broken, c.sealAt != 0 ? c.sealAt : sums);
        EXPECT_FALSE(TypeTable().open(broken.data(), broken.size()));
        EXPECT_EQ(untrusted(broken), nullptr);
    }
    // A count reaching exactly to the end of the sections is no damage by itself.
    for (unsigned section = 0; section < format::kBlockSums; ++section) {
        if (section == format::kTypeHash || section == format::kExtHash || section == format::kMimeHash ||
            section == format::kPatternHash) {
            continue;
        }
        SCOPED_TRACE("section " + std::to_string(section) + ": count to the end");
        Bytes atTheEnd = intact;
        putWord(atTheEnd, headerAt(format::sectionOffsetField(section) + 1),
                static_cast<std::uint32_t>((sums - sectionOffset(intact, section)) / format::elementSize(section)));
        resealAt(atTheEnd, sums);
        EXPECT_TRUE(TypeTable().open(atTheEnd.data(), atTheEnd.size()));
    }
}

// One targeted table per bound: a value one past its bound is damage, found by
// the query that reads it; the same value at its bound is read (answering
// something, not necessarily the intact table's answer). Runs under the sanitize
// preset too, where reading a byte past a section would be reported.
TEST(HostileTable, EachBoundIsExact) {
    const ManyTypes many(200);
    const Bytes& intact = many.bytes;
    const std::size_t sums = sumsAt(intact);
    const std::uint32_t types = sectionCount(intact, format::kTypes);
    const std::uint32_t strings = sectionCount(intact, format::kStrings);
    const std::uint32_t lists = sectionCount(intact, format::kLists);
    const std::uint32_t poolSize = sectionCount(intact, format::kPool);
    const std::string someId = "org.example.type1";
    const std::unique_ptr<NALOUTTypeDatabase> reference = untrusted(intact);
    ASSERT_NE(reference, nullptr);
    const std::vector<std::string> ids = reference->getIdentifiers();
    const auto indexOf = [&ids](const std::string& id) {
        return static_cast<std::uint32_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    };
    const std::uint32_t someType = indexOf(someId);
    // A type whose first conformance entry is someId.
    const std::string underSomeId = "org.example.type4";
    const std::uint32_t underSomeType = indexOf(underSomeId);
    ASSERT_LT(underSomeType, types);
    ASSERT_EQ(reference->getConformTo(underSomeId).front(), someId);
    ASSERT_FALSE(reference->getSubtypes(someId).empty());
    // What the lists end with: the source list, string indexes; made type indexes
    // here, so that a run of types reaching the lists' end reads only types.
    const std::uint32_t sourcesFirst = word(intact, headerAt(format::Header::kSourcesFirst));
    const auto sourcesAsTypes = [&](Bytes& b) {
        for (std::uint32_t i = sourcesFirst; i < lists; ++i) {
            putWord(b, fieldAt(b, format::kLists, i, 0), 0);
        }
    };

    // The TYPEHASH slot that names someType.
    std::size_t someSlot = 0;
    const std::uint32_t slots = sectionCount(intact, format::kTypeHash);
    for (std::size_t i = format::wholeKeyHash(someId) & (slots - 1);; i = (i + 1) & (slots - 1)) {
        if (word(intact, fieldAt(intact, format::kTypeHash, i, format::HashSlot::kEntry)) == someType) {
            someSlot = i;
            break;
        }
    }
    // The last MIME key, whose types are the last but the sources' in LISTS, and
    // the last string (in the pool's last bytes), which the last report names.
    const std::uint32_t lastMimeKey = sectionCount(intact, format::kMimeKeys) - 1;
    const std::uint32_t lastReport = sectionCount(intact, format::kReports) - 1;
    const std::uint32_t lastString = strings - 1;
    const std::size_t lastStringAt = fieldAt(intact, format::kStrings, lastString, 0);
    const std::uint32_t lastOffset = word(intact, lastStringAt + 4 * format::StringRecord::kOffset);
    const std::size_t mimeKeyAt = fieldAt(intact, format::kMimeKeys, lastMimeKey, 0);
    const std::uint32_t mimeFirst = word(intact, mimeKeyAt + 4 * format::KeyRecord::kTypesFirst);
    std::string lastMimeType;
    {
        const std::uint32_t key = word(intact, mimeKeyAt + 4 * format::KeyRecord::kKey);
        TypeTable view;
        ASSERT_TRUE(view.open(intact.data(), intact.size()));
        lastMimeType = std::string(view.str(key));
    }

    struct Bound {
        const char* name;
        // Sets the value at `limit + over` (over 1: past the bound, 0: at it).
        std::function<void(Bytes&, std::uint32_t over)> set;
        std::function<void(const NALOUTTypeDatabase&)> query;
    };
    const Bound bounds[] = {
        {"a description's string index equal to the strings' count",
         [&](Bytes& b, std::uint32_t over) {
             putWord(b, fieldAt(b, format::kTypes, someType, format::TypeRecord::kDesc), strings - 1 + over);
         },
         [&](const NALOUTTypeDatabase& d) { d.getTypeDesc(someId); }},
        {"a child's type index equal to the types' count",
         [&](Bytes& b, std::uint32_t over) {
             const std::uint32_t first =
                 word(b, fieldAt(b, format::kTypes, someType, format::TypeRecord::kChildrenFirst));
             putWord(b, fieldAt(b, format::kLists, first, 0), types - 1 + over);
         },
         [&](const NALOUTTypeDatabase& d) { d.getSubtypes(someId); }},
        {"a conformance type index equal to the types' count",
         [&](Bytes& b, std::uint32_t over) {
             const std::uint32_t first =
                 word(b, fieldAt(b, format::kTypes, underSomeType, format::TypeRecord::kParentsFirst));
             putWord(b, fieldAt(b, format::kLists, first, 0), types - 1 + over);
         },
         [&](const NALOUTTypeDatabase& d) { d.getSupertypes(underSomeId); }},
        {"a TYPEHASH entry equal to the types' count",
         [&](Bytes& b, std::uint32_t over) {
             putWord(b, fieldAt(b, format::kTypeHash, someSlot, format::HashSlot::kEntry), types - 1 + over);
         },
         [&](const NALOUTTypeDatabase& d) { d.hasType(someId); }},
        {"a key's list one past the lists' end",
         [&](Bytes& b, std::uint32_t over) {
             sourcesAsTypes(b);
             putWord(b, mimeKeyAt + 4 * format::KeyRecord::kTypesCount, lists - mimeFirst + over);
         },
         [&](const NALOUTTypeDatabase& d) { d.getTypesForMimeType(lastMimeType); }},
        {"a string's offset and length one past the pool",
         [&](Bytes& b, std::uint32_t over) {
             putWord(b, fieldAt(b, format::kReports, lastReport, format::ReportRecord::kPath), lastString);
             putWord(b, lastStringAt + 4 * format::StringRecord::kLength, poolSize - lastOffset + over);
         },
         [&](const NALOUTTypeDatabase& d) { d.getSourceReports(); }},
        {"a type's children one past the lists' end",
         [&](Bytes& b, std::uint32_t over) {
             // The last type's children end the types' lists; the keys' follow.
             sourcesAsTypes(b);
             const std::uint32_t last = types - 1;
             const std::uint32_t first = word(b, fieldAt(b, format::kTypes, last, format::TypeRecord::kChildrenFirst));
             putWord(b, fieldAt(b, format::kTypes, last, format::TypeRecord::kChildrenCount), lists - first + over);
         },
         [&](const NALOUTTypeDatabase& d) { d.getSubtypes(d.getIdentifiers().back()); }},
    };
    for (const Bound& bound : bounds) {
        SCOPED_TRACE(bound.name);
        for (const std::uint32_t over : {0u, 1u}) {
            Bytes forged = intact;
            bound.set(forged, over);
            resealAt(forged, sums);
            const std::unique_ptr<NALOUTTypeDatabase> table = untrusted(forged);
            ASSERT_NE(table, nullptr) << "the header is intact";
            bool found = false;
            try {
                bound.query(*table);
            } catch (const DamagedTable&) {
                found = true;
            }
            EXPECT_EQ(found, over == 1) << (over == 1 ? "past the bound" : "at the bound");
        }
    }
}

// What the writer lays one after the other is read only so: a string that
// overlaps the one before it, a type whose identifier is not its own string, a
// type's list that overlaps another's. In a forged table such sharing would let
// a walk that reads each type once read the same bytes over and over.
TEST(HostileTable, OverlapsAreDamage) {
    const ManyTypes many(50);
    const Bytes& intact = many.bytes;
    const std::size_t sums = sumsAt(intact);
    const std::string someId = "org.example.type12";
    const std::uint32_t someType =
        static_cast<std::uint32_t>(std::find(many.ids.begin(), many.ids.end(), someId) - many.ids.begin());
    ASSERT_LT(someType, many.ids.size());
    const auto typeAt = [&](unsigned field) { return fieldAt(intact, format::kTypes, someType, field); };
    const std::uint32_t desc = word(intact, typeAt(format::TypeRecord::kDesc));
    const std::size_t descAt = fieldAt(intact, format::kStrings, desc, 0);
    using Query = std::function<void(const NALOUTTypeDatabase&)>;
    const Query description = [&](const NALOUTTypeDatabase& d) { d.getTypeDesc(someId); };
    const struct {
        const char* name;
        std::vector<std::pair<std::size_t, std::uint32_t>> words;  // where, what
        Query query;
    } cases[] = {
        {"a string beginning inside the one before it",
         {{descAt + 4 * format::StringRecord::kOffset, word(intact, descAt) - 1},
          {descAt + 4 * format::StringRecord::kLength, word(intact, descAt + 4) + 1}},
         description},
        {"a string beginning after a gap",
         {{descAt + 4 * format::StringRecord::kOffset, word(intact, descAt) + 1},
          {descAt + 4 * format::StringRecord::kLength, word(intact, descAt + 4) - 1}},
         description},
        {"an identifier that is another type's string",
         {{typeAt(format::TypeRecord::kId), someType + 1}},
         [](const NALOUTTypeDatabase& d) { d.getIdentifiers(); }},
        {"own extensions reaching into the type before",
         {{typeAt(format::TypeRecord::kExtsFirst), word(intact, typeAt(format::TypeRecord::kExtsFirst)) - 1},
          {typeAt(format::TypeRecord::kExtsCount), word(intact, typeAt(format::TypeRecord::kExtsCount)) + 1}},
         [&](const NALOUTTypeDatabase& d) { d.getOwnExts(someId); }},
        {"conformance types on the conformance names",
         {{typeAt(format::TypeRecord::kParentsFirst), word(intact, typeAt(format::TypeRecord::kParentNamesFirst))}},
         [&](const NALOUTTypeDatabase& d) { d.getSupertypes(someId); }},
        {"children on the next type's lists",
         {{typeAt(format::TypeRecord::kChildrenCount), word(intact, typeAt(format::TypeRecord::kChildrenCount)) + 1}},
         [&](const NALOUTTypeDatabase& d) { d.getSubtypes(many.ids[someType + 1]); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool intactFound = false;
        try {
            c.query(*untrusted(intact));
        } catch (const DamagedTable&) {
            intactFound = true;
        }
        ASSERT_FALSE(intactFound);
        Bytes forged = intact;
        for (const auto& change : c.words) {
            putWord(forged, change.first, change.second);
        }
        resealAt(forged, sums);
        const std::unique_ptr<NALOUTTypeDatabase> table = untrusted(forged);
        ASSERT_NE(table, nullptr);
        EXPECT_THROW(c.query(*table), DamagedTable);
    }
}

// Fields forged behind right checksums in a database file, as a program opens
// one: every package pattern naming the type one past the last (the last type
// itself is no damage), and a type's own extensions beginning one list entry off
// while their count stays. The query that reads the field finds the damage, told
// once, and from then on the sources answer.
TEST(HostileTable, ForgedPatternTypesAndMovedExtensionsAreDamage) {
    TempDir dir;
    const std::vector<std::string> sources{dir.path + "/types.xml", dir.path + "/package.xml"};
    writeFile(sources[0], manyTypes(12));
    writeFile(sources[1],
              "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "<mime-type type=\"application/x-suffixed\"><glob pattern=\"*.pkg\"/></mime-type>\n"
              "<mime-type type=\"application/x-literal\"><glob pattern=\"Pkgfile\"/></mime-type>\n"
              "<mime-type type=\"application/x-globbed\"><glob pattern=\"pk[0-9]*\"/></mime-type>\n"
              "</mime-info>\n");
    nalout_test::SyslogCapture log;
    const NALOUTTypeMapping registry(sources);
    const std::string database = dir.path + "/types.db";
    ASSERT_EQ(NALOUTTypeDatabase::compile(&sources, database), 0);
    Bytes intact;
    {
        std::ifstream in(database, std::ios::binary);
        intact.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t sums = sumsAt(intact);
    const std::uint32_t types = sectionCount(intact, format::kTypes);
    const std::unique_ptr<NALOUTTypeDatabase> fromSources = NALOUTTypeDatabase::of(registry);
    const std::vector<std::string> ids = fromSources->getIdentifiers();
    ASSERT_EQ(ids.size(), types);
    const std::string someId = "org.example.type7";
    const std::uint32_t someType = static_cast<std::uint32_t>(std::find(ids.begin(), ids.end(), someId) - ids.begin());
    ASSERT_GT(someType, 0u);
    ASSERT_LT(someType, types);
    const std::size_t extsFirstAt = fieldAt(intact, format::kTypes, someType, format::TypeRecord::kExtsFirst);
    std::size_t packagePatterns = 0;

    using Query = std::function<std::string(const NALOUTTypeDatabase&)>;
    const auto words = [](const std::vector<std::string>& list) {
        std::string joined;
        for (const std::string& word : list) {
            joined += word + " ";
        }
        return joined;
    };
    const Query ownExts = [&](const NALOUTTypeDatabase& d) {
        return words(d.getOwnExts(someId)) + "| " + d.getTypeExts(someId);
    };
    // Every package pattern's type field set to `type`.
    const auto patternTypes = [&packagePatterns](std::uint32_t type) {
        return [&packagePatterns, type](Bytes& b) {
            packagePatterns = 0;
            for (std::uint32_t i = 0; i < sectionCount(b, format::kPatterns); ++i) {
                if ((word(b, fieldAt(b, format::kPatterns, i, format::PatternRecord::kFlags)) &
                     format::kPatternFromPackage) != 0) {
                    putWord(b, fieldAt(b, format::kPatterns, i, format::PatternRecord::kType), type);
                    ++packagePatterns;
                }
            }
        };
    };
    struct Case {
        std::string name;
        std::function<void(Bytes&)> forge;
        Query query;
        bool damage;
    };
    std::vector<Case> cases{
        {"own extensions beginning one entry later",
         [&](Bytes& b) { putWord(b, extsFirstAt, word(intact, extsFirstAt) + 1); }, ownExts, true},
        {"own extensions beginning one entry earlier",
         [&](Bytes& b) { putWord(b, extsFirstAt, word(intact, extsFirstAt) - 1); }, ownExts, true},
    };
    // Each query alone on a database of its own, so that it is the first to read
    // the field: the names of a suffix, a literal and a glob pattern, as ranked
    // names, as a name's MIME type (which reads the pattern's MIME type, not its
    // type's) and for detection.
    for (const std::string name : {"a.pkg", "Pkgfile", "pk1"}) {
        const std::vector<std::pair<std::string, Query>> queries{
            {"ranked names of " + name,
             [name, &words](const NALOUTTypeDatabase& d) { return words(d.getRankedTypesForFileName(name)); }},
            {"the MIME type of " + name,
             [name](const NALOUTTypeDatabase& d) { return d.getMimeTypeForFileName(name); }},
            {"detection of " + name,
             [name](const NALOUTTypeDatabase& d) { return d.getMimeTypeForData(name, "x", 1); }},
        };
        for (const auto& query : queries) {
            cases.push_back({"package patterns naming the last type: " + query.first, patternTypes(types - 1),
                             query.second, false});
            cases.push_back({"package patterns naming the type past the last: " + query.first, patternTypes(types),
                             query.second, true});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes forged = intact;
        c.forge(forged);
        ASSERT_NE(forged, intact);
        if (c.name.rfind("package", 0) == 0) {
            EXPECT_EQ(packagePatterns, 3u);
        }
        resealAt(forged, sums);
        const std::string forgedPath = dir.path + "/forged.db";
        writeFile(forgedPath, std::string(forged.begin(), forged.end()));
        int damaged = 0;
        const std::unique_ptr<NALOUTTypeDatabase> opened =
            NALOUTTypeDatabase::open(forgedPath, &sources, [&damaged](const NALOUTDiagnostic& d) {
                damaged += d.code == NALOUTDiagnostic::Code::DatabaseDamaged ? 1 : 0;
            });
        ASSERT_NE(opened, nullptr) << "opening reads the header alone";
        const std::string answer = c.query(*opened);
        c.query(*opened);
        EXPECT_EQ(damaged, c.damage ? 1 : 0);
        EXPECT_EQ(opened->isCompiled(), !c.damage);
        if (c.damage) {
            EXPECT_EQ(answer, c.query(*fromSources)) << "the sources answer";
        }
    }
}

// ---------------------------------------------------------------------------
// Freshness
// ---------------------------------------------------------------------------

// What freshness compares, one field of a recorded identity at a time: any
// difference, a modification time set back included, is a change; a file whose
// modification and status change times differ, as they do after a copy that
// keeps times, is no change by that alone.
TEST(HostileTableFreshness, AnyOneFieldOfAnIdentityIsAChange) {
    FileIdentity recorded;
    recorded.path = "/nowhere/types.xml";
    recorded.existed = true;
    recorded.mode = S_IFREG | 0644;
    recorded.device = 2049;
    recorded.inode = 131077;
    recorded.size = 4096;
    recorded.mtimeNs = 1700000000123456789;
    recorded.ctimeNs = 1700000500987654321;  // not the modification time
    const std::string changed = "/nowhere/types.xml changed since it was compiled";
    const struct {
        const char* name;
        void (*change)(FileIdentity&);
        std::string difference;
    } cases[] = {
        {"nothing", [](FileIdentity&) {}, ""},
        {"modification time, later", [](FileIdentity& f) { f.mtimeNs += 1; }, changed},
        {"modification time, backdated", [](FileIdentity& f) { f.mtimeNs -= 86400000000000; }, changed},
        {"status change time", [](FileIdentity& f) { f.ctimeNs += 1; }, changed},
        {"inode", [](FileIdentity& f) { f.inode += 1; }, changed},
        {"size", [](FileIdentity& f) { f.size -= 1; }, changed},
        {"mode", [](FileIdentity& f) { f.mode ^= 0200; }, changed},
        {"type", [](FileIdentity& f) { f.mode = S_IFDIR | 0644; }, changed},
        {"device", [](FileIdentity& f) { f.device += 1; }, changed},
        {"removed", [](FileIdentity& f) { f = FileIdentity{f.path}; },
         "/nowhere/types.xml was removed since it was compiled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileIdentity now = recorded;
        c.change(now);
        EXPECT_EQ(NALO::TALVEN::UTILS::detail::differenceOf(recorded, now), c.difference);
    }
    const FileIdentity nothing{recorded.path};
    EXPECT_EQ(NALO::TALVEN::UTILS::detail::differenceOf(nothing, recorded),
              "/nowhere/types.xml was added since it was compiled");
    EXPECT_EQ(NALO::TALVEN::UTILS::detail::differenceOf(nothing, nothing), "");
}

void setModificationTime(const std::string& path, long seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

long modificationTime(const std::string& path) {
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mtim.tv_sec;
}

// The same on real files: a database compiled, then one change to its source,
// then opened. What the observer is told names the file; a source whose times
// differ from each other but did not change keeps the database fresh.
TEST(HostileTableFreshness, EachChangeOfASourceMakesTheDatabaseStale) {
    const struct {
        const char* name;
        void (*before)(const std::string& file);  // before compiling
        void (*after)(const std::string& file);   // after
        bool stale;
    } cases[] = {
        {"unchanged", [](const std::string&) {}, [](const std::string&) {}, false},
        {"modification time set back before compiling, unchanged since",
         [](const std::string& file) { setModificationTime(file, 1000000000); }, [](const std::string&) {}, false},
        {"modification time later", [](const std::string&) {},
         [](const std::string& file) { setModificationTime(file, modificationTime(file) + 10); }, true},
        {"modification time backdated", [](const std::string&) {},
         [](const std::string& file) { setModificationTime(file, modificationTime(file) - 86400); }, true},
        // A chmod to the mode it has changes the status change time alone.
        {"status change time only", [](const std::string&) {},
         [](const std::string& file) { ASSERT_EQ(chmod(file.c_str(), 0644), 0); }, true},
        // The same bytes and modification time in a new file renamed over it.
        {"another inode", [](const std::string&) {},
         [](const std::string& file) {
             const long mtime = modificationTime(file);
             std::filesystem::copy_file(file, file + ".new");
             setModificationTime(file + ".new", mtime);
             ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.path + "/types.xml";
        writeFile(file, manyTypes(3));
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        const std::vector<std::string> sources{file};
        const std::string database = dir.path + "/types.db";
        c.before(file);
        ASSERT_EQ(NALOUTTypeDatabase::compile(&sources, database), 0);
        c.after(file);
        std::vector<std::string> told;
        const std::unique_ptr<NALOUTTypeDatabase> opened = NALOUTTypeDatabase::open(
            database, &sources, [&told](const NALOUTDiagnostic& d) { told.push_back(d.message); });
        EXPECT_EQ(opened == nullptr, c.stale);
        EXPECT_EQ(told, c.stale ? std::vector<std::string>{"compiled type database is stale: " + file +
                                                           " changed since it was compiled"}
                                : std::vector<std::string>{});
    }
}

// The working directory, restored at the end of a scope.
struct InDirectory {
    explicit InDirectory(const std::string& directory) : before(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~InDirectory() { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

// A source list names files as a person gave them: "./my.xml", "my.xml" and its
// absolute path are one file, so a database compiled for one is fresh for the
// others; the same name from another working directory is another file.
TEST(HostileTableFreshness, OneFileUnderSeveralNames) {
    TempDir dir;
    mkdir((dir.path + "/sub").c_str(), 0755);
    writeFile(dir.path + "/my.xml", manyTypes(3));
    writeFile(dir.path + "/sub/my.xml", manyTypes(4));
    const std::string database = dir.path + "/my.db";
    const InDirectory here(dir.path);
    const std::vector<std::string> compiled{"my.xml"};
    ASSERT_EQ(NALOUTTypeDatabase::compile(&compiled, database), 0);
    const struct {
        const char* workingDirectory;
        std::vector<std::string> sources;
        std::string told;  // empty: fresh
    } cases[] = {
        {".", {"my.xml"}, ""},
        {".", {"./my.xml"}, ""},
        {".", {".//./my.xml"}, ""},
        {".", {dir.path + "/my.xml"}, ""},
        {"sub", {"../my.xml"}, "compiled type database is stale: it was compiled from other sources"},
        {"sub", {"my.xml"}, "compiled type database is stale: it was compiled from other sources"},
        {".", {"my.xml", "my.xml"}, "compiled type database is stale: it was compiled from other sources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sources.front() + " from " + c.workingDirectory);
        const InDirectory there(c.workingDirectory);
        std::vector<std::string> told;
        const std::unique_ptr<NALOUTTypeDatabase> opened = NALOUTTypeDatabase::open(
            database, &c.sources, [&told](const NALOUTDiagnostic& d) { told.push_back(d.message); });
        EXPECT_EQ(opened != nullptr, c.told.empty());
        EXPECT_EQ(told, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    }
}

// Through run_with_default_file.sh, in a private namespace: a database of the
// system sources, then a place of them appearing or vanishing. What the observer
// is told names the place.
TEST(HostileTableSystemPlaces, APlaceThatAppearsOrVanishesIsNamed) {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    if (fixture == nullptr || fixture[0] == '\0') {
        GTEST_SKIP() << "run through run_with_default_file.sh with a default file";
    }
    const std::string defaultFile = NALO::TALVEN::UTILS::detail::kDefaultDeclarationFile;
    const std::string dropIn = NALO::TALVEN::UTILS::detail::kDropInDirectory;
    const struct {
        const char* name;
        void (*before)();  // before compiling
        void (*after)();   // after
        std::string told;
    } cases[] = {
        {"the drop-in directory appears", [] {},
         [] { ASSERT_EQ(mkdir(NALO::TALVEN::UTILS::detail::kDropInDirectory, 0755), 0); },
         dropIn + " was added since it was compiled"},
        {"the drop-in directory vanishes",
         [] { ASSERT_EQ(mkdir(NALO::TALVEN::UTILS::detail::kDropInDirectory, 0755), 0); },
         [] { ASSERT_EQ(rmdir(NALO::TALVEN::UTILS::detail::kDropInDirectory), 0); },
         dropIn + " was removed since it was compiled"},
        {"the default file vanishes", [] {},
         [] { ASSERT_EQ(rename(NALO::TALVEN::UTILS::detail::kDefaultDeclarationFile, "/usr/nalo/uttype.xml"), 0); },
         defaultFile + " was removed since it was compiled"},
    };
    TempDir dir;
    const std::string database = dir.path + "/uttype.db";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nalout_test::SyslogCapture log;
        c.before();
        ASSERT_EQ(NALOUTTypeDatabase::compile(nullptr, database), 0);
        EXPECT_NE(NALOUTTypeDatabase::open(database, nullptr), nullptr) << "fresh";
        c.after();
        std::vector<std::string> told;
        EXPECT_EQ(NALOUTTypeDatabase::open(database, nullptr,
                                           [&told](const NALOUTDiagnostic& d) { told.push_back(d.message); }),
                  nullptr);
        EXPECT_EQ(told, std::vector<std::string>{"compiled type database is stale: " + c.told});
        // Back as it was for the next case.
        rmdir(NALO::TALVEN::UTILS::detail::kDropInDirectory);
        rename("/usr/nalo/uttype.xml", NALO::TALVEN::UTILS::detail::kDefaultDeclarationFile);
    }
}

}  // namespace
