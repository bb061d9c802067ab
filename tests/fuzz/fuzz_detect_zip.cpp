// SPDX-License-Identifier: MIT
// Fuzz target of the ZIP container reader: arbitrary bytes as an archive, all
// in memory, as a file's first 4 KiB with reads of the rest, and as those 4 KiB
// alone. Each answer must be one the reader lists; a file costs at most the
// tail read and two reads of an entry (a local header and its data), each within
// its bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DetectInput.h"
#include "detect/NALOUTZipContainer.h"

namespace d = NALO::TALVEN::UTILS::detail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::vector<std::string_view> named = d::zipKindsNamed();
    nalout_fuzz::DetectInput input(data, size, 4096);
    nalout_fuzz::checkNamed("fuzz_detect_zip", d::zipKind(input.whole), named);
    nalout_fuzz::checkNamed("fuzz_detect_zip", d::zipKind(input.prefix), named);
    d::ZipWalk walk;
    nalout_fuzz::checkNamed("fuzz_detect_zip", d::zipKind(input.file, &walk), named);
    if (input.reads > 3 || input.bytesRead > d::kZipTailRead + d::kZipEntryRead + 30) {
        nalout_fuzz::detectFail("fuzz_detect_zip", "reads beyond the bounds",
                                std::to_string(input.reads) + " reads, " + std::to_string(input.bytesRead) + " bytes");
    }
    if (walk.localEntries > d::kZipMaxEntries || walk.centralEntries > d::kZipMaxEntries) {
        nalout_fuzz::detectFail("fuzz_detect_zip", "more entries than the bound", std::to_string(walk.centralEntries));
    }
    return 0;
}
