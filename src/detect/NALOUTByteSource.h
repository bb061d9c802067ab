// SPDX-License-Identifier: MIT
// What a detector is given: a file's or a buffer's first bytes, its whole size
// when known, and, for a file, a way to read a little more at an offset (the
// tail of a ZIP archive, an OLE2 file's directory sectors).
#ifndef NALOUT_BYTE_SOURCE_H
#define NALOUT_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

struct ByteSource {
    // The first bytes, all of the data when `totalSize` equals `size`.
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    // The data's whole size, when known (a file's size; a buffer's own).
    std::optional<std::uint64_t> totalSize;
    // Reads up to `length` bytes at `offset` into `buffer` and returns how many
    // it read (fewer at the end, 0 on an error). Unset: nothing beyond `data`.
    std::function<std::size_t(std::uint64_t offset, unsigned char* buffer, std::size_t length)> readAt;

    // All of a buffer.
    static ByteSource ofBuffer(const void* bytes, std::size_t length) {
        ByteSource source;
        source.data = static_cast<const unsigned char*>(bytes);
        source.size = length;
        source.totalSize = length;
        return source;
    }
    // The first bytes of data whose whole size is not known.
    static ByteSource ofPrefix(const void* bytes, std::size_t length) {
        ByteSource source;
        source.data = static_cast<const unsigned char*>(bytes);
        source.size = length;
        return source;
    }
    std::string_view view() const { return {reinterpret_cast<const char*>(data), size}; }
};

// `length` bytes at `offset`: from the first bytes when they hold them,
// otherwise read into `scratch` through `readAt`. Returns the bytes got, fewer
// than asked (even none) at the data's end, without `readAt`, or on an error.
// Each call that reads counts in `reads`, when given.
std::string_view bytesAt(const ByteSource& source, std::uint64_t offset, std::size_t length,
                         std::vector<unsigned char>& scratch, unsigned* reads = nullptr);

// Little- and big-endian integers of a buffer whose size the caller checked.
inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}
inline std::uint16_t be16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline std::uint64_t be64(const unsigned char* p) {
    return (static_cast<std::uint64_t>(be32(p)) << 32) | be32(p + 4);
}
inline const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_BYTE_SOURCE_H
