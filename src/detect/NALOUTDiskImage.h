// SPDX-License-Identifier: MIT
// Raw disk images: a GUID partition table's header ("EFI PART" in the second
// sector, of 512 or 4096 bytes), or a master boot record's partition table
// whose four entries are all well formed (boot flag 0 or 0x80, a used entry
// with a type, a start and a size, an unused one all zeros, used entries not
// overlapping) and not a filesystem's boot sector.
//
// Reads the first 512 bytes and the header's 8 bytes at 512 or 4096 from the
// first bytes given, or with one read.
#ifndef NALOUT_DISK_IMAGE_H
#define NALOUT_DISK_IMAGE_H

#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// application/x-raw-disk-image, or empty.
std::string_view diskImageKind(const ByteSource& source);

std::vector<std::string_view> diskImageKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DISK_IMAGE_H
