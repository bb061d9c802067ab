// SPDX-License-Identifier: MIT
// Fuzz target of the compiled database's reader: arbitrary bytes as a database.
// Each input is checked as it is, which exercises the header's checks, and again
// with its magic, version, size and checksum made right, so that the fuzzer
// reaches the checks of every section, offset, index and order behind them. A
// table that passes is asked every query for each of its types and for a few file
// names and MIME types, and a registry is rebuilt from it. Nothing may crash,
// hang, read out of bounds or trip a sanitizer; what it answers is not checked
// (a hostile table may link anything to anything).
//
// Built with -fsanitize=fuzzer it is a libFuzzer target; built with
// fuzz_replay_main.cpp it replays given files (the regression inputs) in CTest.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "NALOUTTypeTable.h"

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using namespace NALO::TALVEN::UTILS::detail;

namespace {

// A walk's answer can grow with the number of paths; a small table can hold many.
constexpr std::size_t kMostTypesAsked = 64;

void ask(const TypeTable& table) {
    const std::vector<std::string> ids = table.getIdentifiers();
    for (std::size_t i = 0; i < ids.size() && i < kMostTypesAsked; ++i) {
        const std::string& id = ids[i];
        table.getTypeDesc(id);
        table.getTypeExtSet(id);
        table.getTypeMimeTypes(id);
        table.getSupertypes(id);
        table.getSubtypes(id);
        table.conformsTo(id, ids.front());
        if (table.childCount(static_cast<TypeTable::Index>(i)) <= 4) {
            table.getTypeExts(id);
        }
    }
    table.getSubtypes("absent");
    for (const char* name : {"a.txt", "x.tar.gz", "Makefile", "README.md", ".bashrc", "a.", "x..jpg", ""}) {
        table.getTypesForFileName(name);
        table.getRankedTypesForFileName(name);
    }
    for (const char* mime : {"text/plain", " Image/PNG; q=1", ""}) {
        table.getTypesForMimeType(mime);
    }
    NALOUTTypeMapping rebuilt{std::vector<std::string>()};
    TableWriter::read(table, rebuilt);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Copies of exactly the input's size, so that a read past it is seen.
    std::vector<unsigned char> bytes(data, data + size);
    TypeTable table;
    if (table.open(bytes.data(), bytes.size())) {
        ask(table);
    }
    if (size < kHeaderSize) {
        return 0;
    }
    std::memcpy(bytes.data(), kTableMagic, sizeof kTableMagic);
    const auto put = [&](std::size_t at, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    };
    put(8, kTableVersion, 4);
    put(16, size, 8);
    put(24, tableChecksum(bytes.data(), bytes.size()), 8);
    TypeTable signedTable;
    if (signedTable.open(bytes.data(), bytes.size())) {
        ask(signedTable);
    }
    return 0;
}
