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
#include <utility>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "sources/NALOUTMagicRules.h"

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
// sub-class-of parents, magic and root-XML rules, translated comments, icons, in
// document order.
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
    std::vector<MimeMagic> magic;
    // A `magic-deleteall` element: the magic of earlier packages is dropped (this
    // element's own is kept, wherever it stands).
    bool deletesEarlierMagic = false;
    std::vector<MimeRootXml> rootXml;
    // (language tag as written, text): the first comment of each language.
    std::vector<std::pair<std::string, std::string>> translations;
    std::string icon;         // the first icon's name; empty when none
    std::string genericIcon;  // the first generic-icon's name; empty when none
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
// file cannot be read (not well-formed XML, or not a mime-info document); then
// nothing is appended. A `mime-type` without a valid type, a malformed magic rule
// and the like are skipped alone. Faults go to the load's observer, if any; none to
// syslog. Counts each MIME type read as one declaration of the file.
bool readMimeInfoFile(const std::string& path, std::vector<MimeInfoEntry>& entries);
// The same for a document already read (null: none could be, the file is not
// well-formed).
bool readMimeInfoDocument(const _xmlDoc* document, std::vector<MimeInfoEntry>& entries);

using MimeEntries = std::vector<MimeInfoEntry>;

// A MIME type of the packages, merged, under the stored type it maps to: what a
// table keeps of it for names and content, in the shapes the reader read them.
struct MimeTypeRules {
    std::string mimeType;  // as the package names it (the canonical name, not an alias)
    std::string id;        // the stored type it maps to
    // Its globs, each with the rank of its source and its place among all globs read.
    std::vector<MimeGlob> globs;
    std::vector<MimeMagic> magic;
    std::vector<MimeRootXml> rootXml;
};

// How a stored type is shown: its translated descriptions and icon names.
struct TypeAppearance {
    std::string id;
    // (language tag as written, text), in ascending order of the tag. A declared
    // type has those of the first MIME type it claims that has any.
    std::vector<std::pair<std::string, std::string>> descriptions;
    // The package's, else by the platform's rule: the MIME type with '/' written
    // '-', and the media type followed by "-x-generic". A declared type has those of
    // the first MIME type it claims; a type without MIME types has none (empty).
    std::string icon;
    std::string genericIcon;
};

// What the MIME database adds beside the records: every MIME type's patterns and
// rules under the type it maps to, which stored types it derived (not declared),
// and how each stored type is shown. Filled only by a load that read a package.
struct MimeTypeData {
    // Every MIME type, in ascending order of its name as the MIME lookups compare
    // it (comparableMimeType).
    std::vector<MimeTypeRules> types;
    std::unordered_set<std::string> derived;
    // One per stored type, declared or derived, in ascending order of identifier.
    std::vector<TypeAppearance> appearances;
};

// The largest extent any match of any rule reads (magicMatchExtent): reading that
// many bytes of a file gives every rule all it can look at. 0 without rules.
std::uint64_t magicExtentOf(const MimeTypeData& data);

// The icon names of a MIME type by the platform's rule, when no package gives one:
// "image/svg+xml" -> "image-svg+xml" and "image-x-generic".
std::string defaultIconName(const std::string& mimeType);
std::string defaultGenericIconName(const std::string& mimeType);

// The identifier of a MIME type that no declared type claims.
std::string derivedIdentifier(const std::string& mimeType);

// Adds the MIME types of `entries` (in reading order: a later entry of the same
// MIME type adds to an earlier one) to `types`, which holds the declared types:
// a MIME type a declared type claims maps to it and leaves its record unchanged;
// every other becomes a record under its derived identifier. Fills `data`.
//
// The declared types named in `yielding` (the library's own declarations, which
// stand in for the platform where it is silent) give up, at load, what the
// packages give another type: an extension for which the packages have simple
// suffix globs ignoring case, none of them of a MIME type the type claims; a MIME
// type that the packages make another claimed type's (an alias of the MIME type
// that type claims, or a MIME type another type claims first), which goes to that
// type. So their answers follow the machine's database whatever its version.
void addMimeTypes(NALOUTTypeMap& types, const std::vector<MimeInfoEntry>& entries, MimeTypeData& data,
                  const std::unordered_set<std::string>* yielding = nullptr);

// Reads the package at path and adds its MIME types to `types` as addMimeTypes
// does: 0, or -1 (nothing added) when it cannot be read.
int readMimeInfoInto(NALOUTTypeMap& types, MimeTypeData& data, const std::string& path);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_MIME_INFO_H
