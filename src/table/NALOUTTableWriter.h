// SPDX-License-Identifier: MIT
// Writes a linked registry as a compiled type table (NALOUTTableFormat.h).
#ifndef NALOUT_TABLE_WRITER_H
#define NALOUT_TABLE_WRITER_H

#include <string>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "table/NALOUTFreshness.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

struct TableWriter {
    // The bytes of a table of the registry's types and what its load gave. For a
    // database file (compiled true), also the source list it was read from
    // (system: the system sources) and, for its freshness, the identities of
    // `places` (looked at before the load) and of everything the load read.
    // Empty when the table would pass 4 GiB, beyond its 32-bit offsets.
    static std::string write(const NALOUTTypeMapping& registry, bool compiled, const std::vector<std::string>& sources,
                             bool system, const std::vector<FileIdentity>& places);
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TABLE_WRITER_H
