// SPDX-License-Identifier: MIT
// Property-list node navigation: how the reader steps through libxml2's tree.
#include <libxml/tree.h>

#include <cstring>

#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Steps through a libxml2 tree element by element: findValueNode passes over whitespace text and
// comments among siblings, and findNextValueNode resumes one past the current element, so a dict's
// children read as key, value, key, value.
bool checkNodeName(const xmlNode* node, const char* name) {
    if (node == nullptr || node->name == nullptr) {
        return false;
    }
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const char* getText(const xmlNode* node) {
    if (node == nullptr) {
        return nullptr;
    }
    // Text a, a comment, then text b gives just a; with no text child, CDATA alone included, the
    // result is null. The pointer is into the tree.
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE) {
            return reinterpret_cast<const char*>(child->content);
        }
    }
    return nullptr;
}

const xmlNode* findValueNode(const xmlNode* node) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            return node;
        }
    }
    return nullptr;
}

const xmlNode* findNextValueNode(const xmlNode* node) {
    if (node == nullptr) {
        return nullptr;
    }
    return findValueNode(node->next);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
