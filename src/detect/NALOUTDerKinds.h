// SPDX-License-Identifier: MIT
// DER (and BER) encoded certificates, revocation lists, requests, keys and
// PKCS#7/PKCS#12 bundles, by their ASN.1 structure: the outer SEQUENCE and the
// tags (and object identifiers) of the first elements within it.
//
// Reads at most the first bytes given, each element's header checked against
// its parent's extent and the data's size; at most kDerMaxElements elements
// looked at, no recursion, no allocation.
#ifndef NALOUT_DER_KINDS_H
#define NALOUT_DER_KINDS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kDerMaxElements = 64;

// application/pkix-cert, application/pkix-crl, application/pkcs10,
// application/pkcs8, application/pkcs8-encrypted, application/pkcs12,
// application/x-pkcs7-certificates or application/pkcs7-mime; or empty.
std::string_view derKind(const ByteSource& source);

std::vector<std::string_view> derKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DER_KINDS_H
