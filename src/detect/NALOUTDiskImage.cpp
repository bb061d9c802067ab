// SPDX-License-Identifier: MIT
#include "detect/NALOUTDiskImage.h"

#include <cstdint>
#include <cstring>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Recognises a raw disk image from its first sector and, for a GUID partition table, eight more
// bytes fetched through bytesAt. diskImageKind checks the size and the 55 AA ending first, because
// the two sector helpers read fixed offsets without checks of their own. It then tries gptHeaderAt
// at both sector sizes, and last partitionTable, provided filesystemBootSector does not claim the
// sector.
bool gptHeaderAt(const ByteSource& source, std::uint64_t offset) {
    std::vector<unsigned char> scratch;
    const std::string_view header = bytesAt(source, offset, 8, scratch);
    return header == "EFI PART";
}

bool partitionTable(const unsigned char* sector) {
    struct Span {
        std::uint32_t start, count;
    } used[4];
    int usedCount = 0;
    for (int i = 0; i < 4; ++i) {
        // The four entries start at 446, 462, 478 and 494 and end at 510, where the signature
        // begins.
        const unsigned char* entry = sector + 446 + 16 * i;
        const unsigned char flag = entry[0];
        const unsigned char type = entry[4];
        const std::uint32_t start = le32(entry + 8);
        const std::uint32_t count = le32(entry + 12);
        if (type == 0) {
            static const unsigned char zeros[16] = {};
            if (std::memcmp(entry, zeros, 16) != 0) {
                return false;
            }
            continue;
        }
        // The sum is widened to 64 bits so it cannot wrap. A partition may end exactly at sector
        // 2^32, so start 0xFFFFFFFF with count 1 passes.
        if ((flag != 0 && flag != 0x80) || start == 0 || count == 0 ||
            start + std::uint64_t(count) > 0xFFFFFFFFull + 1) {
            return false;
        }
        for (int j = 0; j < usedCount; ++j) {
            // Ranges are half open: 2048 sectors from 2048 and a partition starting at 4096 touch
            // but do not overlap.
            if (start < used[j].start + std::uint64_t(used[j].count) && used[j].start < start + std::uint64_t(count)) {
                return false;
            }
        }
        used[usedCount++] = {start, count};
    }
    // Four empty entries are well formed but describe no disk.
    return usedCount > 0;
}

// A FAT or NTFS volume's boot sector, which ends in 55 AA too.
bool filesystemBootSector(const unsigned char* sector) {
    return std::memcmp(sector + 3, "NTFS    ", 8) == 0 || std::memcmp(sector + 54, "FAT", 3) == 0 ||
           std::memcmp(sector + 82, "FAT32", 5) == 0 || std::memcmp(sector + 3, "EXFAT   ", 8) == 0;
}

}  // namespace

std::string_view diskImageKind(const ByteSource& source) {
    if (source.size < 512 || source.data[510] != 0x55 || source.data[511] != 0xAA) {
        return {};
    }
    // Tried before the filesystem test, so a GPT header counts whatever else the first sector
    // holds.
    if (gptHeaderAt(source, 512) || gptHeaderAt(source, 4096)) {
        return "application/x-raw-disk-image";
    }
    if (!filesystemBootSector(source.data) && partitionTable(source.data)) {
        return "application/x-raw-disk-image";
    }
    return {};
}

std::vector<std::string_view> diskImageKindsNamed() {
    return {"application/x-raw-disk-image"};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
