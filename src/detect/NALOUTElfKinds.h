// SPDX-License-Identifier: MIT
// ELF files by kind: an executable (ET_EXEC, or a position-independent one:
// ET_DYN with DF_1_PIE, or with PT_INTERP and no DT_SONAME), a shared library
// (ET_DYN otherwise), an object file or a core dump. The platform's own rule
// names every ELF file an executable.
//
// Reads the file header and at most kElfMaxProgramHeaders program headers from
// the first bytes (or one read of them), and the dynamic section with one read
// of at most kElfDynamicRead bytes; without it, PT_INTERP alone decides.
#ifndef NALOUT_ELF_KINDS_H
#define NALOUT_ELF_KINDS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kElfMaxProgramHeaders = 128;
constexpr std::size_t kElfDynamicRead = 16 * 1024;

// application/x-executable, application/x-sharedlib, application/x-object or
// application/x-core; empty when the bytes are not an ELF file.
std::string_view elfKind(const ByteSource& source);

std::vector<std::string_view> elfKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_ELF_KINDS_H
