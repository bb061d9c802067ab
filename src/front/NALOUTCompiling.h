// SPDX-License-Identifier: MIT
// What compiling does before anything is written: the sources read once and laid
// out as a database file's bytes, with the identities that freshness compares.
// Shared by NALOUTTypeDatabase::compile and the per-user compiled database.
#ifndef NALOUT_COMPILING_H
#define NALOUT_COMPILING_H

#include <string>
#include <vector>

#include "NALOUTDiagnostic.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

struct CompiledTable {
    std::string bytes;  // empty for a table beyond 4 GiB
    bool complete;      // every source loaded
    // No file or directory looked at had changed within the last tick of the file
    // system's clock before the reading: only then does freshness tell every
    // later change.
    bool settled;
};

// Reads `paths` (the system sources when system) once, the observer hearing the
// load's diagnostics, after waiting (50 ms at a time, `settleWaits` times at
// most) while a source was changed within the last 50 ms. Throws std::bad_alloc.
CompiledTable compileSources(const std::vector<std::string>& paths, bool system,
                             const NALOUTDiagnosticObserver& observer, int settleWaits);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_COMPILING_H
