// SPDX-License-Identifier: MIT
// The character encoding of text, named as libmagic names it (`file
// --mime-encoding`, the charset of `file -i`): us-ascii, utf-8, utf-16le,
// utf-16be, utf-32le, utf-32be, iso-8859-1, unknown-8bit, ebcdic, or binary
// for data that is no text in any of them.
//
// Fewer than two bytes are "binary", as libmagic calls a very short file.
// Judges the first kEncodingWindow bytes (as libmagic does): one pass per
// candidate at most, no allocation. The classes of bytes: text (printable ASCII,
// the controls BEL, BS, HT, LF, VT, FF, CR, ESC, and NEL, 0x85, as libmagic
// counts them), ISO-8859 text (0xA0 to 0xFF), other 8-bit bytes (0x80 to 0x9F),
// and the rest (NUL, the other controls, DEL), which no text holds.
//   - us-ascii: text bytes only;
//   - utf-8: well-formed UTF-8 of text characters with at least one multi-byte
//     sequence (a byte order mark allowed); a sequence cut by the window's end
//     is allowed but is not that one;
//   - utf-32le/be, utf-16le/be: a byte order mark, then units that are text
//     where below 0x80 (and for UTF-32, at most 0x10FFFF);
//   - iso-8859-1: text and ISO-8859 text bytes;
//   - unknown-8bit: text and any 8-bit bytes;
//   - ebcdic: bytes that read as text or ISO-8859 text through EBCDIC (code
//     page 037);
//   - binary: none of these, or no bytes at all.
#ifndef NALOUT_TEXT_ENCODING_H
#define NALOUT_TEXT_ENCODING_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kEncodingWindow = 64 * 1024;

std::string_view textEncoding(const unsigned char* data, std::size_t size);

// Every name textEncoding gives.
std::vector<std::string_view> textEncodingsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TEXT_ENCODING_H
