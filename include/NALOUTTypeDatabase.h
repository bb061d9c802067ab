// SPDX-License-Identifier: MIT
// A compiled type database for C++ callers: the linked registry of some sources
// as one flat table, answered in place. A database file (written by
// `nalotalven-uttype compile` or NALOUTTypeDBCompile) is mapped read-only, so
// opening it costs about the same however many types it holds; the same table can
// be built in memory from a registry read from the sources. Either way every
// query answers exactly as NALOUTTypeMapping answers from those sources.
#ifndef NALOUT_TYPE_DATABASE_H
#define NALOUT_TYPE_DATABASE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NALOUTDiagnostic.h"
#include "NALOUTExport.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// What a compiled database file holds, and whether it answers for some sources:
// NALOUTTypeDatabase::status, for a report on the file (`nalotalven-uttype status`).
struct NALOUTDatabaseStatus {
    // The file, as given.
    std::string path;
    // True when it answers for the sources asked about: what open() would use.
    bool fresh = false;
    // Why not, as open()'s observer is told (DatabaseUnreadable, DatabaseDamaged or
    // DatabaseStale, with its message, e.g. "compiled type database is stale:
    // my.xml changed since it was compiled"); empty when fresh.
    std::string reason;
    NALOUTDiagnostic::Code code = NALOUTDiagnostic::Code::DatabaseStale;
    // The rest is known when the file is a database this version reads (fresh or
    // stale, not unreadable or damaged).
    bool readable = false;
    std::uint64_t size = 0;  // bytes
    std::size_t types = 0;
    bool complete = false;       // every source loaded when it was compiled
    bool systemSources = false;  // compiled from the system sources
    // The source list it was compiled from, each made absolute (for the system
    // sources, those present then).
    std::vector<std::string> sources;
};

class NALOUT_API NALOUTTypeDatabase {
  public:
    // Where `compile` writes the database of the system sources by default
    // (/var/cache/nalotalven/uttype.db).
    static std::string systemPath();

    // The database file at `database` when it is intact and fresh for `sources`
    // (null: the system sources): compiled from exactly that list, and nothing it
    // looked at (each source, each declaration file of a directory, the
    // directories themselves) has changed since. Otherwise null, after telling the
    // observer why (Origin::Database; never syslog). Throws std::bad_alloc.
    //
    // The file is checked as it is read: damage found after opening (a block whose
    // checksum does not match) is told to the observer once, on the querying
    // thread, and from then on the database answers from its sources, read then
    // (their diagnostics told too). The observer must stay callable while the
    // database lives, and must not ask the database it observes.
    //
    // Replace a database file only by renaming a new one over it, as compiling
    // does: a file truncated or rewritten in place while a process has it mapped
    // can end that process (SIGBUS), as with any mapped cache.
    static std::unique_ptr<NALOUTTypeDatabase> open(
        const std::string& database, const std::vector<std::string>* sources,
        const NALOUTDiagnosticObserver& observer = NALOUTDiagnosticObserver());

    // The system database (sources null) or the one at `database` when it is fresh
    // for the sources; otherwise the sources read as NALOUTTypeMapping reads them,
    // linked into a table in memory. The observer hears why a database was not
    // used, then the load's diagnostics. Never null; throws std::bad_alloc.
    //
    // For the system sources with the system database (the defaults), where that
    // does not answer: the user's own compiled database of the system sources,
    // $XDG_CACHE_HOME/nalotalven/uttype-HASH.db (default ~/.cache/nalotalven/),
    // when it is fresh; else the sources read, and compiled into it (mode 0600,
    // directory 0700, atomically) for the user's later processes. Quietly left
    // alone (the sources are read; the observer hears nothing of it) with
    // NALOUT_NO_USER_CACHE set and not empty, without an absolute HOME, where it
    // cannot be written, in a directory not the user's own, and in a program run
    // with privileges it was given.
    static std::unique_ptr<NALOUTTypeDatabase> openCached(
        const std::vector<std::string>* sources, const std::string& database = systemPath(),
        const NALOUTDiagnosticObserver& observer = NALOUTDiagnosticObserver());

    // What the database file at `database` holds and whether it is fresh for
    // `sources` (null: the system sources), read whether or not it is: the same
    // checks as open() (nothing is told to an observer, the reason is kept
    // instead), then every block of the file against its checksum, in one pass
    // over it (well under a millisecond per megabyte), so that a damaged file is
    // reported as damaged (DatabaseDamaged) wherever the damage is, then its size,
    // type count and source list from its header. Throws std::bad_alloc.
    static NALOUTDatabaseStatus status(const std::string& database, const std::vector<std::string>* sources);

    // As status(), without the pass over the whole file: only what open() checks
    // (the header, the first block, the identities freshness compares), so that
    // its cost does not grow with the file. Damage elsewhere in the file is not
    // seen (a query that reads it finds it, and turns to the sources). Throws
    // std::bad_alloc.
    static NALOUTDatabaseStatus quickStatus(const std::string& database, const std::vector<std::string>* sources);

    // The registry linked into a table in memory: the bytes a compile would write.
    // Throws std::bad_alloc, or std::length_error beyond 4 GiB of table.
    static std::unique_ptr<NALOUTTypeDatabase> of(const NALOUTTypeMapping& registry);

    // Compiles `sources` (null: the system sources) into the database file at
    // `database`: reads them once, as NALOUTTypeMapping reads them (the observer
    // hears that load's diagnostics, and syslog gets the library's lines), and
    // writes the file atomically: an unnamed temporary file (O_TMPFILE) in the
    // same directory, synced, linked into place and renamed over `database`, so
    // that a reader sees the old file or the new one, never part of one, and a
    // failed compilation, or a process killed at any point, leaves nothing behind
    // (where the file system refuses unnamed files, a named one, "database.XXXXXX",
    // which only a killed process leaves). Only a regular file or a symbolic link
    // (the link itself, as rename replaces it, never what it points to) is
    // replaced: a directory, a device, a FIFO or a socket at `database` is refused
    // before reading, and left as it is, as is one that takes its place meanwhile.
    // The system database's directory is created when missing. Before reading, waits
    // (50 ms at a time, three times at most) while a source was changed within the
    // last 50 ms, so that a change the file system's clock cannot tell from the
    // reading still makes the database stale. Returns 0 when every source loaded,
    // 1 when one was skipped (the database holds what loaded, as a registry of
    // those sources answers), -1 on failure with errno set (EFBIG for a table
    // beyond 4 GiB, EISDIR for a directory at `database`, EEXIST for a device, a
    // FIFO or a socket there, or the error of creating, writing, syncing or
    // renaming the file). Throws std::bad_alloc.
    static int compile(const std::vector<std::string>* sources, const std::string& database = systemPath(),
                       const NALOUTDiagnosticObserver& observer = NALOUTDiagnosticObserver());

    // Every query below may run on any number of threads at once. A query throws
    // std::bad_alloc when memory runs out (also while turning to the sources).
    NALOUTTypeDatabase(const NALOUTTypeDatabase&) = delete;
    NALOUTTypeDatabase& operator=(const NALOUTTypeDatabase&) = delete;
    ~NALOUTTypeDatabase();

    // What the load that the table holds gave: as the registry's.
    bool isValid() const;
    std::vector<NALOUTSourceReport> getSourceReports() const;

    // The stored types: their identifiers ascending, whether one is stored, and
    // each one's own extensions and conformance as declared (empty for an id that
    // is not stored).
    std::vector<std::string> getIdentifiers() const;
    bool hasType(const std::string& id) const;
    std::vector<std::string> getOwnExts(const std::string& id) const;
    std::vector<std::string> getConformTo(const std::string& id) const;

    // The registry's queries, with its answers.
    std::string getTypeDesc(const std::string& id) const;
    std::string getTypeExts(const std::string& id) const;
    std::vector<std::string> getTypeExtSet(const std::string& id) const;
    std::vector<std::string> getTypeMimeTypes(const std::string& id) const;
    std::string getPreferredMimeType(const std::string& id) const;
    std::string getPreferredExtension(const std::string& id) const;
    std::vector<std::string> getTypesForFileName(const std::string& name) const;
    std::vector<std::string> getRankedTypesForFileName(const std::string& name) const;
    std::string getMimeTypeForFileName(const std::string& name) const;
    std::vector<std::string> getTypesForMimeType(const std::string& mimeType) const;
    bool conformsTo(const std::string& id, const std::string& parent) const;
    std::vector<std::string> getSupertypes(const std::string& id) const;
    std::vector<std::string> getSubtypes(const std::string& id) const;
    std::vector<std::string> getTypesForData(const std::string& fileName, const void* data, std::size_t size) const;
    std::string getMimeTypeForData(const std::string& fileName, const void* data, std::size_t size) const;
    std::vector<std::string> getTypesForFile(const std::string& path) const;
    std::string getMimeTypeForFile(const std::string& path) const;
    NALOUTDetection getDetectionForData(const std::string& fileName, const void* data, std::size_t size) const;
    NALOUTDetection getDetectionForFile(const std::string& path) const;
    std::string getTypeDescForLanguages(const std::string& id, const std::vector<std::string>& languages) const;
    std::string getIconName(const std::string& id) const;
    std::string getGenericIconName(const std::string& id) const;

    // True while the answers come from a mapped database file rather than from
    // sources read as XML.
    bool isCompiled() const;

    // Checks the whole mapped database file: every block not yet read against its
    // checksum, in one pass over the file (well under a millisecond per megabyte).
    // True when it is intact, and for a database that answers from a table in
    // memory (the sources read, a registry), which has no file to check. False
    // when damage is found, now or by an earlier query: from then on the database
    // answers from its sources, read then, and the observer is told, exactly as
    // when a query finds the damage. May run while other threads query. Throws
    // std::bad_alloc (reading the sources).
    bool verify() const;

    // What a database holds: the table that answers and the bytes under it. The
    // library's own: incomplete here, and of no use to callers.
    struct Storage;

  private:
    NALOUT_LOCAL explicit NALOUTTypeDatabase(std::unique_ptr<Storage> opened);
    std::unique_ptr<Storage> storage;
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TYPE_DATABASE_H
