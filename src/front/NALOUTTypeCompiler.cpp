// SPDX-License-Identifier: MIT
// Compiling sources into a database file: one load of the sources, the value it
// gives written as a table to a temporary file beside the target, synced, and
// renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "base/NALOUTPaths.h"
#include "base/NALOUTRetrying.h"
#include "sources/NALOUTLoadedSources.h"
#include "table/NALOUTFreshness.h"
#include "table/NALOUTTableWriter.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace {

// Writes bytes to a new file that replaces `target` whole, or leaves everything
// as it was: 0, or an errno value.
int writeReplacing(const std::string& target, const std::string& bytes) {
    std::string temporary = target + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = detail::writeAll(fd, bytes.data(), bytes.size());
    if (error == 0 && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        return error;
    }
    // The rename itself made durable, as far as the directory can be synced.
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        fsync(directoryFd);
        close(directoryFd);
    }
    return 0;
}

}  // namespace

int NALOUTTypeDatabase::compile(const std::vector<std::string>* sources, const std::string& database,
                                const NALOUTDiagnosticObserver& observer) {
    const int callersErrno = errno;
    const bool system = sources == nullptr;
    const std::vector<std::string> paths = system ? NALOUTTypeMapping::systemSources() : *sources;
    detail::settleSources(paths, system);
    // Every place of the system's sources, looked at before the load: one that
    // appears while it runs makes the database stale.
    std::vector<detail::FileIdentity> places;
    if (system) {
        for (const char* place : detail::kSystemSourcePlaces) {
            places.push_back(detail::identityOf(place));
        }
    }
    const detail::LoadedSources loaded = detail::readSources(paths, observer);
    const detail::CompiledFrom from{paths, system, places, loaded.looked};
    const std::string bytes = detail::writeTable(detail::tableInputOf(loaded), &from);
    if (bytes.empty()) {
        errno = EFBIG;
        return -1;
    }
    if (database == detail::kSystemDatabase) {
        const std::string directory = database.substr(0, database.rfind('/'));
        if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
            return -1;
        }
    }
    const int error = writeReplacing(database, bytes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    errno = callersErrno;
    return loaded.complete ? 0 : 1;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
