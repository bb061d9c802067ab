// SPDX-License-Identifier: MIT
// Text formats that an exact rule names, for text the platform calls plain:
// a CMake file by its cmake_minimum_required command, a Meson file by the
// project('...') call it starts with, a systemd unit by its section names, a
// desktop entry by its first group, a Makefile by a rule line with a recipe
// (and a make construct beside it), an OpenPGP armour by its header line. No
// language is guessed from statistics.
//
// One pass over the lines of the bytes given (at most kTextFormatLines lines,
// each judged by its first kTextFormatLineLength bytes): time linear in them, no
// allocation.
#ifndef NALOUT_TEXT_FORMATS_H
#define NALOUT_TEXT_FORMATS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kTextFormatLines = 2000;
constexpr std::size_t kTextFormatLineLength = 512;

// The platform's MIME type of a text format (a sub-class of text/plain), or empty.
std::string_view textFormat(const ByteSource& source);

std::vector<std::string_view> textFormatsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TEXT_FORMATS_H
