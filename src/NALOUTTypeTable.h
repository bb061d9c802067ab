// SPDX-License-Identifier: MIT
// The compiled type database: one little-endian byte buffer holding a linked
// registry as flat tables (types sorted by identifier, children as type indexes,
// the extension and MIME indexes, the ranked file-name patterns) and the record of
// what it was compiled from. TypeTable is a read-only view of such a buffer that
// answers every query in place; TableWriter builds the buffer from a registry.
//
// Layout (all integers little-endian, offsets from the start of the buffer):
//   header, kHeaderSize bytes: magic "NALOUTDB", u32 version, u32 flags (bit 0: every
//   source loaded; bit 1: compiled from the system sources), u64 total size, u64
//   zero, then for each section a u32 offset and a u32 count of elements, then the
//   source list (u32 first, u32 count in LISTS), then the longest key of EXTKEYS,
//   of the suffix patterns and of the extension patterns (u32 each) and u32 zero.
//   POOL      bytes of every string
//   STRINGS   {u32 offset, u32 length} into POOL; a string is named by its index here
//   LISTS     u32 elements that the lists below name by (first, count)
//   TYPES     {id, desc, exts(first,count), conformTo(first,count), parents(first),
//              mimeTypes(first,count), children(first,count), flags (bit 0: derived
//              from a MIME type)}, sorted by id, strictly
//   EXTKEYS   {key, types(first,count)} lower-cased extension -> type indexes
//   MIMEKEYS  {key, types(first,count)} comparable MIME type -> type indexes
//   PATTERNS  {kind, key, type, weight, length, flags, pattern} sorted by (kind, key)
//   FILES     {path, existed, mode, dev, ino, size, mtime ns, ctime ns}
//   REPORTS   {path, loaded, declarations, read}: the load's source reports
//   BLOCKSUMS u64 checksum of each kBlockSize bytes of the buffer before this
//             section (the last block may be shorter); the section ends the buffer.
//
// Opening reads the header alone (and verifies its block), so that it costs the
// same whatever the number of types. Every later read of the buffer checks its
// index or offset against its section and verifies the blocks it touches the
// first time they are touched; damage found then raises DamagedTable, and the
// caller answers from the sources instead. The order that binary searches rely on
// is not checked: a table out of order can only give wrong answers, and only a
// deliberately forged file with right checksums could be out of order.
#ifndef NALOUT_TYPE_TABLE_H
#define NALOUT_TYPE_TABLE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NALOUTFileNames.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

constexpr char kTableMagic[8] = {'N', 'A', 'L', 'O', 'U', 'T', 'D', 'B'};
constexpr std::uint32_t kTableVersion = 2;
constexpr std::uint32_t kTableComplete = 1;
constexpr std::uint32_t kTableSystemSources = 2;
constexpr std::uint32_t kNone = 0xffffffffu;
constexpr std::size_t kBlockSize = 1024;

enum TableSection : unsigned {
    kPool,
    kStrings,
    kLists,
    kTypes,
    kExtKeys,
    kMimeKeys,
    kPatterns,
    kFiles,
    kReports,
    kBlockSums,
    kSectionCount
};
constexpr std::size_t kElementSize[kSectionCount] = {1, 8, 4, 48, 12, 12, 28, 56, 16, 8};
constexpr std::size_t kSectionTable = 32;
constexpr std::size_t kSourcesField = kSectionTable + 8 * kSectionCount;
constexpr std::size_t kLongestFields = kSourcesField + 8;
constexpr std::size_t kHeaderSize = kLongestFields + 16;
static_assert(kHeaderSize <= kBlockSize, "the header lies in the first block");

inline std::uint32_t load32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t load64(const unsigned char* p) {
    return std::uint64_t(load32(p)) | std::uint64_t(load32(p + 4)) << 32;
}

// FNV-1a's step over a block's 64-bit words, then its tail bytes and its size.
std::uint64_t blockChecksum(const unsigned char* data, std::size_t size);

// Raised by a read of a table whose bytes are not what the writer wrote (a block
// whose checksum does not match, an index or offset out of its section).
struct DamagedTable : std::exception {
    const char* what() const noexcept override { return "damaged type database"; }
};

// The identity of a file or directory the load looked at.
struct FileIdentity {
    std::string path;
    bool existed = false;
    std::uint32_t mode = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
};

// The identity of path as it is now.
FileIdentity identityOf(const std::string& path);

// Everything a load of `sources` looks at: each source, and for a directory each
// of its declaration files; for the system sources (system true) also every place
// of the system's sources, whether it exists or not.
std::vector<FileIdentity> lookAtSources(const std::vector<std::string>& sources, bool system);

class TypeTable {
  public:
    using Index = std::uint32_t;

    TypeTable() = default;
    TypeTable(TypeTable&&) = default;
    TypeTable& operator=(TypeTable&&) = default;

    // Reads the header: false (and a view that must not be used) when the buffer
    // is not a table of this version and size, or its first block is damaged.
    // The rest is checked as it is read. A trusted buffer (one this process
    // wrote) skips the checksums.
    bool open(const unsigned char* data, std::size_t size, bool trusted = false);

    // Why the table does not answer for these sources (system: the system
    // sources) now: empty when it was compiled from exactly them and nothing it
    // looked at has changed; otherwise the first difference, in words.
    std::string stalenessFor(const std::vector<std::string>& sources, bool system) const;
    bool isFreshFor(const std::vector<std::string>& sources, bool system) const {
        return stalenessFor(sources, system).empty();
    }

    // True when every source loaded, as the registry's isValid().
    bool isValid() const { return (flags & kTableComplete) != 0; }
    std::size_t typeCount() const { return types.count; }

    // The type stored under id, or kNone.
    Index find(std::string_view id) const;

    std::string_view idOf(Index type) const { return str(typeField(type, 0)); }
    std::string_view descOf(Index type) const { return str(typeField(type, 1)); }
    std::size_t extCount(Index type) const { return typeField(type, 3); }
    std::string_view ext(Index type, std::size_t i) const { return str(listAt(typeField(type, 2), i)); }
    std::size_t parentCount(Index type) const { return typeField(type, 5); }
    std::string_view parentName(Index type, std::size_t i) const { return str(listAt(typeField(type, 4), i)); }
    // kNone for a parent that no type stored declares.
    Index parentNode(Index type, std::size_t i) const { return typeIndex(listAt(typeField(type, 6), i), true); }
    std::size_t mimeCount(Index type) const { return typeField(type, 8); }
    std::string_view mimeType(Index type, std::size_t i) const { return str(listAt(typeField(type, 7), i)); }
    // visit(ext) for each own extension of type, in order.
    template <typename Visit>
    void forEachExt(Index type, Visit visit) const {
        const unsigned char* record = element(types, type, 48);
        const std::uint32_t first = load32(record + 8);
        const std::uint32_t count = load32(record + 12);
        for (std::uint32_t i = 0; i < count; ++i) {
            visit(str(listAt(first, i)));
        }
    }
    std::size_t childCount(Index type) const { return typeField(type, 10); }
    Index child(Index type, std::size_t i) const { return typeIndex(listAt(typeField(type, 9), i), false); }
    bool isDerived(Index type) const { return typeField(type, 11) == 1; }

    struct Pattern {
        std::uint32_t kind;
        std::string_view key;
        Index type;
        std::int32_t weight;
        std::uint32_t length;
        bool caseSensitive;
        bool declared;
        std::string_view pattern;
    };
    std::size_t patternCount() const { return patterns.count; }
    Pattern pattern(std::size_t i) const;
    std::size_t reportCount() const { return reports.count; }
    NALOUTSourceReport report(std::size_t i) const;

    // The queries, answered as the registry answers them.
    std::string getTypeDesc(const std::string& id) const;
    std::string getTypeExts(const std::string& id) const;
    std::vector<std::string> getTypeExtSet(const std::string& id) const;
    std::vector<std::string> getTypeMimeTypes(const std::string& id) const;
    std::string getPreferredMimeType(const std::string& id) const;
    std::string getPreferredExtension(const std::string& id) const;
    bool conformsTo(const std::string& id, const std::string& parent) const;
    std::vector<std::string> getSupertypes(const std::string& id) const;
    std::vector<std::string> getSubtypes(const std::string& id) const;
    std::vector<std::string> getTypesForFileName(const std::string& name) const;
    std::vector<std::string> getRankedTypesForFileName(const std::string& name) const;
    std::vector<std::string> getTypesForMimeType(const std::string& mimeType) const;
    std::vector<std::string> getIdentifiers() const;
    std::vector<std::string> getOwnExts(const std::string& id) const;
    std::vector<std::string> getConformTo(const std::string& id) const;
    std::vector<NALOUTSourceReport> getSourceReports() const;

    // For the file-name lookups (NALOUTFileNames.h): the types of an extension
    // key, and the patterns of a kind and key.
    std::size_t longestExtensionKey() const { return longestExtKey; }
    bool typesOfExtension(std::string_view key, std::vector<std::string>& ids) const;
    std::size_t longestPattern(PatternKind kind) const {
        return kind == kSuffixPattern ? longestSuffix : kind == kExtensionPattern ? longestPatternExtension : 0;
    }
    template <typename Visit>
    void forEachPattern(PatternKind kind, std::string_view key, Visit visit) const;
    template <typename Visit>
    void forEachGlob(Visit visit) const;
    using IdToken = Index;
    IdToken tokenOf(const Pattern& entry) const { return entry.type; }
    bool idBefore(IdToken a, IdToken b) const { return a < b; }  // types are sorted by identifier
    std::string idText(IdToken type) const { return std::string(idOf(type)); }

  private:
    struct Section {
        const unsigned char* at = nullptr;
        std::uint32_t count = 0;
    };

    // The element at index of a section, its bytes verified; DamagedTable when the
    // index is out of the section.
    const unsigned char* element(const Section& section, std::size_t index, std::size_t size) const {
        if (index >= section.count) {
            throw DamagedTable();
        }
        const unsigned char* at = section.at + index * size;
        verify(at, size);
        return at;
    }
    // Raises DamagedTable unless every block of [at, at + size) matches its checksum.
    void verify(const unsigned char* at, std::size_t size) const {
        if (trusted) {
            return;
        }
        // Inline, the common case: within one block, already verified.
        const std::size_t offset = std::size_t(at - data);
        const std::size_t block = offset / kBlockSize;
        if (size != 0 && (offset + size - 1) / kBlockSize == block &&
            ((verified[block / 64].load(std::memory_order_relaxed) >> (block % 64)) & 1) != 0) {
            return;
        }
        verifyRange(offset, size);
    }
    void verifyRange(std::size_t offset, std::size_t size) const;
    void verifyBlock(std::size_t block) const;
    bool openHeader(const unsigned char* data, std::size_t size, bool trusted);

    std::string_view str(std::uint32_t index) const {
        const unsigned char* ref = element(strings, index, 8);
        const std::uint32_t offset = load32(ref);
        const std::uint32_t length = load32(ref + 4);
        if (std::uint64_t(offset) + length > pool.count) {
            throw DamagedTable();
        }
        verify(pool.at + offset, length);
        return std::string_view(reinterpret_cast<const char*>(pool.at) + offset, length);
    }
    // Element i of the list that starts at first.
    std::uint32_t listAt(std::uint32_t first, std::size_t i) const {
        return load32(element(lists, std::size_t(first) + i, 4));
    }
    // value as a type index: DamagedTable unless it names a stored type (or is
    // kNone, where none is allowed).
    Index typeIndex(std::uint32_t value, bool noneAllowed) const {
        if (value >= types.count && !(noneAllowed && value == kNone)) {
            throw DamagedTable();
        }
        return value;
    }
    std::uint32_t typeField(Index type, unsigned field) const { return load32(element(types, type, 48) + field * 4); }
    // The types of key in a key section (EXTKEYS or MIMEKEYS); false when absent.
    bool findKey(const Section& keys, std::string_view key, std::uint32_t& first, std::uint32_t& count) const;
    std::vector<std::string> idsOfList(std::uint32_t first, std::uint32_t count) const;
    // The strings of the type's list whose first element is field firstField and
    // count the next field (none for kNone).
    std::vector<std::string> stringsOf(Index type, unsigned firstField) const;
    // [begin, end) of the patterns of kind with key.
    std::pair<std::uint32_t, std::uint32_t> patternRange(std::uint32_t kind, std::string_view key) const;

    const unsigned char* data = nullptr;
    bool trusted = false;
    std::uint32_t flags = 0;
    Section pool, strings, lists, types, extKeys, mimeKeys, patterns, files, reports, blockSums;
    std::size_t blocksEnd = 0;
    // One bit per block whose checksum matched; blocks only ever become verified,
    // so threads racing to verify one do the same work twice at worst.
    std::unique_ptr<std::atomic<std::uint64_t>[]> verified;
    std::uint32_t sourcesFirst = 0;
    std::uint32_t sourcesCount = 0;
    std::size_t longestExtKey = 0;
    std::size_t longestPatternExtension = 0;
    std::size_t longestSuffix = 0;
};

template <typename Visit>
void TypeTable::forEachPattern(PatternKind kind, std::string_view key, Visit visit) const {
    for (auto [i, end] = patternRange(kind, key); i < end; ++i) {
        visit(pattern(i));
    }
}

template <typename Visit>
void TypeTable::forEachGlob(Visit visit) const {
    for (std::uint32_t i = patternRange(kGlobPattern, std::string_view()).first; i < patterns.count; ++i) {
        const Pattern entry = pattern(i);
        if (entry.kind == kGlobPattern) {
            visit(entry);
        }
    }
}

// The graph of a table, for the walks of NALOUTTypeHierarchy.h.
class TableGraph {
  public:
    using Node = std::uint32_t;
    struct NodeHash {
        std::size_t operator()(Node node) const { return node; }
    };
    static constexpr Node kNoNode = kNone;

    explicit TableGraph(const TypeTable& table) : table(table) {}

    template <typename Visit>
    void forEachOwnExtension(Node node, Visit visit) const {
        table.forEachExt(node, visit);
    }
    std::size_t childCount(Node node) const { return table.childCount(node); }
    Node child(Node node, std::size_t i) const { return table.child(node, i); }
    std::size_t parentCount(Node node) const { return table.parentCount(node); }
    std::string_view parentName(Node node, std::size_t i) const { return table.parentName(node, i); }
    Node parentNode(Node node, std::size_t i) const { return table.parentNode(node, i); }
    std::string idOf(Node node) const { return std::string(table.idOf(node)); }
    template <typename Visit>
    void forEachNode(Visit visit) const {
        for (Node node = 0; node < table.typeCount(); ++node) {
            visit(node);
        }
    }

  private:
    const TypeTable& table;
};

// Builds the bytes of a database from a linked registry and what its load looked
// at; and a registry back from a table, for the C++ callers, whose queries walk
// the registry's records.
struct TableWriter {
    static std::string write(const NALOUTTypeMapping& registry, const std::vector<std::string>& sources, bool system,
                             const std::vector<FileIdentity>& looked);
    static void read(const TypeTable& table, NALOUTTypeMapping& into);
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TYPE_TABLE_H
