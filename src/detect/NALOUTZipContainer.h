// SPDX-License-Identifier: MIT
// ZIP containers: the kind of document a ZIP archive holds, by the names of its
// entries and, where they settle it, the first bytes of one or two of them
// (`mimetype`, `[Content_Types].xml`).
//
// Names come from the local headers within the first bytes and, where the data's
// size is known and its end can be had (all of it in memory, or readAt), from
// the central directory: one read of at most kZipTailRead bytes at the end.
// Bounds, whatever the archive claims: kZipMaxEntries names in all, each judged
// by its first kZipNameLimit bytes; besides the tail, at most two reads of at
// most kZipEntryRead bytes of an entry's data, inflated to at most
// kZipEntryRead bytes; no allocation beyond those buffers. Sizes, offsets and
// counts are checked against the bytes that hold them, so lying sizes,
// overlapping or looping entries end a walk, never extend it.
#ifndef NALOUT_ZIP_CONTAINER_H
#define NALOUT_ZIP_CONTAINER_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kZipTailRead = 128 * 1024;
constexpr std::size_t kZipMaxEntries = 65536;
constexpr std::size_t kZipNameLimit = 1024;
constexpr std::size_t kZipEntryRead = 16 * 1024;

// What a walk of an archive saw, for tests and measurements.
struct ZipWalk {
    unsigned localEntries = 0;
    unsigned centralEntries = 0;
    bool centralDirectoryFound = false;
    // Every entry the central directory declares was read.
    bool listingComplete = false;
    unsigned reads = 0;
};

// The platform's MIME type of the document a ZIP archive holds (a sub-class of
// application/zip), or empty when the entries settle nothing.
std::string_view zipKind(const ByteSource& source, ZipWalk* walk = nullptr);

// Every MIME type zipKind can give.
std::vector<std::string_view> zipKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_ZIP_CONTAINER_H
