// SPDX-License-Identifier: MIT
#include "detect/NALOUTCompressedStream.h"

#include <bzlib.h>
#include <lz4.h>
#include <lz4frame.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/NALOUTAscii.h"
#include "detect/NALOUTByteSource.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Recognises compressed data by MIME type or leading bytes and expands only its first part. A
// caller gets a Compression from either, hands it to decompressPrefix, which picks one decoder,
// and can then look up the combined type of the outer and inner formats. The decoders share one
// shape: size the output with outputLimit, loop until the output is full, the stream ends, a fault
// shows or progress stops, then trim the buffer to what was produced. Nothing but constant tables
// outlives a call.
struct CompressionName {
    const char* mimeType;
    Compression compression;
};

// The platform's names first (what mimeTypeOfCompression gives), then aliases.
const CompressionName kCompressionNames[] = {
    {"application/gzip", Compression::Gzip},     {"application/x-bzip", Compression::Bzip2},
    {"application/x-xz", Compression::Xz},       {"application/x-lzma", Compression::Lzma},
    {"application/zstd", Compression::Zstd},     {"application/x-lz4", Compression::Lz4},
    {"application/x-lzip", Compression::Lzip},   {"application/x-gzip", Compression::Gzip},
    {"application/x-bzip2", Compression::Bzip2}, {"application/bzip2", Compression::Bzip2},
    {"application/x-zstd", Compression::Zstd},
};

// How much output the input allows, and the caller.
std::size_t outputLimit(std::size_t inputSize, std::size_t outputCap) {
    // A caller can lower the fixed limit but not raise it.
    const std::size_t cap = std::min(outputCap, kDecompressedOutputLimit);
    // Dividing the cap first keeps the multiplication from overflowing on large input. With a cap
    // of 16384, 16384 / 1100 is 14: 10 bytes of input allow 11000 bytes out, 15 bytes get the
    // whole cap, and empty input allows none.
    const std::size_t byRatio = inputSize > cap / kMaxExpansion ? cap : inputSize * kMaxExpansion;
    return std::min(cap, byRatio);
}

// Input is fed in slices, so that a decoder's progress, checked after each
// call, bounds the loop: no call can spin without consuming input or producing
// output, and every call is given at most the output still allowed.
constexpr std::size_t kInputSlice = 16 * 1024;

// Serves both gzip and raw deflate; windowBits alone tells zlib which to expect. Truncated input,
// or output that fills the limit before the end is seen, leaves both ended and damaged false.
Decompressed inflateWith(int windowBits, const unsigned char* data, std::size_t size, std::size_t cap) {
    Decompressed out;
    const std::size_t limit = outputLimit(size, cap);
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        out.damaged = true;
        return out;
    }
    // Sized before next_out points into it, since a later growth could move the buffer. The limit
    // is at most 65536, so the casts to uInt lose nothing.
    out.bytes.resize(limit);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(std::min(size, kInputSlice));
    std::size_t fed = stream.avail_in;
    stream.next_out = reinterpret_cast<Bytef*>(&out.bytes[0]);
    stream.avail_out = static_cast<uInt>(limit);
    while (stream.avail_out > 0) {
        const uInt inBefore = stream.avail_in;
        const uInt outBefore = stream.avail_out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            out.ended = true;
            break;
        }
        // Z_BUF_ERROR only says that this call could make no progress, which is not damage; the
        // checks below supply more input or stop.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            out.damaged = true;
            break;
        }
        // next_in already stands at the end of the slice and the input is contiguous, so only the
        // count is renewed: 40000 bytes go in as 16384, 16384 and 7232. The progress test is
        // skipped because the new slice has not been tried yet.
        if (stream.avail_in == 0 && fed < size) {
            stream.avail_in = static_cast<uInt>(std::min(size - fed, kInputSlice));
            fed += stream.avail_in;
            continue;
        }
        if (stream.avail_in == inBefore && stream.avail_out == outBefore) {
            break;  // truncated: no more input
        }
    }
    // avail_out is the room never written, so this drops the zero filling and keeps what was
    // decoded before any fault.
    out.bytes.resize(limit - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

// The same loop as inflateWith, except that libbz2 answers BZ_OK even when starved of input, so
// the no-progress test alone ends a truncated stream.
Decompressed bunzip(const unsigned char* data, std::size_t size, std::size_t cap) {
    Decompressed out;
    const std::size_t limit = outputLimit(size, cap);
    bz_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // small = 0: the fast decoder, about 3.6 MB of state for 900k blocks.
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
        out.damaged = true;
        return out;
    }
    out.bytes.resize(limit);
    stream.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(data));
    stream.avail_in = static_cast<unsigned>(std::min(size, kInputSlice));
    std::size_t fed = stream.avail_in;
    stream.next_out = &out.bytes[0];
    stream.avail_out = static_cast<unsigned>(limit);
    while (stream.avail_out > 0) {
        const unsigned inBefore = stream.avail_in;
        const unsigned outBefore = stream.avail_out;
        const int status = BZ2_bzDecompress(&stream);
        if (status == BZ_STREAM_END) {
            out.ended = true;
            break;
        }
        if (status != BZ_OK) {
            out.damaged = true;
            break;
        }
        if (stream.avail_in == 0 && fed < size) {
            stream.avail_in = static_cast<unsigned>(std::min(size - fed, kInputSlice));
            fed += stream.avail_in;
            continue;
        }
        if (stream.avail_in == inBefore && stream.avail_out == outBefore) {
            break;
        }
    }
    out.bytes.resize(limit - stream.avail_out);
    BZ2_bzDecompressEnd(&stream);
    return out;
}

// A stream whose dictionary needs more than this makes lzma_code return an error that is neither
// LZMA_OK nor LZMA_BUF_ERROR, so unlzma reports it as damaged.
constexpr std::uint64_t kLzmaMemoryLimit = std::uint64_t(128) << 20;

// The three formats differ only in the decoder set up here; after that liblzma drives them through
// one loop.
Decompressed unlzma(Compression compression, const unsigned char* data, std::size_t size, std::size_t cap) {
    Decompressed out;
    const std::size_t limit = outputLimit(size, cap);
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret started;
    switch (compression) {
        case Compression::Xz:
            // Flags of 0 leave out LZMA_CONCATENATED, so decoding ends with the first stream and
            // whatever follows it stays unread.
            started = lzma_stream_decoder(&stream, kLzmaMemoryLimit, 0);
            break;
        case Compression::Lzma:
            started = lzma_alone_decoder(&stream, kLzmaMemoryLimit);
            break;
        // decompressPrefix sends only Xz, Lzma and Lzip here, so this is Lzip; as the default it
        // also makes sure that started is set on every path.
        default:
            started = lzma_lzip_decoder(&stream, kLzmaMemoryLimit, 0);
            break;
    }
    if (started != LZMA_OK) {
        out.damaged = true;
        return out;
    }
    out.bytes.resize(limit);
    stream.next_in = data;
    stream.avail_in = std::min(size, kInputSlice);
    std::size_t fed = stream.avail_in;
    stream.next_out = reinterpret_cast<std::uint8_t*>(&out.bytes[0]);
    stream.avail_out = limit;
    while (stream.avail_out > 0) {
        const std::size_t inBefore = stream.avail_in;
        const std::size_t outBefore = stream.avail_out;
        // LZMA_RUN and not LZMA_FINISH, because the input may be just the start of a stream and
        // running out of it does not mean the stream is complete.
        const lzma_ret status = lzma_code(&stream, LZMA_RUN);
        if (status == LZMA_STREAM_END) {
            out.ended = true;
            break;
        }
        if (status != LZMA_OK && status != LZMA_BUF_ERROR) {
            out.damaged = true;
            break;
        }
        if (stream.avail_in == 0 && fed < size) {
            stream.avail_in = std::min(size - fed, kInputSlice);
            fed += stream.avail_in;
            continue;
        }
        if (stream.avail_in == inBefore && stream.avail_out == outBefore) {
            break;
        }
    }
    out.bytes.resize(limit - stream.avail_out);
    lzma_end(&stream);
    return out;
}

// A frame that asks for a larger window makes ZSTD_decompressStream fail, which unzstd reports as
// damaged.
constexpr int kZstdWindowLogMax = 27;

Decompressed unzstd(const unsigned char* data, std::size_t size, std::size_t cap) {
    Decompressed out;
    const std::size_t limit = outputLimit(size, cap);
    // The deleter frees the context on every return, so there is no end call after the loop as the
    // zlib, bzip2 and lzma decoders have.
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context || ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kZstdWindowLogMax))) {
        out.damaged = true;
        return out;
    }
    out.bytes.resize(limit);
    // Starting with an empty input lets the first slice load through the same branch as the later
    // ones.
    ZSTD_inBuffer input{data, 0, 0};
    std::size_t fed = 0;
    ZSTD_outBuffer output{&out.bytes[0], limit, 0};
    while (output.pos < output.size) {
        if (input.pos == input.size) {
            // All input is used and no frame end was seen: the stream is truncated, and both flags
            // stay false.
            if (fed == size) {
                break;
            }
            input.src = data + fed;
            input.size = std::min(size - fed, kInputSlice);
            input.pos = 0;
            fed += input.size;
        }
        const std::size_t inBefore = input.pos;
        const std::size_t outBefore = output.pos;
        const std::size_t status = ZSTD_decompressStream(context.get(), &output, &input);
        if (ZSTD_isError(status)) {
            out.damaged = true;
            break;
        }
        // 0 means a frame is fully decoded and flushed; any other value that is not an error is a
        // hint for the next read and is ignored.
        if (status == 0) {
            out.ended = true;
            break;
        }
        if (input.pos == inBefore && output.pos == outBefore && input.pos < input.size) {
            break;  // no progress with input left: the decoder waits for more output room
        }
    }
    out.bytes.resize(output.pos);
    return out;
}

// The legacy lz4 format (lz4 -l, the Linux kernel's): the magic, then blocks
// each of a 4-byte compressed size and at most 8 MiB of output.
Decompressed unlz4Legacy(const unsigned char* data, std::size_t size, std::size_t cap) {
    Decompressed out;
    const std::size_t limit = outputLimit(size, cap);
    out.bytes.resize(limit);
    // Skips the magic, which unlz4 has already found, so at least 4 bytes are there.
    std::size_t at = 4;
    std::size_t produced = 0;
    while (produced < limit && at + 4 <= size) {
        const std::uint32_t blockSize = le32(data + at);
        // Taken as a block size this would be 407642370, far above the bound below, so no
        // acceptable block can be mistaken for it.
        if (blockSize == 0x184C2102u) {  // a new stream's magic
            at += 4;
            continue;
        }
        at += 4;
        const std::size_t available = std::min<std::size_t>(blockSize, size - at);
        // LZ4_compressBound gives the largest size that 8 MiB can compress to. Passing this test
        // also keeps the cast of available to int in range.
        if (available > static_cast<std::size_t>(LZ4_compressBound(8 << 20))) {
            out.damaged = true;
            break;
        }
        // The partial variant stops once the remaining room is full, so a block of 8 MiB yields
        // just the prefix that still fits.
        const int got = LZ4_decompress_safe_partial(reinterpret_cast<const char*>(data + at), &out.bytes[produced],
                                                    static_cast<int>(available), static_cast<int>(limit - produced),
                                                    static_cast<int>(limit - produced));
        if (got < 0) {
            out.damaged = true;
            break;
        }
        produced += static_cast<std::size_t>(got);
        if (available < blockSize) {
            break;  // truncated
        }
        at += available;
    }
    // The legacy format has no end mark, so the end is inferred from all input being used with
    // room left over. A block cut off partway leaves the loop before at moves past it, which keeps
    // at below size.
    if (at >= size && produced < limit) {
        out.ended = true;
    }
    out.bytes.resize(produced);
    return out;
}

// Tells the two lz4 formats apart again by their magic, since compressionOfData gives Lz4 for
// both.
Decompressed unlz4(const unsigned char* data, std::size_t size, std::size_t cap) {
    if (size >= 4 && le32(data) == 0x184C2102u) {
        return unlz4Legacy(data, size, cap);
    }
    Decompressed out;
    const std::size_t limit = outputLimit(size, cap);
    LZ4F_dctx* raw = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&raw, LZ4F_VERSION))) {
        out.damaged = true;
        return out;
    }
    std::unique_ptr<LZ4F_dctx, decltype(&LZ4F_freeDecompressionContext)> context(raw, LZ4F_freeDecompressionContext);
    out.bytes.resize(limit);
    std::size_t at = 0;
    std::size_t produced = 0;
    while (produced < limit && at < size) {
        // Both sizes go in as what is offered and come back as what was written and consumed, so
        // at and produced advance by the amounts really used, and input left over is offered
        // again.
        std::size_t outRoom = limit - produced;
        std::size_t inSize = std::min(size - at, kInputSlice);
        const std::size_t status =
            LZ4F_decompress(context.get(), &out.bytes[produced], &outRoom, data + at, &inSize, nullptr);
        if (LZ4F_isError(status)) {
            out.damaged = true;
            break;
        }
        at += inSize;
        produced += outRoom;
        if (status == 0) {
            out.ended = true;
            break;
        }
        if (inSize == 0 && outRoom == 0) {
            break;
        }
    }
    out.bytes.resize(produced);
    return out;
}

}  // namespace

Compression compressionOfMimeType(std::string_view mimeType) {
    for (const CompressionName& name : kCompressionNames) {
        if (sameAscii(mimeType, name.mimeType)) {
            return name.compression;
        }
    }
    return Compression::None;
}

// The first row that matches wins, so the table's order decides the answer: Bzip2 gives
// application/x-bzip, not its aliases. None has no row and gives an empty view.
std::string_view mimeTypeOfCompression(Compression compression) {
    for (const CompressionName& name : kCompressionNames) {
        if (name.compression == compression) {
            return name.mimeType;
        }
    }
    return {};
}

// Each test checks the length before it reads, so short or empty input falls through to None. The
// lzma test comes last because its signature is the weakest, a single fixed byte and a plausible
// size.
Compression compressionOfData(const unsigned char* data, std::size_t size) {
    const std::string_view head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 16));
    if (head.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        return Compression::Gzip;
    }
    if (head.size() >= 4 && head.substr(0, 3) == "BZh" && data[3] >= '1' && data[3] <= '9') {
        return Compression::Bzip2;
    }
    // The literal is split because "\xFD7" would be read as one longer hex escape, and the length
    // is given because the magic ends in a zero byte.
    if (head.size() >= 6 && std::memcmp(data,
                                        "\xFD"
                                        "7zXZ\0",
                                        6) == 0) {
        return Compression::Xz;
    }
    if (head.size() >= 4 && le32(data) == 0xFD2FB528u) {
        return Compression::Zstd;
    }
    if (head.size() >= 4 && (le32(data) == 0x184D2204u || le32(data) == 0x184C2102u)) {
        return Compression::Lz4;
    }
    if (head.size() >= 5 && head.substr(0, 4) == "LZIP" && data[4] == 1) {
        return Compression::Lzip;
    }
    // 13 bytes is the whole classic header: one of properties, four of dictionary size and eight
    // of uncompressed size.
    if (head.size() >= 13 && data[0] == 0x5D) {
        const std::uint32_t dictionary = le32(data + 1);
        // A power of two shares no bit with the number below it: 65536 & 65535 is 0, while 65537 &
        // 65536 is not. The lower bound also rejects 0, which would pass the bit test.
        if (dictionary >= 4096 && (dictionary & (dictionary - 1)) == 0) {
            return Compression::Lzma;
        }
    }
    return Compression::None;
}

Decompressed decompressPrefix(Compression compression, const unsigned char* data, std::size_t size,
                              std::size_t outputCap) {
    switch (compression) {
        case Compression::Gzip:
            // 15 is the largest deflate window, 32 KiB, and the added 16 makes zlib require a gzip
            // header and trailer.
            return inflateWith(15 + 16, data, size, outputCap);
        case Compression::Bzip2:
            return bunzip(data, size, outputCap);
        case Compression::Xz:
        case Compression::Lzma:
        case Compression::Lzip:
            return unlzma(compression, data, size, outputCap);
        case Compression::Zstd:
            return unzstd(data, size, outputCap);
        case Compression::Lz4:
            return unlz4(data, size, outputCap);
        case Compression::None:
            break;
    }
    // With no decoder to run, damaged is set so that the empty result is not taken for a stream
    // that holds nothing.
    Decompressed none;
    none.damaged = true;
    return none;
}

Decompressed inflateRawPrefix(const unsigned char* data, std::size_t size, std::size_t outputCap) {
    // A negative value selects raw deflate, without header or checksum, so only faults in the
    // deflate coding itself show as damaged.
    return inflateWith(-15, data, size, outputCap);
}

const std::vector<CompressedKind>& compressedKinds() {
    // Built once, on the first call, and kept until the program ends, so the reference stays
    // valid, as do the views of its literals that compressedKindOf returns.
    static const std::vector<CompressedKind> kinds = {
        {Compression::Gzip, "application/x-tar", "application/x-compressed-tar"},
        {Compression::Gzip, "application/x-cpio", "application/x-cpio-compressed"},
        {Compression::Gzip, "application/x-font-linux-psf", "application/x-gz-font-linux-psf"},
        {Compression::Gzip, "application/x-dvi", "application/x-gzdvi"},
        {Compression::Gzip, "application/pdf", "application/x-gzpdf"},
        {Compression::Gzip, "application/postscript", "application/x-gzpostscript"},
        {Compression::Gzip, "image/svg+xml", "image/svg+xml-compressed"},
        {Compression::Gzip, "image/x-eps", "image/x-gzeps"},
        {Compression::Bzip2, "application/x-tar", "application/x-bzip-compressed-tar"},
        {Compression::Bzip2, "application/x-dvi", "application/x-bzdvi"},
        {Compression::Bzip2, "application/pdf", "application/x-bzpdf"},
        {Compression::Bzip2, "application/postscript", "application/x-bzpostscript"},
        {Compression::Bzip2, "image/x-eps", "image/x-bzeps"},
        {Compression::Xz, "application/x-tar", "application/x-xz-compressed-tar"},
        {Compression::Xz, "application/pdf", "application/x-xzpdf"},
        {Compression::Xz, "application/x-raw-disk-image", "application/x-raw-disk-image-xz-compressed"},
        {Compression::Lzma, "application/x-tar", "application/x-lzma-compressed-tar"},
        {Compression::Zstd, "application/x-tar", "application/x-zstd-compressed-tar"},
        {Compression::Lz4, "application/x-tar", "application/x-lz4-compressed-tar"},
        {Compression::Lzip, "application/x-tar", "application/x-lzip-compressed-tar"},
        {Compression::Lzip, "application/pdf", "application/x-lzpdf"},
    };
    return kinds;
}

// Both halves of the pair must match: application/pdf in Gzip gives application/x-gzpdf, but in
// Lz4 it has no row and gives an empty view.
std::string_view compressedKindOf(Compression compression, std::string_view innerMimeType) {
    for (const CompressedKind& kind : compressedKinds()) {
        if (kind.compression == compression && sameAscii(innerMimeType, kind.inner)) {
            return kind.kind;
        }
    }
    return {};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
