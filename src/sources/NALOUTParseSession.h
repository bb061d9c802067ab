// SPDX-License-Identifier: MIT
// One read of an XML file with libxml2, ended the same way by both readers (the
// declaration file's and the MIME packages'), on every return and on an exception
// passing through: the document freed, then libxml2's global parser state
// released.
#ifndef NALOUT_PARSE_SESSION_H
#define NALOUT_PARSE_SESSION_H

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

struct ParseSession {
    xmlDocPtr document = nullptr;

    ParseSession() = default;
    ParseSession(const ParseSession&) = delete;
    ParseSession& operator=(const ParseSession&) = delete;
    ~ParseSession() {
        if (document != nullptr) {
            xmlFreeDoc(document);
        }
        xmlCleanupParser();
    }
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_PARSE_SESSION_H
