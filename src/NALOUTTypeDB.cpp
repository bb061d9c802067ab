// SPDX-License-Identifier: MIT
// The C handle: a registry read from any sources, or a compiled database, behind
// an opaque pointer.
#include "NALOUTTypeDB.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "NALOUTCResult.h"
#include "NALOUTPaths.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "NALOUTTypeTable.h"

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using NALO::TALVEN::UTILS::detail::callerCopyOf;
using NALO::TALVEN::UTILS::detail::joinWords;

// Answers from the registry read from the sources, or, when a fresh compiled
// database was opened, from it (the registry then stays empty).
struct NALOUTTypeDB {
    NALOUTTypeMapping registry;
    std::unique_ptr<NALOUTTypeDatabase> compiled;

    explicit NALOUTTypeDB(NALOUTTypeMapping&& read) : registry(std::move(read)) {}

    // Runs lookup on what answers: the database or the registry, which offer the
    // same queries under the same names.
    template <typename Lookup>
    auto ask(Lookup lookup) const {
        return compiled ? lookup(*compiled) : lookup(registry);
    }
};

namespace {

// Runs a lookup for C: no exception leaves it; errno is left as the caller had it,
// except EINVAL for a null database and ENOMEM when memory runs out (the only
// failure the library lets through).
template <typename Result, typename Lookup>
Result answer(const NALOUTTypeDB* db, Result none, Lookup lookup) noexcept {
    // Tested before ask, which dereferences the handle, so a lookup never runs without one.
    if (db == nullptr) {
        errno = EINVAL;
        return none;
    }
    const int callersErrno = errno;
    try {
        Result result = db->ask(lookup);
        // A lookup may change errno even when it succeeds, so the caller's value is put back
        // whether or not the result is an answer. A null result with errno unchanged therefore
        // means that nothing was found.
        errno = callersErrno;
        return result;
    } catch (...) {
        errno = ENOMEM;
        return none;
    }
}

}  // namespace

namespace {

// A null array stands for the system's sources. Any other array must end in a null pointer, which
// stops the loop; one holding only that null pointer gives an empty list, not the system's
// sources.
std::vector<std::string> sourcePaths(const char* const* sources) {
    std::vector<std::string> paths;
    if (sources == nullptr) {
        paths = NALOUTTypeMapping::systemSources();
    } else {
        for (const char* const* source = sources; *source != nullptr; ++source) {
            paths.emplace_back(*source);
        }
    }
    return paths;
}

// What a load of the sources looks at, once no recorded time is recent: file times
// come from a clock that advances in ticks, so a change made in the tick of the
// record could keep every recorded time; after a wait past it, any later change
// gives a later time.
std::vector<NALO::TALVEN::UTILS::detail::FileIdentity> lookAtSettled(const std::vector<std::string>& paths,
                                                                     bool system) {
    constexpr std::int64_t kSettle = 50000000;  // ns, well beyond a clock tick
    for (int attempt = 0;; ++attempt) {
        std::vector<NALO::TALVEN::UTILS::detail::FileIdentity> looked =
            NALO::TALVEN::UTILS::detail::lookAtSources(paths, system);
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const std::int64_t nowNs = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        bool recent = false;
        for (const auto& file : looked) {
            recent = recent || (file.existed && (file.mtimeNs > nowNs - kSettle || file.ctimeNs > nowNs - kSettle));
        }
        // Times in the future (a clock set back) cannot be waited out.
        if (!recent || attempt == 3) {
            return looked;
        }
        usleep(static_cast<useconds_t>(kSettle / 1000));
    }
}

NALOUTTypeDB* openDatabase(const char* const* sources, const char* database) {
    // Looking at the sources sets errno on the way (stat, readdir).
    const int callersErrno = errno;
    try {
        const std::vector<std::string> paths = sourcePaths(sources);
        const bool system = sources == nullptr;
        if (database != nullptr) {
            std::unique_ptr<NALOUTTypeDatabase> compiled =
                NALOUTTypeDatabase::open(database, system ? nullptr : &paths);
            if (compiled) {
                NALOUTTypeDB* db = new NALOUTTypeDB(NALOUTTypeMapping(std::vector<std::string>()));
                db->compiled = std::move(compiled);
                errno = callersErrno;
                return db;
            }
        }
        NALOUTTypeDB* db = new NALOUTTypeDB(NALOUTTypeMapping(paths));
        errno = callersErrno;
        return db;
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

}  // namespace

extern "C" NALOUTTypeDB* NALOUTTypeDBOpen(const char* const* sources) {
    // Only the system's sources are paired with a database file here. A caller's own list gets a
    // null database path and is read afresh at each opening.
    return openDatabase(sources, sources == nullptr ? NALO::TALVEN::UTILS::detail::kSystemDatabase : nullptr);
}

extern "C" NALOUTTypeDB* NALOUTTypeDBOpenCached(const char* const* sources, const char* database) {
    // A null path means the system database even when the caller gives a source list, unlike in
    // NALOUTTypeDBOpen.
    return openDatabase(sources, database != nullptr ? database : NALO::TALVEN::UTILS::detail::kSystemDatabase);
}

extern "C" int NALOUTTypeDBCompile(const char* const* sources, const char* database) {
    const int callersErrno = errno;
    const std::string target = database != nullptr ? database : NALO::TALVEN::UTILS::detail::kSystemDatabase;
    std::string temporary;
    int fd = -1;
    int error = 0;
    try {
        const std::vector<std::string> paths = sourcePaths(sources);
        const bool system = sources == nullptr;
        // Looked at before reading: a change while reading leaves an identity that
        // no longer matches, so the database is not used.
        const std::vector<NALO::TALVEN::UTILS::detail::FileIdentity> looked = lookAtSettled(paths, system);
        const NALOUTTypeMapping registry(paths);
        const std::string bytes = NALO::TALVEN::UTILS::detail::TableWriter::write(registry, paths, system, looked);
        if (bytes.empty()) {
            errno = EFBIG;
            return -1;
        }
        if (database == nullptr) {
            const std::string directory = target.substr(0, target.rfind('/'));
            if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
                return -1;
            }
        }
        temporary = target + ".XXXXXX";
        fd = mkostemp(&temporary[0], O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        if (error == 0 && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) {
            error = errno;
        }
        if (close(fd) != 0 && error == 0) {
            error = errno;
        }
        fd = -1;
        if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
            error = errno;
        }
        if (error != 0) {
            unlink(temporary.c_str());
            errno = error;
            return -1;
        }
        errno = callersErrno;
        return registry.isValid() ? 0 : 1;
    } catch (...) {
        if (fd >= 0) {
            close(fd);
        }
        if (!temporary.empty() && temporary.find("XXXXXX") == std::string::npos) {
            unlink(temporary.c_str());
        }
        errno = ENOMEM;
        return -1;
    }
}

extern "C" void NALOUTTypeDBClose(NALOUTTypeDB* db) {
    // Null is allowed, as delete ignores it. No other thread may still be using the handle, since
    // its lock and diagnostics go with it.
    delete db;
}

extern "C" int NALOUTTypeDBIsComplete(const NALOUTTypeDB* db) {
    // 0 also comes back for a null handle or when memory runs out; errno tells those cases from an
    // incomplete load.
    return answer<int>(db, 0, [](const auto& registry) { return registry.isValid() ? 1 : 0; });
}

extern "C" char* NALOUTTypeDBGetExts(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const auto& registry) {
        // A null id is treated as having no answer: NULL with errno unchanged, where a null handle
        // gives EINVAL. The other lookups by id or name keep to the same rule.
        return id == nullptr ? nullptr : callerCopyOf(registry.getTypeExts(id));
    });
}

extern "C" char* NALOUTTypeDBGetDesc(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const auto& registry) {
        return id == nullptr ? nullptr : callerCopyOf(registry.getTypeDesc(id));
    });
}

extern "C" int NALOUTTypeDBConformsTo(const NALOUTTypeDB* db, const char* id, const char* parent) {
    return answer<int>(db, 0, [id, parent](const auto& registry) {
        // The null tests come first, so conformsTo never sees a null; a missing argument counts as
        // "does not conform".
        return id != nullptr && parent != nullptr && registry.conformsTo(id, parent) ? 1 : 0;
    });
}

extern "C" char* NALOUTTypeDBGetTypesForFileName(const NALOUTTypeDB* db, const char* name) {
    return answer<char*>(db, nullptr, [name](const auto& registry) {
        // The lookup gives a list, which joinWords turns into one string, as C callers receive a
        // single char pointer.
        return name == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypesForFileName(name)));
    });
}

extern "C" char* NALOUTTypeDBGetMimeTypes(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const auto& registry) {
        return id == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypeMimeTypes(id)));
    });
}

extern "C" char* NALOUTTypeDBGetTypesForMimeType(const NALOUTTypeDB* db, const char* mimeType) {
    return answer<char*>(db, nullptr, [mimeType](const auto& registry) {
        return mimeType == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypesForMimeType(mimeType)));
    });
}

extern "C" char* NALOUTTypeDBGetExtSet(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const auto& registry) {
        return id == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypeExtSet(id)));
    });
}
