// SPDX-License-Identifier: MIT
// Fuzz target of the OLE2 compound file reader: arbitrary bytes as a compound
// file, all in memory, as a file's first 512 bytes with reads of the rest, and
// as those bytes alone. Each answer must be one the reader lists, and a file
// costs at most the reads its bounds allow: per directory sector one read of it
// and, for the FAT entry after it, at most kOleMaxDifatSectors + 1 DIFAT reads
// and one of the entry; one more for a Word document's flags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DetectInput.h"
#include "detect/NALOUTOleContainer.h"

namespace d = NALO::TALVEN::UTILS::detail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::vector<std::string_view> named = d::oleKindsNamed();
    nalout_fuzz::DetectInput input(data, size, 512);
    nalout_fuzz::checkNamed("fuzz_detect_ole", d::oleKind(input.whole), named);
    nalout_fuzz::checkNamed("fuzz_detect_ole", d::oleKind(input.prefix), named);
    d::OleWalk walk;
    nalout_fuzz::checkNamed("fuzz_detect_ole", d::oleKind(input.file, &walk), named);
    const std::size_t bound = d::kOleMaxDirectorySectors * (d::kOleMaxDifatSectors + 3) + 1;
    if (walk.directorySectors > d::kOleMaxDirectorySectors || input.reads > bound) {
        nalout_fuzz::detectFail("fuzz_detect_ole", "reads beyond the bounds", std::to_string(input.reads) + " reads");
    }
    return 0;
}
