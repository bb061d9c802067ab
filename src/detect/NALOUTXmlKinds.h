// SPDX-License-Identifier: MIT
// XML documents by their document element, where the platform's root-XML rules
// do not reach: an element without the namespace those rules name (an SVG or a
// MathML document without xmlns, RSS, GPX and KML of other versions), one whose
// namespace has several versions (Maven POMs and settings, XLIFF, DocBook 5),
// or one that an attribute settles (flat OpenDocument by office:mimetype).
//
// Reads the prolog (declaration, comments, processing instructions, a document
// type with its internal subset) and the document element's start tag from the
// bytes given, UTF-8 or UTF-16 (read as its ASCII characters): time linear in
// them, no allocation beyond kXmlTagLimit bytes of the start tag.
#ifndef NALOUT_XML_KINDS_H
#define NALOUT_XML_KINDS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr std::size_t kXmlTagLimit = 4096;

// The platform's MIME type of an XML document, or empty.
std::string_view xmlKind(const ByteSource& source);

std::vector<std::string_view> xmlKindsNamed();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_XML_KINDS_H
