// SPDX-License-Identifier: MIT
#include "detect/NALOUTSourceRpm.h"

#include <cstring>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

std::string_view rpmKind(const ByteSource& source) {
    const unsigned char* d = source.data;
    if (source.size < 96 + 16 || std::memcmp(d, "\xED\xAB\xEE\xDB", 4) != 0) {
        return {};
    }
    // The lead's type (0 binary, 1 source), then a signature header (its magic,
    // version 1), as rpm has written them since version 3.
    const bool sourceType = be16(d + 6) == 1;
    const bool signatureHeader = std::memcmp(d + 96, "\x8E\xAD\xE8\x01", 4) == 0;
    const std::uint16_t signatureType = be16(d + 78);
    return sourceType && signatureHeader && signatureType == 5 ? "application/x-source-rpm" : std::string_view();
}

std::vector<std::string_view> rpmKindsNamed() {
    return {"application/x-source-rpm"};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
