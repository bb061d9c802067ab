// SPDX-License-Identifier: MIT
// Fuzz target of the content detectors that read a format's structure from the
// first bytes: JSON, XML document elements, text formats, ELF, DER, source RPM,
// raw disk images, SQLite schemas, and the text encoding. Each gets the input
// all in memory, as a file's first 1 KiB with reads of the rest, and as those
// bytes alone; every answer must be one the detector lists.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DetectInput.h"
#include "detect/NALOUTDerKinds.h"
#include "detect/NALOUTDiskImage.h"
#include "detect/NALOUTElfKinds.h"
#include "detect/NALOUTJsonKinds.h"
#include "detect/NALOUTSourceRpm.h"
#include "detect/NALOUTSqliteKinds.h"
#include "detect/NALOUTTextEncoding.h"
#include "detect/NALOUTTextFormats.h"
#include "detect/NALOUTXmlKinds.h"

namespace d = NALO::TALVEN::UTILS::detail;

namespace {

struct Detector {
    const char* name;
    std::string_view (*detect)(const d::ByteSource&);
    std::vector<std::string_view> named;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const Detector detectors[] = {
        {"json", d::jsonKind, d::jsonKindsNamed()},
        {"xml", d::xmlKind, d::xmlKindsNamed()},
        {"text", d::textFormat, d::textFormatsNamed()},
        {"elf", d::elfKind, d::elfKindsNamed()},
        {"der", d::derKind, d::derKindsNamed()},
        {"rpm", d::rpmKind, d::rpmKindsNamed()},
        {"disk", d::diskImageKind, d::diskImageKindsNamed()},
        {"sqlite", d::sqliteKind, d::sqliteKindsNamed()},
    };
    nalout_fuzz::DetectInput input(data, size, 1024);
    for (const Detector& detector : detectors) {
        for (const d::ByteSource* source : {&input.whole, &input.file, &input.prefix}) {
            nalout_fuzz::checkNamed(detector.name, detector.detect(*source), detector.named);
        }
    }
    static const std::vector<std::string_view> encodings = d::textEncodingsNamed();
    const std::string_view encoding = d::textEncoding(data, size);
    if (encoding.empty()) {
        nalout_fuzz::detectFail("encoding", "no name", "");
    }
    nalout_fuzz::checkNamed("encoding", encoding, encodings);
    // Reads: the ELF headers and dynamic section, a disk's GPT header, and the
    // schema's pages (16 children and the first).
    if (input.reads > 2 * 2 + 2 + d::kSqliteMaxSchemaPages + 1) {
        nalout_fuzz::detectFail("formats", "too many reads", std::to_string(input.reads));
    }
    return 0;
}
