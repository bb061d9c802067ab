// SPDX-License-Identifier: MIT
// SQLite 3 databases of applications that the platform names, by the tables
// their schema (sqlite_master) lists: a Kexi project by its kexi__ tables.
//
// Reads the schema's root page (page 1) from the first bytes and, when it is an
// interior page, at most kSqliteMaxSchemaPages of its children, one read each
// of one page (at most 64 KiB).
#ifndef NALOUT_SQLITE_KINDS_H
#define NALOUT_SQLITE_KINDS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kSqliteMaxSchemaPages = 16;
constexpr std::size_t kSqliteMaxTables = 4096;

// The names of the tables the schema lists (what of it could be read).
std::vector<std::string> sqliteTables(const ByteSource& source);

// application/x-kexiproject-sqlite3, or empty.
std::string_view sqliteKind(const ByteSource& source);

std::vector<std::string_view> sqliteKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_SQLITE_KINDS_H
