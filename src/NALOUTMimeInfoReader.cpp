// SPDX-License-Identifier: MIT
// The reader of shared-mime-info package files: each `mime-type` element with its
// untranslated comment, globs, aliases and sub-class-of parents. Translations,
// magic, icons, root-XML and elements it does not know are passed over.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "NALOUTLoadContext.h"
#include "NALOUTMimeInfo.h"
#include "NALOUTParseSession.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

using Code = NALOUTDiagnostic::Code;

// Compared byte for byte with a node's namespace href, so a document may bind it to whatever
// prefix it likes; isMimeInfoHead looks for the same text in the raw start tag.
constexpr char kNamespace[] = "http://www.freedesktop.org/standards/shared-mime-info";

const char* text(const xmlChar* value) {
    return reinterpret_cast<const char*>(value);
}

// An element outside a namespace has a null ns in libxml2, so both pointers are tested before the
// comparison.
bool inNamespace(const xmlNode* node) {
    return node->ns != nullptr && node->ns->href != nullptr && std::strcmp(text(node->ns->href), kNamespace) == 0;
}

// The type is tested first because siblings include text and comment nodes. The name compared is
// the local one, without its prefix.
bool isElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && inNamespace(node) && std::strcmp(text(node->name), name) == 0;
}

// xmlGetLineNo gives -1 where it has no line; reports take 0 for that.
long lineOf(const xmlNode* node) {
    const long line = xmlGetLineNo(node);
    return line > 0 ? line : 0;
}

// An attribute's value, copied; `present` tells an absent attribute from an empty one.
std::string attribute(const xmlNode* node, const char* name, bool* present = nullptr) {
    // Matches an attribute in no namespace. The string handed back belongs to the caller and goes
    // under a unique_ptr before the copy, so xmlFree runs even if building the std::string throws.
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

// XML reserves the prefix xml, so it can be compared directly. The language itself is not looked
// at: xml:lang="en" counts as a translation too.
bool isTranslation(const xmlNode* node) {
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (attr->ns != nullptr && attr->ns->prefix != nullptr && std::strcmp(text(attr->ns->prefix), "xml") == 0 &&
            std::strcmp(text(attr->name), "lang") == 0) {
            return true;
        }
    }
    return false;
}

// Joins the text of the node and its descendants, with surrounding white space kept.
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
    // "text/plain" has its slash at 4 and passes; "/plain", "text/", "text" and "a/b/c" each fail
    // one of these tests.
    if (slash == 0 || slash == std::string::npos || slash + 1 == name.size() ||
        name.find('/', slash + 1) != std::string::npos) {
        return false;
    }
    // Taken as unsigned, since bytes from 0x80 up would be negative where char is signed and fail
    // the comparison with the space.
    for (unsigned char c : name) {
        if (c <= ' ' || c == 0x7f || c == ';') {
            return false;
        }
    }
    return true;
}

// Without an observed load context the report is dropped, and a failure shows only in the callers'
// return values.
void fault(Code code, int priority, const xmlNode* node, const std::string& message) {
    if (LoadContext* load = LoadContext::observed()) {
        load->mimeInfoFault(code, priority, node != nullptr ? lineOf(node) : 0, message);
    }
}

bool parseWeight(const std::string& value, int& weight) {
    // Three digits at most keep the sum far from overflow. "100" goes 1, 10, 100 and is accepted,
    // "007" gives 7, "101" and "+5" fail. On failure weight stays as it was, which readGlob relies
    // on.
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

// A glob without a pattern is dropped, while a bad weight or case-sensitive value costs just that
// attribute: the glob is still added with the value MimeGlob gave it.
void readGlob(const xmlNode* node, MimeInfoEntry& entry) {
    MimeGlob glob;
    glob.pattern = attribute(node, "pattern");
    if (glob.pattern.empty()) {
        fault(Code::MimeInfoValueMissing, LOG_WARNING, node, "glob without a pattern in " + entry.type + ": ignored");
        return;
    }
    bool present = false;
    const std::string weight = attribute(node, "weight", &present);
    // An absent weight is no fault, but a present and empty one is, because parseWeight refuses an
    // empty string.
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

// False for a mime-type element without a valid type.
bool readMimeType(const xmlNode* node, std::vector<MimeInfoEntry>& entries) {
    // Filled locally and appended at the end, so a rejected element leaves entries untouched.
    MimeInfoEntry entry;
    entry.type = attribute(node, "type");
    if (!isMimeTypeName(entry.type)) {
        fault(Code::MimeTypeWithoutType, LOG_ERR, node,
              "mime-type without a valid type (\"" + entry.type + "\"): expected media/subtype");
        return false;
    }
    bool commented = false;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (isElement(child, "glob")) {
            readGlob(child, entry);
        } else if (isElement(child, "glob-deleteall")) {
            // Position matters: with glob a, glob-deleteall, glob b, the entry ends up with b
            // alone.
            entry.deletesEarlierGlobs = true;
            entry.globs.clear();
        } else if (isElement(child, "alias")) {
            readNamed(child, "alias", entry, entry.aliases);
        } else if (isElement(child, "sub-class-of")) {
            readNamed(child, "sub-class-of", entry, entry.parents);
        } else if (!commented && isElement(child, "comment") && !isTranslation(child)) {
            // The first untranslated comment wins. The flag, not an empty-string test, decides
            // this, so an empty first comment also keeps later ones out.
            entry.comment = contentOf(child);
            commented = true;
        }
    }
    entries.push_back(std::move(entry));
    return true;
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
    // A file shorter than the buffer leaves the stream failed, but gcount still tells the bytes
    // received. A file that does not open gives an empty head, which isMimeInfoHead turns down.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return isMimeInfoHead(head);
}

bool isMimeInfoHead(std::string_view head) {
    // The document element's start tag, found without a parser (whose own reader
    // would report errors and allocate for a file it is not asked to read): after
    // the XML declaration, comments, processing instructions and a document type
    // declaration. The reader checks the rest.
    std::size_t at = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // Each round passes one construct before the document element; the first '<' not followed by
    // '?' or '!' leaves the loop with at on it.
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
            // A '[' before the first '>' opens an internal subset whose declarations have '>' of
            // their own, so the end is sought after the ']'.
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
        // end is at the start of "?>" or "-->", or on the '>' itself; from each of these the
        // search lands on the closing '>'.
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
    // A prefix is cut off first, so "m:mime-info" counts. The URI may stand in either kind of
    // quotes anywhere in the tag; whether it is bound to that prefix is left to inNamespace.
    return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "mime-info" &&
           (tag.find('"' + uri + '"') != std::string_view::npos ||
            tag.find('\'' + uri + '\'') != std::string_view::npos);
}

bool readMimeInfoFile(const std::string& path, std::vector<MimeInfoEntry>& entries) {
    LIBXML_TEST_VERSION

    ParseSession read;
    // libxml2 keeps its last error until it is reset; an older out-of-memory error would otherwise
    // be blamed on this file, here and in readMimeInfoDocument.
    xmlResetLastError();
    read.document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    const xmlError* readError = xmlGetLastError();
    // A tree built while memory ran out may lack parts. It is freed and the pointer nulled, which
    // sends readMimeInfoDocument down its failure path.
    if (read.document != nullptr && readError != nullptr && readError->code == XML_ERR_NO_MEMORY) {
        xmlFreeDoc(read.document);
        read.document = nullptr;
    }
    return readMimeInfoDocument(read.document, entries);
}

// All or nothing: entries grows only after the whole tree has been walked without a fault. The
// last error is not reset here, so a caller passing its own document must have done that.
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
        if (!readMimeType(node, readEntries)) {
            return false;
        }
    }
    // Out of memory, libxml2 hands back no attribute or content rather than failing:
    // a reading from that would silently miss values, so the package is not read.
    const xmlError* walkError = xmlGetLastError();
    if (walkError != nullptr && walkError->code == XML_ERR_NO_MEMORY) {
        fault(Code::MimeInfoNotWellFormed, LOG_ERR, nullptr, "out of memory while reading the package");
        return false;
    }
    // Counted after the last check, so a package turned down adds nothing to the load's count.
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
