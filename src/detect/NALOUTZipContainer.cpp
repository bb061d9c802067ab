// SPDX-License-Identifier: MIT
#include "detect/NALOUTZipContainer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "detect/NALOUTCompressedStream.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Tells which document or package format a ZIP archive is, from its entry names and a few bytes of
// content. zipKind first walks the local headers in the bytes already at hand; if these do not
// reach the central directory and no known mimetype entry was found, it walks the directory at the
// end of the data. Both walks pass names to note, which turns them into flags and counts in
// Evidence, while ZipWalk records how much was seen. The answer then comes from the mimetype text,
// else from [Content_Types].xml, else from the flags, where the order of the tests decides between
// overlapping formats.
constexpr std::uint32_t kLocalSignature = 0x04034B50u;
// The signatures are compared with little-endian reads, so 0x02014B50 stands in the data as the
// bytes 50 4B 01 02, which start with "PK".
constexpr std::uint32_t kCentralSignature = 0x02014B50u;
constexpr std::uint32_t kEndSignature = 0x06054B50u;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064B50u;
constexpr std::uint32_t kEnd64Signature = 0x06064B50u;
// These sizes cover the fixed part of each record only. Names, extra fields and comments of
// variable length follow it, so a record has to be measured from its own length fields.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;

// A text shorter than head gives a shorter substr, which compares unequal, so no length check is
// needed.
bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}
// Only text is lowered, so tail has to be passed in lower case: "A.JPG" matches ".jpg", but a tail
// of ".JPG" would match nothing that holds letters.
bool endsWithAsciiCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) {
        return false;
    }
    text = text.substr(text.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[i];
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != tail[i]) {
            return false;
        }
    }
    return true;
}

// Where an entry's data is, to read its first bytes.
struct EntryPlace {
    bool known = false;
    // Offset from the first byte of the source, not of the archive: the directory walk adds the
    // length of any leading data before storing it here.
    std::uint64_t localHeader = 0;
    std::uint64_t compressedSize = 0;
    // entryPrefix handles 0 (stored) and 8 (deflated); another method gives an empty prefix, and
    // zipKind falls back on the names.
    std::uint16_t method = 0;
};

// What the names told, in flags and counts: no name is kept.
struct Evidence {
    bool contentTypes = false;
    bool word = false, xl = false, ppt = false, visio = false;
    // These mark the main part of each document. They give the plain kind when the content type
    // cannot be read or is not in the table.
    bool wordDocument = false, workbook = false, presentation = false, visioDocument = false;
    bool jarManifest = false, androidManifest = false, dex = false, resources = false;
    bool installRdf = false, mozillaSignature = false;
    bool description = false, odfManifest = false;
    bool model3mf = false, xps = false, kml = false;
    // iwa alone makes the archive a Pages document; keynote and numbers only refine that answer
    // and mean nothing without iwa.
    bool iwa = false, keynote = false, numbers = false;
    bool passJson = false, manifestJson = false;
    bool comicInfo = false;
    // The three counts divide the noted files by extension. The FictionBook rule and the
    // image-only comic rule both need otherFiles to be 0, so one unrelated file rules them out.
    unsigned images = 0, fb2 = 0, otherFiles = 0;
    std::string mimetype;  // the content of a first entry named mimetype, stored
    EntryPlace contentTypesPlace;
};

// Sets at most one flag from the exact, case-sensitive names or folders, then usually goes on to
// count the entry by extension. So "word/media/image1.png" sets word and also adds one to images.
// Calling it twice for the same entry leaves the flags as they were but doubles the counts, so
// each walk needs its own Evidence.
void note(Evidence& e, std::string_view name) {
    // An overlong name is not examined, but it still counts as another file, so that it keeps an
    // archive from passing as one made of images only.
    if (name.size() > kZipNameLimit) {
        name = name.substr(0, kZipNameLimit);
        ++e.otherFiles;
        return;
    }
    if (name.empty() || name.back() == '/') {
        return;  // a directory
    }
    if (name == "[Content_Types].xml") {
        e.contentTypes = true;
    } else if (startsWith(name, "word/")) {
        e.word = true;
        e.wordDocument |= name == "word/document.xml";
    } else if (startsWith(name, "xl/")) {
        e.xl = true;
        e.workbook |= name == "xl/workbook.xml" || name == "xl/workbook.bin";
    } else if (startsWith(name, "ppt/")) {
        e.ppt = true;
        e.presentation |= name == "ppt/presentation.xml";
    } else if (startsWith(name, "visio/")) {
        e.visio = true;
        e.visioDocument |= name == "visio/document.xml";
    } else if (name == "META-INF/MANIFEST.MF") {
        e.jarManifest = true;
    } else if (name == "AndroidManifest.xml") {
        e.androidManifest = true;
    } else if (name == "classes.dex") {
        e.dex = true;
    } else if (name == "resources.arsc") {
        e.resources = true;
    } else if (name == "install.rdf") {
        e.installRdf = true;
    } else if (name == "META-INF/mozilla.rsa" || name == "META-INF/cose.sig") {
        e.mozillaSignature = true;
    } else if (name == "description.xml") {
        e.description = true;
    } else if (name == "META-INF/manifest.xml") {
        e.odfManifest = true;
    } else if (name == "3D/3dmodel.model" || name == "3D/3DModel.model") {
        e.model3mf = true;
    } else if (name == "FixedDocSeq.fdseq" || name == "FixedDocumentSequence.fdseq") {
        e.xps = true;
    } else if (name == "Index/Document.iwa") {
        e.iwa = true;
    } else if (startsWith(name, "Index/Slide") || startsWith(name, "Index/MasterSlide")) {
        e.keynote = true;
    } else if (name == "Index/CalculationEngine.iwa" || startsWith(name, "Index/Tables/")) {
        e.numbers = true;
    } else if (name == "pass.json") {
        e.passJson = true;
    } else if (name == "manifest.json") {
        e.manifestJson = true;
    } else if (name == "ComicInfo.xml") {
        e.comicInfo = true;
        // ComicInfo.xml describes the images beside it, so it is left out of the counts.
        return;
    }
    // Only a .kml file at the top level counts; one inside a folder, such as "data/a.kml", leaves
    // the flag alone.
    if (name.find('/') == std::string_view::npos && endsWithAsciiCase(name, ".kml")) {
        e.kml = true;
    }
    if (endsWithAsciiCase(name, ".jpg") || endsWithAsciiCase(name, ".jpeg") || endsWithAsciiCase(name, ".png") ||
        endsWithAsciiCase(name, ".gif") || endsWithAsciiCase(name, ".webp") || endsWithAsciiCase(name, ".bmp")) {
        ++e.images;
    } else if (endsWithAsciiCase(name, ".fb2")) {
        ++e.fb2;
    } else {
        ++e.otherFiles;
    }
}

// The local headers within the first bytes, from the start, each after the last.
// Returns whether the walk reached the central directory (every entry seen).
bool walkLocalHeaders(const ByteSource& source, Evidence& e, ZipWalk& walk) {
    const unsigned char* data = source.data;
    std::size_t at = 0;
    // The entry limit bounds the work on a long archive. Leaving the loop by either condition
    // returns false, since entries may remain that were not seen.
    while (walk.localEntries < kZipMaxEntries && at + 4 <= source.size) {
        const std::uint32_t signature = le32(data + at);
        // An archive without entries starts straight with the end record, and this counts as
        // having seen everything.
        if (signature == kCentralSignature || signature == kEndSignature) {
            return true;
        }
        if (signature != kLocalSignature || at + kLocalHeaderSize > source.size) {
            return false;
        }
        const unsigned char* header = data + at;
        const std::uint16_t flags = le16(header + 6);
        const std::uint16_t method = le16(header + 8);
        const std::uint32_t compressedSize = le32(header + 18);
        const std::size_t nameLength = le16(header + 26);
        const std::size_t extraLength = le16(header + 28);
        const std::size_t nameAt = at + kLocalHeaderSize;
        // The check above ensures nameAt is not past source.size, so the subtraction cannot wrap.
        if (nameLength > source.size - nameAt) {
            return false;
        }
        const std::string_view name(reinterpret_cast<const char*>(data + nameAt), nameLength);
        ++walk.localEntries;
        note(e, name);
        // The extra field can reach past the bytes at hand; dataAt is compared with source.size
        // before anything is read there.
        const std::size_t dataAt = nameAt + nameLength + extraLength;
        // The mimetype text counts only as the first entry, stored without compression, short, and
        // wholly within the bytes at hand. Then it can be copied as it is.
        if (walk.localEntries == 1 && name == "mimetype" && method == 0 && compressedSize <= 128 &&
            dataAt <= source.size && compressedSize <= source.size - dataAt) {
            e.mimetype.assign(reinterpret_cast<const char*>(data + dataAt), compressedSize);
        }
        // With flag bit 3 set, the sizes come after the data and the header's size field cannot be
        // used, so the place is left for the directory to give.
        if (name == "[Content_Types].xml" && !e.contentTypesPlace.known && (flags & 8) == 0) {
            e.contentTypesPlace = {true, at, compressedSize, method};
        }
        // Sizes that follow the data, or that ZIP64 holds elsewhere: the next
        // header's place is not known.
        if ((flags & 8) != 0 || compressedSize == 0xFFFFFFFFu) {
            return false;
        }
        // Added in 64 bits so that a large size cannot wrap a 32-bit size_t and send the walk
        // backwards. A header at 0 with an 8-byte name, no extra field and 20 bytes of data gives
        // dataAt 38 and next 58.
        const std::uint64_t next = std::uint64_t(dataAt) + compressedSize;
        if (next > source.size) {
            return false;
        }
        at = static_cast<std::size_t>(next);
    }
    return false;
}

// The central directory, from the end of the data: one read of its tail.
void walkCentralDirectory(const ByteSource& source, Evidence& e, ZipWalk& walk) {
    // The directory is found from the end, so an unknown total size rules this walk out, as does
    // data that goes on past the bytes at hand with no way to read further.
    if (!source.totalSize || *source.totalSize < kEndSize) {
        return;
    }
    const std::uint64_t total = *source.totalSize;
    if (!source.readAt && total > source.size) {
        return;
    }
    const std::uint64_t tailStart = total > kZipTailRead ? total - kZipTailRead : 0;
    std::vector<unsigned char> scratch;
    const std::string_view tail =
        bytesAt(source, tailStart, static_cast<std::size_t>(total - tailStart), scratch, &walk.reads);
    if (tail.size() < kEndSize) {
        return;
    }
    const unsigned char* t = bytesOf(tail);
    // The end record, searched backwards over the largest comment it can have.
    std::size_t end = tail.size() - kEndSize + 1;
    // The comment length is a 16-bit field, so the record starts at most 22 + 65535 bytes before
    // the end. For a tail of 70000 bytes, lowest is 4443.
    const std::size_t lowest = tail.size() > kEndSize + 0xFFFF ? tail.size() - kEndSize - 0xFFFF : 0;
    bool found = false;
    // end starts one too high because the test decrements it: a tail of 100 bytes sets it to 79,
    // and the first offset looked at is 78, the last place where 22 bytes still fit.
    while (end-- > lowest) {
        // The comment length has to reach exactly to the end of the tail, so signature bytes that
        // happen to lie inside a comment are passed over.
        if (le32(t + end) == kEndSignature && le16(t + end + 20) == tail.size() - end - kEndSize) {
            found = true;
            break;
        }
    }
    if (!found) {
        // A comment that lies about its length: the last signature will do.
        end = tail.size() - kEndSize + 1;
        while (end-- > lowest) {
            if (le32(t + end) == kEndSignature) {
                found = true;
                break;
            }
        }
    }
    if (!found) {
        return;
    }
    walk.centralDirectoryFound = true;
    std::uint64_t entries = le16(t + end + 10);
    std::uint64_t directorySize = le32(t + end + 12);
    std::uint64_t directoryOffset = le32(t + end + 16);
    std::size_t directoryEnd = end;
    // Fields at their largest value say that the real numbers are in the ZIP64 end record. Its
    // locator takes the 20 bytes just before the end record.
    if ((entries == 0xFFFF || directoryOffset == 0xFFFFFFFFu || directorySize == 0xFFFFFFFFu) && end >= 20 &&
        le32(t + end - 20) == kEnd64LocatorSignature) {
        const std::uint64_t end64 = le64(t + end - 20 + 8);
        // The 56 bytes of the ZIP64 record have to lie within the tail and before the locator. If
        // they do not, or the signature differs, the values from the plain end record stay in use.
        if (end64 >= tailStart && end64 - tailStart + 56 <= end - 20 &&
            le32(t + (end64 - tailStart)) == kEnd64Signature) {
            const unsigned char* record = t + (end64 - tailStart);
            entries = le64(record + 32);
            directorySize = le64(record + 40);
            directoryOffset = le64(record + 48);
            // With ZIP64, the directory is followed by this record and not by the plain end
            // record, so the end used to work back to its start moves as well.
            directoryEnd = static_cast<std::size_t>(end64 - tailStart);
        }
    }
    // Data before the archive (a self-extracting stub) moves every offset: the
    // directory ends where the end record starts.
    const std::uint64_t endAt = tailStart + directoryEnd;
    // Trusting the size over the offset finds the directory even when data precedes the archive.
    // If it ends at 1000 and is 100 long, it starts at 900; a stored offset of 700 then gives a
    // bias of 200, to be added to each local header offset that is kept. A size larger than endAt
    // cannot be right, so the stored offset is used with no bias.
    std::uint64_t directoryAt = directorySize <= endAt ? endAt - directorySize : directoryOffset;
    const std::uint64_t bias = directoryAt >= directoryOffset ? directoryAt - directoryOffset : 0;
    std::size_t at;
    bool fromStart = true;
    if (directoryAt >= tailStart) {
        at = static_cast<std::size_t>(directoryAt - tailStart);
    } else {
        // A directory larger than the tail read: its entries from the first
        // whole one in the tail.
        fromStart = false;
        at = 0;
        while (at + 4 <= directoryEnd && le32(t + at) != kCentralSignature) {
            ++at;
        }
    }
    std::uint64_t read = 0;
    while (at + kCentralHeaderSize <= directoryEnd && le32(t + at) == kCentralSignature &&
           walk.centralEntries < kZipMaxEntries) {
        const unsigned char* header = t + at;
        const std::uint16_t method = le16(header + 10);
        const std::uint16_t flags = le16(header + 8);
        std::uint64_t compressedSize = le32(header + 20);
        const std::size_t nameLength = le16(header + 28);
        const std::size_t extraLength = le16(header + 30);
        const std::size_t commentLength = le16(header + 32);
        std::uint64_t localHeader = le32(header + 42);
        const std::size_t nameAt = at + kCentralHeaderSize;
        // The loop condition keeps nameAt at or below directoryEnd, so this subtraction cannot
        // wrap.
        if (nameLength > directoryEnd - nameAt) {
            break;
        }
        const std::string_view name(reinterpret_cast<const char*>(t + nameAt), nameLength);
        ++walk.centralEntries;
        ++read;
        // Entries the local walk saw are noted again: the flags are the same, the
        // counts count the directory's.
        note(e, name);
        // This is the one entry whose content is read later, so it is the only one whose real size
        // and offset are worth looking up.
        if (name == "[Content_Types].xml" && (compressedSize == 0xFFFFFFFFu || localHeader == 0xFFFFFFFFu)) {
            // ZIP64 sizes and offset in the extra field.
            std::size_t x = nameAt + nameLength;
            const std::size_t xEnd = std::min(directoryEnd, x + extraLength);
            while (x + 4 <= xEnd) {
                const std::uint16_t id = le16(t + x);
                const std::size_t length = le16(t + x + 2);
                if (id == 1 && x + 4 + length <= xEnd) {
                    // The ZIP64 field holds only those values whose 32-bit field is full, in the
                    // order uncompressed size, compressed size, header offset. With all three
                    // present the offset is 16 bytes in; if it is the only one, it comes first.
                    // Skipping a value that is absent, or failing to skip one that is present,
                    // would read the wrong number.
                    std::size_t f = x + 4;
                    if (le32(header + 24) == 0xFFFFFFFFu && f + 8 <= x + 4 + length) {
                        f += 8;  // the uncompressed size
                    }
                    if (compressedSize == 0xFFFFFFFFu && f + 8 <= x + 4 + length) {
                        compressedSize = le64(t + f);
                        f += 8;
                    }
                    if (localHeader == 0xFFFFFFFFu && f + 8 <= x + 4 + length) {
                        localHeader = le64(t + f);
                    }
                    break;
                }
                x += 4 + length;
            }
        }
        if (name == "[Content_Types].xml") {
            // Overwrites any earlier place, so if the name occurs twice in the directory, the last
            // one is used.
            e.contentTypesPlace = {true, localHeader + bias, compressedSize, method};
        }
        (void)flags;
        // The entry has been noted and counted by now, so one whose extra field or comment runs
        // past the directory still counts, but ends the walk.
        const std::size_t next = nameAt + nameLength + extraLength + commentLength;
        if (next > directoryEnd) {
            break;
        }
        at = next;
    }
    // Complete means that the walk began at the first entry and read as many as the end record
    // declares. Stopping early, at the entry limit or at a damaged entry, leaves read short of
    // that number.
    walk.listingComplete = fromStart && read == entries;
}

// The first bytes of an entry's data, stored or deflated.
std::string entryPrefix(const ByteSource& source, const EntryPlace& place, ZipWalk& walk) {
    std::vector<unsigned char> scratch;
    const std::string_view header = bytesAt(source, place.localHeader, kLocalHeaderSize, scratch, &walk.reads);
    if (header.size() < kLocalHeaderSize || le32(bytesOf(header)) != kLocalSignature) {
        return {};
    }
    // The name and extra lengths are taken from the local header, because its extra field may
    // differ in length from the one in the directory. They are read before scratch is used again
    // for the data.
    const std::uint64_t dataAt =
        place.localHeader + kLocalHeaderSize + le16(bytesOf(header) + 26) + le16(bytesOf(header) + 28);
    // The cap bounds the read whatever size the archive declares. A content type beyond the prefix
    // is not found, and the names decide instead.
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(place.compressedSize, kZipEntryRead));
    const std::string_view bytes = bytesAt(source, dataAt, length, scratch, &walk.reads);
    if (place.method == 0) {
        return std::string(bytes);
    }
    if (place.method == 8) {
        return inflateRawPrefix(bytesOf(bytes), bytes.size(), kZipEntryRead).bytes;
    }
    return {};
}

// Pairs a content type as written in [Content_Types].xml with the MIME type to report for it. For
// Visio the two are the same.
struct ContentTypeKind {
    const char* contentType;
    const char* mimeType;
};

// The main part's content type in [Content_Types].xml, and the document it makes;
// more particular kinds (templates, macros) before the plain ones of the same
// application, though the strings differ anyway.
const ContentTypeKind kContentTypeKinds[] = {
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"application/vnd.ms-word.document.macroEnabled.main+xml", "application/vnd.ms-word.document.macroEnabled.12"},
    {"application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
     "application/vnd.ms-word.template.macroEnabled.12"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", "application/vnd.ms-excel.sheet.macroEnabled.12"},
    {"application/vnd.ms-excel.template.macroEnabled.main+xml", "application/vnd.ms-excel.template.macroEnabled.12"},
    {"application/vnd.ms-excel.addin.macroEnabled.main+xml", "application/vnd.ms-excel.addin.macroEnabled.12"},
    {"application/vnd.ms-excel.sheet.binary.macroEnabled.main",
     "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
     "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
     "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {"application/vnd.openxmlformats-officedocument.presentationml.template.main+xml",
     "application/vnd.openxmlformats-officedocument.presentationml.template"},
    {"application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml",
     "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
    {"application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml",
     "application/vnd.ms-powerpoint.slideshow.macroEnabled.12"},
    {"application/vnd.ms-powerpoint.template.macroEnabled.main+xml",
     "application/vnd.ms-powerpoint.template.macroEnabled.12"},
    {"application/vnd.ms-powerpoint.addin.macroEnabled.main+xml",
     "application/vnd.ms-powerpoint.addin.macroEnabled.12"},
    {"application/vnd.ms-visio.drawing.main+xml", "application/vnd.ms-visio.drawing.main+xml"},
    {"application/vnd.ms-visio.template.main+xml", "application/vnd.ms-visio.template.main+xml"},
    {"application/vnd.ms-visio.stencil.main+xml", "application/vnd.ms-visio.stencil.main+xml"},
    {"application/vnd.ms-visio.drawing.macroEnabled.main+xml",
     "application/vnd.ms-visio.drawing.macroEnabled.main+xml"},
    {"application/vnd.ms-visio.template.macroEnabled.main+xml",
     "application/vnd.ms-visio.template.macroEnabled.main+xml"},
    {"application/vnd.ms-visio.stencil.macroEnabled.main+xml",
     "application/vnd.ms-visio.stencil.macroEnabled.main+xml"},
    {"application/vnd.ms-package.xps-fixeddocumentsequence+xml", "application/vnd.ms-xpsdocument"},
    {"application/vnd.ms-package.3dmanufacturing-3dmodel+xml", "model/3mf"},
};

// The documents whose first entry, `mimetype`, names them.
const char* const kMimetypeKinds[] = {
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.text-template",
    "application/vnd.oasis.opendocument.text-web",
    "application/vnd.oasis.opendocument.text-master",
    "application/vnd.oasis.opendocument.graphics",
    "application/vnd.oasis.opendocument.graphics-template",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.oasis.opendocument.presentation-template",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.spreadsheet-template",
    "application/vnd.oasis.opendocument.chart",
    "application/vnd.oasis.opendocument.chart-template",
    "application/vnd.oasis.opendocument.formula",
    "application/vnd.oasis.opendocument.formula-template",
    "application/vnd.oasis.opendocument.database",
    "application/vnd.oasis.opendocument.image",
    "application/vnd.sun.xml.calc",
    "application/vnd.sun.xml.calc.template",
    "application/vnd.sun.xml.draw",
    "application/vnd.sun.xml.draw.template",
    "application/vnd.sun.xml.impress",
    "application/vnd.sun.xml.impress.template",
    "application/vnd.sun.xml.math",
    "application/vnd.sun.xml.writer",
    "application/vnd.sun.xml.writer.global",
    "application/vnd.sun.xml.writer.template",
    "application/epub+zip",
    "image/openraster",
};

// What a `mimetype` entry says that the platform spells otherwise.
struct MimetypeSpelling {
    // The text of the mimetype entry. The value it maps to is also in kMimetypeKinds, so
    // zipKindsNamed does not need to go through this table.
    const char* written;
    const char* mimeType;
};
const MimetypeSpelling kMimetypeSpellings[] = {
    {"application/vnd.oasis.opendocument.base", "application/vnd.oasis.opendocument.database"},
    {"application/vnd.oasis.opendocument.text-master-template", "application/vnd.oasis.opendocument.text-master"},
};

// The kinds that zipKind and fromContentTypes return as literals. Only zipKindsNamed reads this
// list, so a kind added to the rules there has to be added here too, or it will be missing from
// the names reported. Overlap with the other tables does no harm, since duplicates are removed.
const char* const kOtherKinds[] = {
    "application/x-java-archive",
    "application/vnd.android.package-archive",
    "application/x-xpinstall",
    "application/vnd.openofficeorg.extension",
    "model/3mf",
    "application/vnd.ms-xpsdocument",
    "application/oxps",
    "application/vnd.google-earth.kmz",
    "application/vnd.apple.keynote",
    "application/vnd.apple.numbers",
    "application/vnd.apple.pages",
    "application/vnd.apple.pkpass",
    "application/vnd.comicbook+zip",
    "application/x-zip-compressed-fb2",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.ms-visio.drawing.main+xml",
};

// Matches the whole text, case included, once trailing line ends and spaces are gone:
// "application/epub+zip\n" is recognised. The view returned is of a table string and not of the
// argument, so it outlives the Evidence that held the text. Unknown or empty text gives an empty
// view.
std::string_view fromMimetypeEntry(std::string_view written) {
    // Trailing white space, which some writers add.
    while (!written.empty() && (written.back() == '\n' || written.back() == '\r' || written.back() == ' ')) {
        written.remove_suffix(1);
    }
    for (const char* kind : kMimetypeKinds) {
        if (written == kind) {
            return kind;
        }
    }
    for (const MimetypeSpelling& spelling : kMimetypeSpellings) {
        if (written == spelling.written) {
            return spelling.mimeType;
        }
    }
    return {};
}

// The table is the outer loop, so if several listed types occur, the first in table order wins and
// not the first in the XML. The views returned point to literals, which lets the caller pass a
// temporary string.
std::string_view fromContentTypes(std::string_view xml) {
    for (const ContentTypeKind& kind : kContentTypeKinds) {
        const std::string_view contentType(kind.contentType);
        std::size_t at = 0;
        while ((at = xml.find(contentType, at)) != std::string_view::npos) {
            const std::size_t after = at + contentType.size();
            // The whole attribute value, quoted.
            if (at > 0 && (xml[at - 1] == '"' || xml[at - 1] == '\'') && after < xml.size() &&
                xml[after] == xml[at - 1]) {
                // The two XPS variants share this content type; the text "oxps" anywhere in the
                // XML picks the other one.
                if (kind.mimeType == std::string_view("application/vnd.ms-xpsdocument") &&
                    xml.find("oxps") != std::string_view::npos) {
                    return "application/oxps";
                }
                return kind.mimeType;
            }
            at = after;
        }
    }
    return {};
}

}  // namespace

// Returns an empty view when no rule fits. walkOut may be null; otherwise it is filled in either
// case, so a caller can tell how much of the archive the answer rests on.
std::string_view zipKind(const ByteSource& source, ZipWalk* walkOut) {
    ZipWalk walk;
    Evidence e;
    const bool sawWhole = walkLocalHeaders(source, e, walk);
    // The mimetype entry settles it without the directory.
    std::string_view kind = fromMimetypeEntry(e.mimetype);
    if (sawWhole) {
        // The local headers reached the directory: they named every entry.
        walk.listingComplete = true;
    } else if (kind.empty()) {
        // A fresh Evidence keeps the two walks from adding up: a single image seen by both would
        // count as 2 and could satisfy the comic rule below.
        Evidence central;
        walkCentralDirectory(source, central, walk);
        if (walk.centralDirectoryFound && walk.centralEntries > 0) {
            // The directory names every entry: its evidence replaces the local
            // walk's, whose flags it holds, except what only local headers tell.
            central.mimetype = e.mimetype;
            if (!central.contentTypesPlace.known) {
                central.contentTypesPlace = e.contentTypesPlace;
            }
            e = std::move(central);
        } else {
            // An end record that declares no entries would have marked the listing complete. The
            // local walk's evidence is kept here, and that walk did not see everything.
            walk.listingComplete = sawWhole;
        }
    }
    // Entry names such as "word/document.xml" count only together with [Content_Types].xml;
    // without it this whole step is skipped.
    if (kind.empty() && e.contentTypes) {
        if (e.contentTypesPlace.known) {
            kind = fromContentTypes(entryPrefix(source, e.contentTypesPlace, walk));
        }
        if (kind.empty()) {
            if (e.wordDocument) {
                kind = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
            } else if (e.workbook) {
                kind = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
            } else if (e.presentation) {
                kind = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
            } else if (e.visioDocument) {
                kind = "application/vnd.ms-visio.drawing.main+xml";
            } else if (e.xps) {
                kind = "application/vnd.ms-xpsdocument";
            } else if (e.model3mf) {
                kind = "model/3mf";
            }
        }
    }
    if (kind.empty()) {
        // The narrower tests come first because these formats share parts. A signed Android
        // package can also hold META-INF/MANIFEST.MF, so testing for the jar manifest earlier
        // would report it as a Java archive.
        if (e.installRdf || e.mozillaSignature) {
            kind = "application/x-xpinstall";
        } else if (e.androidManifest && (e.dex || e.resources)) {
            kind = "application/vnd.android.package-archive";
        } else if (e.jarManifest) {
            kind = "application/x-java-archive";
        } else if (e.odfManifest && e.description) {
            kind = "application/vnd.openofficeorg.extension";
        } else if (e.iwa) {
            kind = e.keynote   ? "application/vnd.apple.keynote"
                   : e.numbers ? "application/vnd.apple.numbers"
                               : "application/vnd.apple.pages";
        } else if (e.passJson && e.manifestJson) {
            kind = "application/vnd.apple.pkpass";
        } else if (e.model3mf) {
            kind = "model/3mf";
        } else if (e.kml) {
            kind = "application/vnd.google-earth.kmz";
        } else if (e.fb2 > 0 && e.images == 0 && e.otherFiles == 0) {
            kind = "application/x-zip-compressed-fb2";
        } else if (e.comicInfo || (walk.listingComplete && e.images >= 2 && e.otherFiles == 0 && e.fb2 == 0)) {
            kind = "application/vnd.comicbook+zip";
        }
    }
    if (walkOut != nullptr) {
        *walkOut = walk;
    }
    return kind;
}

// Collects the MIME types from the tables, each once. The views point to string literals, so they
// stay valid after the vector is gone.
std::vector<std::string_view> zipKindsNamed() {
    std::vector<std::string_view> names;
    for (const ContentTypeKind& kind : kContentTypeKinds) {
        names.push_back(kind.mimeType);
    }
    for (const char* kind : kMimetypeKinds) {
        names.push_back(kind);
    }
    for (const char* kind : kOtherKinds) {
        names.push_back(kind);
    }
    // unique removes only equal neighbours, so the sort has to come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
