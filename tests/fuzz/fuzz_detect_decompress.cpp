// SPDX-License-Identifier: MIT
// Fuzz target of the bounded decompression: the first byte of an input chooses
// the compression (or raw deflate) and the second the output cap, the rest is
// the stream. Whatever the stream, the output stays within the cap, the
// library's limit and kMaxExpansion bytes per byte of input; the compression the
// rest starts as, and the compressed kind of a few inner types, are asked too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DetectInput.h"
#include "detect/NALOUTCompressedStream.h"

namespace d = NALO::TALVEN::UTILS::detail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const unsigned choice = data[0] % 8;
    const std::size_t cap = std::size_t(data[1]) * 512 + 1;
    const uint8_t* stream = data + 2;
    const std::size_t length = size - 2;
    const d::Decompressed out = choice == 7
                                    ? d::inflateRawPrefix(stream, length, cap)
                                    : d::decompressPrefix(static_cast<d::Compression>(choice + 1), stream, length, cap);
    if (out.bytes.size() > cap || out.bytes.size() > d::kDecompressedOutputLimit ||
        out.bytes.size() > length * d::kMaxExpansion) {
        nalout_fuzz::detectFail("fuzz_detect_decompress", "more output than allowed",
                                std::to_string(out.bytes.size()) + " bytes from " + std::to_string(length));
    }
    const d::Compression found = d::compressionOfData(stream, length);
    if (found != d::Compression::None) {
        const d::Decompressed again = d::decompressPrefix(found, stream, length);
        if (again.bytes.size() > d::kDecompressedOutputDefault) {
            nalout_fuzz::detectFail("fuzz_detect_decompress", "more than the default output", "");
        }
        for (const char* inner : {"application/x-tar", "application/pdf", "text/plain"}) {
            (void)d::compressedKindOf(found, inner);
        }
    }
    return 0;
}
