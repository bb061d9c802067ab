// SPDX-License-Identifier: MIT
#include "detect/NALOUTXmlKinds.h"

#include <algorithm>
#include <string>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// The document element of XML text: its local name, namespace and attributes
// (names as written).
struct XmlRoot {
    std::string_view localName;
    std::string_view namespaceUri;
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    // The namespace of a prefix declared on the element ("" for none).
    std::string_view namespaceOf(std::string_view prefix) const;
};

std::string_view XmlRoot::namespaceOf(std::string_view prefix) const {
    for (const auto& attribute : attributes) {
        if (prefix.empty() ? attribute.first == "xmlns"
                           : (attribute.first.substr(0, 6) == "xmlns:" && attribute.first.substr(6) == prefix)) {
            return attribute.second;
        }
    }
    return {};
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isNameChar(char c) {
    return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

// The text to read: UTF-8 as it is (without a byte order mark), UTF-16 as its
// characters below 0x80 ('?' for the others), at most kUtf16Characters.
constexpr std::size_t kUtf16Characters = 16 * 1024;

std::string_view textOf(const ByteSource& source, std::string& converted) {
    const unsigned char* d = source.data;
    const std::size_t n = source.size;
    if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) {
        return std::string_view(reinterpret_cast<const char*>(d + 3), n - 3);
    }
    int low = -1;  // the index of each character's low byte
    std::size_t start = 0;
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) {
        low = 0;
        start = 2;
    } else if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF) {
        low = 1;
        start = 2;
    } else if (n >= 4 && d[0] == '<' && d[1] == 0 && d[2] != 0 && d[3] == 0) {
        low = 0;
    } else if (n >= 4 && d[0] == 0 && d[1] == '<' && d[2] == 0 && d[3] != 0) {
        low = 1;
    }
    if (low < 0) {
        return source.view();
    }
    for (std::size_t i = start; i + 1 < n && converted.size() < kUtf16Characters; i += 2) {
        const unsigned char lo = d[i + low];
        const unsigned char hi = d[i + 1 - low];
        converted += hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '?';
    }
    return converted;
}

// Skips what may come before the document element; returns the position of its
// '<', or npos.
std::size_t skipProlog(std::string_view text) {
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && isSpace(text[at])) {
            ++at;
        }
        if (at >= text.size() || text[at] != '<') {
            return std::string_view::npos;
        }
        const std::string_view rest = text.substr(at);
        if (rest.substr(0, 2) == "<?") {
            const std::size_t end = text.find("?>", at + 2);
            if (end == std::string_view::npos) {
                return std::string_view::npos;
            }
            at = end + 2;
        } else if (rest.substr(0, 4) == "<!--") {
            const std::size_t end = text.find("-->", at + 4);
            if (end == std::string_view::npos) {
                return std::string_view::npos;
            }
            at = end + 3;
        } else if (rest.substr(0, 9) == "<!DOCTYPE") {
            // To its '>', past quoted literals and an internal subset in brackets
            // (whose declarations and comments hold no unquoted ']').
            std::size_t i = at + 9;
            int brackets = 0;
            char quote = 0;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
            if (i >= text.size()) {
                return std::string_view::npos;
            }
            at = i + 1;
        } else if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '/')) {
            return std::string_view::npos;
        } else {
            return at;
        }
    }
}

bool parseRoot(std::string_view text, XmlRoot& root, std::string_view& qualifiedName) {
    std::size_t at = skipProlog(text);
    if (at == std::string_view::npos) {
        return false;
    }
    const std::size_t tagEnd = std::min(text.size(), at + kXmlTagLimit);
    ++at;
    const std::size_t nameStart = at;
    while (at < tagEnd && isNameChar(text[at])) {
        ++at;
    }
    qualifiedName = text.substr(nameStart, at - nameStart);
    if (qualifiedName.empty()) {
        return false;
    }
    while (true) {
        while (at < tagEnd && isSpace(text[at])) {
            ++at;
        }
        if (at >= tagEnd) {
            return false;
        }
        if (text[at] == '>' || text[at] == '/') {
            break;
        }
        const std::size_t attributeStart = at;
        while (at < tagEnd && isNameChar(text[at])) {
            ++at;
        }
        const std::string_view name = text.substr(attributeStart, at - attributeStart);
        while (at < tagEnd && isSpace(text[at])) {
            ++at;
        }
        if (name.empty() || at >= tagEnd || text[at] != '=') {
            return false;
        }
        ++at;
        while (at < tagEnd && isSpace(text[at])) {
            ++at;
        }
        if (at >= tagEnd || (text[at] != '"' && text[at] != '\'')) {
            return false;
        }
        const char quote = text[at++];
        const std::size_t valueEnd = text.find(quote, at);
        if (valueEnd == std::string_view::npos || valueEnd >= tagEnd) {
            return false;
        }
        root.attributes.emplace_back(name, text.substr(at, valueEnd - at));
        at = valueEnd + 1;
    }
    const std::size_t colon = qualifiedName.find(':');
    std::string_view prefix;
    if (colon == std::string_view::npos) {
        root.localName = qualifiedName;
    } else {
        prefix = qualifiedName.substr(0, colon);
        root.localName = qualifiedName.substr(colon + 1);
    }
    root.namespaceUri = root.namespaceOf(prefix);
    return true;
}

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

constexpr std::string_view kAny = "*";
constexpr std::string_view kNone = "";

struct RootRule {
    std::string_view localName;
    // The namespace: exactly, or as a prefix when `prefix`; kAny for any, kNone for none.
    std::string_view namespaceUri;
    bool prefix;
    const char* mimeType;
};

const RootRule kRootRules[] = {
    {"svg", kNone, false, "image/svg+xml"},
    {"math", kNone, false, "application/mathml+xml"},
    {"math", "http://www.w3.org/1998/Math/MathML", false, "application/mathml+xml"},
    {"gpx", kAny, false, "application/gpx+xml"},
    {"kml", kAny, false, "application/vnd.google-earth.kml+xml"},
    {"rss", kNone, false, "application/rss+xml"},
    {"opml", kNone, false, "text/x-opml+xml"},
    {"project", "http://maven.apache.org/POM/", true, "text/x-maven+xml"},
    {"settings", "http://maven.apache.org/SETTINGS/", true, "text/x-maven+xml"},
    {"sparql", "http://www.w3.org/2005/sparql-results#", false, "application/sparql-results+xml"},
    {"xliff", "urn:oasis:names:tc:xliff:document:", true, "application/xliff+xml"},
    {"book", "http://docbook.org/ns/docbook", false, "application/x-docbook+xml"},
    {"article", "http://docbook.org/ns/docbook", false, "application/x-docbook+xml"},
    {"chapter", "http://docbook.org/ns/docbook", false, "application/x-docbook+xml"},
    {"refentry", "http://docbook.org/ns/docbook", false, "application/x-docbook+xml"},
    {"set", "http://docbook.org/ns/docbook", false, "application/x-docbook+xml"},
    {"xbel", kNone, false, "application/x-xbel"},
    {"jnlp", kNone, false, "application/x-java-jnlp-file"},
    {"smil", kAny, false, "application/smil+xml"},
    {"nzb", kAny, false, "application/x-nzb"},
    {"TS", kNone, false, "text/vnd.trolltech.linguist"},
    {"ttFont", kNone, false, "application/x-font-ttx"},
    {"feed", "http://www.w3.org/2005/Atom", false, "application/atom+xml"},
};

struct FlatKind {
    std::string_view written;
    const char* mimeType;
};

const FlatKind kFlatKinds[] = {
    {"application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.text-flat-xml"},
    {"application/vnd.oasis.opendocument.graphics", "application/vnd.oasis.opendocument.graphics-flat-xml"},
    {"application/vnd.oasis.opendocument.presentation", "application/vnd.oasis.opendocument.presentation-flat-xml"},
    {"application/vnd.oasis.opendocument.spreadsheet", "application/vnd.oasis.opendocument.spreadsheet-flat-xml"},
};

constexpr std::string_view kOfficeNamespace = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

}  // namespace

std::string_view xmlKind(const ByteSource& source) {
    std::string converted;
    const std::string_view text = textOf(source, converted);
    XmlRoot root;
    std::string_view qualifiedName;
    if (!parseRoot(text, root, qualifiedName)) {
        return {};
    }
    if (root.localName == "document" && root.namespaceUri == kOfficeNamespace) {
        for (const auto& attribute : root.attributes) {
            const std::size_t colon = attribute.first.find(':');
            if (colon == std::string_view::npos || attribute.first.substr(colon + 1) != "mimetype" ||
                root.namespaceOf(attribute.first.substr(0, colon)) != kOfficeNamespace) {
                continue;
            }
            for (const FlatKind& kind : kFlatKinds) {
                if (attribute.second == kind.written) {
                    return kind.mimeType;
                }
            }
        }
        return {};
    }
    for (const RootRule& rule : kRootRules) {
        if (root.localName != rule.localName) {
            continue;
        }
        const bool namespaceMatches =
            rule.namespaceUri == kAny ||
            (rule.prefix ? startsWith(root.namespaceUri, rule.namespaceUri) : root.namespaceUri == rule.namespaceUri);
        if (namespaceMatches) {
            return rule.mimeType;
        }
    }
    return {};
}

std::vector<std::string_view> xmlKindsNamed() {
    std::vector<std::string_view> names;
    for (const RootRule& rule : kRootRules) {
        names.push_back(rule.mimeType);
    }
    for (const FlatKind& kind : kFlatKinds) {
        names.push_back(kind.mimeType);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
