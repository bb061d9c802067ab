// SPDX-License-Identifier: MIT
#include "NALOUTType.h"

#include "NALOUTDescentPath.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Holds one type's id, description, tags, parents and children, filled by setters and adders and
// read back through getters. Parents are kept as ids, but children are plain pointers that nothing
// here deletes, so a copied type points at the same children and they must outlive it. The adders
// append in call order without looking for duplicates.
NALOUTType::NALOUTType() = default;
NALOUTType::NALOUTType(const NALOUTType& other) = default;
NALOUTType& NALOUTType::operator=(const NALOUTType& other) = default;
NALOUTType::~NALOUTType() = default;

void NALOUTType::setId(const std::string& newId) {
    id = newId;
}

void NALOUTType::setId(const char* newId) {
    // Null leaves the earlier id in place; a std::string must not be assigned from a null pointer.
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
    // Refers to the member itself: a later addConformTo may reallocate it and invalidate iterators
    // or element references already taken.
    return conformTo;
}

const std::vector<std::string>& NALOUTType::getOwnExts() const {
    return exts;
}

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

// Depth-first, pre-order, into one buffer, with an explicit stack so that depth is
// bounded by memory rather than by the call stack. Each record's part of the buffer
// begins at its frame's `start`: a record's "result so far" is empty exactly when
// the buffer has not grown past it. A child is given a separating space up front;
// the space is taken back when the child's collection turns out empty.
std::string NALOUTType::getExts() const {
    struct Frame {
        const NALOUTType* record;
        std::size_t nextChild;
        std::size_t start;
        bool separated;
    };

    std::string result;
    std::vector<Frame> stack;
    detail::DescentPath onPath;

    // The record is already on onPath.
    auto enter = [&](const NALOUTType* record, bool separated) {
        const std::size_t start = result.size();
        for (const std::string& ext : record->exts) {
            if (result.size() != start) {
                result += ' ';
            }
            result += ext;
        }
        stack.push_back(Frame{record, 0, start, separated});
    };

    onPath.enter(this);
    enter(this, false);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.nextChild == top.record->children.size()) {
            const Frame done = top;
            onPath.leave(done.record);
            stack.pop_back();
            if (done.separated && result.size() == done.start) {
                result.pop_back();
            }
            continue;
        }
        const NALOUTType* child = top.record->children[top.nextChild++];
        onPath.reserveOneMore(stack);
        if (!onPath.enter(child)) {
            continue;
        }
        const bool separate = result.size() != stack.back().start;
        if (separate) {
            result += ' ';
        }
        enter(child, separate);
    }
    return result;
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
