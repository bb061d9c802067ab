// SPDX-License-Identifier: MIT
// Compiling sources into a database file: one load of the sources, the value it
// gives written as a table, and the table put in the file's place whole
// (base/NALOUTFileReplacement.h).
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "base/NALOUTFileReplacement.h"
#include "base/NALOUTPaths.h"
#include "front/NALOUTCompiling.h"
#include "sources/NALOUTLoadedSources.h"
#include "table/NALOUTFreshness.h"
#include "table/NALOUTTableWriter.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

detail::CompiledTable detail::compileSources(const std::vector<std::string>& paths, bool system,
                                             const NALOUTDiagnosticObserver& observer, int settleWaits) {
    CompiledTable compiled;
    compiled.settled = settleSources(paths, system, settleWaits);
    // Every place of the system's sources, looked at before the load: one that
    // appears while it runs makes the database stale.
    std::vector<FileIdentity> places;
    if (system) {
        for (const char* place : kSystemSourcePlaces) {
            places.push_back(identityOf(place));
        }
    }
    const LoadedSources loaded = readSources(paths, observer);
    const CompiledFrom from{paths, system, places, loaded.looked};
    compiled.bytes = writeTable(tableInputOf(loaded), &from);
    compiled.complete = loaded.complete;
    return compiled;
}

int NALOUTTypeDatabase::compile(const std::vector<std::string>* sources, const std::string& database,
                                const NALOUTDiagnosticObserver& observer) {
    const int callersErrno = errno;
    // What stands there is looked at before the sources are read, and again as
    // the new file takes its place.
    const int refused = detail::replaceableAt(database);
    if (refused != 0) {
        errno = refused;
        return -1;
    }
    const bool system = sources == nullptr;
    const detail::CompiledTable compiled =
        detail::compileSources(system ? NALOUTTypeMapping::systemSources() : *sources, system, observer, 3);
    if (compiled.bytes.empty()) {
        errno = EFBIG;
        return -1;
    }
    if (database == detail::kSystemDatabase) {
        const std::string directory = database.substr(0, database.rfind('/'));
        if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
            return -1;
        }
    }
    const int error = detail::replaceFile(database, compiled.bytes, detail::Replacement{0644, true});
    if (error != 0) {
        errno = error;
        return -1;
    }
    errno = callersErrno;
    return compiled.complete ? 0 : 1;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
