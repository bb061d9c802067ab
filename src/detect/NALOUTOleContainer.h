// SPDX-License-Identifier: MIT
// OLE2 compound files (Compound File Binary): the kind of document one holds,
// by its root entry's class identifier and the names of the root's streams and
// storages.
//
// Reads the 512-byte header from the first bytes, then follows the directory's
// sector chain through the FAT: at most kOleMaxDirectorySectors directory
// sectors, each FAT entry read on its own (4 bytes), a sector met twice ending
// the chain, at most kOleMaxDifatSectors sectors of the DIFAT for FAT sectors
// past the header's 109; one more read of 16 bytes for a Word document's
// template flag. Every sector number is checked against the file's size where
// known, so loops, chains beyond the file and FAT chains of 2^31 sectors end
// in bounded time; memory is the directory sectors read (at most 128 KiB).
#ifndef NALOUT_OLE_CONTAINER_H
#define NALOUT_OLE_CONTAINER_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kOleMaxDirectorySectors = 32;
constexpr std::size_t kOleMaxDifatSectors = 8;

struct OleWalk {
    unsigned directorySectors = 0;
    unsigned entries = 0;
    unsigned rootChildren = 0;
    unsigned reads = 0;
    bool headerValid = false;
};

// The platform's MIME type of the document an OLE2 file holds, or empty.
std::string_view oleKind(const ByteSource& source, OleWalk* walk = nullptr);

// Every MIME type oleKind can give.
std::vector<std::string_view> oleKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_OLE_CONTAINER_H
