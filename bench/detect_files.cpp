// SPDX-License-Identifier: MIT
// For each file named, what the content detectors say of it, one line each:
//   PATH<TAB>ENCODING<TAB>DETECTOR=MIME ...
// ENCODING is the text encoding of its first 64 KiB; each detector that names a
// type is listed (zip, ole, json, xml, text, elf, der, rpm, disk, sqlite, and
// for a compressed stream, what its decompressed first bytes start as:
// "stream=COMPRESSION"). The detectors read the file's first 64 KiB and,
// through pread, whatever else they ask for. Used by bench/compare-encoding.sh
// and to look at the detectors' answers by hand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "detect/NALOUTByteSource.h"
#include "detect/NALOUTCompressedStream.h"
#include "detect/NALOUTDerKinds.h"
#include "detect/NALOUTDiskImage.h"
#include "detect/NALOUTElfKinds.h"
#include "detect/NALOUTJsonKinds.h"
#include "detect/NALOUTOleContainer.h"
#include "detect/NALOUTSourceRpm.h"
#include "detect/NALOUTSqliteKinds.h"
#include "detect/NALOUTTextEncoding.h"
#include "detect/NALOUTTextFormats.h"
#include "detect/NALOUTXmlKinds.h"
#include "detect/NALOUTZipContainer.h"

namespace d = NALO::TALVEN::UTILS::detail;

int main(int argc, char** argv) {
    std::vector<unsigned char> head(64 * 1024);
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        struct stat status;
        if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            if (fd >= 0) {
                close(fd);
            }
            std::printf("%s\tunreadable\n", argv[i]);
            continue;
        }
        const ssize_t got = pread(fd, head.data(), head.size(), 0);
        d::ByteSource source = d::ByteSource::ofPrefix(head.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
        source.totalSize = static_cast<std::uint64_t>(status.st_size);
        source.readAt = [fd](std::uint64_t offset, unsigned char* buffer, std::size_t length) -> std::size_t {
            const ssize_t n = pread(fd, buffer, length, static_cast<off_t>(offset));
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        };
        std::string line = std::string(argv[i]) + "\t" + std::string(d::textEncoding(source.data, source.size)) + "\t";
        auto add = [&line](const char* detector, std::string_view mime) {
            if (!mime.empty()) {
                line += std::string(detector) + "=" + std::string(mime) + " ";
            }
        };
        add("zip", d::zipKind(source));
        add("ole", d::oleKind(source));
        add("json", d::jsonKind(source));
        add("xml", d::xmlKind(source));
        add("text", d::textFormat(source));
        add("elf", d::elfKind(source));
        add("der", d::derKind(source));
        add("rpm", d::rpmKind(source));
        add("disk", d::diskImageKind(source));
        add("sqlite", d::sqliteKind(source));
        const d::Compression compression = d::compressionOfData(source.data, source.size);
        if (compression != d::Compression::None) {
            const d::Decompressed inner = d::decompressPrefix(compression, source.data, source.size);
            std::string first;
            for (std::size_t k = 0; k < inner.bytes.size() && k < 8; ++k) {
                const char c = inner.bytes[k];
                first += c >= 0x20 && c < 0x7F ? c : '.';
            }
            add("stream", std::string(d::mimeTypeOfCompression(compression)) + ":" +
                              std::to_string(inner.bytes.size()) + ":" + first);
        }
        std::printf("%s\n", line.c_str());
        close(fd);
    }
    return 0;
}
