// SPDX-License-Identifier: MIT
// libxml2's own messages while a source of a registry is read: never on the
// caller's standard error. Each read has its own structured error handler, which
// hands the messages to the load's observer as located diagnostics, or, when
// nobody observes, to syslog; after kParserMessagesPerFile of them, the rest of a
// file's are counted, and one line says how many there were.
#ifndef NALOUT_PARSER_MESSAGES_H
#define NALOUT_PARSER_MESSAGES_H

#include <cstddef>
#include <string>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

class LoadContext;

constexpr std::size_t kParserMessagesPerFile = 100;

// Reads the XML document of an open file (fd, not closed) named path, with
// libxml2's parser options; libxml2's messages go as above (to `load` when it is
// observed). Null when no document results, or when libxml2 ran out of memory
// while reading (a tree it cut short would silently miss types).
xmlDocPtr readXmlFromFd(int fd, const std::string& path, int options, LoadContext* load);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_PARSER_MESSAGES_H
