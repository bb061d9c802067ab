// SPDX-License-Identifier: MIT
// The platform's MIME database as a source of types: the reader of shared-mime-info
// package files (documents whose root is `mime-info`), what it reads from them, and
// how the MIME types read become types of the registry beside the declared ones.
#ifndef NALOUT_MIME_INFO_H
#define NALOUT_MIME_INFO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "NALOUTTypeMapping.h"

struct _xmlDoc;

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

class LoadContext;

// One `glob` of a MIME type, as the package gives it.
struct MimeGlob {
    std::string pattern;
    int weight = 50;
    bool caseSensitive = false;
    // The source the package was read from: a later source has a higher rank.
    std::uint32_t sourceRank = 0;
    // Its place among all the globs read, in reading order.
    std::uint32_t readingOrder = 0;
};

// One `mime-type` element: its MIME type, aliases, untranslated comment, globs and
// sub-class-of parents, in document order.
struct MimeInfoEntry {
    std::string type;
    std::vector<std::string> aliases;
    std::string comment;
    std::vector<MimeGlob> globs;
    std::vector<std::string> parents;
    // A `glob-deleteall` element: the globs of earlier packages are dropped.
    bool deletesEarlierGlobs = false;
    // The source the package was read from: a later source has a higher rank.
    std::uint32_t sourceRank = 0;
};

// True when the file's document element is `mime-info` in shared-mime-info's
// namespace. Looks only as far as the first element, within the first
// kMimeInfoHeadSize bytes; a file that cannot be read that far is not one (its
// reader says why).
bool isMimeInfoDocument(const std::string& path);
constexpr std::size_t kMimeInfoHeadSize = 64 * 1024;
// The same test of a file's first bytes.
bool isMimeInfoHead(std::string_view head);

// Reads one package file, appending its MIME types to `entries`. False when the
// file cannot be read (not well-formed, or a `mime-type` without a valid type);
// then nothing is appended. Faults go to the load's observer, if any; none to
// syslog. Counts each MIME type read as one declaration of the file.
bool readMimeInfoFile(const std::string& path, std::vector<MimeInfoEntry>& entries);
// The same for a document already read (null: none could be, the file is not
// well-formed).
bool readMimeInfoDocument(const _xmlDoc* document, std::vector<MimeInfoEntry>& entries);

using MimeEntries = std::vector<MimeInfoEntry>;

// A pattern that answers file-name lookups with a type.
struct NamePattern {
    std::string pattern;
    std::string id;
    int weight = 50;
    bool caseSensitive = false;
    // The MIME type the package gives the pattern to, as it names it.
    std::string mimeType;
    std::uint32_t sourceRank = 0;
    std::uint32_t readingOrder = 0;
};

// What the MIME database adds beside the records: the patterns of every MIME type,
// and which stored types it derived (not declared).
struct MimeTypeData {
    std::vector<NamePattern> patterns;
    std::unordered_set<std::string> derived;
};

// The identifier of a MIME type that no declared type claims.
std::string derivedIdentifier(const std::string& mimeType);

// Adds the MIME types of `entries` (in reading order: a later entry of the same
// MIME type adds to an earlier one) to `types`, which holds the declared types:
// a MIME type a declared type claims maps to it and leaves its record unchanged;
// every other becomes a record under its derived identifier. Fills `data`.
void addMimeTypes(NALOUTTypeMap& types, const std::vector<MimeInfoEntry>& entries, MimeTypeData& data);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_MIME_INFO_H
