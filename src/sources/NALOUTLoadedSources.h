// SPDX-License-Identifier: MIT
// What reading sources gives, as one value: the records, linked and numbered; what
// the MIME packages add beside them; what the load looked at; and its reports. A
// registry holds it, and a table is written from it (table/NALOUTTableWriter.h).
#ifndef NALOUT_LOADED_SOURCES_H
#define NALOUT_LOADED_SOURCES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "NALOUTDiagnostic.h"
#include "NALOUTTypeMapping.h"
#include "base/NALOUTFileIdentity.h"
#include "base/NALOUTOpenTable.h"
#include "sources/NALOUTMimePackages.h"

struct _xmlDoc;

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The records of a map numbered in its order, and the links linking made between
// them as those numbers: what a table is written from without looking a record up
// by its address or its identifier.
struct RecordLinks {
    static constexpr std::uint32_t kNone = 0xffffffffu;

    // Record n, and its identifier (the map's key).
    std::vector<NALOUTType*> records;
    std::vector<const std::string*> ids;
    // Record n's conformance entries as record numbers (kNone where none is
    // stored): parents[parentsFirst[n] .. parentsFirst[n + 1]).
    std::vector<std::uint32_t> parentsFirst;
    std::vector<std::uint32_t> parents;
    // The records linked beneath record n, in the order linking appended them:
    // children[childrenFirst[n] .. childrenFirst[n + 1]).
    std::vector<std::uint32_t> childrenFirst;
    std::vector<std::uint32_t> children;
    // Whether the numbers still tell the records' links as they are: not once a
    // record is replaced or linking runs again on records already linked.
    bool current = false;

    // The number of the record stored under id, or kNone.
    std::uint32_t numberOf(std::string_view id) const {
        const std::uint32_t* found =
            byId.find(wholeKeyHash(id), [this, id](std::uint32_t number) { return *ids[number] == id; });
        return found != nullptr ? *found : kNone;
    }

    OpenTable<std::uint32_t> byId{kNone};
};

// Numbers the records in the map's order and links each record beneath every
// stored type its conformance list names, in the map's order, as the registry's
// linking does (an undeclared name is logged, "Warning: some type does not exist
// (NAME)" at LOG_INFO). Records linked before keep their children, and gain these
// links after them.
void linkRecords(NALOUTTypeMap& records, RecordLinks& links);

// What a load of sources gives.
struct LoadedSources {
    NALOUTTypeMap records;  // every type kept, linked
    RecordLinks links;
    MimeTypeData mime;                        // what the MIME packages add beside the records
    std::vector<FileIdentity> looked;         // every file and directory read or looked for
    std::vector<NALOUTSourceReport> reports;  // one per file read or source skipped, in reading order
    bool complete = true;                     // every source loaded
};

// Reads the sources in order (see NALOUTTypeMapping's constructor of sources):
// each file with the declaration reader or the MIME package reader, merged, the
// MIME types added, linked once at the end. The observer hears every diagnostic.
LoadedSources readSources(const std::vector<std::string>& sources, const NALOUTDiagnosticObserver& observer);

// The declaration reader over a map (the registry's parse steps, which store into
// its own): a document's declarations (0, or -1 at the first structural error
// after logging why; a null document logs "failed to parse xml"); one declaration
// stored under its identifier (0, or -1 with nothing stored); a conformance value
// and a tag specification read into a record (0, or -1 after logging).
int readDeclarations(NALOUTTypeMap& into, const _xmlDoc* document);
int readDeclaration(NALOUTTypeMap& into, const xmlNode* node);
int readConformance(NALOUTType& record, const xmlNode* node);
int readTagSpecification(NALOUTType& record, const xmlNode* node);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_LOADED_SOURCES_H
