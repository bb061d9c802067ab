// SPDX-License-Identifier: MIT
// What a registry keeps on the heap beside its records (its fields hold the
// records themselves and the load's reports): the rest of what its load gave, and
// the table its queries answer from, built when first asked
// (front/NALOUTTypeRegistry.cpp).
#ifndef NALOUT_REGISTRY_STATE_H
#define NALOUT_REGISTRY_STATE_H

#include <memory>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "base/NALOUTBuildOnce.h"
#include "base/NALOUTFileIdentity.h"
#include "sources/NALOUTLoadedSources.h"
#include "sources/NALOUTMimePackages.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Private to the library, though nested in an exported class.
struct __attribute__((visibility("hidden"))) NALOUTTypeMapping::State {
    // The records numbered and linked, what the MIME packages added, and every
    // file and directory the load read or looked for, as it was then.
    detail::RecordLinks links;
    detail::MimeTypeData mime;
    std::vector<detail::FileIdentity> looked;

    // The records and the data above as a table: built by the first query that
    // needs it, it reflects the registry as it stands then.
    mutable detail::BuildOnce tableBuilt;
    mutable std::unique_ptr<NALOUTTypeDatabase> table;

    // After the records changed (in a non-const member of the registry, which then
    // has itself to itself): the table is built again, and the numbers no longer
    // tell the links.
    void recordsChanged() {
        table.reset();
        tableBuilt.reset();
        links.current = false;
    }

    // The state of a registry; null for one moved from.
    static const State* of(const NALOUTTypeMapping& registry) { return registry.state.get(); }
    static State* of(NALOUTTypeMapping& registry) { return registry.state.get(); }
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_REGISTRY_STATE_H
