// SPDX-License-Identifier: MIT
// The forms in which tags are compared: the keys a table is indexed by, made the
// same way when the table is written and when a query looks a key up.
#ifndef NALOUT_TAG_KEYS_H
#define NALOUT_TAG_KEYS_H

#include <string>
#include <string_view>
#include <type_traits>

#include "base/NALOUTAscii.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// A MIME type as the MIME lookups compare it: without parameters (from the first
// ';') and surrounding white space, ASCII letters lower-cased. Empty: never matches.
std::string comparableMimeType(std::string_view mimeType);
// The part of mimeType that comparableMimeType keeps, before its case is folded.
std::string_view comparableSpan(std::string_view mimeType);

// A file-name extension or pattern as matched when case does not count.
inline std::string foldedKey(std::string text) {
    lowerAsciiInPlace(text);
    return text;
}

// The first of values that is not empty, or the empty value: a type's preferred
// MIME type or extension, from any list of strings.
template <typename Values>
auto firstNonEmpty(const Values& values) -> std::decay_t<decltype(*values.begin())> {
    for (const auto& value : values) {
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TAG_KEYS_H
