// SPDX-License-Identifier: MIT
// The document element of XML data (its namespace and local name), read from the
// data's first bytes without a parser: what root-XML rules compare.
#ifndef NALOUT_XML_ROOT_H
#define NALOUT_XML_ROOT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/NALOUTAscii.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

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

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_XML_ROOT_H
