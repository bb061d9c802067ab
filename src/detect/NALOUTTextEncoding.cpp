// SPDX-License-Identifier: MIT
#include "detect/NALOUTTextEncoding.h"

#include <algorithm>
#include <cstdint>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Names the character encoding of a piece of data from the bytes in its first window. Each byte
// value has one of four classes, looked up in a table built at compile time, and the checks for
// the single encodings are built on that lookup. textEncoding runs them from the strictest to the
// loosest and returns the first that holds, so their order is part of the result. Bytes that pass
// none of them are "binary".
enum ByteClass : unsigned char { kNotText, kText, kIsoText, kExtended };

// 0x85 has to be caught before the range from 0x80, or Latin-1 text with that byte would count as
// kExtended. Zero, 0x7F and most other control characters end up as kNotText.
constexpr ByteClass classify(unsigned char c) {
    // NEL (0x85) ends a line in text of any of these encodings, as libmagic counts it.
    if ((c >= 0x07 && c <= 0x0D) || c == 0x1B || (c >= 0x20 && c <= 0x7E) || c == 0x85) {
        return kText;
    }
    if (c >= 0xA0) {
        return kIsoText;
    }
    if (c >= 0x80) {
        return kExtended;
    }
    return kNotText;
}

struct ClassTable {
    ByteClass of[256];
    // The member is initialised before the loop fills it, which a constexpr constructor needs
    // before C++20.
    constexpr ClassTable() : of() {
        for (int c = 0; c < 256; ++c) {
            of[c] = classify(static_cast<unsigned char>(c));
        }
    }
};
constexpr ClassTable kClasses;

inline ByteClass classOf(unsigned char c) {
    return kClasses.of[c];
}

// EBCDIC (code page 037) to ISO-8859-1, byte for byte.
constexpr unsigned char kEbcdic[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x9D, 0x85, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x0A,
    0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07, 0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98,
    0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A, 0x20, 0xA0, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0xE5, 0xE7, 0xF1, 0xA2, 0x2E,
    0x3C, 0x28, 0x2B, 0x7C, 0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B,
    0xAC, 0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0xC5, 0xC7, 0xD1, 0xA6, 0x2C, 0x25, 0x5F, 0x3E, 0x3F, 0xF8, 0xC9,
    0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22, 0xD8, 0x61, 0x62, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1, 0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,
    0x71, 0x72, 0xAA, 0xBA, 0xE6, 0xB8, 0xC6, 0xA4, 0xB5, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1,
    0xBF, 0xD0, 0xDD, 0xDE, 0xAE, 0x5E, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0x5B, 0x5D, 0xAF, 0xA8,
    0xB4, 0xD7, 0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5, 0x7D,
    0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0xFC, 0xF9, 0xFA, 0xFF, 0x5C, 0xF7, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0xB3, 0xDB, 0xDC, 0xD9, 0xDA, 0x9F,
};

bool allText(const unsigned char* d, std::size_t n) {
    return std::all_of(d, d + n, [](unsigned char c) { return classOf(c) == kText; });
}

bool allLatin1(const unsigned char* d, std::size_t n) {
    return std::all_of(d, d + n, [](unsigned char c) { return classOf(c) == kText || classOf(c) == kIsoText; });
}

// Accepts what allLatin1 accepts and also 0x80 to 0x9F, so it tells something new just when run
// after it.
bool allExtended(const unsigned char* d, std::size_t n) {
    return std::all_of(d, d + n, [](unsigned char c) { return classOf(c) != kNotText; });
}

// Well-formed UTF-8 whose ASCII is text, with at least one whole multi-byte
// sequence (one cut by the end of the bytes is allowed, but does not count).
bool utf8(const unsigned char* d, std::size_t n) {
    // Stays false for pure ASCII and when the one sequence present is cut off, so such data is not
    // called UTF-8 on that ground.
    bool multiByte = false;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = d[i];
        if (c < 0x80) {
            if (classOf(c) != kText) {
                return false;
            }
            ++i;
            // The ASCII between sequences, in one loop.
            while (i < n && d[i] < 0x80) {
                if (classOf(d[i]) != kText) {
                    return false;
                }
                ++i;
            }
            continue;
        }
        std::size_t following;
        std::uint32_t code;
        // The lead byte gives the number of following bytes and the top bits of the code. 0xC0 and
        // 0xC1 could start just overlong forms and are refused along with stray following bytes
        // and leads above 0xF4.
        if (c >= 0xC2 && c <= 0xDF) {
            following = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            following = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            following = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        std::size_t k = 1;
        for (; k <= following && i + k < n; ++k) {
            if ((d[i + k] & 0xC0) != 0x80) {
                return false;
            }
            // Each following byte adds six bits: E2 82 AC gives 2, then 130, then 8364, which is
            // U+20AC.
            code = (code << 6) | (d[i + k] & 0x3F);
        }
        // k passes `following` when no byte was missing. A cut sequence has had its present bytes
        // checked, but its code is incomplete and is not judged.
        if (k > following) {
            // A whole sequence: no overlong form, surrogate or code above U+10FFFF.
            if ((following == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                (following == 3 && (code < 0x10000 || code > 0x10FFFF))) {
                return false;
            }
            multiByte = true;
        }
        // For a cut sequence this steps past n and ends the loop.
        i += following + 1;
    }
    return multiByte;
}

// Surrogates must come in pairs, a high one then a low one (one cut by the
// window's end counts as paired).
bool utf16(const unsigned char* d, std::size_t n, bool bigEndian) {
    bool highBefore = false;
    // Starts behind the two-byte mark that the caller has matched; an odd last byte is ignored.
    for (std::size_t i = 2; i + 1 < n; i += 2) {
        const std::uint16_t unit = bigEndian ? static_cast<std::uint16_t>((d[i] << 8) | d[i + 1])
                                             : static_cast<std::uint16_t>(d[i] | (d[i + 1] << 8));
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // 0xFFFE is the byte order mark read the wrong way round. Units below 0x80 must be text,
        // so a zero unit fails; a low surrogate is accepted right after a high one and nowhere
        // else.
        if (unit == 0xFFFE || (unit < 0x80 && classOf(static_cast<unsigned char>(unit)) != kText) ||
            (highBefore && !low) || (!highBefore && low)) {
            return false;
        }
        highBefore = high;
    }
    return true;
}

bool utf32(const unsigned char* d, std::size_t n, bool bigEndian) {
    // Starts behind the four-byte mark; up to three bytes left over at the end are ignored.
    for (std::size_t i = 4; i + 3 < n; i += 4) {
        const std::uint32_t unit =
            bigEndian ? (std::uint32_t(d[i]) << 24) | (std::uint32_t(d[i + 1]) << 16) | (d[i + 2] << 8) | d[i + 3]
                      : (std::uint32_t(d[i + 3]) << 24) | (std::uint32_t(d[i + 2]) << 16) | (d[i + 1] << 8) | d[i];
        if (unit > 0x10FFFF || (unit < 0x80 && classOf(static_cast<unsigned char>(unit)) != kText)) {
            return false;
        }
    }
    return true;
}

bool ebcdic(const unsigned char* d, std::size_t n) {
    // Each byte is converted first and its class taken afterwards, so this asks whether the data
    // would be Latin-1 text once converted.
    return std::all_of(d, d + n, [](unsigned char c) {
        const ByteClass converted = classOf(kEbcdic[c]);
        return converted == kText || converted == kIsoText;
    });
}

}  // namespace

std::string_view textEncoding(const unsigned char* data, std::size_t size) {
    // Bytes past the window have no influence, so text followed by other data further on is still
    // named by its beginning.
    const std::size_t n = std::min(size, kEncodingWindow);
    // libmagic's "very short file": a single byte says nothing of an encoding.
    if (n < 2) {
        return "binary";
    }
    if (allText(data, n)) {
        return "us-ascii";
    }
    if (n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF &&
        (n == 3 || allText(data + 3, n - 3) || utf8(data + 3, n - 3))) {
        return "utf-8";
    }
    // Has to come before the Latin-1 test: C3 A9 is one UTF-8 character, but both bytes are also
    // Latin-1 text.
    if (utf8(data, n)) {
        return "utf-8";
    }
    if (n >= 4 && data[0] == 0xFF && data[1] == 0xFE && data[2] == 0 && data[3] == 0 && utf32(data, n, false)) {
        return "utf-32le";
    }
    if (n >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0xFE && data[3] == 0xFF && utf32(data, n, true)) {
        return "utf-32be";
    }
    // The tests with a byte order mark come before Latin-1 too. FF FE 2D 4E is one UTF-16
    // character, yet all four bytes would pass as Latin-1.
    if (n >= 2 && data[0] == 0xFF && data[1] == 0xFE && utf16(data, n, false)) {
        return "utf-16le";
    }
    if (n >= 2 && data[0] == 0xFE && data[1] == 0xFF && utf16(data, n, true)) {
        return "utf-16be";
    }
    if (allLatin1(data, n)) {
        return "iso-8859-1";
    }
    if (allExtended(data, n)) {
        return "unknown-8bit";
    }
    // Reached when at least one byte is kNotText as it stands, since allExtended has taken the
    // rest.
    if (ebcdic(data, n)) {
        return "ebcdic";
    }
    return "binary";
}

std::vector<std::string_view> textEncodingsNamed() {
    // Kept by hand in step with the names textEncoding returns; a new one there must be added
    // here.
    return {"us-ascii", "utf-8",      "utf-16le",     "utf-16be", "utf-32le",
            "utf-32be", "iso-8859-1", "unknown-8bit", "ebcdic",   "binary"};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
