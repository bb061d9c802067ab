// SPDX-License-Identifier: MIT
#include "base/NALOUTTagKeys.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Reduces a MIME type to the key it is compared by: a view is narrowed over the caller's text
// first, then copied and lower-cased.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string_view comparableSpan(std::string_view mimeType) {
    std::size_t end = mimeType.find(';');
    if (end == std::string_view::npos) {
        end = mimeType.size();
    }
    std::size_t begin = 0;
    while (begin < end && isAsciiSpace(mimeType[begin])) {
        ++begin;
    }
    // Stopping at begin keeps end - begin from wrapping, so a type of nothing but spaces gives an
    // empty span.
    while (end > begin && isAsciiSpace(mimeType[end - 1])) {
        --end;
    }
    return mimeType.substr(begin, end - begin);
}

std::string comparableMimeType(std::string_view mimeType) {
    std::string result(comparableSpan(mimeType));
    lowerAsciiInPlace(result);
    return result;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
