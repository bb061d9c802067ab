// SPDX-License-Identifier: MIT
// RPM packages: a source package (application/x-source-rpm) by its lead's
// package type and the header structure after it.
//
// Reads the 96-byte lead and the signature header's first 16 bytes from the
// first bytes given; nothing more.
#ifndef NALOUT_SOURCE_RPM_H
#define NALOUT_SOURCE_RPM_H

#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// application/x-source-rpm for a source package, empty otherwise (a binary
// package stays the platform's application/x-rpm).
std::string_view rpmKind(const ByteSource& source);

std::vector<std::string_view> rpmKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_SOURCE_RPM_H
