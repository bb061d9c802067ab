// SPDX-License-Identifier: MIT
// The test that tells text from binary data, for data no rule of the platform
// names.
#ifndef NALOUT_TEXT_TEST_H
#define NALOUT_TEXT_TEST_H

#include <cstddef>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// For data that no magic rule matches, whether it is text (text/plain) rather than
// binary (application/octet-stream), as GIO's g_content_type_guess judges it, in
// two looks: the first 128 bytes hold no byte below 0x20 but tab, line feed and
// carriage return; or else the whole data holds no control byte (0x00-0x1f and
// DEL) but backspace, tab, line feed, form feed and carriage return. NUL,
// vertical tab, escape and the rest of 0x00-0x1f make it binary (a form feed at
// byte 5 and a NUL at byte 200 do too, and so does a DEL after a form feed);
// every byte from 0x80 up does not, so UTF-8 (valid, invalid or cut at the end of
// the buffer) and Latin-1 text alike are text, and so is the empty buffer (for
// which GIO answers application/x-zerosize before asking).
inline bool looksLikeText(const unsigned char* data, std::size_t size) {
    const std::size_t first = size < 128 ? size : 128;
    std::size_t i = 0;
    while (i < first && (data[i] >= 0x20 || data[i] == '\t' || data[i] == '\n' || data[i] == '\r')) {
        ++i;
    }
    if (i == first) {
        return true;
    }
    for (i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if ((c < 0x20 || c == 0x7f) && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r') {
            return false;
        }
    }
    return true;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TEXT_TEST_H
