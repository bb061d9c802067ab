// SPDX-License-Identifier: MIT
// The reader of shared-mime-info package files: each `mime-type` element with its
// comments (untranslated and translated), globs, aliases, sub-class-of parents,
// magic and root-XML rules and icons. Elements it does not know are passed over.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/NALOUTAscii.h"
#include "sources/NALOUTLoadContext.h"
#include "sources/NALOUTMimePackages.h"
#include "sources/NALOUTParseSession.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

using Code = NALOUTDiagnostic::Code;

constexpr char kNamespace[] = "http://www.freedesktop.org/standards/shared-mime-info";

const char* text(const xmlChar* value) {
    return reinterpret_cast<const char*>(value);
}

bool inNamespace(const xmlNode* node) {
    return node->ns != nullptr && node->ns->href != nullptr && std::strcmp(text(node->ns->href), kNamespace) == 0;
}

bool isElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && inNamespace(node) && std::strcmp(text(node->name), name) == 0;
}

// An attribute's value, copied; `present` tells an absent attribute from an empty one.
std::string attribute(const xmlNode* node, const char* name, bool* present = nullptr) {
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (present != nullptr) {
        *present = value != nullptr;
    }
    if (value == nullptr) {
        return std::string();
    }
    std::unique_ptr<xmlChar, void (*)(void*)> owned(value, xmlFree);
    return std::string(text(value));
}

// The xml:lang attribute, if any (its value through `language`).
bool isTranslation(const xmlNode* node, std::string* language = nullptr) {
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (attr->ns != nullptr && attr->ns->prefix != nullptr && std::strcmp(text(attr->ns->prefix), "xml") == 0 &&
            std::strcmp(text(attr->name), "lang") == 0) {
            if (language != nullptr) {
                xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
                std::unique_ptr<xmlChar, void (*)(void*)> owned(value, xmlFree);
                *language = value != nullptr ? text(value) : "";
            }
            return true;
        }
    }
    return false;
}

std::string contentOf(const xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    if (value == nullptr) {
        return std::string();
    }
    std::unique_ptr<xmlChar, void (*)(void*)> owned(value, xmlFree);
    return std::string(text(value));
}

// "media/subtype": one '/', neither side empty, no white space or control bytes.
bool isMimeTypeName(const std::string& name) {
    const std::size_t slash = name.find('/');
    if (slash == 0 || slash == std::string::npos || slash + 1 == name.size() ||
        name.find('/', slash + 1) != std::string::npos) {
        return false;
    }
    for (unsigned char c : name) {
        if (c <= ' ' || c == 0x7f || c == ';') {
            return false;
        }
    }
    return true;
}

void fault(Code code, int priority, const xmlNode* node, const std::string& message) {
    if (LoadContext* load = LoadContext::observed()) {
        load->mimeInfoFault(code, priority, lineOf(node), message);
    }
}

bool parseWeight(const std::string& value, int& weight) {
    if (value.empty() || value.size() > 3) {
        return false;
    }
    int parsed = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return false;
        }
        parsed = parsed * 10 + (c - '0');
    }
    if (parsed > 100) {
        return false;
    }
    weight = parsed;
    return true;
}

void readGlob(const xmlNode* node, MimeInfoEntry& entry) {
    MimeGlob glob;
    glob.pattern = attribute(node, "pattern");
    if (glob.pattern.empty()) {
        fault(Code::MimeInfoValueMissing, LOG_WARNING, node, "glob without a pattern in " + entry.type + ": ignored");
        return;
    }
    bool present = false;
    const std::string weight = attribute(node, "weight", &present);
    if (present && !parseWeight(weight, glob.weight)) {
        fault(Code::GlobAttributeInvalid, LOG_WARNING, node,
              "glob weight \"" + weight + "\" of " + glob.pattern + " is not 0 to 100: 50 is used");
    }
    const std::string caseSensitive = attribute(node, "case-sensitive", &present);
    if (caseSensitive == "true") {
        glob.caseSensitive = true;
    } else if (present && caseSensitive != "false") {
        fault(Code::GlobAttributeInvalid, LOG_WARNING, node,
              "glob case-sensitive \"" + caseSensitive + "\" of " + glob.pattern + " is neither true nor false");
    }
    entry.globs.push_back(std::move(glob));
}

// A child naming another MIME type (alias, sub-class-of) by its `type` attribute.
void readNamed(const xmlNode* node, const char* what, const MimeInfoEntry& entry, std::vector<std::string>& names) {
    std::string name = attribute(node, "type");
    if (name.empty()) {
        fault(Code::MimeInfoValueMissing, LOG_WARNING, node,
              std::string(what) + " without a type in " + entry.type + ": ignored");
        return;
    }
    names.push_back(std::move(name));
}

// ---------------------------------------------------------------------------
// Magic: each `match` checked and its value turned into the bytes compared.
// ---------------------------------------------------------------------------

constexpr std::uint64_t kLargestOffset = 0xffffffffu;

// A number as strtoul reads it with base 0 (decimal, "0x" hexadecimal, a leading
// '0' octal), without its tolerance of white space and signs; false for anything
// else or a number above `largest`.
bool parseNumber(const std::string& digits, std::uint64_t largest, std::uint64_t& number) {
    std::size_t at = 0;
    unsigned base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        at = 2;
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
        at = 1;
    }
    if (at == digits.size()) {
        return false;
    }
    std::uint64_t parsed = 0;
    for (; at < digits.size(); ++at) {
        const int value = asciiHexDigit(digits[at]);
        const unsigned digit = value < 0 ? 16 : static_cast<unsigned>(value);
        if (digit >= base || parsed > (largest - digit) / base) {
            return false;
        }
        parsed = parsed * base + digit;
    }
    number = parsed;
    return true;
}

bool parseDecimal(const std::string& digits, std::uint64_t& number) {
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    number = std::strtoull(digits.c_str(), nullptr, 10);
    return number <= kLargestOffset;
}

// "N" or "N:M" (inclusive, N <= M), every offset below 2^32 and the range no longer
// than 2^32 - 1 offsets.
bool parseOffset(const std::string& offsets, MagicMatch& match) {
    const std::size_t colon = offsets.find(':');
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (!parseDecimal(offsets.substr(0, colon), first)) {
        return false;
    }
    last = first;
    if (colon != std::string::npos && (!parseDecimal(offsets.substr(colon + 1), last) || last < first)) {
        return false;
    }
    if (last - first + 1 > kLargestOffset) {
        return false;
    }
    match.offset = static_cast<std::uint32_t>(first);
    match.rangeLength = static_cast<std::uint32_t>(last - first + 1);
    return true;
}

// A string value with its C escapes as update-mime-database reads them: \0 ..
// \377 octal (up to three digits), \xAB hexadecimal (one or two digits), \t \n \r
// \b \f \v, and any other escaped character as itself. False for a backslash at the end, \x without a digit, or an
// octal escape above \377, which names no byte.
bool unescapeString(const std::string& written, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '\\') {
            bytes += written[i];
            continue;
        }
        if (++i == written.size()) {
            return false;
        }
        const char c = written[i];
        if (c >= '0' && c <= '7') {
            unsigned code = 0;
            std::size_t digits = 0;
            for (; digits < 3 && i < written.size() && written[i] >= '0' && written[i] <= '7'; ++digits, ++i) {
                code = code * 8 + static_cast<unsigned>(written[i] - '0');
            }
            --i;
            if (code > 0xff) {
                return false;
            }
            bytes += static_cast<char>(code);
        } else if (c == 'x') {
            int code = 0;
            std::size_t digits = 0;
            for (; digits < 2 && i + 1 < written.size() && asciiHexDigit(written[i + 1]) >= 0; ++digits, ++i) {
                code = code * 16 + asciiHexDigit(written[i + 1]);
            }
            if (digits == 0) {
                return false;
            }
            bytes += static_cast<char>(code);
        } else if (c == 't') {
            bytes += '\t';
        } else if (c == 'n') {
            bytes += '\n';
        } else if (c == 'r') {
            bytes += '\r';
        } else if (c == 'b') {
            bytes += '\b';
        } else if (c == 'f') {
            bytes += '\f';
        } else if (c == 'v') {
            bytes += '\v';
        } else {
            bytes += c;
        }
    }
    return true;
}

// A string's mask: "0x" and two hexadecimal digits for each byte of the value,
// or for its first bytes: as update-mime-database reads it, the rest is zero (those
// bytes of the data are not compared).
bool parseStringMask(const std::string& written, std::size_t length, std::string& bytes) {
    if (written.size() < 4 || written.size() > 2 + 2 * length || written.size() % 2 != 0 || written[0] != '0' ||
        (written[1] != 'x' && written[1] != 'X')) {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 2; i < written.size(); i += 2) {
        const int high = asciiHexDigit(written[i]);
        const int low = asciiHexDigit(written[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    bytes.resize(length, '\0');
    return true;
}

// A number of `width` bytes, as the data holds it: big-endian, or little-endian.
std::string numberBytes(std::uint64_t number, unsigned width, bool littleEndian) {
    std::string bytes(width, '\0');
    for (unsigned i = 0; i < width; ++i) {
        bytes[littleEndian ? i : width - 1 - i] = static_cast<char>((number >> (8 * i)) & 0xff);
    }
    return bytes;
}

struct MatchType {
    const char* name;
    unsigned width;  // 0 for a string
    bool littleEndian;
};

// host16 and host32 compare the value's bytes big-endian, as the platform's
// detection does (GIO, on any host), whatever shared-mime-info's specification says of "host order".
constexpr MatchType kMatchTypes[] = {
    {"string", 0, false},  {"byte", 1, false},    {"big16", 2, false},  {"big32", 4, false},
    {"little16", 2, true}, {"little32", 4, true}, {"host16", 2, false}, {"host32", 4, false},
};

// One match element's own attributes; false with the reason for a malformed one.
bool readMatch(const xmlNode* node, MagicMatch& match, std::string& why) {
    bool present = false;
    const std::string type = attribute(node, "type", &present);
    const MatchType* kind = nullptr;
    for (const MatchType& known : kMatchTypes) {
        if (type == known.name) {
            kind = &known;
        }
    }
    if (kind == nullptr) {
        why = present ? "unknown match type \"" + type + "\"" : "a match without a type";
        return false;
    }
    const std::string offset = attribute(node, "offset", &present);
    if (!parseOffset(offset, match)) {
        why = present ? "match offset \"" + offset + "\" is not N or N:M below 2^32" : "a match without an offset";
        return false;
    }
    const std::string value = attribute(node, "value", &present);
    const std::string mask = attribute(node, "mask", &present);
    const bool masked = present;
    if (kind->width == 0) {
        if (!unescapeString(value, match.value) || match.value.empty()) {
            why = "string value \"" + value + "\" is empty or badly escaped";
            return false;
        }
        if (masked && !parseStringMask(mask, match.value.size(), match.mask)) {
            why = "string mask \"" + mask + "\" is not 0x and two hexadecimal digits a byte of the value";
            return false;
        }
        return true;
    }
    const std::uint64_t largest = (std::uint64_t{1} << (8 * kind->width)) - 1;
    std::uint64_t number = 0;
    if (!parseNumber(value, largest, number)) {
        why = std::string(kind->name) + " value \"" + value + "\" is not a number that fits";
        return false;
    }
    match.value = numberBytes(number, kind->width, kind->littleEndian);
    if (masked) {
        if (!parseNumber(mask, largest, number)) {
            why = std::string(kind->name) + " mask \"" + mask + "\" is not a number that fits";
            return false;
        }
        match.mask = numberBytes(number, kind->width, kind->littleEndian);
    }
    match.wordSize = 1;
    return true;
}

const xmlNode* nextMatch(const xmlNode* node) {
    while (node != nullptr && !isElement(node, "match")) {
        node = node->next;
    }
    return node;
}

// A top-level match and the matches nested in it, in pre-order, without recursion.
// False at the first malformed one (`bad`, with the reason): nothing is appended.
bool flattenMatch(const xmlNode* top, std::vector<MagicMatch>& matches, const xmlNode*& bad, std::string& why) {
    const std::size_t start = matches.size();
    std::vector<std::size_t> open;
    const xmlNode* node = top;
    for (;;) {
        MagicMatch match;
        if (!readMatch(node, match, why)) {
            bad = node;
            matches.resize(start);
            return false;
        }
        open.push_back(matches.size());
        matches.push_back(std::move(match));
        if (const xmlNode* child = nextMatch(node->children)) {
            node = child;
            continue;
        }
        for (;;) {
            matches[open.back()].subtreeSize = static_cast<std::uint32_t>(matches.size() - open.back());
            open.pop_back();
            if (node == top) {
                return true;
            }
            if (const xmlNode* sibling = nextMatch(node->next)) {
                node = sibling;
                break;
            }
            node = node->parent;
        }
    }
}

void readMagic(const xmlNode* node, MimeInfoEntry& entry) {
    MimeMagic magic;
    bool present = false;
    const std::string priority = attribute(node, "priority", &present);
    if (present && !parseWeight(priority, magic.priority)) {
        fault(Code::MagicPriorityInvalid, LOG_WARNING, node,
              "magic priority \"" + priority + "\" of " + entry.type + " is not 0 to 100: 50 is used");
    }
    for (const xmlNode* match = nextMatch(node->children); match != nullptr; match = nextMatch(match->next)) {
        const xmlNode* bad = nullptr;
        std::string why;
        if (!flattenMatch(match, magic.matches, bad, why)) {
            fault(Code::MagicRuleInvalid, LOG_WARNING, bad,
                  "magic match of " + entry.type + " skipped (line " + std::to_string(lineOf(match)) + "): " + why);
        }
    }
    if (!magic.matches.empty()) {
        entry.magic.push_back(std::move(magic));
    }
}

void readRootXml(const xmlNode* node, MimeInfoEntry& entry) {
    bool namespaced = false;
    bool named = false;
    MimeRootXml rule{attribute(node, "namespaceURI", &namespaced), attribute(node, "localName", &named)};
    if (rule.namespaceURI.empty() || !named) {
        fault(Code::RootXmlInvalid, LOG_WARNING, node,
              "root-XML of " + entry.type + " without a namespaceURI or a localName: ignored");
        return;
    }
    entry.rootXml.push_back(std::move(rule));
}

// icon, generic-icon: the first one's name.
void readIcon(const xmlNode* node, const char* what, const MimeInfoEntry& entry, std::string& icon) {
    const std::string name = attribute(node, "name");
    if (name.empty()) {
        fault(Code::MimeInfoValueMissing, LOG_WARNING, node,
              std::string(what) + " without a name in " + entry.type + ": ignored");
    } else if (icon.empty()) {
        icon = name;
    }
}

void readComment(const xmlNode* node, MimeInfoEntry& entry, bool& commented) {
    std::string language;
    if (!isTranslation(node, &language)) {
        if (!commented) {
            entry.comment = contentOf(node);
            commented = true;
        }
        return;
    }
    if (language.empty()) {
        return;  // xml:lang="" says no language: not a translation to keep
    }
    for (const auto& translation : entry.translations) {
        if (translation.first == language) {
            return;
        }
    }
    entry.translations.emplace_back(std::move(language), contentOf(node));
}

// A mime-type element without a valid type is skipped alone.
void readMimeType(const xmlNode* node, std::vector<MimeInfoEntry>& entries) {
    MimeInfoEntry entry;
    entry.type = attribute(node, "type");
    if (!isMimeTypeName(entry.type)) {
        fault(Code::MimeTypeWithoutType, LOG_ERR, node,
              "mime-type without a valid type (\"" + entry.type + "\"): expected media/subtype");
        return;
    }
    bool commented = false;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (isElement(child, "glob")) {
            readGlob(child, entry);
        } else if (isElement(child, "glob-deleteall")) {
            entry.deletesEarlierGlobs = true;
            entry.globs.clear();
        } else if (isElement(child, "alias")) {
            readNamed(child, "alias", entry, entry.aliases);
        } else if (isElement(child, "sub-class-of")) {
            readNamed(child, "sub-class-of", entry, entry.parents);
        } else if (isElement(child, "comment")) {
            readComment(child, entry, commented);
        } else if (isElement(child, "magic")) {
            readMagic(child, entry);
        } else if (isElement(child, "magic-deleteall")) {
            entry.deletesEarlierMagic = true;
        } else if (isElement(child, "root-XML")) {
            readRootXml(child, entry);
        } else if (isElement(child, "icon")) {
            readIcon(child, "icon", entry, entry.icon);
        } else if (isElement(child, "generic-icon")) {
            readIcon(child, "generic-icon", entry, entry.genericIcon);
        }
    }
    entries.push_back(std::move(entry));
}

}  // namespace

bool isMimeInfoDocument(const std::string& path) {
    // From a pipe the bytes looked at would be gone before the reader gets them.
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string head(kMimeInfoHeadSize, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return isMimeInfoHead(head);
}

bool isMimeInfoHead(std::string_view head) {
    // The document element's start tag, found without a parser (whose own reader
    // would report errors and allocate for a file it is not asked to read): after
    // the XML declaration, comments, processing instructions and a document type
    // declaration. The reader checks the rest.
    std::size_t at = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (;;) {
        at = head.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos || head[at] != '<') {
            return false;
        }
        std::size_t end;
        if (head.compare(at, 2, "<?") == 0) {
            end = head.find("?>", at);
        } else if (head.compare(at, 4, "<!--") == 0) {
            end = head.find("-->", at);
        } else if (head.compare(at, 2, "<!") == 0) {
            const std::size_t subset = head.find('[', at);
            end = head.find('>', at);
            if (subset != std::string_view::npos && subset < end) {
                end = head.find("]", subset);
                end = end == std::string_view::npos ? end : head.find('>', end);
            }
        } else {
            break;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        at = head.find('>', end) + 1;
    }
    const std::size_t nameEnd = head.find_first_of(" \t\r\n/>", at + 1);
    const std::size_t tagEnd = head.find('>', at);
    if (nameEnd == std::string_view::npos || tagEnd == std::string_view::npos) {
        return false;
    }
    const std::string_view name = head.substr(at + 1, nameEnd - at - 1);
    const std::size_t colon = name.find(':');
    const std::string_view tag = head.substr(at, tagEnd - at);
    const std::string uri = std::string(kNamespace);
    return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "mime-info" &&
           (tag.find('"' + uri + '"') != std::string_view::npos ||
            tag.find('\'' + uri + '\'') != std::string_view::npos);
}

bool readMimeInfoFile(const std::string& path, std::vector<MimeInfoEntry>& entries) {
    LIBXML_TEST_VERSION

    ParseSession read;
    xmlResetLastError();
    read.document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    const xmlError* readError = xmlGetLastError();
    if (read.document != nullptr && readError != nullptr && readError->code == XML_ERR_NO_MEMORY) {
        xmlFreeDoc(read.document);
        read.document = nullptr;
    }
    return readMimeInfoDocument(read.document, entries);
}

bool readMimeInfoDocument(const _xmlDoc* document, std::vector<MimeInfoEntry>& entries) {
    if (document == nullptr) {
        fault(Code::MimeInfoNotWellFormed, LOG_ERR, nullptr, "shared-mime-info package is not well-formed XML");
        return false;
    }
    const xmlNode* root = xmlDocGetRootElement(const_cast<xmlDoc*>(document));
    if (root == nullptr || !isElement(root, "mime-info")) {
        fault(Code::MimeInfoNotWellFormed, LOG_ERR, root, "expected mime-info as the document element");
        return false;
    }
    std::vector<MimeInfoEntry> readEntries;
    for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
        if (!isElement(node, "mime-type")) {
            continue;
        }
        readMimeType(node, readEntries);
    }
    // Out of memory, libxml2 hands back no attribute or content rather than failing:
    // a reading from that would silently miss values, so the package is not read.
    const xmlError* walkError = xmlGetLastError();
    if (walkError != nullptr && walkError->code == XML_ERR_NO_MEMORY) {
        fault(Code::MimeInfoNotWellFormed, LOG_ERR, nullptr, "out of memory while reading the package");
        return false;
    }
    LoadContext* load = LoadContext::active();
    for (MimeInfoEntry& entry : readEntries) {
        if (load != nullptr) {
            load->mimeTypeRead();
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
