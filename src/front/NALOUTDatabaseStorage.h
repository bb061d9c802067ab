// SPDX-License-Identifier: MIT
// What a NALOUTTypeDatabase holds: the table that answers, the bytes under it (a
// mapped file, or a table written in memory), and, for a file, what to read
// should it turn out damaged.
#ifndef NALOUT_DATABASE_STORAGE_H
#define NALOUT_DATABASE_STORAGE_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "table/NALOUTTableWriter.h"
#include "table/NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Private to the library, though nested in an exported class.
struct __attribute__((visibility("hidden"))) NALOUTTypeDatabase::Storage {
    // A mapped database file, or the bytes of a table built in memory.
    void* mapped = nullptr;
    std::size_t mappedSize = 0;
    std::string owned;
    detail::TypeTable table;

    // For a mapped file: where it is, and what to read should it turn out damaged.
    std::string path;
    bool system = false;
    std::vector<std::string> sources;
    NALOUTDiagnosticObserver observer;

    // The table that answers: the mapped one until damage is found in it, then one
    // built from the sources. The mapping stays until the end, as other threads may
    // be reading it.
    std::atomic<const detail::TypeTable*> answering{nullptr};
    std::mutex healing;
    bool damageTold = false;
    std::unique_ptr<NALOUTTypeDatabase> healed;

    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();

    // The table read from the sources, once damage has been found in the mapped one.
    const detail::TypeTable& heal();

    // A database answering from a table's bytes, held in memory: trusted bytes
    // (written by this process) are not checked; in untrusted ones, damage found by
    // a query passes out of it as DamagedTable, there being no sources to turn to.
    // Null when the bytes are not a table this version reads.
    static std::unique_ptr<NALOUTTypeDatabase> ofBytes(std::string bytes, bool trusted);
    // A load's value written into a table in memory. Throws std::length_error
    // beyond 4 GiB of table.
    static std::unique_ptr<NALOUTTypeDatabase> ofLoad(const detail::TableInput& input);
    // The database file mapped, as NALOUTTypeDatabase::open opens it; with
    // staleToo, a file that is intact but stale is opened too (after telling the
    // observer why it is stale).
    static std::unique_ptr<NALOUTTypeDatabase> openMapped(const std::string& database,
                                                          const std::vector<std::string>* sources,
                                                          const NALOUTDiagnosticObserver& observer, bool staleToo);
    static const Storage& of(const NALOUTTypeDatabase& database) { return *database.storage; }
    // NALOUTTypeDatabase::status (whole: every block checked) and quickStatus.
    static NALOUTDatabaseStatus statusOf(const std::string& database, const std::vector<std::string>* sources,
                                         bool whole);

    // Runs query on the table that answers; on damage, once more on the one read
    // from the sources.
    template <typename Query>
    auto ask(Query query) {
        try {
            return query(*answering.load(std::memory_order_acquire));
        } catch (const detail::DamagedTable&) {
            return query(heal());
        }
    }
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DATABASE_STORAGE_H
