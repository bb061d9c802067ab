// SPDX-License-Identifier: MIT
// Compressed streams: which compression a platform MIME type names, the first
// bytes of what a stream holds, and the platform's compressed kind of what came
// out (a tar archive in gzip is application/x-compressed-tar).
//
// Decompression is bounded whatever the input: at most `outputCap` bytes out
// (kDecompressedOutputLimit at most), and at most kMaxExpansion bytes out per
// byte of input, so a stream of zeros that would expand to 10 GB costs what its
// first 64 KiB cost. The decoders' own state is bounded too: zstd windows of
// 2^27 bytes at most, xz, lzma and lzip dictionaries within a 128 MiB memory
// limit (address space reserved by the decoder; what it touches grows with the
// output), bzip2's fixed 3.6 MB, lz4's 4 MiB blocks. A truncated or damaged
// stream gives what it gave before the fault.
#ifndef NALOUT_COMPRESSED_STREAM_H
#define NALOUT_COMPRESSED_STREAM_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

enum class Compression { None, Gzip, Bzip2, Xz, Lzma, Zstd, Lz4, Lzip };

// The compression a platform MIME type is (application/gzip, application/x-bzip,
// application/x-xz, application/x-lzma, application/zstd, application/x-lz4,
// application/x-lzip; their aliases too), or None.
Compression compressionOfMimeType(std::string_view mimeType);
// The platform's MIME type of a compression (application/gzip, ...); empty for None.
std::string_view mimeTypeOfCompression(Compression compression);
// The compression that data starts as, by its magic number, or None. Raw lzma
// (.lzma, which the platform's rules do not recognise) counts only with the
// classic header: properties 0x5D and a dictionary size of a power of two.
Compression compressionOfData(const unsigned char* data, std::size_t size);

constexpr std::size_t kDecompressedOutputLimit = 64 * 1024;
constexpr std::size_t kDecompressedOutputDefault = 16 * 1024;
constexpr std::size_t kMaxExpansion = 1100;

struct Decompressed {
    std::string bytes;
    // The stream ended (its first member or frame) within the input given.
    bool ended = false;
    // The decoder found a fault (including input that is not of the compression).
    bool damaged = false;
};

// The first bytes that `size` bytes of a stream decompress to.
Decompressed decompressPrefix(Compression compression, const unsigned char* data, std::size_t size,
                              std::size_t outputCap = kDecompressedOutputDefault);
// The same for raw deflate data (a ZIP entry's method 8).
Decompressed inflateRawPrefix(const unsigned char* data, std::size_t size,
                              std::size_t outputCap = kDecompressedOutputDefault);

// The platform's compressed kind of `innerMimeType` in `compression`
// (application/x-tar in Xz: application/x-xz-compressed-tar), or empty.
std::string_view compressedKindOf(Compression compression, std::string_view innerMimeType);
// Every MIME type compressedKindOf can name, with its compression's MIME type.
struct CompressedKind {
    Compression compression;
    const char* inner;
    const char* kind;
};
const std::vector<CompressedKind>& compressedKinds();

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_COMPRESSED_STREAM_H
