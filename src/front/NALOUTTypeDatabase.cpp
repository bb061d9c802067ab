// SPDX-License-Identifier: MIT
// Opening a compiled type database: a database file mapped read-only once it is
// found intact and fresh, or a registry linked into the same table in memory; and
// turning to the sources when damage is found later. The queries are in
// NALOUTTypeQueries.cpp, compiling in NALOUTTypeCompiler.cpp.
#include "NALOUTTypeDatabase.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/NALOUTPaths.h"
#include "base/NALOUTReadableFile.h"
#include "front/NALOUTDatabaseStorage.h"
#include "front/NALOUTUserCache.h"
#include "sources/NALOUTLoadedSources.h"
#include "sources/NALOUTRegistryState.h"
#include "table/NALOUTTableWriter.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Bytes in `owned` free themselves; the mapping has to be undone by hand. The table reads from it,
// so it is kept until this point even after healing.
NALOUTTypeDatabase::Storage::~Storage() {
    if (mapped != nullptr) {
        munmap(mapped, mappedSize);
    }
}

namespace {

void tell(const NALOUTDiagnosticObserver& observer, const std::string& path, NALOUTDiagnostic::Code code,
          const std::string& message) {
    // Calling an empty std::function would throw, so a missing observer ends it here.
    if (!observer) {
        return;
    }
    NALOUTDiagnostic diagnostic;
    diagnostic.origin = NALOUTDiagnostic::Origin::Database;
    diagnostic.priority = code == NALOUTDiagnostic::Code::DatabaseDamaged ? LOG_WARNING : LOG_INFO;
    diagnostic.path = path;
    diagnostic.code = code;
    diagnostic.message = message;
    observer(diagnostic);
}

constexpr char kDamaged[] = "compiled type database is damaged, or not one this version reads";

}  // namespace

// The lock makes one thread read the sources while others that met the damage wait and then find
// `healed` set. Once set, it is not replaced, so the returned reference stays valid as long as
// this storage.
const detail::TypeTable& NALOUTTypeDatabase::Storage::heal() {
    const std::lock_guard<std::mutex> lock(healing);
    if (!healed) {
        if (mapped == nullptr) {
            throw detail::DamagedTable();  // bytes held in memory have no sources to turn to
        }
        if (!damageTold) {
            damageTold = true;  // once, even should reading the sources fail and be tried again
            tell(observer, path, NALOUTDiagnostic::Code::DatabaseDamaged, kDamaged);
        }
        // Should this or the linking throw, `healed` stays null and the mapped table goes on
        // answering; the next query that meets damage tries again.
        const detail::LoadedSources loaded =
            detail::readSources(system ? NALOUTTypeMapping::systemSources() : sources, observer);
        healed = ofLoad(detail::tableInputOf(loaded));
        // Published last, with release order, to pair with the acquire load in ask: a thread that
        // sees the new pointer also sees the finished table behind it.
        answering.store(&healed->storage->table, std::memory_order_release);
    }
    return healed->storage->table;
}

NALOUTTypeDatabase::NALOUTTypeDatabase(std::unique_ptr<Storage> opened) : storage(std::move(opened)) {}
NALOUTTypeDatabase::~NALOUTTypeDatabase() = default;

std::string NALOUTTypeDatabase::systemPath() {
    return detail::kSystemDatabase;
}

std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::open(const std::string& database,
                                                             const std::vector<std::string>* sources,
                                                             const NALOUTDiagnosticObserver& observer) {
    return Storage::openMapped(database, sources, observer, false);
}

NALOUTDatabaseStatus NALOUTTypeDatabase::status(const std::string& database, const std::vector<std::string>* sources) {
    return Storage::statusOf(database, sources, true);
}

NALOUTDatabaseStatus NALOUTTypeDatabase::quickStatus(const std::string& database,
                                                     const std::vector<std::string>* sources) {
    return Storage::statusOf(database, sources, false);
}

NALOUTDatabaseStatus NALOUTTypeDatabase::Storage::statusOf(const std::string& database,
                                                           const std::vector<std::string>* sources, bool whole) {
    NALOUTDatabaseStatus status;
    status.path = database;
    // Opened with staleToo, so a stale file can still be described. The observer is how the reason
    // comes back: openMapped tells it why it refuses a file or finds it stale.
    const std::unique_ptr<NALOUTTypeDatabase> opened = Storage::openMapped(
        database, sources,
        [&status](const NALOUTDiagnostic& told) {
            status.reason = told.message;
            status.code = told.code;
        },
        true);
    // An opened file with no reason told is fresh. A stale one opens too, but with a reason, so it
    // ends as readable and not fresh.
    status.fresh = opened != nullptr && status.reason.empty();
    if (!opened) {
        return status;
    }
    // Uses the mapped table directly instead of going through ask, so damage is reported as a
    // status and does not set off a reading of the sources.
    const detail::TypeTable& table = Storage::of(*opened).table;
    try {
        // The quick form skips this check of the whole table, so it can miss damage in parts it
        // does not read.
        if (whole && !table.verifyAll()) {
            throw detail::DamagedTable();
        }
        status.sources = table.compiledSources();
    } catch (const detail::DamagedTable&) {
        status.fresh = false;
        status.code = NALOUTDiagnostic::Code::DatabaseDamaged;
        status.reason = kDamaged;
        return status;
    }
    status.readable = true;
    status.size = Storage::of(*opened).mappedSize;
    status.types = table.typeCount();
    status.complete = table.isValid();
    status.systemSources = table.compiledFromSystemSources();
    return status;
}

std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::Storage::openMapped(const std::string& database,
                                                                            const std::vector<std::string>* sources,
                                                                            const NALOUTDiagnosticObserver& observer,
                                                                            bool staleToo) {
    using Code = NALOUTDiagnostic::Code;
    // Returns null so that a caller can tell the observer and give up in one statement; the stale
    // case below uses just the telling.
    const auto refuse = [&](Code code, const std::string& message) {
        tell(observer, database, code, message);
        return nullptr;
    };
    std::unique_ptr<Storage> storage(new Storage());
    storage->path = database;
    storage->system = sources == nullptr;
    storage->sources = sources == nullptr ? NALOUTTypeMapping::systemSources() : *sources;

    // Only a regular file is opened: a FIFO in its place would wait for a writer,
    // a device could act.
    const detail::ReadableFile file(database, detail::Readable::RegularFiles);
    if (file.error() != 0) {
        return refuse(Code::DatabaseUnreadable,
                      std::string("compiled type database cannot be opened: ") + std::strerror(file.error()));
    }
    // No error but no descriptor either: something is there, but it is not a regular file.
    if (file.descriptor() < 0) {
        return refuse(Code::DatabaseUnreadable, "compiled type database is not a regular file");
    }
    const std::size_t size = static_cast<std::size_t>(file.status().st_size);
    // mmap refuses a length of 0, so an empty file is kept away from it and reported as damaged
    // below.
    void* mapped = size == 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
    // Saved at once, since building the message could change errno.
    const int mapError = errno;
    if (size == 0) {
        return refuse(Code::DatabaseDamaged, kDamaged);
    }
    if (mapped == MAP_FAILED) {
        return refuse(Code::DatabaseUnreadable,
                      std::string("compiled type database cannot be mapped: ") + std::strerror(mapError));
    }
    // Handed to the storage before the table is examined, so that each return below unmaps it
    // through the destructor. The mapping stays valid after the descriptor is closed.
    storage->mapped = mapped;
    storage->mappedSize = size;
    std::string staleness;
    try {
        // Damage shows in two ways, a false return or a DamagedTable thrown while the table is
        // read; both end in the same refusal.
        if (!storage->table.open(static_cast<const unsigned char*>(mapped), size)) {
            return refuse(Code::DatabaseDamaged, kDamaged);
        }
        staleness = storage->table.stalenessFor(storage->sources, storage->system);
    } catch (const detail::DamagedTable&) {
        return refuse(Code::DatabaseDamaged, kDamaged);
    }
    if (!staleness.empty()) {
        refuse(Code::DatabaseStale, "compiled type database is stale: " + staleness);
        if (!staleToo) {
            return nullptr;
        }
    }
    // Kept for heal, which may call it much later and from whichever thread meets the damage, so
    // what it captures must live as long as the database.
    storage->observer = observer;
    storage->answering.store(&storage->table, std::memory_order_release);
    return std::unique_ptr<NALOUTTypeDatabase>(new NALOUTTypeDatabase(std::move(storage)));
}

std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::openCached(const std::vector<std::string>* sources,
                                                                   const std::string& database,
                                                                   const NALOUTDiagnosticObserver& observer) {
    // A file that is missing, damaged or stale gives null here, after the observer was told why,
    // and the fallbacks below take over.
    if (std::unique_ptr<NALOUTTypeDatabase> compiled = open(database, sources, observer)) {
        return compiled;
    }
    if (sources == nullptr && database == detail::kSystemDatabase) {
        // The system's sources, without the system's database: this user's.
        return detail::openUserDatabase(observer);
    }
    // The table read from the sources stays in memory; the file at `database` is not rewritten
    // here.
    const detail::LoadedSources loaded =
        detail::readSources(sources == nullptr ? NALOUTTypeMapping::systemSources() : *sources, observer);
    return Storage::ofLoad(detail::tableInputOf(loaded));
}

std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::of(const NALOUTTypeMapping& registry) {
    static const NALOUTTypeMapping::State kNothingBeside;
    const NALOUTTypeMapping::State* state = NALOUTTypeMapping::State::of(registry);
    const NALOUTTypeMapping::State& beside = state != nullptr ? *state : kNothingBeside;
    // Links are passed on just while they are current; otherwise null goes in their place.
    return Storage::ofLoad(detail::TableInput{registry.getTypes(), beside.links.current ? &beside.links : nullptr,
                                              beside.mime, registry.getSourceReports(), registry.isValid()});
}

std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::Storage::ofLoad(const detail::TableInput& input) {
    // writeTable gives empty bytes for a table beyond 4 GiB. The table cannot be opened on those,
    // so null comes back and is turned into the exception.
    std::unique_ptr<NALOUTTypeDatabase> linked = ofBytes(detail::writeTable(input, nullptr), true);
    if (!linked) {
        throw std::length_error("type table beyond 32-bit offsets");
    }
    return linked;
}

std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::Storage::ofBytes(std::string bytes, bool trusted) {
    std::unique_ptr<Storage> storage(new Storage());
    // Moved into its final place before the table is opened on it: the table keeps pointing at
    // these bytes, and moving a short string afterwards would change their address.
    storage->owned = std::move(bytes);
    if (!storage->table.open(reinterpret_cast<const unsigned char*>(storage->owned.data()), storage->owned.size(),
                             trusted)) {
        return nullptr;
    }
    storage->answering.store(&storage->table, std::memory_order_release);
    return std::unique_ptr<NALOUTTypeDatabase>(new NALOUTTypeDatabase(std::move(storage)));
}

bool NALOUTTypeDatabase::verify() const {
    Storage& held = *storage;
    if (held.mapped == nullptr) {
        return true;
    }
    {
        // The scope ends before heal is called below: heal locks the same mutex, which is not
        // recursive, so holding it would deadlock.
        const std::lock_guard<std::mutex> lock(held.healing);
        // Damage already met by a query settles the answer without checking the table again.
        if (held.damageTold) {
            return false;
        }
    }
    if (held.table.verifyAll()) {
        return true;
    }
    // Switches to the sources at once, so later queries do not have to run into the damage first.
    // Reading them may throw, and that passes to the caller.
    held.heal();
    return false;
}

bool NALOUTTypeDatabase::isCompiled() const {
    // False for a table built in memory, and false for a mapped file once heal has switched the
    // answers to the sources.
    return storage->answering.load(std::memory_order_acquire) == &storage->table && storage->mapped != nullptr;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
