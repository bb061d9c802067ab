// SPDX-License-Identifier: MIT
// Writes what a load of sources gave as a compiled type table
// (table/NALOUTTableFormat.h): into memory for a registry's queries, or as the bytes
// of a database file.
#ifndef NALOUT_TABLE_WRITER_H
#define NALOUT_TABLE_WRITER_H

#include <string>
#include <vector>

#include "NALOUTDiagnostic.h"
#include "NALOUTTypeMapping.h"
#include "base/NALOUTFileIdentity.h"
#include "sources/NALOUTLoadedSources.h"
#include "sources/NALOUTMimePackages.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// What a table is written from: a load's records (linked), what it gave beside
// them, and its reports.
struct TableInput {
    const NALOUTTypeMap& records;
    // The records numbered and linked, when the numbers still tell their links;
    // null: the writer looks records up instead.
    const RecordLinks* links;
    const MimeTypeData& mime;
    const std::vector<NALOUTSourceReport>& reports;
    bool complete;  // every source loaded
};

inline TableInput tableInputOf(const LoadedSources& loaded) {
    return TableInput{loaded.records, loaded.links.current ? &loaded.links : nullptr, loaded.mime, loaded.reports,
                      loaded.complete};
}

// What a database file records beside its types, for its freshness: the source
// list it was compiled from (system: the system sources), the identities of
// `places` (looked at before the load) and of everything the load looked at.
struct CompiledFrom {
    const std::vector<std::string>& sources;
    bool system;
    const std::vector<FileIdentity>& places;
    const std::vector<FileIdentity>& looked;
};

// The bytes of the table: with `compiled`, a database file's (each block's
// checksum, the sources, the identities); without, a table kept in memory
// (trusted, its checksums left zero). Empty when the table would pass 4 GiB,
// beyond its 32-bit offsets.
std::string writeTable(const TableInput& input, const CompiledFrom* compiled);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TABLE_WRITER_H
