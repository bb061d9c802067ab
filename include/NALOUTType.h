// SPDX-License-Identifier: MIT
// The type record: one uniform type identifier as the declaration file declares it.
#ifndef NALOUT_TYPE_H
#define NALOUT_TYPE_H

#include <string>
#include <vector>

#include "NALOUTExport.h"
#include "NALOUTVersion.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// A plain value: identifier, description, own filename extensions, the identifiers
// of the types it conforms to, non-owning links to the records that conform to it
// (its children), and its own MIME types. Nothing is validated: empty or repeated
// values are kept as given, byte for byte.
//
// Copying copies all fields; a copy shares its children with its source. Children
// must outlive every getExts() call on this record or any record above it.
//
// Thread safety: the const members may run concurrently; everything else needs the
// record to itself.
class NALOUT_API NALOUTType {
  public:
    NALOUTType();
    NALOUTType(const NALOUTType& other);
    NALOUTType& operator=(const NALOUTType& other);
    ~NALOUTType();

    // Replace the identifier / description. A null C string changes nothing.
    void setId(const std::string& id);
    void setId(const char* id);
    void setDesc(const std::string& desc);
    void setDesc(const char* desc);

    // Copies of the identifier and the description (empty until set).
    std::string getId() const;
    std::string getDesc() const;

    // The conformance list itself, not a copy: it stays usable while the record
    // lives and shows identifiers added later.
    const std::vector<std::string>& getConformTo() const;

    // The extension collection: this record's own extensions in the order added,
    // then each child's whole collection, child by child in the order added,
    // words separated by single spaces. An own extension is always separated from
    // what precedes it, even when it is empty, so an empty extension can leave a
    // trailing or doubled space; an empty child collection adds nothing, not even
    // a separator. A child already on the current descent path (the
    // record itself or a record above it) is skipped, so a cycle cannot recurse
    // without end. Built afresh on every call, in time linear in the result plus
    // the records visited, with no recursion.
    std::string getExts() const;

    // This record's own filename extensions, as added (no children), by reference:
    // the list itself, not a copy.
    const std::vector<std::string>& getOwnExts() const;

    // The records linked beneath this one (addChildren), in the order added, by
    // reference: the list itself, not a copy. After a registry's linking, the
    // records that name this one in their conformance lists, once per naming, in
    // ascending order of their identifiers.
    const std::vector<const NALOUTType*>& getChildren() const;

    // Append a link to a record that conforms to this one. Null changes nothing;
    // repeats and self-links are kept.
    void addChildren(const NALOUTType* child);

    // Append one own filename extension. Null changes nothing.
    void addExt(const char* ext);
    void addExt(const std::string& ext);

    // Append one conformed-to identifier. Null changes nothing.
    void addConformTo(const std::string& id);
    void addConformTo(const char* id);

    // Append one own MIME type, as given (no case folding, trimming or removal of
    // parameters). Null changes nothing.
    void addMimeType(const char* mimeType);
    void addMimeType(const std::string& mimeType);

    // This record's own MIME types, in the order added, by reference: the list
    // itself, not a copy.
    const std::vector<std::string>& getMimeTypes() const;

  private:
    std::string id;
    std::string desc;
    std::vector<std::string> exts;
    std::vector<std::string> conformTo;
    std::vector<const NALOUTType*> children;
    std::vector<std::string> mimeTypes;
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TYPE_H
