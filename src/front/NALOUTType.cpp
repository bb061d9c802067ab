// SPDX-License-Identifier: MIT
// The type record as a plain value: its fields, setters and adders, and its
// extension collection, the hierarchy's walk (query/NALOUTTypeHierarchy.h) over the
// records linked beneath it.
#include "NALOUTType.h"

#include "query/NALOUTTypeHierarchy.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

NALOUTType::NALOUTType() = default;
// Memberwise: the children are copied as pointers, so both records point at the same child
// records.
NALOUTType::NALOUTType(const NALOUTType& other) = default;
NALOUTType& NALOUTType::operator=(const NALOUTType& other) = default;
NALOUTType::~NALOUTType() = default;

void NALOUTType::setId(const std::string& newId) {
    id = newId;
}

// Null leaves the id as it was; assigning it to a std::string would be undefined.
void NALOUTType::setId(const char* newId) {
    if (newId != nullptr) {
        id = newId;
    }
}

void NALOUTType::setDesc(const std::string& newDesc) {
    desc = newDesc;
}

void NALOUTType::setDesc(const char* newDesc) {
    if (newDesc != nullptr) {
        desc = newDesc;
    }
}

std::string NALOUTType::getId() const {
    return id;
}

std::string NALOUTType::getDesc() const {
    return desc;
}

const std::vector<std::string>& NALOUTType::getConformTo() const {
    return conformTo;
}

// Collected afresh by a walk from this record at each call, so extensions or children added later
// show in the next answer.
std::string NALOUTType::getExts() const {
    return detail::extensionCollection(detail::RecordGraph(), this);
}

const std::vector<std::string>& NALOUTType::getOwnExts() const {
    return exts;
}

const std::vector<const NALOUTType*>& NALOUTType::getChildren() const {
    return children;
}

// Keeps the pointer without owning it: the child must live as long as this record is walked. Null
// is dropped, so the list holds no null pointers; a child added twice is listed twice.
void NALOUTType::addChildren(const NALOUTType* child) {
    if (child != nullptr) {
        children.push_back(child);
    }
}

void NALOUTType::addExt(const char* ext) {
    if (ext != nullptr) {
        exts.emplace_back(ext);
    }
}

// Appends as given: neither duplicates nor empty strings are filtered out, and the order of the
// calls is kept.
void NALOUTType::addExt(const std::string& ext) {
    exts.push_back(ext);
}

void NALOUTType::addConformTo(const std::string& parentId) {
    conformTo.push_back(parentId);
}

void NALOUTType::addConformTo(const char* parentId) {
    if (parentId != nullptr) {
        conformTo.emplace_back(parentId);
    }
}

void NALOUTType::addMimeType(const char* mimeType) {
    if (mimeType != nullptr) {
        mimeTypes.emplace_back(mimeType);
    }
}

void NALOUTType::addMimeType(const std::string& mimeType) {
    mimeTypes.push_back(mimeType);
}

const std::vector<std::string>& NALOUTType::getMimeTypes() const {
    return mimeTypes;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
