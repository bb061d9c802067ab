// SPDX-License-Identifier: MIT
#include "detect/NALOUTSqliteKinds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// A varint at `at` within `end`; false when it runs past.
bool varint(const unsigned char* page, std::size_t& at, std::size_t end, std::uint64_t& value) {
    // Each of the first eight bytes gives seven bits, high ones first, and its top bit says
    // whether another follows: 0x81 0x01 is (1 << 7) | 1 = 129. On success `at` stands just past
    // the varint.
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= end) {
            return false;
        }
        const unsigned char b = page[at++];
        // The ninth byte gives all eight bits, which makes 8 * 7 + 8 = 64.
        if (i == 8) {
            value = (value << 8) | b;
            return true;
        }
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            return true;
        }
    }
    return true;
}

// Bytes a column's value takes, by its serial type. From 12 on, even types are blobs and odd ones
// text: 23 is text of (23 - 12) / 2 = 5 bytes, the length of "table".
std::uint64_t serialSize(std::uint64_t type) {
    static const std::uint64_t sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    return type < 12 ? sizes[type] : (type - 12) / 2;
}

// A leaf cell of the schema: type, name, ...: the name of a table.
void readCell(const unsigned char* page, std::size_t at, std::size_t end, std::vector<std::string>& tables) {
    std::uint64_t payload, rowid, headerSize;
    // Both are read to move past them; the payload's length is not used, and a row whose type or
    // name runs beyond this page is left out.
    if (!varint(page, at, end, payload) || !varint(page, at, end, rowid)) {
        return;
    }
    // The header's size counts its own varint, so it is measured from before that.
    const std::size_t headerStart = at;
    if (!varint(page, at, end, headerSize) || headerSize > end - headerStart) {
        return;
    }
    const std::size_t headerEnd = headerStart + static_cast<std::size_t>(headerSize);
    std::uint64_t typeColumn, nameColumn;
    if (!varint(page, at, headerEnd, typeColumn) || !varint(page, at, headerEnd, nameColumn)) {
        return;
    }
    // Both columns must be text, which is an odd type from 13 up.
    if (typeColumn < 13 || typeColumn % 2 == 0 || nameColumn < 13 || nameColumn % 2 == 0) {
        return;
    }
    const std::uint64_t typeLength = serialSize(typeColumn);
    const std::uint64_t nameLength = serialSize(nameColumn);
    // Compared by subtraction, so that huge lengths cannot wrap. The second test runs after the
    // first has shown that typeLength fits.
    if (typeLength > end - headerEnd || nameLength > end - headerEnd - typeLength) {
        return;
    }
    const std::string_view type(reinterpret_cast<const char*>(page + headerEnd), typeLength);
    // The values follow the header in column order, so the name begins where the type ends.
    // Indexes, views and triggers are passed over.
    if (type == "table") {
        tables.emplace_back(reinterpret_cast<const char*>(page + headerEnd + typeLength), nameLength);
    }
}

// The cells of a table b-tree page; the child pages of an interior one.
void readPage(const unsigned char* page, std::size_t size, std::size_t headerAt, std::vector<std::string>& tables,
              std::vector<std::uint32_t>* children) {
    if (headerAt + 8 > size) {
        return;
    }
    const unsigned char kind = page[headerAt];
    // 0x0D is a leaf of a table b-tree and 0x05 an interior page.
    if (kind != 0x0D && kind != 0x05) {
        return;
    }
    const bool interior = kind == 0x05;
    const std::size_t cells = be16(page + headerAt + 3);
    // An interior header is four bytes longer: it ends with the number of the rightmost child,
    // which no cell holds.
    const std::size_t pointers = headerAt + (interior ? 12 : 8);
    if (interior && children != nullptr && headerAt + 12 <= size) {
        children->push_back(be32(page + headerAt + 8));
    }
    for (std::size_t i = 0; i < cells && pointers + 2 * i + 2 <= size && tables.size() < kSqliteMaxTables; ++i) {
        // Cell offsets count from the start of the page, also on page 1, where the b-tree header
        // stands at 100 behind the file header.
        const std::size_t cell = be16(page + pointers + 2 * i);
        if (cell >= size) {
            continue;
        }
        if (interior) {
            if (children != nullptr && cell + 4 <= size) {
                children->push_back(be32(page + cell));
            }
        } else {
            readCell(page, cell, size, tables);
        }
    }
}

}  // namespace

std::vector<std::string> sqliteTables(const ByteSource& source) {
    std::vector<std::string> tables;
    if (source.size < 100 || std::memcmp(source.data, "SQLite format 3\0", 16) != 0) {
        return tables;
    }
    std::size_t pageSize = be16(source.data + 16);
    // 65536 does not fit the 16-bit field and is stored as 1.
    pageSize = pageSize == 1 ? 65536 : pageSize;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) {
        return tables;
    }
    std::vector<unsigned char> scratch;
    const std::string_view first = bytesAt(source, 0, pageSize, scratch);
    std::vector<std::uint32_t> children;
    readPage(bytesOf(first), first.size(), 100, tables, &children);
    // A page linked twice is then read once and its tables are not listed twice.
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    std::size_t visited = 0;
    for (std::uint32_t child : children) {
        // Page 1 is the schema root already read, and 0 is no page and would wrap in child - 1.
        // Such numbers do not count towards the limit.
        if (child < 2 || ++visited > kSqliteMaxSchemaPages) {
            continue;
        }
        std::vector<unsigned char> pageScratch;
        // Pages are numbered from 1, so with 4096-byte pages page 3 starts at 8192.
        const std::string_view page = bytesAt(source, std::uint64_t(child - 1) * pageSize, pageSize, pageScratch);
        // A deeper tree's pages are not followed: their tables stay unknown.
        readPage(bytesOf(page), page.size(), 0, tables, nullptr);
    }
    return tables;
}

std::string_view sqliteKind(const ByteSource& source) {
    for (const std::string& table : sqliteTables(source)) {
        if (table == "kexi__db" || table == "kexi__objects") {
            return "application/x-kexiproject-sqlite3";
        }
    }
    return {};
}

std::vector<std::string_view> sqliteKindsNamed() {
    return {"application/x-kexiproject-sqlite3"};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
