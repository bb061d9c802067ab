// SPDX-License-Identifier: MIT
#include "table/NALOUTFreshness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "base/NALOUTPaths.h"
#include "sources/NALOUTSourceListing.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

std::string differenceOf(const FileIdentity& recorded, const FileIdentity& now) {
    // Existence is settled first: two absent files count as equal, and the fields below are
    // compared only when both exist.
    if (recorded.existed != now.existed) {
        return shownPath(recorded.path) + (recorded.existed ? " was removed" : " was added") + " since it was compiled";
    }
    // The status change time catches a rewrite that keeps the size and puts the modification time
    // back; the inode catches a file replaced by renaming another over it.
    if (recorded.existed &&
        (recorded.mode != now.mode || recorded.device != now.device || recorded.inode != now.inode ||
         recorded.size != now.size || recorded.mtimeNs != now.mtimeNs || recorded.ctimeNs != now.ctimeNs)) {
        return shownPath(recorded.path) + " changed since it was compiled";
    }
    return std::string();
}

std::vector<FileIdentity> lookAtSources(const std::vector<std::string>& sources, bool system) {
    std::vector<FileIdentity> looked;
    IdentityReader identities;
    if (system) {
        // An absent place is kept too, so that its later appearance can be told as "was added".
        for (const char* place : kSystemSourcePlaces) {
            looked.push_back(identities.of(place));
        }
    }
    for (const std::string& source : sources) {
        FileIdentity identity = identities.of(source);
        // Read before the move below, which gives the identity away.
        const bool directory = identity.existed && S_ISDIR(identity.mode);
        looked.push_back(std::move(identity));
        std::vector<std::string> names;
        // A directory that cannot be listed leaves just its own identity.
        if (directory && listDeclarationFiles(source, names)) {
            for (const std::string& name : names) {
                looked.push_back(identities.of(joinPath(source, name)));
            }
        }
    }
    return looked;
}

bool settleSources(const std::vector<std::string>& sources, bool system, int waits) {
    constexpr std::int64_t kSettle = 50000000;  // ns, well beyond a clock tick
    for (int attempt = 0;; ++attempt) {
        // Looked at afresh on each attempt, since files may change during the wait.
        const std::vector<FileIdentity> looked = lookAtSources(sources, system);
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const std::int64_t nowNs = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        bool recent = false;
        for (const FileIdentity& file : looked) {
            // A file written 20 ms ago is recent, one written 60 ms ago is not; a time ahead of
            // the clock also counts as recent.
            recent = recent || (file.existed && (file.mtimeNs > nowNs - kSettle || file.ctimeNs > nowNs - kSettle));
        }
        if (!recent) {
            return true;
        }
        // Tested after the look, so waits = 3 allows four looks and three sleeps.
        if (attempt == waits) {
            return false;
        }
        usleep(static_cast<useconds_t>(kSettle / 1000));
    }
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
