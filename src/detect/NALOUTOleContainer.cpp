// SPDX-License-Identifier: MIT
#include "detect/NALOUTOleContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Finds the MIME type of the document in a compound file from the entries directly under its root.
// oleKind drives a CompoundFile in a fixed order: readHeader sets the sector geometry,
// readDirectory uses it to copy the directory chain into directory_, and rootChildren and
// wordTemplate then work on those copied entries. A stream name gives a first answer, a known
// class identifier in entry 0 replaces it, and a flag in the Word stream can turn it into the
// template type. Both sides fill the same OleWalk, which is copied out to the caller at the end,
// also when the header is refused.
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Numbers above this are markers such as end-of-chain or free, not places in the file. Comparing
// with it is also what ends the loop in readDirectory.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFF9u;
// A 512-byte sector holds 4 entries, a 4096-byte one 32. Offsets used within an entry: name 0,
// name length 64, type 66, siblings 68 and 72, child 76, class 80, start sector 116, size 120.
constexpr std::size_t kEntrySize = 128;
// Works as a refusal in both number spaces: as a sector it lies above kMaxRegularSector, and as an
// entry index it lies past entries().
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

// A class identifier as its 16 bytes are stored: the first three fields little-endian.
struct ClassId {
    unsigned char bytes[16];
};
// The last field goes in high byte first, unlike the other three: 0x00020906 becomes 06 09 02 00,
// while 0xC000000000000046 starts with C0 and ends with 46. The result can be compared with the
// file's bytes by memcmp.
constexpr ClassId classId(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint64_t d) {
    return ClassId{
        {static_cast<unsigned char>(a), static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a >> 16),
         static_cast<unsigned char>(a >> 24), static_cast<unsigned char>(b), static_cast<unsigned char>(b >> 8),
         static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(d >> 56),
         static_cast<unsigned char>(d >> 48), static_cast<unsigned char>(d >> 40), static_cast<unsigned char>(d >> 32),
         static_cast<unsigned char>(d >> 24), static_cast<unsigned char>(d >> 16), static_cast<unsigned char>(d >> 8),
         static_cast<unsigned char>(d)}};
}

// The type is a string literal, so the view that oleKind returns outlives the file and the walk.
struct ClassKind {
    ClassId id;
    const char* mimeType;
};

// Root class identifiers that name the document alone.
const ClassKind kClassKinds[] = {
    {classId(0x000C1084, 0, 0, 0xC000000000000046), "application/x-msi"},
    {classId(0x00020906, 0, 0, 0xC000000000000046), "application/msword"},
    {classId(0x00020900, 0, 0, 0xC000000000000046), "application/msword"},
    {classId(0x00020820, 0, 0, 0xC000000000000046), "application/vnd.ms-excel"},
    {classId(0x00020810, 0, 0, 0xC000000000000046), "application/vnd.ms-excel"},
    {classId(0x64818D10, 0x4F9B, 0x11CF, 0x86EA00AA00B929E8), "application/vnd.ms-powerpoint"},
    {classId(0x00021201, 0, 0, 0x00C0000000000046), "application/vnd.ms-publisher"},
    {classId(0x00021A14, 0, 0, 0xC000000000000046), "application/vnd.visio"},
};

struct StreamKind {
    const char* name;
    const char* mimeType;
};

// Streams or storages of the root that name the document, in this order.
const StreamKind kStreamKinds[] = {
    {"WordDocument", "application/msword"},     {"Workbook", "application/vnd.ms-excel"},
    {"Book", "application/vnd.ms-excel"},       {"PowerPoint Document", "application/vnd.ms-powerpoint"},
    {"VisioDocument", "application/vnd.visio"}, {"Quill", "application/vnd.ms-publisher"},
    {"MatOST", "application/vnd.ms-works"},
};

// An entry's name in ASCII ('?' for what is not), from its UTF-16 bytes.
std::string entryName(const unsigned char* entry) {
    // The stored length is in bytes and counts the terminating zero, so "Book" has 10. The cap of
    // 64 is the size of the name field and keeps a larger value from reading into the fields after
    // it.
    std::size_t length = le16(entry + 64);
    length = std::min<std::size_t>(length, 64);
    std::string name;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        const std::uint16_t unit = le16(entry + i);
        if (unit == 0) {
            break;
        }
        // No name in kStreamKinds contains '?', so a name with a replaced character matches none
        // of them.
        name += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return name;
}

// Keeps references to the source and the walk, which must outlive it. The other methods rely on
// readHeader having returned true.
class CompoundFile {
  public:
    CompoundFile(const ByteSource& source, OleWalk& walk) : source_(source), walk_(walk) {}

    bool readHeader() {
        // The 512 bytes cover the fixed fields below and also the header's 109 FAT sector numbers,
        // which next() reads without a further check: 0x4C + 4 * 109 = 512.
        if (source_.size < 512 || std::memcmp(source_.data, kSignature, 8) != 0) {
            return false;
        }
        const unsigned char* h = source_.data;
        const unsigned shift = le16(h + 0x1E);
        // 0xFFFE is the little-endian mark. Allowing just shifts 9 and 12 (512 and 4096 bytes)
        // keeps the later shifts and divisions by the sector size in range.
        if (le16(h + 0x1C) != 0xFFFE || (shift != 9 && shift != 12)) {
            return false;
        }
        sectorShift_ = shift;
        sectorSize_ = std::size_t(1) << shift;
        fatSectors_ = le32(h + 0x2C);
        firstDirectory_ = le32(h + 0x30);
        miniCutoff_ = le32(h + 0x38);
        firstDifat_ = le32(h + 0x44);
        difatSectors_ = le32(h + 0x48);
        walk_.headerValid = true;
        return true;
    }

    // The bytes of a regular sector (what of them the data holds).
    std::string_view sector(std::uint32_t number, std::vector<unsigned char>& scratch) {
        if (number > kMaxRegularSector) {
            return {};
        }
        // The header takes the place of one sector, hence the + 1: with shift 9, sector 0 starts
        // at 512 and sector 3 at 2048. The number is widened first because a high one shifted by
        // 12 does not fit 32 bits.
        const std::uint64_t offset = (std::uint64_t(number) + 1) << sectorShift_;
        if (source_.totalSize && offset >= *source_.totalSize) {
            return {};
        }
        return bytesAt(source_, offset, sectorSize_, scratch, &walk_.reads);
    }

    // The FAT entry of sector `number`, or ENDOFCHAIN where it cannot be had.
    std::uint32_t next(std::uint32_t number) {
        // With 512-byte sectors a FAT sector has 128 entries, so sector 300 is entry 44 of FAT
        // sector 2, at byte 176 in it.
        const std::uint32_t perSector = static_cast<std::uint32_t>(sectorSize_ / 4);
        const std::uint32_t fatIndex = number / perSector;
        if (fatIndex >= fatSectors_) {
            return kNoStream;
        }
        std::uint32_t fatSector;
        if (fatIndex < 109) {
            fatSector = le32(source_.data + 0x4C + 4 * fatIndex);
        } else {
            // The DIFAT chain: each sector lists perSector - 1 FAT sectors, then the next.
            std::uint32_t index = fatIndex - 109;
            std::uint32_t difat = firstDifat_;
            std::size_t hops = 0;
            std::vector<unsigned char> scratch;
            // Skips whole DIFAT sectors. With 512-byte sectors each lists 127, so FAT index 300
            // gives index 191, and after one hop slot 64 of the second sector. The hop limits end
            // a chain that loops.
            while (index >= perSector - 1) {
                if (++hops > kOleMaxDifatSectors || hops > difatSectors_) {
                    return kNoStream;
                }
                const std::string_view bytes = sector(difat, scratch);
                // The link to the next DIFAT sector is in the last four bytes, so a sector cut
                // short cannot be used.
                if (bytes.size() < sectorSize_) {
                    return kNoStream;
                }
                difat = le32(bytesOf(bytes) + sectorSize_ - 4);
                index -= perSector - 1;
            }
            const std::string_view bytes = sector(difat, scratch);
            if (bytes.size() < sectorSize_) {
                return kNoStream;
            }
            fatSector = le32(bytesOf(bytes) + 4 * index);
        }
        if (fatSector > kMaxRegularSector) {
            return kNoStream;
        }
        std::vector<unsigned char> scratch;
        const std::uint64_t offset = ((std::uint64_t(fatSector) + 1) << sectorShift_) + 4 * (number % perSector);
        const std::string_view entry = bytesAt(source_, offset, 4, scratch, &walk_.reads);
        return entry.size() == 4 ? le32(bytesOf(entry)) : kNoStream;
    }

    // The directory's sectors, bounded, each once.
    void readDirectory() {
        std::uint32_t number = firstDirectory_;
        std::vector<std::uint32_t> seen;
        std::vector<unsigned char> scratch;
        while (number <= kMaxRegularSector && seen.size() < kOleMaxDirectorySectors) {
            if (std::find(seen.begin(), seen.end(), number) != seen.end()) {
                break;  // a loop
            }
            seen.push_back(number);
            const std::string_view bytes = sector(number, scratch);
            if (bytes.size() < kEntrySize) {
                break;
            }
            // Copies whole entries alone, so directory_ stays a multiple of 128 bytes and entry()
            // has all the fields behind its pointer. The copy is needed because scratch is used
            // again for the next sector.
            directory_.insert(directory_.end(), bytes.begin(),
                              bytes.begin() + (bytes.size() / kEntrySize) * kEntrySize);
            ++walk_.directorySectors;
            // A short sector means the data ends here; what it held is kept, but the chain is not
            // followed further.
            if (bytes.size() < sectorSize_) {
                break;
            }
            number = next(number);
        }
        walk_.entries = static_cast<unsigned>(directory_.size() / kEntrySize);
    }

    std::size_t entries() const { return directory_.size() / kEntrySize; }
    // The index must be below entries(). The pointer leads into directory_, so it holds once
    // readDirectory has finished growing it.
    const unsigned char* entry(std::size_t index) const {
        return reinterpret_cast<const unsigned char*>(directory_.data()) + index * kEntrySize;
    }

    // The root's children: the red-black tree under its child, walked with an
    // explicit stack, each entry once.
    std::vector<std::size_t> rootChildren() const {
        std::vector<std::size_t> children;
        // Type 5 is the root storage; without it in entry 0 there is no tree to start from.
        if (entries() == 0 || entry(0)[66] != 5) {
            return children;
        }
        std::vector<bool> visited(entries(), false);
        std::vector<std::uint32_t> stack{le32(entry(0) + 76)};
        // Marking the root first keeps a link back to entry 0 from listing the root as its own
        // child.
        visited[0] = true;
        while (!stack.empty()) {
            const std::uint32_t index = stack.back();
            stack.pop_back();
            // Absent siblings are stored as 0xFFFFFFFF and drop out here as past the end, as do
            // damaged links.
            if (index >= entries() || visited[index]) {
                continue;
            }
            visited[index] = true;
            children.push_back(index);
            // Follows the two siblings but not the child link at 76, so what lies inside a nested
            // storage is not listed. The order is that of the stack, not of the names.
            stack.push_back(le32(entry(index) + 68));
            stack.push_back(le32(entry(index) + 72));
        }
        return children;
    }

    // Whether a Word document's stream says it is a template (the FIB's fDot).
    bool wordTemplate(std::size_t index) {
        const unsigned char* e = entry(index);
        const std::uint32_t start = le32(e + 116);
        const std::uint32_t size = le32(e + 120);
        // Below the cutoff the start number counts mini sectors, so the offset computed from it as
        // a regular sector would be wrong. The 12 bytes are needed to reach the flag at byte 10.
        if (size < miniCutoff_ || size < 12) {
            return false;  // in the mini stream: not looked at
        }
        std::vector<unsigned char> scratch;
        const std::uint64_t offset = (std::uint64_t(start) + 1) << sectorShift_;
        if (start > kMaxRegularSector) {
            return false;
        }
        const std::string_view fib = bytesAt(source_, offset, 16, scratch, &walk_.reads);
        // The flag is believed only behind one of the two Word signatures. It lies in the stream's
        // first sector, so no FAT chain has to be followed.
        if (fib.size() < 12 || (le16(bytesOf(fib)) != 0xA5EC && le16(bytesOf(fib)) != 0xA5DC)) {
            return false;
        }
        return (bytesOf(fib)[10] & 0x01) != 0;
    }

  private:
    const ByteSource& source_;
    OleWalk& walk_;
    unsigned sectorShift_ = 9;
    std::size_t sectorSize_ = 512;
    std::uint32_t fatSectors_ = 0;
    std::uint32_t firstDirectory_ = kNoStream;
    std::uint32_t miniCutoff_ = 4096;
    std::uint32_t firstDifat_ = kNoStream;
    std::uint32_t difatSectors_ = 0;
    std::string directory_;
};

}  // namespace

std::string_view oleKind(const ByteSource& source, OleWalk* walkOut) {
    OleWalk walk;
    CompoundFile file(source, walk);
    std::string_view kind;
    if (file.readHeader()) {
        file.readDirectory();
        const std::vector<std::size_t> children = file.rootChildren();
        walk.rootChildren = static_cast<unsigned>(children.size());
        std::size_t wordStream = SIZE_MAX;
        // The table is the outer loop, so its order decides: a root with both WordDocument and
        // Workbook is Word, wherever they stand in the tree.
        for (const StreamKind& stream : kStreamKinds) {
            for (std::size_t child : children) {
                if (entryName(file.entry(child)) == stream.name) {
                    kind = stream.mimeType;
                    if (kind == std::string_view("application/msword")) {
                        wordStream = child;
                    }
                    break;
                }
            }
            if (!kind.empty()) {
                break;
            }
        }
        // The directory may have given no entries at all, and entry(0) would then point at
        // nothing.
        if (file.entries() > 0) {
            const unsigned char* root = file.entry(0);
            for (const ClassKind& classKind : kClassKinds) {
                if (std::memcmp(root + 80, classKind.id.bytes, 16) == 0) {
                    // The class settles it, over streams that an embedded object
                    // or an odd writer left (an installer is never a document).
                    kind = classKind.mimeType;
                    break;
                }
            }
        }
        // Tested again because the class may have replaced the kind: a WordDocument stream under
        // the installer class stays an installer. The class can also say Word where no such stream
        // exists, and wordStream is then still SIZE_MAX.
        if (kind == std::string_view("application/msword") && wordStream != SIZE_MAX && file.wordTemplate(wordStream)) {
            kind = "application/msword-template";
        }
    }
    if (walkOut != nullptr) {
        *walkOut = walk;
    }
    return kind;
}

std::vector<std::string_view> oleKindsNamed() {
    // The template type is in neither table, so it is added by hand.
    std::vector<std::string_view> names{"application/msword-template"};
    for (const ClassKind& kind : kClassKinds) {
        names.push_back(kind.mimeType);
    }
    for (const StreamKind& kind : kStreamKinds) {
        names.push_back(kind.mimeType);
    }
    // Sorting brings equal names together, since unique drops just neighbouring repeats;
    // application/msword comes from three rows.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
