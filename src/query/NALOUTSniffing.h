// SPDX-License-Identifier: MIT
// What data alone says by the platform's rules, read from a compiled table: the
// first magic rule that matches, by priority, within a budget of byte
// comparisons; the root-XML rule of an XML document's element; and, where no rule
// names it, text or binary as GIO tells them.
#ifndef NALOUT_SNIFFING_H
#define NALOUT_SNIFFING_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// How many byte comparisons one sniff may make in all, 2^24 (the platform's 473
// rules need at most about 500,000 over 64 KiB): the magic rules are tried in
// order while it lasts, and a rule that would need more than is left, and every
// rule after it, does not match. However a package or a forged table makes its
// rules (values of any length, ranges of 2^32 offsets, many matches sharing one
// value), a sniff's cost is bounded by it and by the number of matches, each read
// once (a match whose value cannot lie within the data compares nothing). A
// detection sniffs the data, and at most once more what a compressed stream's
// first bytes decompress to, with a budget of its own.
constexpr std::uint64_t kMagicCompareBudget = std::uint64_t(1) << 24;

constexpr std::string_view kTextPlain = "text/plain";
constexpr std::string_view kOctetStream = "application/octet-stream";

// What the data alone says.
struct Sniffed {
    TypeTable::Index type = TypeTable::kNone;     // the rule's type; kNone: the MIME type's own types answer
    std::uint32_t mimeString = TypeTable::kNone;  // the rule's MIME type, a string of the table
    std::string_view fallback;                    // text/plain or application/octet-stream when no rule matched
    std::int32_t priority = -1;                   // the magic rule's (also where it is taken as text), -1 without one
    bool spent = false;                           // the budget ran out before a rule matched
    // The root-XML rule of the data's document element, where its type is below
    // the answer above (kNone without one): what the data is, more exactly than
    // the platform says.
    TypeTable::Index rootType = TypeTable::kNone;
    std::uint32_t rootMimeString = TypeTable::kNone;

    bool byRule() const { return fallback.empty(); }
    // The MIME type the data is: the rule's, or the fallback.
    std::string_view mimeTypeIn(const TypeTable& table) const {
        return fallback.empty() ? table.str(mimeString) : fallback;
    }
};

// The platform's rules, in the checking order of shared-mime-info's
// specification as GIO applies it: the first magic rule that matches, the higher
// priority first, then by MIME type (a rule of priority 0 never answers, as in
// GIO); without one, text or binary (detect/NALOUTTextTest.h). Beside it, the
// root-XML rule of the data's document element, where its type is below that
// answer.
Sniffed sniff(const TypeTable& table, const unsigned char* data, std::size_t size);

// The declared root of every kind of text, as text/plain is to GIO: a type that
// conforms to it is text (JSON, XML, HTML), whatever its MIME type is named.
constexpr std::string_view kTextRoot = "public.text";

// Whether a type is text as GIO counts it (g_content_type_is_a of text/plain): a
// text/* type, or one that conforms to one or to the text root.
bool isTextType(const TypeTable& table, TypeTable::Index type);

// Whether type is `ancestor` or conforms to it.
bool isOrConformsTo(const TypeTable& table, TypeTable::Index type, TypeTable::Index ancestor);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_SNIFFING_H
