// SPDX-License-Identifier: MIT
// The record's extension collection: the walk of NALOUTTypeHierarchy.h over the
// records linked beneath it.
#include "query/NALOUTTypeHierarchy.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

std::string NALOUTType::getExts() const {
    return detail::extensionCollection(detail::RecordGraph(), this);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
