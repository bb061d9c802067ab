// SPDX-License-Identifier: MIT
// The registry's source, where its log lines name it: the declaration file reader
// (parse and the operations it calls, with libxml2), conformance linking, and the
// loading sequence of the path constructors (construction, init). The rest of the
// registry lives where its names say: NALOUTTypeRegistry.cpp (what it holds, the
// lookups of one type), NALOUTTypeSources.cpp (several sources),
// NALOUTTypeHierarchy.cpp (the conformance graph's walks), NALOUTTypeQueries.cpp
// (every other query, answered from the records linked into a table), and
// NALOUTTypeInspector.cpp (testProg).
#include "NALOUTTypeMapping.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <memory>

#include "base/NALOUTPaths.h"
#include "sources/NALOUTEngine.h"
#include "sources/NALOUTLog.h"
#include "sources/NALOUTParseSession.h"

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
    : valid(true), path(filePath), types(), engine(new Engine()) {
    // The loading sequence, counting what the file gave for its report.
    const NALOUTDiagnosticObserver noObserver;
    detail::LoadContext load(noObserver);
    load.beginFile(path);
    init();
    sourceReports.push_back(NALOUTSourceReport{path, valid, valid ? load.fileDeclarations() : 0, true});
}

void NALOUTTypeMapping::init() {
    if ((detail::isMimeInfoDocument(path) ? Engine::loadMimeInfo(*this, path) : parse(path)) < 0) {
        valid = false;
    } else if (linkUTTypeChildren() < 0) {
        valid = false;
    }
    if (valid) {
        return;
    }
    NALOUT_LOG(nullptr, Code::LoadFailed, "some error occured while parsing type plist\n");
    types.clear();
    if (engine) {
        engine->forget();
    }
}

int NALOUTTypeMapping::linkUTTypeChildren() {
    if (engine) {
        engine->forget();
    }
    for (auto& entry : types) {
        NALOUTType& record = entry.second;
        const std::vector<std::string>& conformTo = record.getConformTo();
        for (std::size_t index = 0; index < conformTo.size(); ++index) {
            const std::string& name = conformTo[index];
            const auto parent = types.find(name);
            if (parent == types.end()) {
                const detail::Place naming = detail::Place::conformanceEntry(entry.first, index, name);
                NALOUT_LOG(naming, Code::UndeclaredParent, "Warning: some type does not exist (%s)\n", name.c_str());
                continue;
            }
            parent->second.addChildren(&record);
        }
    }
    return 0;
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
    return detail::readDeclarations(*this, session.document);
}

int detail::readDeclarations(NALOUTTypeMapping& into, const _xmlDoc* document) {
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
            if (into.parseContentTypeNode(declaration) < 0) {
                NALOUT_LOG(declaration, Code::DeclarationNotRead, "error parsing content type node\n");
                return -1;
            }
        }
        return 0;
    });
}

int NALOUTTypeMapping::parseContentTypeNode(const xmlNode* node) {
    NALOUTType record;
    detail::LoadContext* const load = detail::LoadContext::active();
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
            record.setId(detail::readText(value));
        } else if (isKey(key, "UTTypeDescription")) {
            if (!checkNodeName(value, "string")) {
                NALOUT_LOG(value, Code::DescriptionNotString, "expect description being string\n");
                return -1;
            }
            record.setDesc(detail::readText(value));
        } else if (isKey(key, "UTTypeConformsTo")) {
            // A fault here is logged and the declaration is kept with what was read.
            parseConformToNode(record, value);
        } else if (isKey(key, "UTTypeTagSpecification")) {
            parseTagSpecNode(record, value);
        }
        return 0;
    });
    if (walked < 0) {
        return -1;
    }

    // Index and assign: a later declaration of the same identifier replaces the
    // earlier record wholesale and keeps its place in the map.
    if (load != nullptr) {
        load->declarationStored(record, node, types);
    }
    types[record.getId()] = std::move(record);
    if (engine) {
        engine->forget();
    }
    return 0;
}

int NALOUTTypeMapping::parseConformToNode(NALOUTType& record, const xmlNode* node) {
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
    detail::LoadContext* const load = detail::LoadContext::active();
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
