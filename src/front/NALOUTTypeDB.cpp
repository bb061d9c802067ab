// SPDX-License-Identifier: MIT
// The C handle: a NALOUTTypeDatabase (a compiled database file, or the sources
// read and linked into the same table) behind an opaque pointer.
#include "NALOUTTypeDB.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "base/NALOUTDiagnosticText.h"
#include "base/NALOUTPaths.h"
#include "front/NALOUTCResult.h"
#include "front/NALOUTDatabaseStorage.h"
#include "query/NALOUTLanguages.h"
#include "sources/NALOUTLoadedSources.h"

using NALO::TALVEN::UTILS::NALOUTDiagnosticObserver;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using NALO::TALVEN::UTILS::detail::callerCopyOf;
using NALO::TALVEN::UTILS::detail::joinWords;
using NALO::TALVEN::UTILS::detail::locatedLine;

// Answers from a compiled database file, or from the sources read and linked into
// the same table; keeps what its opening told, for NALOUTTypeDBGetDiagnostics.
struct NALOUTTypeDB {
    std::unique_ptr<NALOUTTypeDatabase> database;
    // One located line per diagnostic, each ending in a newline. A query that
    // finds the mapped file damaged reads the sources and adds what they tell,
    // on its own thread, while other threads may be asking for the text.
    std::string diagnostics;
    // Mutable because the diagnostics are read through a const handle, which still has to take the
    // lock.
    mutable std::mutex diagnosticsLock;

    // Kept as long as memory lasts: the answers come first.
    void keep(const NALO::TALVEN::UTILS::NALOUTDiagnostic& diagnostic) noexcept {
        try {
            // The line is built before the lock is taken, so other threads wait no longer than the
            // append takes.
            const std::string line = locatedLine(diagnostic) + '\n';
            const std::lock_guard<std::mutex> lock(diagnosticsLock);
            diagnostics += line;
        } catch (const std::bad_alloc&) {
        }
    }

    // Takes a generic callable, so each C function can pass a lambda that carries its own
    // arguments.
    template <typename Lookup>
    auto ask(Lookup lookup) const {
        return lookup(*database);
    }
};

namespace {

// Runs a lookup for C: no exception leaves it; errno is left as the caller had it,
// except EINVAL for a null database and ENOMEM when memory runs out (the only
// failure the library lets through).
template <typename Result, typename Lookup>
Result answer(const NALOUTTypeDB* db, Result none, Lookup lookup) noexcept {
    // Checked before errno is saved, so the EINVAL set here is what the caller sees.
    if (db == nullptr) {
        errno = EINVAL;
        return none;
    }
    const int callersErrno = errno;
    try {
        // The lookup makes its malloc'ed copy in here as well, so a std::bad_alloc from
        // callerCopyOf ends in the ENOMEM branch below.
        Result result = db->ask(lookup);
        // Restored after the lookup has finished, since the lookup may have changed errno even
        // though it succeeded.
        errno = callersErrno;
        return result;
    } catch (...) {
        errno = ENOMEM;
        return none;
    }
}

}  // namespace

namespace {

// A null array stands for the system's sources; otherwise the array must end with a null pointer.
// {"a", "b", nullptr} gives two paths, while {nullptr} gives an empty list, which is not the same
// as asking for the system's sources.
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

// Opens a handle in one of two ways: with a database path, through openCached, which can fall back
// to the sources; with a null path, by reading the sources straight into a table in memory.
// Whatever is thrown on the way becomes NULL with ENOMEM.
NALOUTTypeDB* openDatabase(const char* const* sources, const char* database) {
    // Looking at the sources sets errno on the way (stat, readdir).
    const int callersErrno = errno;
    try {
        std::unique_ptr<NALOUTTypeDB> db(new NALOUTTypeDB());
        // The observer outlives this function: a mapped database keeps it for damage found later.
        // It therefore captures the handle's plain address, which release() below leaves unchanged
        // and which stays valid because the handle owns the database that calls it.
        NALOUTTypeDB* const keeper = db.get();
        const NALOUTDiagnosticObserver keep = [keeper](const NALO::TALVEN::UTILS::NALOUTDiagnostic& diagnostic) {
            keeper->keep(diagnostic);
        };
        const bool system = sources == nullptr;
        const std::vector<std::string> paths = sourcePaths(sources);
        if (database != nullptr) {
            // The system's sources are passed as null, not as their paths, because openCached
            // turns to the per-user database on a null list alone.
            db->database = NALOUTTypeDatabase::openCached(system ? nullptr : &paths, database, keep);
        } else {
            // A table too large for its offsets makes ofLoad throw std::length_error, which the
            // catch below also reports as ENOMEM.
            db->database = NALOUTTypeDatabase::Storage::ofLoad(
                NALO::TALVEN::UTILS::detail::tableInputOf(NALO::TALVEN::UTILS::detail::readSources(paths, keep)));
        }
        errno = callersErrno;
        // Ownership passes to the C caller, who gives it back through NALOUTTypeDBClose. Until
        // here the unique_ptr frees the half-built handle if something throws.
        return db.release();
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

}  // namespace

// With null sources the system database is tried first; with a given list the database path is
// null, so no compiled file is consulted.
extern "C" NALOUTTypeDB* NALOUTTypeDBOpen(const char* const* sources) {
    return openDatabase(sources, sources == nullptr ? NALO::TALVEN::UTILS::detail::kSystemDatabase : nullptr);
}

// A null database means the system database here, so openDatabase gets a path and takes its
// openCached branch, whatever the sources are.
extern "C" NALOUTTypeDB* NALOUTTypeDBOpenCached(const char* const* sources, const char* database) {
    return openDatabase(sources, database != nullptr ? database : NALO::TALVEN::UTILS::detail::kSystemDatabase);
}

extern "C" int NALOUTTypeDBCompile(const char* const* sources, const char* database) {
    // Looking at the system's sources sets errno on the way (stat).
    const int callersErrno = errno;
    try {
        const std::vector<std::string> paths = sourcePaths(sources);
        // compile saves errno on entry and puts that value back on success, so the caller's value
        // has to be in place before the call.
        errno = callersErrno;
        // Gives 0 when each source loaded, 1 when the database was written but a source did not
        // load, and -1 with errno set on failure.
        return NALOUTTypeDatabase::compile(
            sources == nullptr ? nullptr : &paths,
            database != nullptr ? database : NALO::TALVEN::UTILS::detail::kSystemDatabase);
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

// Null is fine, as delete ignores it. No other thread may still be using the handle. Strings
// handed out earlier are separate copies and stay valid until the caller frees them.
extern "C" void NALOUTTypeDBClose(NALOUTTypeDB* db) {
    delete db;
}

// Returns 1 for a table held in memory, without a check. When a mapped file proves damaged it
// returns 0, and queries are answered from the sources from then on.
extern "C" int NALOUTTypeDBVerify(const NALOUTTypeDB* db) {
    return answer<int>(db, 0, [](const auto& database) { return database.verify() ? 1 : 0; });
}

// A 0 may mean an incomplete database or a null handle; the latter is told apart by errno EINVAL.
extern "C" int NALOUTTypeDBIsComplete(const NALOUTTypeDB* db) {
    return answer<int>(db, 0, [](const auto& registry) { return registry.isValid() ? 1 : 0; });
}

extern "C" char* NALOUTTypeDBGetDiagnostics(const NALOUTTypeDB* db) {
    // The text lives in the handle, not in the database passed to the lambda, hence the capture of
    // db.
    return answer<char*>(db, nullptr, [db](const auto&) {
        // Held while the copy is made, since a query on another thread may be appending. The mutex
        // is not recursive; answer and ask do not take it, so locking here cannot block on itself.
        const std::lock_guard<std::mutex> lock(db->diagnosticsLock);
        return callerCopyOf(db->diagnostics);
    });
}

extern "C" char* NALOUTTypeDBGetExts(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const auto& registry) {
        // A null id is tested inside the lookup, so a null handle is reported first, as EINVAL.
        // With a valid handle, a null id gives NULL and leaves errno alone, just like an empty
        // answer. The lookups below that take an id, name or MIME type do the same.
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
        // && binds tighter than ?:, so the whole conjunction picks 1 or 0, and conformsTo is not
        // reached with a null argument.
        return id != nullptr && parent != nullptr && registry.conformsTo(id, parent) ? 1 : 0;
    });
}

extern "C" char* NALOUTTypeDBGetTypesForFileName(const NALOUTTypeDB* db, const char* name) {
    return answer<char*>(db, nullptr, [name](const auto& registry) {
        return name == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypesForFileName(name)));
    });
}

extern "C" char* NALOUTTypeDBGetRankedTypesForFileName(const NALOUTTypeDB* db, const char* name) {
    return answer<char*>(db, nullptr, [name](const auto& types) {
        // joinWords keeps the order of the list, so the order the lookup gave reaches the caller.
        return name == nullptr ? nullptr : callerCopyOf(joinWords(types.getRankedTypesForFileName(name)));
    });
}

extern "C" char* NALOUTTypeDBGetMimeTypeForFileName(const NALOUTTypeDB* db, const char* name) {
    return answer<char*>(db, nullptr, [name](const auto& types) {
        return name == nullptr ? nullptr : callerCopyOf(types.getMimeTypeForFileName(name));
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

extern "C" char* NALOUTTypeDBGetTypesForData(const NALOUTTypeDB* db, const char* name, const void* data, size_t size) {
    // Null data with size 0 passes as empty data; null with size 4, say, is refused before it can
    // be read.
    if (data == nullptr && size != 0) {
        errno = EINVAL;
        return nullptr;
    }
    return answer<char*>(db, nullptr, [=](const auto& types) {
        // Unlike in the lookups by file name, a null name does not end the lookup: it becomes an
        // empty name and the data is still looked at.
        return callerCopyOf(joinWords(types.getTypesForData(name != nullptr ? name : "", data, size)));
    });
}

extern "C" char* NALOUTTypeDBGetMimeTypeForData(const NALOUTTypeDB* db, const char* name, const void* data,
                                                size_t size) {
    if (data == nullptr && size != 0) {
        errno = EINVAL;
        return nullptr;
    }
    return answer<char*>(db, nullptr, [=](const auto& types) {
        return callerCopyOf(types.getMimeTypeForData(name != nullptr ? name : "", data, size));
    });
}

namespace {

// A lookup of a file for C: NULL with the errno of looking at it when it cannot
// be read, NULL with errno as the caller had it when there is no answer.
template <typename Lookup>
char* answerForFile(const NALOUTTypeDB* db, const char* path, Lookup lookup) noexcept {
    if (path == nullptr) {
        // Goes through answer even though there is nothing to look up, so a null handle still
        // gives EINVAL, while a null path alone leaves errno as it was.
        return answer<char*>(db, nullptr, [](const auto&) { return static_cast<char*>(nullptr); });
    }
    const int callersErrno = errno;
    int failed = 0;
    char* found = answer<char*>(db, nullptr, [&](const auto& types) {
        // Cleared so that a value found after the lookup comes from the lookup and not from an
        // earlier call.
        errno = 0;
        std::string text = lookup(types, path);
        // Taken before answer restores the caller's errno, and just for an empty text: errno left
        // behind by a lookup that found something is no failure.
        failed = text.empty() ? errno : 0;
        return callerCopyOf(text);
    });
    // errno equal to the caller's value means that answer did not report a failure of its own,
    // such as ENOMEM, which must not be overwritten. With the caller's errno at 0 and an empty
    // lookup that left ENOENT, failed is ENOENT, answer puts 0 back, and this sets ENOENT.
    if (db != nullptr && found == nullptr && errno == callersErrno && failed != 0) {
        errno = failed;
    }
    return found;
}

}  // namespace

extern "C" char* NALOUTTypeDBGetTypesForFile(const NALOUTTypeDB* db, const char* path) {
    return answerForFile(db, path,
                         [](const auto& types, const char* file) { return joinWords(types.getTypesForFile(file)); });
}

extern "C" char* NALOUTTypeDBGetMimeTypeForFile(const NALOUTTypeDB* db, const char* path) {
    return answerForFile(db, path, [](const auto& types, const char* file) { return types.getMimeTypeForFile(file); });
}

namespace {

// A detection's answer into the caller's out-parameters (each owned by the caller
// then), its MIME type returned; nothing allocated is left behind when memory
// runs out on the way.
char* detectionResult(const NALO::TALVEN::UTILS::NALOUTDetection& found, char** types, int* certain, char** encoding) {
    // The first two copies are held by unique_ptr, because a later copy may throw and they must
    // then be freed.
    std::unique_ptr<char, decltype(&std::free)> mimeType(callerCopyOf(found.mimeType), &std::free);
    std::unique_ptr<char, decltype(&std::free)> typeList(
        types != nullptr ? callerCopyOf(joinWords(found.types)) : nullptr, &std::free);
    // The last allocation of the three, so a plain pointer is enough: nothing after it can throw.
    // The out-parameters are written after it, so a failed copy leaves them as clearDetection set
    // them.
    char* const encodingName = encoding != nullptr ? callerCopyOf(found.encoding) : nullptr;
    if (types != nullptr) {
        *types = typeList.release();
    }
    if (encoding != nullptr) {
        *encoding = encodingName;
    }
    if (certain != nullptr) {
        *certain = found.certain ? 1 : 0;
    }
    return mimeType.release();
}

// Each out-parameter may be null when the caller does not want it; the others are still set.
void clearDetection(char** types, int* certain, char** encoding) {
    if (types != nullptr) {
        *types = nullptr;
    }
    if (certain != nullptr) {
        *certain = 0;
    }
    if (encoding != nullptr) {
        *encoding = nullptr;
    }
}

}  // namespace

extern "C" char* NALOUTTypeDBDetectData(const NALOUTTypeDB* db, const char* name, const void* data, size_t size,
                                        char** types, int* certain, char** encoding) {
    // Done before the arguments are checked, so the failing returns leave the caller with null and
    // 0 rather than stale pointers it might free.
    clearDetection(types, certain, encoding);
    if (data == nullptr && size != 0) {
        errno = EINVAL;
        return nullptr;
    }
    return answer<char*>(db, nullptr, [=](const auto& database) -> char* {
        const NALO::TALVEN::UTILS::NALOUTDetection detection =
            database.getDetectionForData(name != nullptr ? name : "", data, size);
        // No MIME type (a type chosen by name that neither claims one nor has a
        // supertype that does): NULL, as NALOUTTypeDBGetMimeTypeForData gives, and
        // nothing handed out beside it.
        if (detection.mimeType.empty()) {
            return nullptr;
        }
        return detectionResult(detection, types, certain, encoding);
    });
}

extern "C" char* NALOUTTypeDBDetectFile(const NALOUTTypeDB* db, const char* path, char** types, int* certain,
                                        char** encoding) {
    clearDetection(types, certain, encoding);
    if (path == nullptr) {
        return answer<char*>(db, nullptr, [](const auto&) { return static_cast<char*>(nullptr); });
    }
    const int callersErrno = errno;
    int failed = 0;
    char* found = answer<char*>(db, nullptr, [&](const auto& database) -> char* {
        errno = 0;
        const NALO::TALVEN::UTILS::NALOUTDetection detection = database.getDetectionForFile(path);
        // No MIME type means no answer, and errno is kept then, before answer restores the
        // caller's value. detectionResult is not reached, so the out-parameters stay cleared.
        if (detection.mimeType.empty()) {
            failed = errno;
            return nullptr;
        }
        return detectionResult(detection, types, certain, encoding);
    });
    // The same rule as in answerForFile: the kept errno is passed on if answer left the caller's
    // value in place, so EINVAL and ENOMEM survive.
    if (db != nullptr && found == nullptr && errno == callersErrno && failed != 0) {
        errno = failed;
    }
    return found;
}

extern "C" char* NALOUTTypeDBGetDescForLanguages(const NALOUTTypeDB* db, const char* id, const char* languages) {
    return answer<char*>(db, nullptr, [=](const auto& types) -> char* {
        if (id == nullptr) {
            return nullptr;
        }
        // Null alone selects the environment's languages; an empty string is parsed by
        // languageList like other text.
        const std::vector<std::string> list = languages == nullptr
                                                  ? NALOUTTypeMapping::environmentLanguages()
                                                  : NALO::TALVEN::UTILS::detail::languageList(languages);
        return callerCopyOf(types.getTypeDescForLanguages(id, list));
    });
}

extern "C" char* NALOUTTypeDBGetIconName(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(
        db, nullptr, [id](const auto& types) { return id == nullptr ? nullptr : callerCopyOf(types.getIconName(id)); });
}

extern "C" char* NALOUTTypeDBGetGenericIconName(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const auto& types) {
        return id == nullptr ? nullptr : callerCopyOf(types.getGenericIconName(id));
    });
}
