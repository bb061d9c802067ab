// SPDX-License-Identifier: MIT
// What content alone tells beyond the platform's rules: where the platform's
// answer for some data is a container, a compressed stream, plain text or
// another kind the content detectors (src/detect) know more of, the kind of what
// the data is below that answer.
#ifndef NALOUT_REFINEMENT_H
#define NALOUT_REFINEMENT_H

#include <string>
#include <string_view>

#include "detect/NALOUTByteSource.h"
#include "table/NALOUTTypeTable.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// A refinement: the MIME type of what the data is, and the stored type that
// claims it.
struct Refined {
    std::string mimeType;
    TypeTable::Index type = TypeTable::kNone;
};

// Refines `platform`, the MIME type the platform's rules give the data (its type
// `platformType`, kNone where no stored type claims it), by what the data holds:
//   application/zip, application/x-ole-storage: the document in the container;
//   a compressed stream: the platform's compressed kind of what its first bytes
//     decompress to, as the platform's rules judge those (a tar archive in gzip:
//     application/x-compressed-tar);
//   text/plain, application/xml, application/json: the JSON kinds, the XML
//     documents the root-XML rules do not reach, the exact text formats;
//   an ELF file: executable, shared library, object or core, by its header;
//   application/x-rpm, application/vnd.sqlite3: a source package, an
//     application's database;
//   application/octet-stream: DER certificates and PKCS files, raw disk images.
// Only a type below `platform` is given (the ELF kinds, which the platform does
// not relate, being the one exception), and only one that a stored type claims.
// False when nothing refines it.
bool refine(const TypeTable& table, const ByteSource& source, std::string_view platform, TypeTable::Index platformType,
            Refined& refined);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_REFINEMENT_H
