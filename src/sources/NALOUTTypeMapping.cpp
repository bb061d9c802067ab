// SPDX-License-Identifier: MIT
// The registry's source, where its log lines name it: the declaration file reader
// (parse and the operations it calls, with libxml2, over any map of records),
// conformance linking (numbering the records as it links them), and the loading
// sequence of the path constructors (construction, init). The rest of the
// registry lives where its names say: sources/NALOUTTypeSources.cpp (several
// sources), front/NALOUTTypeRegistry.cpp (what it holds, the lookups of one type,
// every other query answered from its table) and front/NALOUTTypeInspector.cpp
// (testProg).
#include "NALOUTTypeMapping.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <memory>

#include "base/NALOUTPaths.h"
#include "sources/NALOUTLoadedSources.h"
#include "sources/NALOUTLog.h"
#include "sources/NALOUTMimePackages.h"
#include "sources/NALOUTParseSession.h"
#include "sources/NALOUTRegistryState.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace {

using Code = NALOUTDiagnostic::Code;

const char* nodeName(const xmlNode* node) {
    return node != nullptr && node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "(null)";
}

bool isKey(const char* key, const char* name) {
    return std::strcmp(key, name) == 0;
}

// How a dictionary's key/value walk went wrong before a pair could be handed on.
enum class PairFault { NotKey, NoKeyText };

// The words of the top-level dictionary's key walk.
void reportTopLevelPairFault(PairFault fault, const xmlNode* node) {
    if (fault == PairFault::NotKey) {
        NALOUT_LOG(node, Code::KeyExpected, "expect key but %s found\n", nodeName(node));
    } else {
        NALOUT_LOG(node, Code::KeyWithoutText, "can't extract key\n");
    }
}

// The words of the key walks inside a declaration and a tag specification.
void reportInnerPairFault(PairFault fault, const xmlNode* node) {
    if (fault == PairFault::NotKey) {
        NALOUT_LOG(node, Code::KeyExpected, "expecting KEY but %s found\n", nodeName(node));
    } else {
        NALOUT_LOG(node, Code::KeyWithoutText, "failed to extract key\n");
    }
}

// Walks the key/value pairs of dict, positionally: a `key` element, then whatever
// element follows it as its value. handlePair(key, value) returns a negative value
// to stop the walk as failed (having logged why). Returns 0 or -1.
template <typename ReportFault, typename HandlePair>
int walkPairs(const xmlNode* dict, ReportFault reportFault, HandlePair handlePair) {
    const xmlNode* keyNode = findValueNode(dict->children);
    while (keyNode != nullptr) {
        if (!checkNodeName(keyNode, "key")) {
            reportFault(PairFault::NotKey, keyNode);
            return -1;
        }
        const char* key = detail::readText(keyNode);
        if (key == nullptr) {
            reportFault(PairFault::NoKeyText, keyNode);
            return -1;
        }
        const xmlNode* value = findNextValueNode(keyNode);
        if (value == nullptr) {
            NALOUT_LOG(keyNode, Code::KeyWithoutValue, "can't find value for key: %s\n", key);
            return -1;
        }
        if (handlePair(key, value) < 0) {
            return -1;
        }
        keyNode = findNextValueNode(value);
    }
    return 0;
}

// A value given either as one `string` or as an `array` whose elements each hold
// one text: hands every text on in order, append(text, item). Stops with -1 at the
// first item without text, after reportNoText(item); texts before it have been
// handed on.
template <typename Append, typename ReportNoText>
int appendListedTexts(const xmlNode* value, Append append, ReportNoText reportNoText) {
    const bool isArray = checkNodeName(value, "array");
    const xmlNode* item = isArray ? findValueNode(value->children) : value;
    while (item != nullptr) {
        const char* text = detail::readText(item);
        if (text == nullptr) {
            reportNoText(item);
            return -1;
        }
        append(text, item);
        item = isArray ? findNextValueNode(item) : nullptr;
    }
    return 0;
}

void reportNullValueNode() {
    NALOUT_LOG(nullptr, Code::ValueMissing, "NULL tag spec node\n");
}

}  // namespace

NALOUTTypeMapping::NALOUTTypeMapping() : NALOUTTypeMapping(std::string(detail::kDefaultDeclarationFile)) {}

NALOUTTypeMapping::NALOUTTypeMapping(const std::string& filePath)
    : valid(true), path(filePath), types(), state(new State()) {
    // The loading sequence, counting what the file gave for its report.
    const NALOUTDiagnosticObserver noObserver;
    detail::LoadContext load(noObserver);
    load.beginFile(path);
    init();
    sourceReports.push_back(NALOUTSourceReport{path, valid, valid ? load.fileDeclarations() : 0, true});
}

void NALOUTTypeMapping::init() {
    const bool package = detail::isMimeInfoDocument(path);
    if ((package ? (state ? detail::readMimeInfoInto(types, state->mime, path) : -1) : parse(path)) < 0) {
        valid = false;
    } else if (linkUTTypeChildren() < 0) {
        valid = false;
    }
    if (valid) {
        return;
    }
    NALOUT_LOG(nullptr, Code::LoadFailed, "some error occured while parsing type plist\n");
    types.clear();
    if (state) {
        state->recordsChanged();
        state->links = detail::RecordLinks();
    }
}

int NALOUTTypeMapping::linkUTTypeChildren() {
    if (!state) {
        detail::RecordLinks unkept;
        detail::linkRecords(types, unkept);
        return 0;
    }
    state->recordsChanged();
    detail::linkRecords(types, state->links);
    return 0;
}

void detail::linkRecords(NALOUTTypeMap& records, RecordLinks& links) {
    links = RecordLinks();
    links.records.reserve(records.size());
    links.ids.reserve(records.size());
    links.byId.reserve(records.size());
    bool linkedBefore = false;
    for (auto& entry : records) {
        const std::uint32_t number = static_cast<std::uint32_t>(links.records.size());
        links.records.push_back(&entry.second);
        links.ids.push_back(&entry.first);
        linkedBefore = linkedBefore || !entry.second.getChildren().empty();
        bool added = false;
        links.byId.findOrAdd(
            wholeKeyHash(entry.first), [](std::uint32_t) { return false; }, [number] { return number; }, added);
    }
    // Each record beneath each stored type it names, in the map's order.
    links.parentsFirst.reserve(records.size() + 1);
    for (std::uint32_t number = 0; number < links.records.size(); ++number) {
        NALOUTType& record = *links.records[number];
        links.parentsFirst.push_back(static_cast<std::uint32_t>(links.parents.size()));
        const std::vector<std::string>& conformTo = record.getConformTo();
        for (std::size_t index = 0; index < conformTo.size(); ++index) {
            const std::string& name = conformTo[index];
            const std::uint32_t parent = links.numberOf(name);
            links.parents.push_back(parent);
            if (parent == RecordLinks::kNone) {
                const Place naming = Place::conformanceEntry(*links.ids[number], index, name);
                NALOUT_LOG(naming, Code::UndeclaredParent, "Warning: some type does not exist (%s)\n", name.c_str());
                continue;
            }
            links.records[parent]->addChildren(&record);
        }
    }
    links.parentsFirst.push_back(static_cast<std::uint32_t>(links.parents.size()));
    // The same links from the other side: each parent's children in the order
    // they were appended (by counting them first).
    std::vector<std::uint32_t>& first = links.childrenFirst;
    first.assign(links.records.size() + 1, 0);
    for (const std::uint32_t parent : links.parents) {
        if (parent != RecordLinks::kNone) {
            ++first[parent + 1];
        }
    }
    for (std::size_t i = 1; i < first.size(); ++i) {
        first[i] += first[i - 1];
    }
    links.children.resize(first.back());
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (std::uint32_t number = 0; number < links.records.size(); ++number) {
        for (std::uint32_t p = links.parentsFirst[number]; p < links.parentsFirst[number + 1]; ++p) {
            if (links.parents[p] != RecordLinks::kNone) {
                links.children[next[links.parents[p]]++] = number;
            }
        }
    }
    links.current = !linkedBefore;
}

int NALOUTTypeMapping::parse(const std::string& filePath) {
    LIBXML_TEST_VERSION

    detail::ParseSession session;
    xmlResetLastError();
    session.document = xmlReadFile(filePath.c_str(), nullptr, 0);
    // Out of memory, libxml2 can stop early and still return the part of the tree it
    // had built; a load from that would silently miss types, so it is no document.
    const xmlError* readError = xmlGetLastError();
    if (session.document != nullptr && readError != nullptr && readError->code == XML_ERR_NO_MEMORY) {
        xmlFreeDoc(session.document);
        session.document = nullptr;
    }
    const int result = detail::readDeclarations(types, session.document);
    if (state) {
        state->recordsChanged();
    }
    return result;
}

int detail::readDeclarations(NALOUTTypeMap& into, const _xmlDoc* document) {
    if (document == nullptr) {
        NALOUT_LOG(nullptr, Code::XmlNotRead, "failed to parse xml\n");
        return -1;
    }

    const xmlNode* root = xmlDocGetRootElement(const_cast<xmlDoc*>(document));
    if (root == nullptr || root->type != XML_ELEMENT_NODE || !checkNodeName(root, "plist")) {
        NALOUT_LOG(root, Code::RootNotPlist, "expect plist as root\n");
        return -1;
    }

    const xmlNode* topLevel = findValueNode(root->children);
    if (topLevel == nullptr || topLevel->type != XML_ELEMENT_NODE || !checkNodeName(topLevel, "dict")) {
        NALOUT_LOG(topLevel != nullptr ? topLevel : root, Code::PlistNotDict, "expect dict in plist\n");
        return -1;
    }

    return walkPairs(topLevel, reportTopLevelPairFault, [&into](const char* key, const xmlNode* value) {
        if (!isKey(key, "UTExportedTypeDeclarations") && !isKey(key, "UTImportedTypeDeclarations")) {
            return 0;
        }
        if (!checkNodeName(value, "array")) {
            const char* found = nodeName(value);
            // A logging statement stays on one line: its __LINE__ is logged.
            // clang-format off
            NALOUT_LOG(value, Code::DeclarationListNotArray, "expect array in exported/imported type declaration but %s found\n", found);
            // clang-format on
            return -1;
        }
        for (const xmlNode* declaration = findValueNode(value->children); declaration != nullptr;
             declaration = findNextValueNode(declaration)) {
            if (readDeclaration(into, declaration) < 0) {
                NALOUT_LOG(declaration, Code::DeclarationNotRead, "error parsing content type node\n");
                return -1;
            }
        }
        return 0;
    });
}

int NALOUTTypeMapping::parseContentTypeNode(const xmlNode* node) {
    const int result = detail::readDeclaration(types, node);
    if (result == 0 && state) {
        state->recordsChanged();
    }
    return result;
}

int detail::readDeclaration(NALOUTTypeMap& into, const xmlNode* node) {
    NALOUTType record;
    LoadContext* const load = LoadContext::active();
    if (load != nullptr) {
        load->declarationStarted();
    }
    if (!checkNodeName(node, "dict")) {
        NALOUT_LOG(node, Code::DeclarationNotDict, "expect content type declaration being DICT but %s found\n",
                   nodeName(node));
        return -1;
    }

    const int walked = walkPairs(node, reportInnerPairFault, [&](const char* key, const xmlNode* value) {
        if (isKey(key, "UTTypeIdentifier")) {
            if (!checkNodeName(value, "string")) {
                NALOUT_LOG(value, Code::IdentifierNotString, "expect id being string\n");
                return -1;
            }
            record.setId(readText(value));
        } else if (isKey(key, "UTTypeDescription")) {
            if (!checkNodeName(value, "string")) {
                NALOUT_LOG(value, Code::DescriptionNotString, "expect description being string\n");
                return -1;
            }
            record.setDesc(readText(value));
        } else if (isKey(key, "UTTypeConformsTo")) {
            // A fault here is logged and the declaration is kept with what was read.
            readConformance(record, value);
        } else if (isKey(key, "UTTypeTagSpecification")) {
            readTagSpecification(record, value);
        }
        return 0;
    });
    if (walked < 0) {
        return -1;
    }

    // Index and assign: a later declaration of the same identifier replaces the
    // earlier record wholesale and keeps its place in the map.
    if (load != nullptr) {
        load->declarationStored(record, node, into);
    }
    into[record.getId()] = std::move(record);
    return 0;
}

int NALOUTTypeMapping::parseConformToNode(NALOUTType& record, const xmlNode* node) {
    return detail::readConformance(record, node);
}

int detail::readConformance(NALOUTType& record, const xmlNode* node) {
    if (node == nullptr) {
        reportNullValueNode();
        return -1;
    }
    if (!checkNodeName(node, "string") && !checkNodeName(node, "array")) {
        // A logging statement stays on one line: its __LINE__ is logged.
        // clang-format off
        NALOUT_LOG(node, Code::ConformanceNotStringOrArray, "expect conformTo field being stirng or string array (%s)\n", nodeName(node));
        // clang-format on
        return -1;
    }
    LoadContext* const load = LoadContext::active();
    return appendListedTexts(
        node,
        [&record, load](const char* text, const xmlNode* item) {
            record.addConformTo(text);
            if (load != nullptr) {
                load->conformanceRead(item);
            }
        },
        [](const xmlNode* item) { NALOUT_LOG(item, Code::ItemWithoutText, "can't extract text\n"); });
}

namespace {

// A tag specification's MIME types: one `string`, or an `array` of `string` items.
// Read silently: a value of another kind, or an item that is not a `string` with
// text, is passed over, and what comes after it is still read.
void appendMimeTypes(NALOUTType& record, const xmlNode* value) {
    if (checkNodeName(value, "string")) {
        record.addMimeType(detail::readText(value));
        return;
    }
    if (!checkNodeName(value, "array")) {
        return;
    }
    for (const xmlNode* item = findValueNode(value->children); item != nullptr; item = findNextValueNode(item)) {
        if (checkNodeName(item, "string")) {
            record.addMimeType(detail::readText(item));
        }
    }
}

}  // namespace

int NALOUTTypeMapping::parseTagSpecNode(NALOUTType& record, const xmlNode* node) {
    return detail::readTagSpecification(record, node);
}

int detail::readTagSpecification(NALOUTType& record, const xmlNode* node) {
    if (node == nullptr) {
        reportNullValueNode();
        return -1;
    }
    if (!checkNodeName(node, "dict")) {
        NALOUT_LOG(node, Code::TagSpecificationNotDict, "expect tag spec being DICT but %s found\n", nodeName(node));
        return -1;
    }
    return walkPairs(node, reportInnerPairFault, [&record](const char* key, const xmlNode* value) {
        if (isKey(key, "public.mime-type")) {
            appendMimeTypes(record, value);
            return 0;
        }
        if (!isKey(key, "public.filename-extension")) {
            return 0;
        }
        if (!checkNodeName(value, "array") && !checkNodeName(value, "string")) {
            // A logging statement stays on one line: its __LINE__ is logged.
            // clang-format off
            NALOUT_LOG(value, Code::ExtensionNotStringOrArray, "expec filename extension being string or string array\n");
            // clang-format on
            return -1;
        }
        return appendListedTexts(
            value, [&record](const char* text, const xmlNode*) { record.addExt(text); },
            [](const xmlNode* item) { NALOUT_LOG(item, Code::ItemWithoutText, "cannot extract text\n"); });
    });
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
