// SPDX-License-Identifier: MIT
// The compiled type table's format: one little-endian byte buffer, read in place.
// Every record is a run of 32-bit fields (a 64-bit value takes two, low word
// first); this file declares each record's fields once, and the writer and the
// reader both address them through these names.
//
// Layout, offsets from the start of the buffer:
//   header      Header::kFields words: the magic, the version, the flags, the total
//               size, each section's offset and element count, then named fields
//   sections    in Section order, each aligned to 8 bytes
//   BLOCKSUMS   a 64-bit checksum of each kBlockSize bytes before it (the last
//               block may be shorter); the section ends the buffer
//
// A string is named by its index in STRINGS, which gives its offset and length in
// POOL; a list by its first element in LISTS and a count kept beside it. Types are
// sorted by identifier; a type is named by its index. A hashed index (TYPEHASH,
// EXTHASH, MIMEHASH, PATTERNHASH) is an open-addressing table of (hash, entry)
// slots, a power of two of them and at most half full, probed linearly from
// hash & (slots - 1); an entry of kNone is a free slot. TYPEHASH and MIMEHASH hash
// whole keys (wholeKeyHash), EXTHASH and PATTERNHASH every suffix (keyHash); each
// block's checksum is blockChecksum (all three in base/NALOUTHashing.h).
#ifndef NALOUT_TABLE_FORMAT_H
#define NALOUT_TABLE_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "base/NALOUTHashing.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {
namespace format {

constexpr char kMagic[8] = {'N', 'A', 'L', 'O', 'U', 'T', 'D', 'B'};
constexpr std::uint32_t kVersion = 4;
constexpr std::uint32_t kNone = 0xffffffffu;
constexpr std::size_t kBlockSize = 1024;

// Header flags.
constexpr std::uint32_t kComplete = 1;       // every source loaded
constexpr std::uint32_t kSystemSources = 2;  // compiled from the system sources
constexpr std::uint32_t kKnownFlags = kComplete | kSystemSources;

enum Section : unsigned {
    kPool,          // bytes of every string
    kStrings,       // StringRecord
    kLists,         // one u32 each
    kTypes,         // TypeRecord, sorted by identifier, strictly
    kTypeHash,      // HashSlot: identifier -> type
    kExtKeys,       // KeyRecord: lower-cased own extension -> types
    kExtHash,       // HashSlot: -> EXTKEYS
    kMimeKeys,      // KeyRecord: comparable MIME type -> types
    kMimeHash,      // HashSlot: -> MIMEKEYS
    kPatterns,      // PatternRecord, grouped by (kind, key), then the globs
    kPatternKeys,   // PatternKeyRecord: (kind, key) -> a run of PATTERNS
    kPatternHash,   // HashSlot: -> PATTERNKEYS
    kFiles,         // FileRecord: what the load looked at
    kReports,       // ReportRecord: the load's source reports
    kMagicRules,    // MagicRuleRecord, by priority descending, then MIME type ascending
    kMagicMatches,  // MagicMatchRecord: each rule's matches in pre-order, the rules' runs in their order
    kRootXml,       // RootXmlRecord, by namespace then local name ascending
    kTranslations,  // TranslationRecord: each type's run by language ascending
    kBlockSums,     // one u64 each; the last section
    kSectionCount
};

// The fields of each record, in order.
struct StringRecord {
    enum : unsigned { kOffset, kLength, kFields };
};
struct TypeRecord {
    enum : unsigned {
        kId,
        kDesc,
        kExtsFirst,  // own extensions: strings
        kExtsCount,
        kParentNamesFirst,  // conformance list as declared: strings
        kParentCount,
        kParentsFirst,    // the same entries as types, kNone where none is stored
        kMimeTypesFirst,  // own MIME types: strings
        kMimeTypesCount,
        kChildrenFirst,  // linked beneath it: types
        kChildrenCount,
        kFlags,              // kTypeDerived
        kTranslationsFirst,  // its translated descriptions: a run of TRANSLATIONS
        kTranslationsCount,
        kIcon,  // icon names: strings, empty for none; kNone: by the platform's rule for the first MIME type
        kGenericIcon,
        kFields
    };
};
constexpr std::uint32_t kTypeDerived = 1;  // derived from a MIME type, not declared
struct HashSlot {
    enum : unsigned { kHash, kEntry, kFields };
};
struct KeyRecord {
    enum : unsigned { kKey, kTypesFirst, kTypesCount, kFields };
};
struct PatternRecord {
    enum : unsigned {
        kType,
        kWeight,
        kLength,        // of the pattern, as ranking compares it
        kFlags,         // kPatternCaseSensitive, kPatternFromPackage
        kPattern,       // as matched: lower-cased unless case-sensitive
        kMimeType,      // the package's MIME type, kNone for a declared extension
        kSourceRank,    // the source it came from: a later source has a higher rank
        kReadingOrder,  // its place among the packages' patterns as they were read
        kLiteral,       // a glob's longest literal run (lower-cased unless case-sensitive), empty for other kinds
        kLastBytes,     // a glob's possible last bytes, empty for any (and for other kinds)
        kLiteralPlace,  // where a glob's literal run must be: kAnywhere, kAtStart or kAtEnd
        kFields
    };
};
enum LiteralPlace : std::uint32_t { kAnywhere, kAtStart, kAtEnd };
constexpr std::uint32_t kPatternCaseSensitive = 1;
constexpr std::uint32_t kPatternFromPackage = 2;
struct PatternKeyRecord {
    enum : unsigned { kKind, kKey, kFirst, kCount, kFields };
};
struct FileRecord {
    enum : unsigned {
        kPath,
        kExisted,
        kMode,
        kDevice,  // two words each from here on
        kInode = kDevice + 2,
        kSize = kInode + 2,
        kMtimeNs = kSize + 2,
        kCtimeNs = kMtimeNs + 2,
        kFields = kCtimeNs + 2
    };
};
struct ReportRecord {
    enum : unsigned { kPath, kLoaded, kDeclarations, kRead, kFields };
};
struct MagicRuleRecord {
    enum : unsigned {
        kType,      // the type it gives, kNone when none is stored
        kMimeType,  // a string: the MIME type, as the package names it
        kPriority,
        kMatchesFirst,  // a run of MAGICMATCHES, starting where the previous rule's ended
        kMatchesCount,
        kFields
    };
};
struct MagicMatchRecord {
    enum : unsigned {
        kOffset,
        kRangeLength,  // offsets kOffset .. kOffset + kRangeLength - 1
        kWordSize,     // 2 or 4: groups swapped on a little-endian host
        kSubtreeSize,  // this match and its descendants, which follow it
        kValue,        // a string: the bytes compared
        kMask,         // a string: empty, or as long as the value
        kFields
    };
};
struct RootXmlRecord {
    enum : unsigned {
        kNamespace,  // strings; an empty local name stands for any
        kLocalName,
        kType,  // as MagicRuleRecord
        kMimeType,
        kFields
    };
};
struct TranslationRecord {
    enum : unsigned { kLanguage, kText, kFields };  // strings: the language tag as written
};

// The kinds of file-name patterns, as PATTERNKEYS names them.
enum PatternKind : std::uint32_t {
    kLiteralName,  // a whole base name, lower-cased
    kDotSuffix,    // "*.EXT", and a declared type's own extension EXT (not
                   // kPatternFromPackage): keyed by EXT lower-cased, the text after a dot
    kOtherSuffix,  // "*SUFFIX" where SUFFIX does not start with '.': keyed by SUFFIX lower-cased
    kGlobPattern,  // any other pattern, matched as fnmatch does; not keyed
};

// Fields of each section's elements; POOL holds bytes.
constexpr unsigned kFieldsOf[kSectionCount] = {
    0,                           // kPool
    StringRecord::kFields,       // kStrings
    1,                           // kLists
    TypeRecord::kFields,         // kTypes
    HashSlot::kFields,           // kTypeHash
    KeyRecord::kFields,          // kExtKeys
    HashSlot::kFields,           // kExtHash
    KeyRecord::kFields,          // kMimeKeys
    HashSlot::kFields,           // kMimeHash
    PatternRecord::kFields,      // kPatterns
    PatternKeyRecord::kFields,   // kPatternKeys
    HashSlot::kFields,           // kPatternHash
    FileRecord::kFields,         // kFiles
    ReportRecord::kFields,       // kReports
    MagicRuleRecord::kFields,    // kMagicRules
    MagicMatchRecord::kFields,   // kMagicMatches
    RootXmlRecord::kFields,      // kRootXml
    TranslationRecord::kFields,  // kTranslations
    2,                           // kBlockSums
};
constexpr std::size_t elementSize(unsigned section) {
    return section == kPool ? 1 : std::size_t(kFieldsOf[section]) * 4;
}

// The header's fields.
struct Header {
    enum : unsigned {
        kMagic,  // two words
        kVersion = kMagic + 2,
        kFlags,
        kSize,                                          // two words
        kSections = kSize + 2,                          // per section: offset, count
        kSourcesFirst = kSections + 2 * kSectionCount,  // the source list: strings
        kSourcesCount,
        kLongestExtKey,       // the longest key of EXTKEYS
        kLongestLiteral,      // the longest literal name
        kLongestDotSuffix,    // the longest kDotSuffix key
        kLongestOtherSuffix,  // the longest kOtherSuffix key
        kGlobsFirst,          // the globs: a run at the end of PATTERNS
        kGlobsCount,
        // 256 bits each: the bytes a literal name starts with, and those a
        // kOtherSuffix key starts with (bit b of word b / 32).
        kLiteralFirstBytes,
        kOtherSuffixFirstBytes = kLiteralFirstBytes + 8,
        // 64 bits: the lengths of the literal names (bit n for length n, bit 63
        // for 63 and longer).
        kLiteralLengths = kOtherSuffixFirstBytes + 8,
        // 64 bits: the largest extent any magic match reads (the last byte it
        // looks at, plus one).
        kMagicExtent = kLiteralLengths + 2,
        kFields = kMagicExtent + 2
    };
};
constexpr std::size_t kHeaderSize = (std::size_t(Header::kFields) * 4 + 7) / 8 * 8;
constexpr std::size_t sectionOffsetField(unsigned section) {
    return Header::kSections + 2 * section;
}
static_assert(kHeaderSize <= kBlockSize, "the header lies in the first block");

// The hashes and checksum the format uses, and how its words are read.
using detail::blockChecksum;
using detail::keyHash;
using detail::load32;
using detail::load64;
using detail::wholeKeyHash;

}  // namespace format
}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TABLE_FORMAT_H
