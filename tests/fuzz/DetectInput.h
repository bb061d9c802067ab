// SPDX-License-Identifier: MIT
// What the content detectors' fuzz targets share: an input handed to a detector
// the three ways the library does (all of it in memory; a file's first bytes
// with reads of the rest, counted; the first bytes alone), and the check that
// a name is one the detector declares it can give.
#ifndef NALOUT_FUZZ_DETECT_INPUT_H
#define NALOUT_FUZZ_DETECT_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "detect/NALOUTByteSource.h"

namespace nalout_fuzz {

[[noreturn]] inline void detectFail(const char* target, const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s: %s: %.*s\n", target, what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

struct DetectInput {
    NALO::TALVEN::UTILS::detail::ByteSource whole;
    NALO::TALVEN::UTILS::detail::ByteSource file;
    NALO::TALVEN::UTILS::detail::ByteSource prefix;
    unsigned reads = 0;
    std::size_t bytesRead = 0;

    // `head`: how many first bytes the file and prefix sources get.
    DetectInput(const uint8_t* data, std::size_t size, std::size_t head) {
        using NALO::TALVEN::UTILS::detail::ByteSource;
        whole = ByteSource::ofBuffer(data, size);
        prefix = ByteSource::ofPrefix(data, std::min(head, size));
        file = prefix;
        file.totalSize = size;
        file.readAt = [this, data, size](std::uint64_t offset, unsigned char* buffer, std::size_t length) {
            ++reads;
            if (offset >= size) {
                return std::size_t(0);
            }
            const std::size_t n = std::min<std::size_t>(length, size - offset);
            std::copy(data + offset, data + offset + n, buffer);
            bytesRead += n;
            return n;
        };
    }
    DetectInput(const DetectInput&) = delete;
    DetectInput& operator=(const DetectInput&) = delete;
};

inline void checkNamed(const char* target, std::string_view name, const std::vector<std::string_view>& named) {
    if (!name.empty() && std::find(named.begin(), named.end(), name) == named.end()) {
        detectFail(target, "a name the detector does not list", name);
    }
}

}  // namespace nalout_fuzz

#endif  // NALOUT_FUZZ_DETECT_INPUT_H
