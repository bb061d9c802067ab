// SPDX-License-Identifier: MIT
// The read-only view of a compiled type table (NALOUTTableFormat.h): the one place
// every query reads types from, whether the table is a mapped database file or a
// registry's records written into memory.
//
// Opening reads the header alone (and verifies its block), so that it costs the
// same whatever the number of types. Every later read checks its index or offset
// against its section and verifies the blocks it touches the first time they are
// touched; damage found then raises DamagedTable, and the caller answers from the
// sources instead. What no checksum can rule out, a forged file sealed with right
// checksums, can only give wrong answers: every loop over the table is bounded by
// the table's size, never by a count or link it reads, and what lies where the
// writer lays it one after the other (the strings in POOL, each type's lists in
// LISTS, the identifiers first among the strings) is checked to, so that a walk
// that reads each type once reads no more than the table holds. The order that
// identifiers are sorted in is not checked.
#ifndef NALOUT_TYPE_TABLE_H
#define NALOUT_TYPE_TABLE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NALOUTDiagnostic.h"
#include "base/NALOUTBuildOnce.h"
#include "table/NALOUTTableFormat.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Raised by a read of a table whose bytes are not what the writer wrote (a block
// whose checksum does not match, an index or offset out of its section).
struct DamagedTable : std::exception {
    const char* what() const noexcept override { return "damaged type database"; }
};

class TypeTable {
  public:
    using Index = std::uint32_t;
    static constexpr Index kNone = format::kNone;

    TypeTable();
    TypeTable(TypeTable&&) noexcept;
    TypeTable& operator=(TypeTable&&) noexcept;
    ~TypeTable();

    // Reads the header: false (and a view that must not be used) when the buffer
    // is not a table of this version and size, or its first block is damaged.
    // The rest is checked as it is read. A trusted buffer (one this process
    // wrote) skips the checksums.
    bool open(const unsigned char* data, std::size_t size, bool trusted = false);

    // Why the table does not answer for these sources (system: the system
    // sources) now: empty when it was compiled from exactly them and nothing it
    // looked at has changed; otherwise the first difference, in words.
    std::string stalenessFor(const std::vector<std::string>& sources, bool system) const;

    // Checks every block not yet checked against its checksum, in one pass over the
    // table: false at the first that does not match. A trusted table is not
    // checked (true).
    bool verifyAll() const;

    // True when every source loaded, as the registry's isValid().
    bool isValid() const { return (flags & format::kComplete) != 0; }
    // What it was compiled from: the system sources, and the source list, each
    // source made absolute (none for a table written in memory).
    bool compiledFromSystemSources() const { return (flags & format::kSystemSources) != 0; }
    std::vector<std::string> compiledSources() const;
    std::uint32_t headerField(unsigned field) const { return format::load32(data + 4 * field); }
    // Whether byte b is in the header's 256-bit set that starts at `field`.
    bool headerSetHas(unsigned field, unsigned char b) const {
        return ((headerField(field + b / 32) >> (b % 32)) & 1) != 0;
    }
    std::size_t count(format::Section section) const { return sections[section].count; }
    std::size_t typeCount() const { return count(format::kTypes); }

    // Element `index` of `section`, checked: its fields are read with at().
    const unsigned char* record(format::Section section, std::size_t index) const { return element(section, index); }
    static std::uint32_t at(const unsigned char* record, unsigned field) { return format::load32(record + 4 * field); }
    // Field `field` of element `index` of `section`, checked.
    std::uint32_t field(format::Section section, std::size_t index, unsigned field) const {
        return format::load32(element(section, index) + 4 * field);
    }
    std::uint64_t field64(format::Section section, std::size_t index, unsigned field) const {
        return format::load64(element(section, index) + 4 * field);
    }
    // String `index` of STRINGS. The strings tile POOL in their order, each
    // beginning where the one before it ends, as the writer lays them: so no two
    // overlap, and reading each string once reads no more than POOL holds.
    std::string_view str(std::uint32_t index) const {
        const unsigned char* ref = element(format::kStrings, index);
        const std::uint32_t offset = format::load32(ref + 4 * format::StringRecord::kOffset);
        const std::uint32_t length = format::load32(ref + 4 * format::StringRecord::kLength);
        if (std::uint64_t(offset) + length > sections[format::kPool].count ||
            (!trusted && offset != endOfString(index))) {
            throw DamagedTable();
        }
        const unsigned char* at = sections[format::kPool].at + offset;
        verify(at, length);
        return std::string_view(reinterpret_cast<const char*>(at), length);
    }
    // A string field: kNone reads as the empty string.
    std::string_view strOrEmpty(std::uint32_t index) const { return index == kNone ? std::string_view() : str(index); }
    // Element i of the list that starts at `first`.
    std::uint32_t listAt(std::uint32_t first, std::size_t i) const {
        return format::load32(element(format::kLists, std::size_t(first) + i));
    }
    // value as a type index: DamagedTable unless it names a stored type (or is
    // kNone, where none is allowed).
    Index typeIndex(std::uint32_t value, bool noneAllowed = false) const {
        if (value >= typeCount() && !(noneAllowed && value == kNone)) {
            throw DamagedTable();
        }
        return value;
    }

    // ---- Types ---------------------------------------------------------------
    // The type stored under id, or kNone.
    Index find(std::string_view id) const;
    std::uint32_t typeField(Index type, unsigned field) const { return this->field(format::kTypes, type, field); }
    // Type t's identifier is string t: the writer stores the identifiers first, in
    // the types' order, so that all of them together are no longer than POOL.
    // A trusted table is not asked for the record: one dependent read fewer.
    std::string_view idOf(Index type) const {
        if (!trusted && typeField(type, format::TypeRecord::kId) != type) {
            throw DamagedTable();
        }
        return str(type);
    }
    std::string_view descOf(Index type) const { return str(typeField(type, format::TypeRecord::kDesc)); }
    bool isDerived(Index type) const {
        return (typeField(type, format::TypeRecord::kFlags) & format::kTypeDerived) != 0;
    }
    // A list of the type's: its first element is field `firstField`, its count the
    // field `countField`. A type's lists are checked to lie where the writer puts
    // them (checkLists) whenever a count is read.
    std::size_t listCount(Index type, unsigned countField) const {
        checkLists(type);
        return typeField(type, countField);
    }
    // One of a type's lists of strings, its record read once: its own extensions,
    // its conformance list as declared, its own MIME types.
    class StringList;
    StringList ownExts(Index type) const;
    StringList parentNames(Index type) const;
    StringList mimeTypes(Index type) const;
    std::size_t parentCount(Index type) const { return listCount(type, format::TypeRecord::kParentCount); }
    std::string_view parentName(Index type, std::size_t i) const {
        return str(listAt(typeField(type, format::TypeRecord::kParentNamesFirst), i));
    }
    // kNone for a parent that no type stored declares.
    Index parentNode(Index type, std::size_t i) const {
        return typeIndex(listAt(typeField(type, format::TypeRecord::kParentsFirst), i), true);
    }
    std::size_t childCount(Index type) const { return listCount(type, format::TypeRecord::kChildrenCount); }
    Index child(Index type, std::size_t i) const {
        return typeIndex(listAt(typeField(type, format::TypeRecord::kChildrenFirst), i));
    }

    // ---- Keyed lookups ---------------------------------------------------------
    // The entry of a hashed index whose key matches: probes `hashSection` from
    // hash, and returns the first entry e with a slot hash equal to hash for which
    // matches(e) holds; kNone when none does.
    template <typename Matches>
    std::uint32_t probe(format::Section hashSection, std::uint32_t hash, Matches matches) const {
        const std::size_t slots = count(hashSection);
        const std::size_t mask = slots - 1;
        for (std::size_t i = hash & mask, probes = 0; probes < slots; i = (i + 1) & mask, ++probes) {
            const unsigned char* slot = element(hashSection, i);
            const std::uint32_t entry = format::load32(slot + 4 * format::HashSlot::kEntry);
            if (entry == kNone) {
                break;
            }
            if (format::load32(slot + 4 * format::HashSlot::kHash) == hash && matches(entry)) {
                return entry;
            }
        }
        return kNone;
    }
    // The run of types stored under key in a key section (EXTKEYS or MIMEKEYS), key
    // given in any ASCII case (the keys are lower-cased) and hash that of its
    // lower-cased form: keyHash (EXTKEYS) or wholeKeyHash (MIMEKEYS); false when
    // the key is absent.
    bool findFoldedKey(format::Section keys, std::string_view key, std::uint32_t hash, std::uint32_t& first,
                       std::uint32_t& types) const;
    // The run of types that claim mimeType, compared as comparableMimeType compares
    // (parameters, surrounding white space and ASCII case aside); false when none does.
    bool findMimeType(std::string_view mimeType, std::uint32_t& first, std::uint32_t& types) const;
    // The identifiers of a run of types in LISTS.
    std::vector<std::string> idsOfList(std::uint32_t first, std::uint32_t count) const;

    // The run of PATTERNS of kind and key (lower-cased), whose hash is
    // keyHash(key, kind); false when there is none.
    bool findPatterns(format::PatternKind kind, std::string_view key, std::uint32_t hash, std::uint32_t& first,
                      std::uint32_t& patterns) const;

    // ---- How types are shown ----------------------------------------------------
    std::size_t translationCount(Index type) const { return listCount(type, format::TypeRecord::kTranslationsCount); }
    // Translation i of the type: (language tag, text).
    std::pair<std::string_view, std::string_view> translation(Index type, std::size_t i) const {
        const unsigned char* entry =
            element(format::kTranslations, std::size_t(typeField(type, format::TypeRecord::kTranslationsFirst)) + i);
        return {str(at(entry, format::TranslationRecord::kLanguage)), str(at(entry, format::TranslationRecord::kText))};
    }
    // Its icon names; kNone where the platform's rule for its first MIME type gives them.
    std::uint32_t iconField(Index type) const { return typeField(type, format::TypeRecord::kIcon); }
    std::uint32_t genericIconField(Index type) const { return typeField(type, format::TypeRecord::kGenericIcon); }

    // ---- Detection by content ------------------------------------------------------
    std::uint64_t magicExtent() const { return format::load64(data + 4 * format::Header::kMagicExtent); }
    struct MagicRule {
        Index type;              // kNone when none is stored
        std::uint32_t mimeType;  // a string
        std::int32_t priority;
        std::uint32_t matchesFirst;
        std::uint32_t matchesCount;
    };
    MagicRule magicRule(std::size_t i) const {
        const unsigned char* entry = element(format::kMagicRules, i);
        using format::MagicRuleRecord;
        return MagicRule{typeIndex(at(entry, MagicRuleRecord::kType), true), at(entry, MagicRuleRecord::kMimeType),
                         static_cast<std::int32_t>(at(entry, MagicRuleRecord::kPriority)),
                         at(entry, MagicRuleRecord::kMatchesFirst), at(entry, MagicRuleRecord::kMatchesCount)};
    }
    struct RootXml {
        std::string_view namespaceURI;
        std::string_view localName;
        Index type;
        std::uint32_t mimeType;  // a string
    };
    RootXml rootXml(std::size_t i) const {
        const unsigned char* entry = element(format::kRootXml, i);
        using format::RootXmlRecord;
        return RootXml{str(at(entry, RootXmlRecord::kNamespace)), str(at(entry, RootXmlRecord::kLocalName)),
                       typeIndex(at(entry, RootXmlRecord::kType), true), at(entry, RootXmlRecord::kMimeType)};
    }

    std::size_t reportCount() const { return count(format::kReports); }
    NALOUTSourceReport report(std::size_t i) const;

    // What a name must hold for a glob to match it, read from the table once (by
    // the first lookup that asks): the glob's PATTERNS index, its case, the text
    // it needs and where, the bytes it can end with.
    struct GlobFilter {
        std::size_t pattern;
        bool caseSensitive;
        std::uint32_t literalPlace;
        std::string_view literal;
        // The bytes a name it matches can end with (all of them when any can).
        std::uint64_t lastBytes[4];
        bool canEndWith(unsigned char c) const { return ((lastBytes[c / 64] >> (c % 64)) & 1) != 0; }
    };
    const std::vector<GlobFilter>& globFilters() const;
    // Whether any pattern came from a MIME package (read from the table once, by
    // the first lookup that asks): without the platform's packages, a declared
    // extension is no hint but the answer.
    bool hasPackagePatterns() const;

  private:
    struct Section {
        const unsigned char* at = nullptr;
        std::uint32_t count = 0;
    };

    // The element at index of a section, its bytes verified; DamagedTable when the
    // index is out of the section.
    const unsigned char* element(format::Section section, std::size_t index) const {
        const Section& in = sections[section];
        if (index >= in.count) {
            throw DamagedTable();
        }
        const std::size_t size = format::elementSize(section);
        const unsigned char* at = in.at + index * size;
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
        const std::size_t block = offset / format::kBlockSize;
        if (size != 0 && (offset + size - 1) / format::kBlockSize == block &&
            ((verified[block / 64].load(std::memory_order_relaxed) >> (block % 64)) & 1) != 0) {
            return;
        }
        verifyRange(offset, size);
    }
    // The section a constant, so that the record reads fold to fixed offsets.
    template <format::Section kKeys, typename Same>
    bool findKeyWith(std::uint32_t hash, Same same, std::uint32_t& first, std::uint32_t& types) const;
    // Where string index must begin: where the string before it ends (0 for the
    // first).
    std::uint64_t endOfString(std::uint32_t index) const {
        if (index == 0) {
            return 0;
        }
        const unsigned char* before = element(format::kStrings, index - 1);
        return std::uint64_t(format::load32(before + 4 * format::StringRecord::kOffset)) +
               format::load32(before + 4 * format::StringRecord::kLength);
    }
    // DamagedTable unless the lists of type (its own extensions, conformance names,
    // conformance types, MIME types and children) follow one another in LISTS,
    // the first where the type before it ends its children (at 0 for the first),
    // as the writer lays them: so no two types' lists overlap, and a walk that
    // reads each type's lists once reads no more than LISTS holds.
    void checkLists(Index type) const;
    void verifyRange(std::size_t offset, std::size_t size) const;
    void verifyBlock(std::size_t block) const;
    bool openHeader(const unsigned char* data, std::size_t size, bool trusted);
    StringList stringList(Index type, unsigned firstField, unsigned countField) const;

    const unsigned char* data = nullptr;
    bool trusted = false;
    std::uint32_t flags = 0;
    Section sections[format::kSectionCount];
    std::size_t blocksEnd = 0;
    // One bit per block whose checksum matched; blocks only ever become verified,
    // so threads racing to verify one do the same work twice at worst.
    std::unique_ptr<std::atomic<std::uint64_t>[]> verified;
    struct ReadOnce;
    std::unique_ptr<ReadOnce> readOnce;
};

class TypeTable::StringList {
  public:
    StringList(const TypeTable& table, std::uint32_t first, std::size_t count)
        : table(table), first(first), count(count) {}
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::string_view operator[](std::size_t i) const { return table.str(table.listAt(first, i)); }

    class Iterator {
      public:
        Iterator(const StringList& list, std::size_t at) : list(list), at(at) {}
        std::string_view operator*() const { return list[at]; }
        Iterator& operator++() {
            ++at;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at != other.at; }

      private:
        const StringList& list;
        std::size_t at;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, count); }

  private:
    const TypeTable& table;
    std::uint32_t first;
    std::size_t count;
};

inline TypeTable::StringList TypeTable::stringList(Index type, unsigned firstField, unsigned countField) const {
    checkLists(type);
    const unsigned char* record = element(format::kTypes, type);
    return StringList(*this, at(record, firstField), at(record, countField));
}
inline TypeTable::StringList TypeTable::ownExts(Index type) const {
    return stringList(type, format::TypeRecord::kExtsFirst, format::TypeRecord::kExtsCount);
}
inline TypeTable::StringList TypeTable::parentNames(Index type) const {
    return stringList(type, format::TypeRecord::kParentNamesFirst, format::TypeRecord::kParentCount);
}
inline TypeTable::StringList TypeTable::mimeTypes(Index type) const {
    return stringList(type, format::TypeRecord::kMimeTypesFirst, format::TypeRecord::kMimeTypesCount);
}

// The graph of a table, for the walks of NALOUTTypeHierarchy.h.
class TableGraph {
  public:
    using Node = std::uint32_t;
    using NodeHash = NumberHash;
    static constexpr Node kNoNode = format::kNone;

    explicit TableGraph(const TypeTable& table) : table(table) {}

    template <typename Visit>
    void forEachOwnExtension(Node node, Visit visit) const {
        for (const std::string_view ext : table.ownExts(node)) {
            visit(ext);
        }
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

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TYPE_TABLE_H
