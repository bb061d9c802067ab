// SPDX-License-Identifier: MIT
// The compiled table's writer: what a load gave (its records, the patterns and
// rules of the MIME packages it read, what it looked at) laid out as
// table/NALOUTTableFormat.h declares, one function per group of sections.
#include "table/NALOUTTableWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/NALOUTAscii.h"
#include "base/NALOUTGlob.h"
#include "base/NALOUTHashing.h"
#include "base/NALOUTOpenTable.h"
#include "base/NALOUTTagKeys.h"
#include "table/NALOUTTableFormat.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

using namespace format;

namespace {

// A section's records as words, appended one record at a time by field name.
template <typename Record>
struct Records {
    std::vector<std::uint32_t> words;
    using Fields = std::array<std::uint32_t, Record::kFields>;
    void push(const Fields& record) { words.insert(words.end(), record.begin(), record.end()); }
    std::size_t size() const { return words.size() / Record::kFields; }
    std::uint32_t& at(std::size_t index, unsigned field) { return words[index * Record::kFields + field]; }
};

// The strings and lists of a table being written: STRINGS, POOL and LISTS.
class Strings {
  public:
    // A string of its own (identifiers and descriptions, nearly all distinct).
    std::uint32_t add(std::string_view text) {
        static_assert(StringRecord::kOffset == 0 && StringRecord::kLength == 1 && StringRecord::kFields == 2,
                      "a string's fields, as pushed below");
        const std::uint32_t index = static_cast<std::uint32_t>(refs.size() / StringRecord::kFields);
        refs.push_back(static_cast<std::uint32_t>(pool.size()));
        refs.push_back(static_cast<std::uint32_t>(text.size()));
        pool.append(text.data(), text.size());
        return index;
    }
    // A string stored once however often it is named (extensions, MIME types,
    // undeclared parents, patterns): found again by its text among the strings
    // interned so far.
    std::uint32_t interned(std::string_view text) {
        bool added = false;
        return interning.findOrAdd(
            wholeKeyHash(text), [this, text](std::uint32_t index) { return textOf(index) == text; },
            [this, text] { return add(text); }, added);
    }
    // Asks the memory for where interning text will look.
    void prefetch(std::string_view text) const { interning.prefetch(wholeKeyHash(text)); }
    std::uint32_t list(const std::vector<std::uint32_t>& elements) {
        const std::uint32_t first = static_cast<std::uint32_t>(lists.size());
        lists.insert(lists.end(), elements.begin(), elements.end());
        return first;
    }
    // The interned strings of values, as a list.
    std::uint32_t stringList(const std::vector<std::string>& values) {
        const std::uint32_t first = static_cast<std::uint32_t>(lists.size());
        for (const std::string& value : values) {
            lists.push_back(interned(value));
        }
        return first;
    }
    // Room for the strings and lists of about this many types, so that little grows
    // on the way.
    void expectTypes(std::size_t types) {
        interning.reserve(types * 2);
        refs.reserve(types * 8 * StringRecord::kFields);
        lists.reserve(types * 6);
        pool.reserve(types * 64);
    }

    std::size_t count() const { return refs.size() / StringRecord::kFields; }
    std::string_view textOf(std::uint32_t index) const {
        return std::string_view(pool).substr(refs[index * StringRecord::kFields + StringRecord::kOffset],
                                             refs[index * StringRecord::kFields + StringRecord::kLength]);
    }

    std::string pool;
    std::vector<std::uint32_t> refs;
    std::vector<std::uint32_t> lists;

  private:
    OpenTable<std::uint32_t> interning{kNone};
};

// The slots of a hashed index over entries 0 .. hashes.size() - 1: a power of two
// of them, at most half full, linear probing.
std::vector<std::uint32_t> hashSlots(const std::vector<std::uint32_t>& hashes) {
    if (hashes.empty()) {
        return {};
    }
    std::size_t slots = 2;
    while (slots < hashes.size() * 2) {
        slots *= 2;
    }
    std::vector<std::uint32_t> words(slots * HashSlot::kFields, 0);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        words[slot * HashSlot::kFields + HashSlot::kEntry] = kNone;
    }
    const std::size_t mask = slots - 1;
    for (std::size_t entry = 0; entry < hashes.size(); ++entry) {
        std::size_t slot = hashes[entry] & mask;
        while (words[slot * HashSlot::kFields + HashSlot::kEntry] != kNone) {
            slot = (slot + 1) & mask;
        }
        words[slot * HashSlot::kFields + HashSlot::kHash] = hashes[entry];
        words[slot * HashSlot::kFields + HashSlot::kEntry] = static_cast<std::uint32_t>(entry);
    }
    return words;
}

inline std::uint64_t pairOf(std::uint32_t high, std::uint32_t low) {
    return std::uint64_t(high) << 32 | low;
}

// Key -> ascending type indexes, each once: a KEYS section and its hashed index.
struct KeyedTypes {
    Records<KeyRecord> keys;
    std::vector<std::uint32_t> hashes;
    std::uint32_t longest = 0;
};

// A file-name pattern on its way to PATTERNS: its record, and the kind and key it
// is grouped by.
struct StagedPattern {
    PatternKind kind;
    std::uint32_t key;  // a string
    Records<PatternRecord>::Fields fields;
};

class TableWriter {
  public:
    TableWriter(const TableInput& input, const CompiledFrom* compiled) : input(input), compiled(compiled) {}

    std::string write() {
        strings.expectTypes(input.records.size());
        numberTypes();
        emptyString = strings.interned(std::string_view());
        writeTypes();
        writeKeys();
        writePatterns();
        writeContentRules();
        writeFiles();
        writeReports();
        return assemble();
    }

  private:
    // ---- TYPES' order and TYPEHASH -------------------------------------------
    // A type's index is its place in the map: its identifier is string `index`.
    void numberTypes() {
        const std::size_t count = input.records.size();
        idHashes.reserve(count);
        if (input.links == nullptr) {
            // Numbered here, as linking numbers them: by their place.
            ownLinks.records.reserve(count);
            ownLinks.ids.reserve(count);
            ownLinks.byId.reserve(count);
            for (const auto& entry : input.records) {
                const std::uint32_t type = static_cast<std::uint32_t>(ownLinks.records.size());
                ownLinks.records.push_back(const_cast<NALOUTType*>(&entry.second));
                ownLinks.ids.push_back(&entry.first);
                bool added = false;
                ownLinks.byId.findOrAdd(
                    wholeKeyHash(entry.first), [](std::uint32_t) { return false; }, [type] { return type; }, added);
                byAddress.add(&entry.second, type);
            }
        }
        const std::vector<const std::string*>& ids = links().ids;
        for (std::size_t type = 0; type < ids.size(); ++type) {
            // The identifiers lie wherever the map put them: asked for ahead, in two
            // steps (the string, then its bytes), so that the misses overlap.
            if (type + 16 < ids.size()) {
                __builtin_prefetch(ids[type + 16]);
            }
            if (type + 8 < ids.size()) {
                __builtin_prefetch(ids[type + 8]->data());
            }
            const std::string& id = *ids[type];
            strings.add(id);
            idHashes.push_back(wholeKeyHash(id));
        }
    }

    const RecordLinks& links() const { return input.links != nullptr ? *input.links : ownLinks; }

    // ---- TYPES, their LISTS, TRANSLATIONS -------------------------------------
    // The types' lists follow one another in LISTS, type by type, as the reader
    // checks; the extension and MIME keys' pairs and the declared extensions'
    // patterns are gathered on the way.
    void writeTypes() {
        const MimeTypeData& mime = input.mime;
        typeRecords.words.reserve(input.records.size() * TypeRecord::kFields);
        extPairs.reserve(input.records.size() * 2);
        patterns.reserve(input.records.size() * 2);
        auto nextAppearance = mime.appearances.begin();
        const RecordLinks& numbered = links();
        for (std::uint32_t type = 0; type < numbered.records.size(); ++type) {
            prefetchRecord(numbered, type);
            const NALOUTType& record = *numbered.records[type];
            const std::string& id = *numbered.ids[type];
            Records<TypeRecord>::Fields fields{};
            fields[TypeRecord::kId] = type;
            fields[TypeRecord::kDesc] = strings.add(record.getDesc());
            const std::vector<std::string>& exts = record.getOwnExts();
            fields[TypeRecord::kExtsFirst] = strings.stringList(exts);
            fields[TypeRecord::kExtsCount] = static_cast<std::uint32_t>(exts.size());
            writeConformance(type, record, fields);
            const std::vector<std::string>& mimeTypes = record.getMimeTypes();
            fields[TypeRecord::kMimeTypesFirst] = strings.stringList(mimeTypes);
            fields[TypeRecord::kMimeTypesCount] = static_cast<std::uint32_t>(mimeTypes.size());
            writeChildren(type, record, fields);
            const bool derived = !mime.derived.empty() && mime.derived.count(id) != 0;
            fields[TypeRecord::kFlags] = derived ? kTypeDerived : 0;
            // Appearances are in the map's order: one pass finds each.
            while (nextAppearance != mime.appearances.end() && nextAppearance->id < id) {
                ++nextAppearance;
            }
            const bool shown = nextAppearance != mime.appearances.end() && nextAppearance->id == id;
            writeAppearance(shown ? &*nextAppearance : nullptr, fields);
            typeRecords.push(fields);
            gatherExtensions(type, exts, fields[TypeRecord::kExtsFirst], derived);
            gatherMimeTypes(type, mimeTypes, fields[TypeRecord::kMimeTypesFirst]);
        }
    }

    // The records lie wherever the map put them: what a type's record leads to is
    // asked for some types ahead, step by step (the record, then its lists, then
    // their strings and the slots interning them looks at), so that the misses
    // overlap.
    void prefetchRecord(const RecordLinks& numbered, std::uint32_t type) {
        const std::size_t count = numbered.records.size();
        if (type + 12 < count) {
            __builtin_prefetch(numbered.records[type + 12]);
        }
        if (type + 8 < count) {
            const NALOUTType& ahead = *numbered.records[type + 8];
            __builtin_prefetch(ahead.getOwnExts().data());
            __builtin_prefetch(ahead.getMimeTypes().data());
            __builtin_prefetch(ahead.getConformTo().data());
            if (input.links == nullptr) {
                __builtin_prefetch(ahead.getChildren().data());
            }
        }
        if (type + 4 < count) {
            const NALOUTType& ahead = *numbered.records[type + 4];
            for (const std::string& ext : ahead.getOwnExts()) {
                strings.prefetch(ext);
            }
            for (const std::string& mimeType : ahead.getMimeTypes()) {
                __builtin_prefetch(mimeType.data());
            }
        }
        if (type + 2 < count) {
            for (const std::string& mimeType : numbered.records[type + 2]->getMimeTypes()) {
                strings.prefetch(mimeType);
            }
        }
    }

    // The conformance list as declared (the names, a stored parent's its
    // identifier string) and as types.
    void writeConformance(std::uint32_t type, const NALOUTType& record, Records<TypeRecord>::Fields& fields) {
        const std::vector<std::string>& names = record.getConformTo();
        const RecordLinks& numbered = links();
        const bool linkedAsRead = input.links != nullptr;
        fields[TypeRecord::kParentNamesFirst] = static_cast<std::uint32_t>(strings.lists.size());
        fields[TypeRecord::kParentCount] = static_cast<std::uint32_t>(names.size());
        const std::size_t namesAt = strings.lists.size();
        strings.lists.resize(namesAt + 2 * names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::uint32_t parent =
                linkedAsRead ? numbered.parents[numbered.parentsFirst[type] + i] : numbered.numberOf(names[i]);
            strings.lists[namesAt + i] = parent == kNone ? strings.interned(names[i]) : parent;
            strings.lists[namesAt + names.size() + i] = parent;
        }
        fields[TypeRecord::kParentsFirst] = static_cast<std::uint32_t>(namesAt + names.size());
    }

    // The records linked beneath it, as types.
    void writeChildren(std::uint32_t type, const NALOUTType& record, Records<TypeRecord>::Fields& fields) {
        fields[TypeRecord::kChildrenFirst] = static_cast<std::uint32_t>(strings.lists.size());
        if (input.links != nullptr) {
            const std::uint32_t first = input.links->childrenFirst[type];
            const std::uint32_t end = input.links->childrenFirst[type + 1];
            strings.lists.insert(strings.lists.end(), input.links->children.begin() + first,
                                 input.links->children.begin() + end);
        } else {
            for (const NALOUTType* child : record.getChildren()) {
                strings.lists.push_back(byAddress.find(child));
            }
        }
        fields[TypeRecord::kChildrenCount] =
            static_cast<std::uint32_t>(strings.lists.size()) - fields[TypeRecord::kChildrenFirst];
    }

    // How it is shown: the packages' word, else the platform's rule for its first
    // MIME type, applied by the reader (kNone).
    void writeAppearance(const TypeAppearance* appearance, Records<TypeRecord>::Fields& fields) {
        fields[TypeRecord::kTranslationsFirst] = static_cast<std::uint32_t>(translationRecords.size());
        if (appearance != nullptr) {
            for (const auto& translation : appearance->descriptions) {
                translationRecords.push({strings.interned(translation.first), strings.add(translation.second)});
            }
            fields[TypeRecord::kIcon] = strings.interned(appearance->icon);
            fields[TypeRecord::kGenericIcon] = strings.interned(appearance->genericIcon);
        } else {
            fields[TypeRecord::kIcon] = kNone;
            fields[TypeRecord::kGenericIcon] = kNone;
        }
        fields[TypeRecord::kTranslationsCount] =
            static_cast<std::uint32_t>(translationRecords.size()) - fields[TypeRecord::kTranslationsFirst];
    }

    // Each own extension as an EXTKEYS key, and a declared type's also as a
    // pattern ranked with the packages' (a derived type's extensions are its MIME
    // type's patterns already).
    void gatherExtensions(std::uint32_t type, const std::vector<std::string>& exts, std::uint32_t extsFirst,
                          bool derived) {
        for (std::size_t i = 0; i < exts.size(); ++i) {
            const std::string& ext = exts[i];
            if (ext.empty()) {
                continue;
            }
            // Most extensions are in lower case already: their own string is the key.
            const bool folded = std::none_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
            const std::uint32_t key = folded ? strings.lists[extsFirst + i] : strings.interned(foldedKey(ext));
            extPairs.push_back(pairOf(key, type));
            if (!derived) {
                StagedPattern staged{kDotSuffix, key, {}};
                staged.fields[PatternRecord::kType] = type;
                staged.fields[PatternRecord::kWeight] = 50;
                staged.fields[PatternRecord::kLength] = static_cast<std::uint32_t>(ext.size() + 2);
                staged.fields[PatternRecord::kPattern] = emptyString;
                staged.fields[PatternRecord::kMimeType] = kNone;
                staged.fields[PatternRecord::kLiteral] = emptyString;
                staged.fields[PatternRecord::kLastBytes] = emptyString;
                staged.fields[PatternRecord::kLiteralPlace] = kAnywhere;
                patterns.push_back(staged);
            }
        }
    }

    // Each own MIME type as a MIMEKEYS key, compared as getTypesForMimeType
    // compares: its comparable form, which most already are.
    void gatherMimeTypes(std::uint32_t type, const std::vector<std::string>& mimeTypes, std::uint32_t first) {
        for (std::size_t i = 0; i < mimeTypes.size(); ++i) {
            const std::string_view span = comparableSpan(mimeTypes[i]);
            if (span.empty()) {
                continue;
            }
            const bool asItIs = span.size() == mimeTypes[i].size() &&
                                std::none_of(span.begin(), span.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
            const std::uint32_t key = asItIs ? strings.lists[first + i] : strings.interned(FoldedText(span).view());
            mimePairs.push_back(pairOf(key, type));
        }
    }

    // ---- EXTKEYS, EXTHASH, MIMEKEYS, MIMEHASH ---------------------------------
    void writeKeys() {
        extKeys = keyedTypes(extPairs, keyHash);
        mimeKeys = keyedTypes(mimePairs, wholeKeyHash);
    }

    // pairs: the key's string in the high half, a type in the low. Grouped by
    // counting the keys (dense string numbers), without a comparison of their text:
    // pairs were added in type order, so each key's types come out ascending; a
    // type repeated within a key is dropped. The keys' lists go at the end of LISTS.
    KeyedTypes keyedTypes(const std::vector<std::uint64_t>& pairs,
                          std::uint32_t (*hashOf)(std::string_view, std::uint32_t)) {
        std::vector<std::uint32_t> start(strings.count() + 1, 0);
        for (const std::uint64_t pair : pairs) {
            ++start[(pair >> 32) + 1];
        }
        for (std::size_t i = 1; i < start.size(); ++i) {
            start[i] += start[i - 1];
        }
        std::vector<std::uint64_t> grouped(pairs.size());
        for (const std::uint64_t pair : pairs) {
            grouped[start[pair >> 32]++] = pair;
        }
        KeyedTypes keyed;
        for (std::size_t begin = 0; begin < grouped.size();) {
            const std::uint32_t keyString = static_cast<std::uint32_t>(grouped[begin] >> 32);
            const std::uint32_t first = static_cast<std::uint32_t>(strings.lists.size());
            std::size_t end = begin;
            for (; end < grouped.size() && (grouped[end] >> 32) == keyString; ++end) {
                const std::uint32_t type = static_cast<std::uint32_t>(grouped[end]);
                if (end == begin || type != static_cast<std::uint32_t>(grouped[end - 1])) {
                    strings.lists.push_back(type);
                }
            }
            const std::string_view key = strings.textOf(keyString);
            keyed.longest = std::max(keyed.longest, static_cast<std::uint32_t>(key.size()));
            Records<KeyRecord>::Fields record{};
            record[KeyRecord::kKey] = keyString;
            record[KeyRecord::kTypesFirst] = first;
            record[KeyRecord::kTypesCount] = static_cast<std::uint32_t>(strings.lists.size()) - first;
            keyed.keys.push(record);
            keyed.hashes.push_back(hashOf(key, 0));
            begin = end;
        }
        return keyed;
    }

    // ---- PATTERNS, PATTERNKEYS, PATTERNHASH -------------------------------------
    // The declared extensions (already staged), then the MIME packages' patterns,
    // grouped by kind and key, each group keyed in PATTERNKEYS; the globs last,
    // unkeyed, with what a name must hold to match each.
    void writePatterns() {
        for (const MimeTypeRules& rules : input.mime.types) {
            const std::uint32_t type = links().numberOf(rules.id);
            if (type == kNone || rules.globs.empty()) {
                continue;
            }
            const std::uint32_t mimeType = rules.mimeType.empty() ? kNone : strings.interned(rules.mimeType);
            for (const MimeGlob& glob : rules.globs) {
                if (!glob.pattern.empty()) {
                    stagePackagePattern(glob, type, mimeType);
                }
            }
        }
        const std::vector<std::uint32_t> order = groupedPatterns();
        std::uint32_t globsFirst = 0;
        std::uint32_t globsCount = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const StagedPattern& staged = patterns[order[i]];
            patternRecords.push(staged.fields);
            if (staged.kind == kGlobPattern) {
                if (globsCount++ == 0) {
                    globsFirst = static_cast<std::uint32_t>(i);
                }
                continue;
            }
            const std::string_view keyText = strings.textOf(staged.key);
            const StagedPattern* previous = i == 0 ? nullptr : &patterns[order[i - 1]];
            if (previous == nullptr || previous->kind != staged.kind || previous->key != staged.key) {
                Records<PatternKeyRecord>::Fields group{};
                group[PatternKeyRecord::kKind] = staged.kind;
                group[PatternKeyRecord::kKey] = staged.key;
                group[PatternKeyRecord::kFirst] = static_cast<std::uint32_t>(i);
                group[PatternKeyRecord::kCount] = 0;
                patternKeys.push(group);
                patternHashes.push_back(keyHash(keyText, staged.kind));
            }
            ++patternKeys.at(patternKeys.size() - 1, PatternKeyRecord::kCount);
            noteKey(staged.kind, keyText);
        }
        headerFields[Header::kGlobsFirst] = globsFirst;
        headerFields[Header::kGlobsCount] = globsCount;
    }

    void stagePackagePattern(const MimeGlob& glob, std::uint32_t type, std::uint32_t mimeType) {
        const std::string key = foldedKey(glob.pattern);
        const std::string& matched = glob.caseSensitive ? glob.pattern : key;
        StagedPattern staged{kGlobPattern, emptyString, {}};
        staged.fields[PatternRecord::kType] = type;
        staged.fields[PatternRecord::kWeight] = static_cast<std::uint32_t>(glob.weight);
        staged.fields[PatternRecord::kLength] = static_cast<std::uint32_t>(glob.pattern.size());
        staged.fields[PatternRecord::kFlags] = kPatternFromPackage | (glob.caseSensitive ? kPatternCaseSensitive : 0);
        staged.fields[PatternRecord::kPattern] = strings.interned(matched);
        staged.fields[PatternRecord::kMimeType] = mimeType;
        staged.fields[PatternRecord::kSourceRank] = glob.sourceRank;
        staged.fields[PatternRecord::kReadingOrder] = glob.readingOrder;
        staged.fields[PatternRecord::kLiteral] = emptyString;
        staged.fields[PatternRecord::kLastBytes] = emptyString;
        staged.fields[PatternRecord::kLiteralPlace] = kAnywhere;
        const std::string_view keyView(key);
        if (!hasWildcard(keyView)) {
            staged.kind = kLiteralName;
            staged.key = strings.interned(keyView);
        } else if (keyView.size() > 2 && keyView[0] == '*' && keyView[1] == '.' && !hasWildcard(keyView.substr(2))) {
            staged.kind = kDotSuffix;
            staged.key = strings.interned(keyView.substr(2));
        } else if (keyView.size() > 1 && keyView[0] == '*' && !hasWildcard(keyView.substr(1))) {
            staged.kind = kOtherSuffix;
            staged.key = strings.interned(keyView.substr(1));
        } else {
            const std::string literal = longestLiteralRun(matched);
            staged.fields[PatternRecord::kLiteral] = strings.interned(literal);
            staged.fields[PatternRecord::kLastBytes] = strings.interned(possibleLastBytes(matched));
            // The run stands for itself at the start or the end when nothing
            // special comes before or after it.
            if (matched.compare(0, literal.size(), literal) == 0) {
                staged.fields[PatternRecord::kLiteralPlace] = kAtStart;
            } else if (matched.size() >= literal.size() &&
                       matched.compare(matched.size() - literal.size(), literal.size(), literal) == 0 &&
                       (matched.size() == literal.size() || matched[matched.size() - literal.size() - 1] != '\\')) {
                staged.fields[PatternRecord::kLiteralPlace] = kAtEnd;
            }
        }
        patterns.push_back(staged);
    }

    // The header's sets for a keyed pattern: the longest key of its kind, and the
    // lengths and first bytes a lookup may skip by. Keys are never empty: a
    // literal name, a suffix or an extension of at least one byte.
    void noteKey(PatternKind kind, std::string_view key) {
        const unsigned longestField = kind == kLiteralName ? unsigned(Header::kLongestLiteral)
                                      : kind == kDotSuffix ? unsigned(Header::kLongestDotSuffix)
                                                           : unsigned(Header::kLongestOtherSuffix);
        headerFields[longestField] = std::max(headerFields[longestField], static_cast<std::uint32_t>(key.size()));
        if (kind == kLiteralName) {
            const std::size_t length = std::min<std::size_t>(key.size(), 63);
            headerFields[Header::kLiteralLengths + length / 32] |= std::uint32_t(1) << (length % 32);
        }
        if (kind != kDotSuffix) {
            const unsigned char first = static_cast<unsigned char>(key[0]);
            const unsigned set =
                kind == kLiteralName ? unsigned(Header::kLiteralFirstBytes) : unsigned(Header::kOtherSuffixFirstBytes);
            headerFields[set + first / 32] |= std::uint32_t(1) << (first % 32);
        }
    }

    // The places of the patterns, grouped by kind and key, in the order they were
    // staged within a group, the globs last: by counting their keys (dense string
    // numbers), in time linear in the patterns and strings.
    std::vector<std::uint32_t> groupedPatterns() const {
        std::vector<std::uint32_t> start(strings.count() + 1, 0);
        std::vector<std::uint32_t> globs;
        for (const StagedPattern& staged : patterns) {
            if (staged.kind != kGlobPattern) {
                ++start[staged.key + 1];
            }
        }
        for (std::size_t i = 1; i < start.size(); ++i) {
            start[i] += start[i - 1];
        }
        std::vector<std::uint32_t> order(start.back());
        for (std::uint32_t i = 0; i < patterns.size(); ++i) {
            if (patterns[i].kind == kGlobPattern) {
                globs.push_back(i);
            } else {
                order[start[patterns[i].key]++] = i;
            }
        }
        // Within one key, literal names before suffixes (a group is a handful at most).
        for (std::size_t begin = 0; begin < order.size();) {
            std::size_t end = begin + 1;
            while (end < order.size() && patterns[order[end]].key == patterns[order[begin]].key) {
                ++end;
            }
            for (std::size_t i = begin + 1; i < end; ++i) {
                for (std::size_t j = i; j > begin && patterns[order[j - 1]].kind > patterns[order[j]].kind; --j) {
                    std::swap(order[j - 1], order[j]);
                }
            }
            begin = end;
        }
        order.insert(order.end(), globs.begin(), globs.end());
        return order;
    }

    // ---- MAGICRULES, MAGICMATCHES, ROOTXML ------------------------------------
    // In the order detection tries them: the higher priority first, then by MIME
    // type (as the platform's own compiled magic lists them), then as read; each
    // rule's matches a run of their own, one after the other.
    void writeContentRules() {
        struct Rule {
            const MimeTypeRules* type;
            const MimeMagic* magic;
        };
        std::vector<Rule> magic;
        std::vector<std::pair<const MimeTypeRules*, const MimeRootXml*>> roots;
        for (const MimeTypeRules& rules : input.mime.types) {
            for (const MimeMagic& rule : rules.magic) {
                if (!rule.matches.empty()) {
                    magic.push_back(Rule{&rules, &rule});
                }
            }
            for (const MimeRootXml& root : rules.rootXml) {
                roots.emplace_back(&rules, &root);
            }
        }
        // (std::sort with the reading order last: stable_sort would take a buffer
        // with the nothrow allocator, and sort otherwise when it is refused.)
        std::vector<std::uint32_t> order(magic.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&magic](std::uint32_t a, std::uint32_t b) {
            return std::make_tuple(-magic[a].magic->priority, std::cref(magic[a].type->mimeType), a) <
                   std::make_tuple(-magic[b].magic->priority, std::cref(magic[b].type->mimeType), b);
        });
        for (const std::uint32_t i : order) {
            const MimeMagic& rule = *magic[i].magic;
            magicRules.push({links().numberOf(magic[i].type->id), strings.interned(magic[i].type->mimeType),
                             static_cast<std::uint32_t>(rule.priority), static_cast<std::uint32_t>(magicMatches.size()),
                             static_cast<std::uint32_t>(rule.matches.size())});
            for (const MagicMatch& match : rule.matches) {
                magicMatches.push({match.offset, match.rangeLength, match.wordSize, match.subtreeSize,
                                   strings.interned(match.value), strings.interned(match.mask)});
            }
        }
        order.resize(roots.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&roots](std::uint32_t a, std::uint32_t b) {
            return std::tie(roots[a].second->namespaceURI, roots[a].second->localName, a) <
                   std::tie(roots[b].second->namespaceURI, roots[b].second->localName, b);
        });
        for (const std::uint32_t i : order) {
            const MimeTypeRules& type = *roots[i].first;
            const MimeRootXml& rule = *roots[i].second;
            rootXml.push({strings.interned(rule.namespaceURI), strings.interned(rule.localName),
                          links().numberOf(type.id), strings.interned(type.mimeType)});
        }
    }

    // ---- FILES and the source list: what a database file's freshness compares --
    void writeFiles() {
        std::vector<std::string> absoluteSources;
        if (compiled != nullptr) {
            for (const std::vector<FileIdentity>* group : {&compiled->places, &compiled->looked}) {
                for (const FileIdentity& file : *group) {
                    writeFile(file);
                }
            }
            for (const std::string& source : compiled->sources) {
                absoluteSources.push_back(absolutePath(source));
            }
        }
        headerFields[Header::kSourcesFirst] = strings.stringList(absoluteSources);
        headerFields[Header::kSourcesCount] = static_cast<std::uint32_t>(absoluteSources.size());
    }

    void writeFile(const FileIdentity& file) {
        Records<FileRecord>::Fields fields{};
        const auto put64Field = [&fields](unsigned field, std::uint64_t value) {
            fields[field] = static_cast<std::uint32_t>(value);
            fields[field + 1] = static_cast<std::uint32_t>(value >> 32);
        };
        fields[FileRecord::kPath] = strings.interned(absolutePath(file.path));
        fields[FileRecord::kExisted] = file.existed ? 1 : 0;
        fields[FileRecord::kMode] = file.mode;
        put64Field(FileRecord::kDevice, file.device);
        put64Field(FileRecord::kInode, file.inode);
        put64Field(FileRecord::kSize, file.size);
        put64Field(FileRecord::kMtimeNs, static_cast<std::uint64_t>(file.mtimeNs));
        put64Field(FileRecord::kCtimeNs, static_cast<std::uint64_t>(file.ctimeNs));
        fileRecords.push(fields);
    }

    // ---- REPORTS ----------------------------------------------------------------
    void writeReports() {
        for (const NALOUTSourceReport& report : input.reports) {
            reportRecords.push({strings.interned(report.path), report.loaded ? 1u : 0u,
                                static_cast<std::uint32_t>(report.declarations), report.read ? 1u : 0u});
        }
    }

    // ---- The header, every section in order, BLOCKSUMS ----------------------------
    std::string assemble() {
        const std::vector<std::uint32_t> typeHashSlots = hashSlots(idHashes);
        const std::vector<std::uint32_t> extHashSlots = hashSlots(extKeys.hashes);
        const std::vector<std::uint32_t> mimeHashSlots = hashSlots(mimeKeys.hashes);
        const std::vector<std::uint32_t> patternHashSlots = hashSlots(patternHashes);
        const std::vector<std::uint32_t>* words[kBlockSums] = {nullptr,
                                                               &strings.refs,
                                                               &strings.lists,
                                                               &typeRecords.words,
                                                               &typeHashSlots,
                                                               &extKeys.keys.words,
                                                               &extHashSlots,
                                                               &mimeKeys.keys.words,
                                                               &mimeHashSlots,
                                                               &patternRecords.words,
                                                               &patternKeys.words,
                                                               &patternHashSlots,
                                                               &fileRecords.words,
                                                               &reportRecords.words,
                                                               &magicRules.words,
                                                               &magicMatches.words,
                                                               &rootXml.words,
                                                               &translationRecords.words};
        const auto bytesIn = [&](unsigned section) {
            return section == kPool ? strings.pool.size() : words[section]->size() * 4;
        };
        std::size_t total = kHeaderSize;
        for (unsigned i = 0; i < kBlockSums; ++i) {
            total += bytesIn(i) + 8;
        }
        total += (total / kBlockSize + 2) * elementSize(kBlockSums);
        if (total > 0xffffffffu) {
            return std::string();  // beyond 32-bit offsets
        }
        headerFields[Header::kLongestExtKey] = extKeys.longest;
        std::string out(kHeaderSize, '\0');
        out.reserve(total);
        std::memcpy(&out[0], kMagic, sizeof kMagic);
        setField(out, Header::kVersion, kVersion);
        setField(out, Header::kFlags,
                 (input.complete ? kComplete : 0) | (compiled && compiled->system ? kSystemSources : 0));
        for (unsigned i = 0; i < kBlockSums; ++i) {
            out.resize((out.size() + 7) / 8 * 8, '\0');
            setField(out, sectionOffsetField(i), static_cast<std::uint32_t>(out.size()));
            setField(out, sectionOffsetField(i) + 1, static_cast<std::uint32_t>(bytesIn(i) / elementSize(i)));
            if (i == kPool) {
                out += strings.pool;
            } else {
                appendWords(out, *words[i]);
            }
        }
        for (unsigned field = Header::kSourcesFirst; field < Header::kMagicExtent; ++field) {
            setField(out, field, headerFields[field]);
        }
        const std::uint64_t magicExtent = magicExtentOf(input.mime);
        setField(out, Header::kMagicExtent, static_cast<std::uint32_t>(magicExtent));
        setField(out, Header::kMagicExtent + 1, static_cast<std::uint32_t>(magicExtent >> 32));
        while (out.size() % 8 != 0) {
            out += '\0';
        }
        const std::size_t sumsAt = out.size();
        const std::size_t blocks = (sumsAt + kBlockSize - 1) / kBlockSize;
        setField(out, sectionOffsetField(kBlockSums), static_cast<std::uint32_t>(sumsAt));
        setField(out, sectionOffsetField(kBlockSums) + 1, static_cast<std::uint32_t>(blocks));
        const std::uint64_t size = sumsAt + blocks * elementSize(kBlockSums);
        setField(out, Header::kSize, static_cast<std::uint32_t>(size));
        setField(out, Header::kSize + 1, static_cast<std::uint32_t>(size >> 32));
        // Last: the header's block holds the fields just set. A table kept in memory
        // is trusted, never checked: its sums stay zero.
        if (compiled == nullptr) {
            out.resize(out.size() + blocks * elementSize(kBlockSums), '\0');
            return out;
        }
        for (std::size_t block = 0; block < blocks; ++block) {
            const std::size_t begin = block * kBlockSize;
            const std::uint64_t sum = blockChecksum(reinterpret_cast<const unsigned char*>(out.data()) + begin,
                                                    std::min(kBlockSize, sumsAt - begin));
            for (int i = 0; i < 8; ++i) {
                out += static_cast<char>((sum >> (8 * i)) & 0xff);
            }
        }
        return out;
    }

    static void setField(std::string& out, unsigned field, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out[4 * std::size_t(field) + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
    }

    // Appends words to out, little-endian.
    static void appendWords(std::string& out, const std::vector<std::uint32_t>& words) {
        if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
            out.append(reinterpret_cast<const char*>(words.data()), words.size() * 4);
            return;
        }
        const std::size_t at = out.size();
        out.resize(at + words.size() * 4);
        for (std::size_t i = 0; i < words.size(); ++i) {
            for (int b = 0; b < 4; ++b) {
                out[at + 4 * i + b] = static_cast<char>((words[i] >> (8 * b)) & 0xff);
            }
        }
    }

    const TableInput& input;
    const CompiledFrom* compiled;
    Strings strings;
    std::uint32_t emptyString = 0;
    // Where the input's links are not current: the records numbered here, and
    // found by their addresses for their children.
    RecordLinks ownLinks;
    FlatMap<const NALOUTType*, std::uint32_t, AddressHash> byAddress{nullptr, kNone};
    std::vector<std::uint32_t> idHashes;
    Records<TypeRecord> typeRecords;
    Records<TranslationRecord> translationRecords;
    std::vector<std::uint64_t> extPairs;
    std::vector<std::uint64_t> mimePairs;
    KeyedTypes extKeys;
    KeyedTypes mimeKeys;
    std::vector<StagedPattern> patterns;
    Records<PatternRecord> patternRecords;
    Records<PatternKeyRecord> patternKeys;
    std::vector<std::uint32_t> patternHashes;
    Records<MagicRuleRecord> magicRules;
    Records<MagicMatchRecord> magicMatches;
    Records<RootXmlRecord> rootXml;
    Records<FileRecord> fileRecords;
    Records<ReportRecord> reportRecords;
    // The header's named fields, by their place in it.
    std::uint32_t headerFields[Header::kFields] = {};
};

}  // namespace

std::string writeTable(const TableInput& input, const CompiledFrom* compiled) {
    return TableWriter(input, compiled).write();
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
