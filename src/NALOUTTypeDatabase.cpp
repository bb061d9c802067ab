// SPDX-License-Identifier: MIT
// The compiled type database for C++ callers: a database file mapped read-only,
// or a registry linked into the same table in memory, answered in place by the
// table's queries.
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

#include "NALOUTPaths.h"
#include "NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Private to the library, though nested in an exported class.
struct __attribute__((visibility("hidden"))) NALOUTTypeDatabase::Storage {
    // A mapped database file, or the bytes of a table built in memory.
    void* mapped = nullptr;
    std::size_t mappedSize = 0;
    // Set before the table is opened over it and left alone afterwards, since the table reads
    // these bytes in place.
    std::string owned;
    detail::TypeTable table;

    // For a mapped file: where it is, and what to read should it turn out damaged.
    std::string path;
    // True when open was given no source list; heal then asks for the system sources again instead
    // of using the list kept below.
    bool system = false;
    std::vector<std::string> sources;
    NALOUTDiagnosticObserver observer;

    // The table that answers: the mapped one until damage is found in it, then one
    // built from the sources. The mapping stays until the end, as other threads may
    // be reading it.
    std::atomic<const detail::TypeTable*> answering{nullptr};
    // Held for the whole of heal; guards damageTold and healed. Queries themselves run without it
    // and see a change only through answering.
    std::mutex healing;
    bool damageTold = false;
    // Owns the table that answering points to after damage. Once set it is not replaced, so
    // references returned by heal last as long as this Storage.
    std::unique_ptr<NALOUTTypeDatabase> healed;

    Storage() = default;
    // A copy would unmap the same range a second time, and its answering would still point to the
    // table inside the original.
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage() {
        if (mapped != nullptr) {
            munmap(mapped, mappedSize);
        }
    }

    const detail::TypeTable& heal();

    // Runs query on the table that answers; on damage, once more on the one read
    // from the sources.
    template <typename Query>
    auto ask(Query query) {
        // A query may run twice, so it must leave nothing behind from a first run that threw. The
        // result is returned by value. Damage found in a table built in memory ends in the
        // logic_error that heal throws.
        try {
            // Pairs with the release stores: a thread that sees the new pointer also sees the
            // finished table behind it.
            return query(*answering.load(std::memory_order_acquire));
        } catch (const detail::DamagedTable&) {
            return query(heal());
        }
    }
};

namespace {

void tell(const NALOUTDiagnosticObserver& observer, const std::string& path, NALOUTDiagnostic::Code code,
          const std::string& message) {
    if (!observer) {
        return;
    }
    NALOUTDiagnostic diagnostic;
    diagnostic.origin = NALOUTDiagnostic::Origin::Database;
    // Only damage is a warning; an unreadable or stale database is informational, as the caller
    // can still read the sources.
    diagnostic.priority = code == NALOUTDiagnostic::Code::DatabaseDamaged ? LOG_WARNING : LOG_INFO;
    diagnostic.path = path;
    diagnostic.code = code;
    diagnostic.message = message;
    observer(diagnostic);
}

constexpr char kDamaged[] = "compiled type database is damaged, or not one this version reads";

}  // namespace

// Threads that meet the damage together queue on the lock: the first builds the replacement, the
// others find healed set and return the same table. If building throws, healed stays null and the
// next query that meets damage tries again. The observer is called with the lock held, so it must
// not query this database.
const detail::TypeTable& NALOUTTypeDatabase::Storage::heal() {
    const std::lock_guard<std::mutex> lock(healing);
    if (!healed) {
        // A table made by of has no mapping and records no path or sources, so there is nothing to
        // read again.
        if (mapped == nullptr) {
            throw std::logic_error("a type table built in memory does not read as written");
        }
        if (!damageTold) {
            damageTold = true;  // once, even should reading the sources fail and be tried again
            tell(observer, path, NALOUTDiagnostic::Code::DatabaseDamaged, kDamaged);
        }
        const NALOUTTypeMapping registry(system ? NALOUTTypeMapping::systemSources() : sources, observer);
        // The registry is local: of writes its contents into bytes owned by the new database,
        // which no longer needs it.
        healed = of(registry);
        answering.store(&healed->storage->table, std::memory_order_release);
    }
    return healed->storage->table;
}

NALOUTTypeDatabase::NALOUTTypeDatabase(std::unique_ptr<Storage> opened) : storage(std::move(opened)) {}
// Defaulted here, where Storage is a complete type, as unique_ptr needs that to delete it.
NALOUTTypeDatabase::~NALOUTTypeDatabase() = default;

std::string NALOUTTypeDatabase::systemPath() {
    return detail::kSystemDatabase;
}

// Returns null whenever the file cannot be used, after telling the observer why. The checks go
// from cheap to costly: open, regular file, size, mapping, table format, then freshness against
// the sources. Null sources mean the system's.
std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::open(const std::string& database,
                                                             const std::vector<std::string>* sources,
                                                             const NALOUTDiagnosticObserver& observer) {
    using Code = NALOUTDiagnostic::Code;
    const auto refuse = [&](Code code, const std::string& message) {
        tell(observer, database, code, message);
        return nullptr;
    };
    // Made before anything is mapped, so that each later refusal releases the mapping through the
    // destructor.
    std::unique_ptr<Storage> storage(new Storage());
    storage->path = database;
    storage->system = sources == nullptr;
    storage->sources = sources == nullptr ? NALOUTTypeMapping::systemSources() : *sources;

    // Not blocking: a FIFO in its place must not wait for a writer.
    const int fd = ::open(database.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return refuse(Code::DatabaseUnreadable,
                      std::string("compiled type database cannot be opened: ") + std::strerror(errno));
    }
    struct stat status;
    // The non-blocking open succeeds at once on a FIFO, which is turned away here along with
    // directories and devices.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return refuse(Code::DatabaseUnreadable, "compiled type database is not a regular file");
    }
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    // mmap rejects a length of zero, so an empty file skips the call and is reported as damaged
    // rather than as unmappable.
    void* mapped = size == 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved before close, which may overwrite errno. The mapping stays valid after the descriptor
    // is closed.
    const int mapError = errno;
    close(fd);
    if (size == 0) {
        return refuse(Code::DatabaseDamaged, kDamaged);
    }
    if (mapped == MAP_FAILED) {
        return refuse(Code::DatabaseUnreadable,
                      std::string("compiled type database cannot be mapped: ") + std::strerror(mapError));
    }
    storage->mapped = mapped;
    storage->mappedSize = size;
    std::string staleness;
    // Damage shows in two ways: open returns false, or a read past that point throws. Both give
    // the same refusal, so the exception does not reach the caller.
    try {
        if (!storage->table.open(static_cast<const unsigned char*>(mapped), size)) {
            return refuse(Code::DatabaseDamaged, kDamaged);
        }
        staleness = storage->table.stalenessFor(storage->sources, storage->system);
    } catch (const detail::DamagedTable&) {
        return refuse(Code::DatabaseDamaged, kDamaged);
    }
    // The text names the reason for staleness; empty means the database matches the sources.
    if (!staleness.empty()) {
        return refuse(Code::DatabaseStale, "compiled type database is stale: " + staleness);
    }
    storage->observer = observer;
    // Until here answering is null, so ask must not be used on a Storage that is still being
    // opened.
    storage->answering.store(&storage->table, std::memory_order_release);
    return std::unique_ptr<NALOUTTypeDatabase>(new NALOUTTypeDatabase(std::move(storage)));
}

// Falls back to reading the sources whenever open refuses, be the file absent, damaged or stale.
// The observer hears of the refusal first and is then passed on to the reading. The result is not
// null; a failure of the fallback is thrown.
std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::openCached(const std::vector<std::string>* sources,
                                                                   const std::string& database,
                                                                   const NALOUTDiagnosticObserver& observer) {
    if (std::unique_ptr<NALOUTTypeDatabase> compiled = open(database, sources, observer)) {
        return compiled;
    }
    return of(NALOUTTypeMapping(sources == nullptr ? NALOUTTypeMapping::systemSources() : *sources, observer));
}

// Writes the registry to bytes in the compiled format and opens a table over them, so both kinds
// of database answer through the same code. No source paths or file identities are recorded, as
// freshness is not checked for a table in memory.
std::unique_ptr<NALOUTTypeDatabase> NALOUTTypeDatabase::of(const NALOUTTypeMapping& registry) {
    std::unique_ptr<Storage> storage(new Storage());
    storage->owned =
        detail::TableWriter::write(registry, std::vector<std::string>(), false, std::vector<detail::FileIdentity>());
    // The bytes already sit in the heap-allocated Storage, so moving the unique_ptr below does not
    // move them from under the table.
    if (storage->owned.empty() || !storage->table.open(reinterpret_cast<const unsigned char*>(storage->owned.data()),
                                                       storage->owned.size(), true)) {
        throw std::length_error("type table beyond 32-bit offsets");
    }
    storage->answering.store(&storage->table, std::memory_order_release);
    return std::unique_ptr<NALOUTTypeDatabase>(new NALOUTTypeDatabase(std::move(storage)));
}

bool NALOUTTypeDatabase::isCompiled() const {
    // Two conditions: a database made by of answers from its own table but has no mapping, and a
    // damaged one keeps its mapping but answers from the healed table. Both give false.
    return storage->answering.load(std::memory_order_acquire) == &storage->table && storage->mapped != nullptr;
}

bool NALOUTTypeDatabase::isValid() const {
    return storage->ask([](const detail::TypeTable& table) { return table.isValid(); });
}

std::vector<NALOUTSourceReport> NALOUTTypeDatabase::getSourceReports() const {
    return storage->ask([](const detail::TypeTable& table) { return table.getSourceReports(); });
}

std::vector<std::string> NALOUTTypeDatabase::getIdentifiers() const {
    return storage->ask([](const detail::TypeTable& table) { return table.getIdentifiers(); });
}

bool NALOUTTypeDatabase::hasType(const std::string& id) const {
    // Goes through ask like the other queries, so damage met during the search leads to a second
    // search in the table read from the sources.
    return storage->ask([&id](const detail::TypeTable& table) { return table.find(id) != detail::kNone; });
}

// One query of the table under the same name, with one argument.
#define NALOUT_TABLE_QUERY(Result, name)                                                                   \
    Result NALOUTTypeDatabase::name(const std::string& argument) const {                                   \
        return storage->ask([&argument](const detail::TypeTable& table) { return table.name(argument); }); \
    }

// The name must exist in TypeTable too, taking one string. Capturing the argument by reference is
// enough, since ask finishes, retry included, before the member returns.
NALOUT_TABLE_QUERY(std::vector<std::string>, getOwnExts)
NALOUT_TABLE_QUERY(std::vector<std::string>, getConformTo)
NALOUT_TABLE_QUERY(std::string, getTypeDesc)
NALOUT_TABLE_QUERY(std::string, getTypeExts)
NALOUT_TABLE_QUERY(std::vector<std::string>, getTypeExtSet)
NALOUT_TABLE_QUERY(std::vector<std::string>, getTypeMimeTypes)
NALOUT_TABLE_QUERY(std::string, getPreferredMimeType)
NALOUT_TABLE_QUERY(std::string, getPreferredExtension)
NALOUT_TABLE_QUERY(std::vector<std::string>, getTypesForFileName)
NALOUT_TABLE_QUERY(std::vector<std::string>, getRankedTypesForFileName)
NALOUT_TABLE_QUERY(std::vector<std::string>, getTypesForMimeType)
NALOUT_TABLE_QUERY(std::vector<std::string>, getSupertypes)
NALOUT_TABLE_QUERY(std::vector<std::string>, getSubtypes)

#undef NALOUT_TABLE_QUERY

bool NALOUTTypeDatabase::conformsTo(const std::string& id, const std::string& parent) const {
    return storage->ask([&](const detail::TypeTable& table) { return table.conformsTo(id, parent); });
}

// Null when the database is refused or turns out damaged while being read; the caller then has to
// read the sources itself. No observer is passed here.
std::unique_ptr<NALOUTTypeMapping> NALOUTTypeMapping::fromDatabase(const std::string& database,
                                                                   const std::vector<std::string>* sources) {
    const std::unique_ptr<NALOUTTypeDatabase> compiled = NALOUTTypeDatabase::open(database, sources);
    if (!compiled) {
        return nullptr;
    }
    // An empty source list gives a registry with nothing read into it, ready to be filled from the
    // table.
    std::unique_ptr<NALOUTTypeMapping> registry(new NALOUTTypeMapping(std::vector<std::string>()));
    try {
        // Reads the mapped table directly, not through ask, so damage is not healed but ends in
        // null, and the partly filled registry is discarded. The mapping goes away with compiled
        // on return, so the registry must keep no pointers into it.
        detail::TableWriter::read(compiled->storage->table, *registry);
    } catch (const detail::DamagedTable&) {
        return nullptr;
    }
    return registry;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
