// SPDX-License-Identifier: MIT
// The building blocks of detection by content: whether a magic rule's matches match
// some data, whether data that no rule matches looks like text, and the document
// element of XML data, for the root-XML rules. Each works over whatever holds the
// rules (MagicRule in memory, a compiled table's bytes) and over data the caller
// has read: no parsing, no allocation beyond the names it returns.
//
// How much to read: MimeTypeData::magicExtent is the largest extent any rule
// reads. A caller that reads fewer bytes (a cap) hands over the data as it ends
// there: a match whose value would lie past the end does not match, exactly as if
// the file ended there, so a rule that needs bytes beyond the cap never matches.
#ifndef NALOUT_MAGIC_MATCH_H
#define NALOUT_MAGIC_MATCH_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/NALOUTAscii.h"
#include "sources/NALOUTMagic.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// One match as magicMatches reads it; the views point into whatever holds it.
struct MagicMatchView {
    std::uint32_t offset = 0;
    std::uint32_t rangeLength = 1;
    std::uint32_t wordSize = 1;
    std::uint32_t subtreeSize = 1;
    std::string_view value;
    std::string_view mask;  // empty, or as long as value
};

// The accessor over a MagicRule's matches. Any other accessor has the same two
// members: count() and match(i) for i < count().
class MagicRuleMatches {
  public:
    explicit MagicRuleMatches(const MagicRule& rule) : matches(rule.matches) {}
    std::size_t count() const { return matches.size(); }
    MagicMatchView match(std::size_t i) const {
        const MagicMatch& m = matches[i];
        return MagicMatchView{m.offset, m.rangeLength, m.wordSize, m.subtreeSize, m.value, m.mask};
    }

  private:
    const std::vector<MagicMatch>& matches;
};

namespace magic_detail {

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The value's byte j as the data holds it: words of a host match reversed on a
// little-endian host (word sizes are powers of two, checked by the caller).
inline std::size_t hostIndex(std::size_t j, std::uint32_t wordSize) {
    return kLittleEndianHost && wordSize > 1 ? j ^ (wordSize - 1) : j;
}

// Takes `work` from the budget: false (and the budget 0) when less is left.
inline bool spend(std::uint64_t& budget, std::uint64_t work) {
    if (work > budget) {
        budget = 0;
        return false;
    }
    budget -= work;
    return true;
}

// The match's own test, without its nested matches: its value (under its mask) at
// one of its offsets, looking only at offsets whose value lies within the data.
// Each byte compared costs one unit of the budget (eight bytes skipped over by the
// first byte's search, one); when the budget runs out, it does not match.
inline bool valueAtAnOffset(const MagicMatchView& m, const unsigned char* data, std::size_t size,
                            std::uint64_t& budget) {
    const std::size_t length = m.value.size();
    if (length > size || m.offset > size - length) {
        return false;
    }
    const std::uint64_t lastWanted = std::uint64_t{m.offset} + m.rangeLength - 1;
    const std::size_t last = lastWanted < size - length ? static_cast<std::size_t>(lastWanted) : size - length;
    const auto* value = reinterpret_cast<const unsigned char*>(m.value.data());
    const auto* mask = reinterpret_cast<const unsigned char*>(m.mask.data());
    const bool swapped = kLittleEndianHost && m.wordSize > 1;
    if (m.mask.empty() && !swapped) {
        // Candidates by their first byte, then the rest compared.
        const unsigned char* at = data + m.offset;
        const unsigned char* const end = data + last + 1;
        while (at < end) {
            const auto* found =
                static_cast<const unsigned char*>(std::memchr(at, value[0], static_cast<std::size_t>(end - at)));
            if (!spend(budget, std::uint64_t((found != nullptr ? found : end) - at) / 8 + 1) || found == nullptr) {
                return false;
            }
            std::size_t j = 1;
            while (j < length && found[j] == value[j]) {
                ++j;
            }
            if (!spend(budget, j)) {
                return false;
            }
            if (j == length) {
                return true;
            }
            at = found + 1;
        }
        return false;
    }
    for (std::size_t o = m.offset; o <= last; ++o) {
        std::size_t j = 0;
        for (; j < length; ++j) {
            const std::size_t k = hostIndex(j, m.wordSize);
            const unsigned char keep = mask != nullptr && !m.mask.empty() ? mask[k] : 0xff;
            if ((data[o + j] & keep) != (value[k] & keep)) {
                break;
            }
        }
        if (!spend(budget, j + 1)) {
            return false;
        }
        if (j == length) {
            return true;
        }
    }
    return false;
}

// A match no reader writes: an empty value, a mask of another length, a word size
// other than 1, 2 or 4 or one the value is not made of, no offsets.
inline bool malformed(const MagicMatchView& m) {
    return m.value.empty() || (!m.mask.empty() && m.mask.size() != m.value.size()) ||
           (m.wordSize != 1 && m.wordSize != 2 && m.wordSize != 4) || m.value.size() % m.wordSize != 0 ||
           m.rangeLength == 0;
}

}  // namespace magic_detail

// Whether the rule whose matches `matches` gives matches the data: any top-level
// match does; a match does when its value, compared under its mask
// ((data & mask) == (value & mask)), lies at one of its offsets, and it has no
// nested matches or any of them matches.
//
// Damage (a subtree size of zero, one that leaves its parent's range or runs past
// the rule, a malformed match) calls damaged(), which may throw; when it returns,
// the rule does not match. Each match is evaluated at most once, in one pass over
// the pre-order without recursion: a match that fails skips its subtree, a leaf
// whose every ancestor matched decides the rule.
template <class Matches, class Damaged>
bool magicMatches(const Matches& matches, const unsigned char* data, std::size_t size, Damaged&& damaged,
                  std::uint64_t& budget);

template <class Matches, class Damaged>
bool magicMatches(const Matches& matches, const unsigned char* data, std::size_t size, Damaged&& damaged) {
    std::uint64_t unbounded = ~std::uint64_t(0);
    return magicMatches(matches, data, size, damaged, unbounded);
}

template <class Matches, class Damaged>
bool magicMatches(const Matches& matches, const unsigned char* data, std::size_t size, Damaged&& damaged,
                  std::uint64_t& budget) {
    const std::size_t count = matches.count();
    // The ends of the sibling lists entered, innermost last; at most 64 levels
    // inline, deeper ones on the heap.
    std::size_t inlineEnds[64];
    std::vector<std::size_t> deepEnds;
    std::size_t depth = 0;
    const auto endAt = [&](std::size_t level) -> std::size_t& {
        return level < 64 ? inlineEnds[level] : deepEnds[level - 64];
    };
    std::size_t end = count;
    std::size_t i = 0;
    while (i < end || depth > 0) {
        if (i == end) {
            // Every match of a nested list failed, so did its parent: on with the
            // parent's next sibling, which starts where the list ended.
            end = endAt(--depth);
            continue;
        }
        const MagicMatchView m = matches.match(i);
        if (m.subtreeSize == 0 || m.subtreeSize > end - i || magic_detail::malformed(m)) {
            damaged();
            return false;
        }
        if (!magic_detail::valueAtAnOffset(m, data, size, budget)) {
            if (budget == 0) {
                return false;  // spent
            }
            i += m.subtreeSize;
            continue;
        }
        if (m.subtreeSize == 1) {
            return true;
        }
        if (depth >= 64) {
            deepEnds.resize(depth - 63);
        }
        endAt(depth++) = end;
        end = i + m.subtreeSize;
        ++i;
    }
    return false;
}

template <class Matches, class Damaged>
bool magicMatches(const Matches& matches, std::string_view data, Damaged&& damaged) {
    return magicMatches(matches, reinterpret_cast<const unsigned char*>(data.data()), data.size(), damaged);
}

// For data that no magic rule matches, whether it is text (text/plain) rather than
// binary (application/octet-stream), as GIO's g_content_type_guess judges it: the
// first 128 bytes hold no control byte other than backspace, tab, line feed, form
// feed and carriage return. NUL, vertical tab, escape and the rest of 0x00-0x1f make
// it binary; DEL and every byte from 0x80 up do not, so UTF-8 (valid, invalid or
// cut at the end of the buffer) and Latin-1 text alike are text, and so is the
// empty buffer (for which GIO answers application/x-zerosize before asking).
inline bool looksLikeText(const unsigned char* data, std::size_t size) {
    const std::size_t looked = size < 128 ? size : 128;
    for (std::size_t i = 0; i < looked; ++i) {
        const unsigned char c = data[i];
        if (c < 0x20 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r') {
            return false;
        }
    }
    return true;
}

inline bool looksLikeText(std::string_view data) {
    return looksLikeText(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// The document element of XML data, as root-XML rules compare it.
struct XmlDocumentElement {
    std::string namespaceURI;  // empty: in no namespace
    std::string localName;
};

namespace xml_detail {

inline bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Names are read loosely: any run of bytes that cannot end one. Bytes from 0x80 up
// are taken as they come (UTF-8 names).
inline bool endsName(unsigned char c) {
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

inline bool startsName(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// A cursor over the data; every step stays within it.
struct Cursor {
    std::string_view data;
    std::size_t at = 0;

    bool atEnd() const { return at >= data.size(); }
    bool startsWith(std::string_view text) const { return data.compare(at, text.size(), text) == 0; }
    void skipSpace() {
        while (!atEnd() && isSpace(static_cast<unsigned char>(data[at]))) {
            ++at;
        }
    }
    // Past the next `text`; false when the data ends first.
    bool skipPast(std::string_view text) {
        const std::size_t found = data.find(text, at);
        if (found == std::string_view::npos) {
            return false;
        }
        at = found + text.size();
        return true;
    }
    // Past a quoted literal starting at the cursor.
    bool skipQuoted() {
        const char quote = data[at++];
        return skipPast(std::string_view(&quote, 1));
    }
    std::string_view name() {
        const std::size_t start = at;
        while (!atEnd() && !endsName(static_cast<unsigned char>(data[at]))) {
            ++at;
        }
        return data.substr(start, at - start);
    }
};

// A document type declaration from just past "<!DOCTYPE" to past its '>': quoted
// literals and an internal subset (with its own literals, comments and processing
// instructions) may hold '>'.
inline bool skipDoctype(Cursor& in) {
    bool inSubset = false;
    while (!in.atEnd()) {
        const char c = in.data[in.at];
        if (c == '"' || c == '\'') {
            if (!in.skipQuoted()) {
                return false;
            }
        } else if (inSubset && in.startsWith("<!--")) {
            if (!in.skipPast("-->")) {
                return false;
            }
        } else if (inSubset && in.startsWith("<?")) {
            if (!in.skipPast("?>")) {
                return false;
            }
        } else if (c == '[' && !inSubset) {
            inSubset = true;
            ++in.at;
        } else if (c == ']' && inSubset) {
            inSubset = false;
            ++in.at;
        } else if (c == '>' && !inSubset) {
            ++in.at;
            return true;
        } else {
            ++in.at;
        }
    }
    return false;
}

inline void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// An attribute value as XML reads it: the predefined entities and character
// references replaced, white space characters as spaces. False for a reference
// that is none of those, which XML data cannot hold.
inline bool decodeAttribute(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '&') {
            out += isSpace(static_cast<unsigned char>(c)) ? ' ' : c;
            continue;
        }
        const std::size_t semicolon = raw.find(';', i);
        if (semicolon == std::string_view::npos) {
            return false;
        }
        const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
        static constexpr struct {
            std::string_view name;
            char text;
        } kPredefined[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& predefined : kPredefined) {
            if (entity == predefined.name) {
                out += predefined.text;
                known = true;
            }
        }
        if (!known) {
            if (entity.size() < 2 || entity[0] != '#') {
                return false;
            }
            const bool hex = entity[1] == 'x';
            std::uint32_t code = 0;
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) {
                return false;
            }
            for (char d : digits) {
                const int v = asciiHexDigit(d);
                if (v < 0 || (!hex && v >= 10)) {
                    return false;
                }
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
            }
            if (code == 0 || code > 0x10ffff) {
                return false;
            }
            appendUtf8(out, code);
        }
        i = semicolon;
    }
    return true;
}

}  // namespace xml_detail

// The document element of XML data: its namespace and local name, read from the
// first bytes without a parser. Before it may come a UTF-8 byte order mark, the XML
// declaration, comments, processing instructions, a document type declaration (with
// or without an internal subset) and white space. The namespace is resolved from
// the start tag's own attributes (`xmlns` for an unprefixed name, `xmlns:p` for
// `p:name`); declarations on the document element are the only ones in scope there.
// Nothing when the data is not XML by this test (anything else before the first
// element, a name that cannot start one, a prefix the start tag does not declare,
// a malformed attribute) or ends before the start tag does.
inline std::optional<XmlDocumentElement> xmlDocumentElement(std::string_view data) {
    using xml_detail::Cursor;
    Cursor in{data};
    if (in.startsWith("\xEF\xBB\xBF")) {
        in.at = 3;
    }
    for (;;) {
        in.skipSpace();
        if (in.atEnd() || in.data[in.at] != '<') {
            return std::nullopt;
        }
        bool skipped = true;
        if (in.startsWith("<?")) {
            skipped = in.skipPast("?>");
        } else if (in.startsWith("<!--")) {
            in.at += 4;
            skipped = in.skipPast("-->");
        } else if (in.startsWith("<!DOCTYPE")) {
            in.at += 9;
            skipped = xml_detail::skipDoctype(in);
        } else if (in.startsWith("<!")) {
            return std::nullopt;  // CDATA or another declaration: no element first
        } else {
            break;
        }
        if (!skipped) {
            return std::nullopt;
        }
    }
    ++in.at;
    if (in.atEnd() || !xml_detail::startsName(static_cast<unsigned char>(in.data[in.at]))) {
        return std::nullopt;
    }
    const std::string_view qualified = in.name();
    const std::size_t colon = qualified.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
    std::string_view local = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
    if (local.empty() || (colon != std::string_view::npos && prefix.empty())) {
        return std::nullopt;
    }
    // The declaration that binds the element's prefix, by its attribute's name.
    std::optional<std::string_view> declared;
    for (;;) {
        const std::size_t before = in.at;
        in.skipSpace();
        if (in.atEnd()) {
            return std::nullopt;
        }
        const char c = in.data[in.at];
        if (c == '>' || in.startsWith("/>")) {
            break;
        }
        if (in.at == before || !xml_detail::startsName(static_cast<unsigned char>(c))) {
            return std::nullopt;  // attributes are separated by white space
        }
        const std::string_view attribute = in.name();
        in.skipSpace();
        if (in.atEnd() || in.data[in.at] != '=') {
            return std::nullopt;
        }
        ++in.at;
        in.skipSpace();
        if (in.atEnd() || (in.data[in.at] != '"' && in.data[in.at] != '\'')) {
            return std::nullopt;
        }
        const std::size_t valueStart = in.at + 1;
        if (!in.skipQuoted()) {
            return std::nullopt;
        }
        const std::string_view value = data.substr(valueStart, in.at - 1 - valueStart);
        if (value.find('<') != std::string_view::npos) {
            return std::nullopt;
        }
        const bool binds = prefix.empty() ? attribute == "xmlns"
                                          : attribute.size() == 6 + prefix.size() &&
                                                attribute.substr(0, 6) == "xmlns:" && attribute.substr(6) == prefix;
        if (binds) {
            declared = value;
        }
    }
    XmlDocumentElement element;
    if (declared) {
        if (!xml_detail::decodeAttribute(*declared, element.namespaceURI)) {
            return std::nullopt;
        }
    } else if (prefix == "xml") {
        element.namespaceURI = "http://www.w3.org/XML/1998/namespace";
    } else if (!prefix.empty()) {
        return std::nullopt;  // a prefix nothing in scope declares
    }
    if (!prefix.empty() && element.namespaceURI.empty()) {
        return std::nullopt;  // a prefix cannot be undeclared
    }
    element.localName.assign(local.data(), local.size());
    return element;
}

// Whether the data is XML by xmlDocumentElement's test: it gets as far as a
// document element's complete start tag.
inline bool looksLikeXml(std::string_view data) {
    return xmlDocumentElement(data).has_value();
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_MAGIC_MATCH_H
