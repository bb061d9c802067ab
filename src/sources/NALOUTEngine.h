// SPDX-License-Identifier: MIT
// What a registry keeps beside its records: what the MIME packages added, what
// its load looked at, and the one query engine, its records linked into a
// compiled table on first use.
#ifndef NALOUT_ENGINE_H
#define NALOUT_ENGINE_H

#include <memory>
#include <string>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "base/NALOUTBuildOnce.h"
#include "sources/NALOUTMimeInfo.h"
#include "table/NALOUTFreshness.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Private to the library, though nested in an exported class.
struct __attribute__((visibility("hidden"))) NALOUTTypeMapping::Engine {
    // What the MIME packages added at construction beside the records.
    detail::MimeTypeData mimeTypes;
    // Every file and directory the load read or looked for, as it was when read:
    // what a database compiled from this load records for its freshness.
    std::vector<detail::FileIdentity> looked;

    // The registry's records and the data above as a table: built by the first
    // query that needs it (once, even when many threads ask at the same time; a
    // build that runs out of memory leaves nothing and is tried again), it
    // reflects the registry as it stands then.
    const NALOUTTypeDatabase& database(const NALOUTTypeMapping& registry) const {
        linking.run([&] {
            std::unique_ptr<NALOUTTypeDatabase> built = NALOUTTypeDatabase::of(registry);
            linked = std::move(built);
        });
        return *linked;
    }

    // Drops the table after the records changed (in a non-const member of the
    // registry, which then has it to itself): the next query builds it again.
    void forget() {
        linked.reset();
        linking.reset();
    }

    // Reads the mime-info package at path into the registry (the path constructor's
    // loading): 0, or -1 when it cannot be read.
    static int loadMimeInfo(NALOUTTypeMapping& registry, const std::string& path);
    // Adds the MIME types read from all packages to the registry's declared types.
    static void addMimeTypes(NALOUTTypeMapping& registry, const std::vector<detail::MimeInfoEntry>& entries);

  private:
    mutable detail::BuildOnce linking;
    mutable std::unique_ptr<NALOUTTypeDatabase> linked;
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_ENGINE_H
