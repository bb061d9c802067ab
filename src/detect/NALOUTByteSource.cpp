// SPDX-License-Identifier: MIT
#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Serves a byte range from the bytes already in memory when they cover it, else through one read
// into scratch. The view returned borrows from one of those two buffers, so it lasts only until
// that buffer changes or goes.
std::string_view bytesAt(const ByteSource& source, std::uint64_t offset, std::size_t length,
                         std::vector<unsigned char>& scratch, unsigned* reads) {
    if (source.totalSize && offset >= *source.totalSize) {
        return {};
    }
    // Subtracting cannot wrap where offset + length could; with a total of 100, offset 90 and
    // length 20 ask for 10.
    if (source.totalSize && length > *source.totalSize - offset) {
        length = static_cast<std::size_t>(*source.totalSize - offset);
    }
    const char* first = reinterpret_cast<const char*>(source.data);
    if (offset < source.size && length <= source.size - offset) {
        return {first + offset, length};
    }
    if (!source.readAt) {
        // What the first bytes hold of it.
        if (offset >= source.size) {
            return {};
        }
        return {first + offset, source.size - static_cast<std::size_t>(offset)};
    }
    scratch.resize(length);
    if (reads != nullptr) {
        ++*reads;
    }
    const std::size_t got = length == 0 ? 0 : source.readAt(offset, scratch.data(), length);
    return {reinterpret_cast<const char*>(scratch.data()), got < length ? got : length};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
