// SPDX-License-Identifier: MIT
// Fuzz target of the compiled database's reader: arbitrary bytes as a database.
// Each input is read as it is, which exercises the header's checks, and again
// with its magic, version, size and block sums made right (support/TableSeal.h),
// so that the fuzzer reaches the checks of every index and offset behind them. A
// table that opens is asked every query for each of its types and for a few file
// names and MIME types, and detection for a few kinds of data; a query may find damage (DamagedTable). Nothing may
// crash, hang, read out of bounds or trip a sanitizer; what it answers is not checked (a hostile table may link
// anything to anything).
//
// Built with -fsanitize=fuzzer it is a libFuzzer target; built with
// fuzz_replay_main.cpp it replays given files (the regression inputs) in CTest.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "TableSeal.h"
#include "front/NALOUTDatabaseStorage.h"
#include "table/NALOUTTypeTable.h"

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using namespace NALO::TALVEN::UTILS::detail;

namespace {

// A walk's answer can grow with the number of paths; a small table can hold many.
constexpr std::size_t kMostTypesAsked = 64;
constexpr std::size_t kMostLinksCollected = 20;

// Runs one query; damage it finds is the answer the reader should give.
template <typename Query>
void tolerate(Query query) {
    try {
        query();
    } catch (const DamagedTable&) {
    }
}

void ask(const std::vector<unsigned char>& bytes) {
    TypeTable view;
    const std::unique_ptr<NALOUTTypeDatabase> database =
        NALOUTTypeDatabase::Storage::ofBytes(std::string(bytes.begin(), bytes.end()), false);
    if (!database || !view.open(bytes.data(), bytes.size())) {
        return;
    }
    const NALOUTTypeDatabase& table = *database;
    std::vector<std::string> ids;
    tolerate([&] { ids = table.getIdentifiers(); });
    // The collection gives an extension once per path, and a small table can
    // hold very many paths: with few links in all it stays small.
    bool fewPaths = false;
    tolerate([&] {
        std::size_t links = 0;
        for (TypeTable::Index type = 0; type < view.typeCount(); ++type) {
            links += view.childCount(type);
        }
        fewPaths = links <= kMostLinksCollected;
    });
    for (std::size_t i = 0; i < ids.size() && i < kMostTypesAsked; ++i) {
        const std::string& id = ids[i];
        tolerate([&] { table.getTypeDesc(id); });
        tolerate([&] { table.getTypeExtSet(id); });
        tolerate([&] { table.getTypeMimeTypes(id); });
        tolerate([&] { table.getPreferredMimeType(id); });
        tolerate([&] { table.getPreferredExtension(id); });
        tolerate([&] { table.getOwnExts(id); });
        tolerate([&] { table.getConformTo(id); });
        tolerate([&] { table.getSupertypes(id); });
        tolerate([&] { table.getSubtypes(id); });
        tolerate([&] { table.conformsTo(id, ids.front()); });
        if (fewPaths) {
            tolerate([&] { table.getTypeExts(id); });
        }
        tolerate([&] { table.getTypeDescForLanguages(id, {"de_AT.UTF-8", "C"}); });
        tolerate([&] { table.getIconName(id); });
        tolerate([&] { table.getGenericIconName(id); });
    }
    // Detection by content reads the rules' sections.
    static const std::string kData[] = {std::string("\x89PNG\r\n\x1a\n", 8),
                                        "<?xml version='1.0'?><book xmlns='urn:x-books'/>",
                                        "PRIO",
                                        "plain words\n",
                                        std::string("\x01\x02\x03", 3),
                                        ""};
    for (const char* name : {"", "x.both", "notes.doc"}) {
        for (const std::string& data : kData) {
            tolerate([&] { table.getTypesForData(name, data.data(), data.size()); });
            tolerate([&] { table.getMimeTypeForData(name, data.data(), data.size()); });
        }
    }
    tolerate([&] { table.getSubtypes("absent"); });
    for (const char* name : {"a.txt", "x.tar.gz", "Makefile", "README.md", ".bashrc", "a.", "x..jpg", ""}) {
        tolerate([&] { table.getTypesForFileName(name); });
        tolerate([&] { table.getRankedTypesForFileName(name); });
    }
    for (const char* mime : {"text/plain", " Image/PNG; q=1", ""}) {
        tolerate([&] { table.getTypesForMimeType(mime); });
    }
    tolerate([&] { view.stalenessFor({"/nonexistent"}, false); });
    tolerate([&] { table.getSourceReports(); });
    // The whole check, on a view of its own: the lazy checks above saw none of it.
    TypeTable whole;
    if (whole.open(bytes.data(), bytes.size())) {
        whole.verifyAll();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Copies of exactly the input's size, so that a read past it is seen.
    std::vector<unsigned char> bytes(data, data + size);
    ask(bytes);
    if (nalout_test::sealTable(bytes)) {
        ask(bytes);
    }
    return 0;
}
