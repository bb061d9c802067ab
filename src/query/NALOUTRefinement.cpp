// SPDX-License-Identifier: MIT
// The content detectors called where the platform's answer stops short, each
// answer kept only where it lies below that one.
#include "query/NALOUTRefinement.h"

#include <algorithm>

#include "base/NALOUTAscii.h"
#include "detect/NALOUTCompressedStream.h"
#include "detect/NALOUTDerKinds.h"
#include "detect/NALOUTDiskImage.h"
#include "detect/NALOUTElfKinds.h"
#include "detect/NALOUTJsonKinds.h"
#include "detect/NALOUTOleContainer.h"
#include "detect/NALOUTSourceRpm.h"
#include "detect/NALOUTSqliteKinds.h"
#include "detect/NALOUTTextFormats.h"
#include "detect/NALOUTXmlKinds.h"
#include "detect/NALOUTZipContainer.h"
#include "query/NALOUTSniffing.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// The first stored type that claims mimeType, or kNone.
TypeTable::Index typeOfMimeType(const TypeTable& table, std::string_view mimeType) {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    if (mimeType.empty() || !table.findMimeType(mimeType, first, count) || count == 0) {
        return TypeTable::kNone;
    }
    return table.typeIndex(table.listAt(first, 0));
}

// The platform's own name for the type a detector named. A newer platform may
// have renamed a type and kept the old name, the detector's, as an alias
// (application/x-java-archive became application/java-archive), which still
// finds the type. A type made from the packages lists its name first and its
// aliases after it. A declared type claims names of its own choosing: the
// platform's is the one its packages' rules for it (magic, patterns) give, where
// they give one only and not the detector's; otherwise the detector's stands.
std::string_view platformName(const TypeTable& table, TypeTable::Index type, std::string_view named) {
    if (table.isDerived(type)) {
        const TypeTable::StringList names = table.mimeTypes(type);
        return names.empty() || names[0].empty() ? named : names[0];
    }
    std::string_view ruled;
    bool several = false;
    // Whether the search is over: the detector's name is a rule's.
    const auto seen = [&](std::string_view name) {
        if (sameAscii(name, named)) {
            return true;
        }
        if (ruled.empty()) {
            ruled = name;
        } else if (!sameAscii(ruled, name)) {
            several = true;
        }
        return false;
    };
    for (std::size_t i = 0; i < table.count(format::kMagicRules); ++i) {
        const TypeTable::MagicRule rule = table.magicRule(i);
        if (rule.type == type && seen(table.str(rule.mimeType))) {
            return named;
        }
    }
    for (std::size_t i = 0; i < table.count(format::kPatterns); ++i) {
        using format::PatternRecord;
        if (table.field(format::kPatterns, i, PatternRecord::kType) == type &&
            (table.field(format::kPatterns, i, PatternRecord::kFlags) & format::kPatternFromPackage) != 0 &&
            seen(table.str(table.field(format::kPatterns, i, PatternRecord::kMimeType)))) {
            return named;
        }
    }
    return ruled.empty() || several ? named : ruled;
}

bool isElfKind(std::string_view mimeType) {
    const std::vector<std::string_view> kinds = elfKindsNamed();
    return std::find(kinds.begin(), kinds.end(), mimeType) != kinds.end();
}

// Whether `candidate` may stand for data the platform calls `platform`: below it
// in the table (every text/* type below text/plain, everything below
// application/octet-stream, as the platform takes them), or one ELF kind for
// another.
bool below(const TypeTable& table, std::string_view candidate, TypeTable::Index candidateType,
           std::string_view platform, TypeTable::Index platformType) {
    if (candidate == platform) {
        return false;
    }
    if (platform == kOctetStream ||
        (platform == kTextPlain && (candidate.substr(0, 5) == "text/" || isTextType(table, candidateType)))) {
        return true;
    }
    // The ELF kinds the platform does not relate: a position-independent
    // executable, which its rules call a shared library; an object file or a
    // core dump whatever they call it.
    if (isElfKind(candidate) && isElfKind(platform)) {
        return (candidate == "application/x-executable" && platform == "application/x-sharedlib") ||
               candidate == "application/x-object" || candidate == "application/x-core";
    }
    return platformType != TypeTable::kNone && isOrConformsTo(table, candidateType, platformType);
}

// What of a stream's content tells its compressed kind: the platform's kinds all
// show in their first bytes (a tar header's magic at 257, a disk image's boot
// signature at 510, an SVG's element within its first KiB).
constexpr std::size_t kCompressedContentLooked = 4096;

// The compressed kind of what a stream's first bytes decompress to.
std::string_view compressedKind(const TypeTable& table, Compression compression, const ByteSource& source) {
    const Decompressed inner = decompressPrefix(compression, source.data, source.size, kCompressedContentLooked);
    if (inner.bytes.empty()) {
        return std::string_view();
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(inner.bytes.data());
    const Sniffed sniffed = sniff(table, bytes, inner.bytes.size());
    std::string_view kind;
    if (sniffed.byRule()) {
        kind = compressedKindOf(compression, sniffed.mimeTypeIn(table));
    }
    if (kind.empty() && !diskImageKind(ByteSource::ofPrefix(bytes, inner.bytes.size())).empty()) {
        kind = compressedKindOf(compression, "application/x-raw-disk-image");
    }
    return kind;
}

// The detectors that know more of what the platform calls `platform`.
std::string_view detected(const TypeTable& table, const ByteSource& source, std::string_view platform) {
    if (platform == "application/zip") {
        return zipKind(source);
    }
    if (platform == "application/x-ole-storage") {
        return oleKind(source);
    }
    const Compression compression = compressionOfMimeType(platform);
    if (compression != Compression::None) {
        return compressedKind(table, compression, source);
    }
    if (platform == kTextPlain || platform == "application/json" || platform == "application/xml") {
        std::string_view kind = jsonKind(source);
        if (kind.empty() && platform != "application/json") {
            kind = xmlKind(source);
        }
        if (kind.empty() && platform == kTextPlain) {
            kind = textFormat(source);
        }
        return kind;
    }
    if (isElfKind(platform)) {
        return elfKind(source);
    }
    if (platform == "application/x-rpm") {
        return rpmKind(source);
    }
    if (platform == "application/vnd.sqlite3") {
        return sqliteKind(source);
    }
    if (platform == kOctetStream) {
        std::string_view kind = derKind(source);
        if (kind.empty()) {
            kind = diskImageKind(source);
        }
        if (kind.empty()) {
            // Raw lzma, which the platform's rules do not recognise.
            const Compression raw = compressionOfData(source.data, source.size);
            if (raw == Compression::Lzma) {
                kind = compressedKind(table, raw, source);
                if (kind.empty()) {
                    kind = mimeTypeOfCompression(raw);
                }
            }
        }
        return kind;
    }
    return std::string_view();
}

}  // namespace

bool refine(const TypeTable& table, const ByteSource& source, std::string_view platform, TypeTable::Index platformType,
            Refined& refined) {
    const std::string_view kind = detected(table, source, platform);
    if (kind.empty()) {
        return false;
    }
    const TypeTable::Index type = typeOfMimeType(table, kind);
    if (type == TypeTable::kNone) {
        return false;
    }
    const std::string_view name = platformName(table, type, kind);
    if (!below(table, name, type, platform, platformType)) {
        return false;
    }
    refined.mimeType.assign(name.data(), name.size());
    refined.type = type;
    return true;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
