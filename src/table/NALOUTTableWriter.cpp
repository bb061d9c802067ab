// SPDX-License-Identifier: MIT
// The compiled table's writer: a linked registry's records, the patterns of the
// MIME packages it read, and what its load looked at, laid out as
// NALOUTTableFormat.h declares.
#include "table/NALOUTTableWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/NALOUTFlatSet.h"
#include "base/NALOUTHashMix.h"
#include "base/NALOUTTagKeys.h"
#include "sources/NALOUTEngine.h"
#include "table/NALOUTTableFormat.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

using namespace format;

namespace {

// The strings and lists of a table being written.
class Builder {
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
    // undeclared parents, patterns): found again in an open-addressing table of
    // string indexes, compared with the pool, which allocates nothing per string.
    std::uint32_t string(std::string_view text) {
        if ((internedCount + 1) * 2 > interned.size()) {
            growInterned();
        }
        const std::uint32_t hash = static_cast<std::uint32_t>(mixBits(std::hash<std::string_view>()(text)));
        const std::size_t mask = interned.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            Interned& entry = interned[slot];
            if (entry.index == kNone) {
                entry = Interned{hash, add(text)};
                ++internedCount;
                return entry.index;
            }
            if (entry.hash == hash && textOf(entry.index) == text) {
                return entry.index;
            }
        }
    }
    std::uint32_t list(const std::vector<std::uint32_t>& elements) {
        const std::uint32_t first = static_cast<std::uint32_t>(lists.size());
        lists.insert(lists.end(), elements.begin(), elements.end());
        return first;
    }
    // The strings of values, as a list.
    std::uint32_t stringList(const std::vector<std::string>& values) {
        scratch.clear();
        for (const std::string& value : values) {
            scratch.push_back(string(value));
        }
        return list(scratch);
    }
    // Room for the strings and lists of about this many types, so that little grows
    // on the way.
    void expectTypes(std::size_t types) {
        refs.reserve(types * 8 * StringRecord::kFields);
        lists.reserve(types * 6);
        pool.reserve(types * 64);
    }

    std::string pool;
    std::vector<std::uint32_t> refs;
    std::vector<std::uint32_t> lists;

    std::size_t stringCount() const { return refs.size() / StringRecord::kFields; }
    // The text of string `index`.
    std::string_view textOf(std::uint32_t index) const {
        return std::string_view(pool).substr(refs[index * StringRecord::kFields + StringRecord::kOffset],
                                             refs[index * StringRecord::kFields + StringRecord::kLength]);
    }

  private:
    // Eight bytes a slot: the table of a large registry stays in the caches.
    struct Interned {
        std::uint32_t hash;  // mixed, its low bits the home slot: growing hashes nothing again
        std::uint32_t index;
    };

    void growInterned() {
        std::vector<Interned> old(std::max<std::size_t>(64, interned.size() * 2), Interned{0, kNone});
        old.swap(interned);
        const std::size_t mask = interned.size() - 1;
        for (const Interned& entry : old) {
            if (entry.index != kNone) {
                std::size_t slot = entry.hash & mask;
                while (interned[slot].index != kNone) {
                    slot = (slot + 1) & mask;
                }
                interned[slot] = entry;
            }
        }
    }

    std::vector<Interned> interned;
    std::size_t internedCount = 0;
    std::vector<std::uint32_t> scratch;
};

// The index of each of a known number of keys: open addressing, no allocation
// per key (a registry of 100,000 types looks every one up several times).
template <typename Key, typename Hash>
class IndexOf {
  public:
    explicit IndexOf(std::size_t keys) : slots(std::max<std::size_t>(16, roundUpToPowerOfTwo(keys * 2))) {}
    void add(const Key& key, std::uint32_t index) {
        std::size_t slot = home(key);
        while (slots[slot].index != kNone) {
            slot = (slot + 1) & (slots.size() - 1);
        }
        slots[slot] = Slot{key, index};
    }
    // kNone when absent.
    std::uint32_t find(const Key& key) const {
        for (std::size_t slot = home(key);; slot = (slot + 1) & (slots.size() - 1)) {
            if (slots[slot].index == kNone || slots[slot].key == key) {
                return slots[slot].index;
            }
        }
    }

  private:
    struct Slot {
        Key key{};
        std::uint32_t index = kNone;
    };
    static std::size_t roundUpToPowerOfTwo(std::size_t n) {
        std::size_t power = 1;
        while (power < n) {
            power *= 2;
        }
        return power;
    }
    std::size_t home(const Key& key) const {
        return static_cast<std::size_t>(mixBits(static_cast<std::uint64_t>(Hash()(key)))) & (slots.size() - 1);
    }
    std::vector<Slot> slots;
};
using IndexOfRecord = IndexOf<const NALOUTType*, AddressHash>;
using IndexOfId = IndexOf<std::string_view, std::hash<std::string_view>>;

// A section's records as words, appended one record at a time by field name.
template <typename Record>
struct Records {
    std::vector<std::uint32_t> words;
    using Fields = std::array<std::uint32_t, Record::kFields>;
    void push(const Fields& record) { words.insert(words.end(), record.begin(), record.end()); }
    std::size_t size() const { return words.size() / Record::kFields; }
};

void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}
void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}
void set32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}
void setField(std::string& out, unsigned field, std::uint32_t value) {
    set32(out, 4 * std::size_t(field), value);
}
void set64(std::string& out, unsigned field, std::uint64_t value) {
    setField(out, field, static_cast<std::uint32_t>(value));
    setField(out, field + 1, static_cast<std::uint32_t>(value >> 32));
}

// Appends words to out, little-endian.
void appendWords(std::string& out, const std::vector<std::uint32_t>& words) {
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

// Key -> ascending type indexes, each once, from (key, type) pairs: KEYS records
// and their hashed index.
struct KeyedTypes {
    Records<KeyRecord> keys;
    std::vector<std::uint32_t> hashes;
    std::uint32_t longest = 0;
    // The types' lists, first from 0: placed in LISTS by moveListsInto.
    std::vector<std::uint32_t> lists;
};
// pairs: the key's string in the high half, a type in the low. Sorted as numbers,
// so that equal keys, which are one string, come together without a comparison of
// their text.
KeyedTypes keyedTypes(std::vector<std::uint64_t>& pairs, const Builder& builder,
                      std::uint32_t (*hashOf)(std::string_view, std::uint32_t)) {
    // By counting the keys (dense string numbers): pairs were added in type order,
    // so each key's types come out ascending; a type repeated within a key is
    // dropped.
    std::vector<std::uint32_t> start(builder.stringCount() + 1, 0);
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
    keyed.lists.reserve(grouped.size());
    for (std::size_t begin = 0; begin < grouped.size();) {
        const std::uint32_t keyString = static_cast<std::uint32_t>(grouped[begin] >> 32);
        const std::uint32_t first = static_cast<std::uint32_t>(keyed.lists.size());
        std::size_t end = begin;
        for (; end < grouped.size() && (grouped[end] >> 32) == keyString; ++end) {
            const std::uint32_t type = static_cast<std::uint32_t>(grouped[end]);
            if (end == begin || type != static_cast<std::uint32_t>(grouped[end - 1])) {
                keyed.lists.push_back(type);
            }
        }
        const std::string_view key = builder.textOf(keyString);
        keyed.longest = std::max(keyed.longest, static_cast<std::uint32_t>(key.size()));
        Records<KeyRecord>::Fields record{};
        record[KeyRecord::kKey] = keyString;
        record[KeyRecord::kTypesFirst] = first;
        record[KeyRecord::kTypesCount] = static_cast<std::uint32_t>(keyed.lists.size() - first);
        keyed.keys.push(record);
        keyed.hashes.push_back(hashOf(key, 0));
        begin = end;
    }
    return keyed;
}

inline std::uint64_t pairOf(std::uint32_t high, std::uint32_t low) {
    return std::uint64_t(high) << 32 | low;
}

// The longest run of a glob's characters that every name it matches holds as
// they are: outside wildcards and bracket expressions, and ended by an escape.
std::string longestLiteralRun(const std::string& pattern) {
    std::string longest;
    std::string run;
    const auto endRun = [&] {
        if (run.size() > longest.size()) {
            longest = run;
        }
        run.clear();
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*' || c == '?' || c == '\\') {
            endRun();
            if (c == '\\') {
                ++i;
            }
        } else if (c == '[') {
            endRun();
            // Past the bracket expression: a ']' first in it is one of its members.
            std::size_t close = i + 1;
            if (close < pattern.size() && (pattern[close] == '!' || pattern[close] == '^')) {
                ++close;
            }
            if (close < pattern.size() && pattern[close] == ']') {
                ++close;
            }
            close = pattern.find(']', close);
            if (close == std::string::npos) {
                run += c;  // no expression: fnmatch takes the bracket as itself
            } else {
                i = close;
            }
        } else {
            run += c;
        }
    }
    endRun();
    return longest;
}

// The bytes a name a glob matches can end with, when its last element is a plain
// character or its one bracket expression; empty for any byte.
std::string possibleLastBytes(const std::string& pattern) {
    if (pattern.empty() || pattern.back() == '*' || pattern.back() == '?' ||
        (pattern.size() >= 2 && pattern[pattern.size() - 2] == '\\')) {
        return std::string();
    }
    const std::size_t open = pattern.find('[');
    if (pattern.back() != ']' || open == std::string::npos) {
        return pattern.substr(pattern.size() - 1);  // a ']' without a '[' stands for itself
    }
    const std::size_t close = pattern.size() - 1;
    if (pattern.find('[', open + 1) != std::string::npos || pattern.find('\\', open) != std::string::npos ||
        (open + 1 < close && (pattern[open + 1] == '!' || pattern[open + 1] == '^'))) {
        return std::string();  // more than one expression, an escape, a negation: any byte, as far as this goes
    }
    std::string bytes;
    for (std::size_t i = open + 1; i < close;) {
        const unsigned char low = static_cast<unsigned char>(pattern[i]);
        unsigned char high = low;
        if (i + 2 < close && pattern[i + 1] == '-') {
            high = static_cast<unsigned char>(pattern[i + 2]);
            i += 3;
        } else {
            ++i;
        }
        for (unsigned c = low; c <= high; ++c) {
            bytes += static_cast<char>(c);
        }
    }
    return bytes;
}

// One file-name pattern on its way to PATTERNS, its texts already strings.
struct PatternEntry {
    PatternKind kind;
    std::uint32_t key;  // a string
    std::uint32_t type;
    std::int32_t weight;
    std::uint32_t length;
    std::uint32_t flags;
    std::uint32_t pattern;   // a string
    std::uint32_t mimeType;  // a string, or kNone
    std::uint32_t sourceRank;
    std::uint32_t readingOrder;
    std::uint32_t literal;    // a string
    std::uint32_t lastBytes;  // a string
    std::uint32_t literalPlace;
};

// The MIME packages' patterns of the types stored, after the declared extensions
// already in `patterns`.
void addPackagePatterns(const MimeTypeData& mime, const IndexOfId& indexOfId, Builder& builder,
                        std::uint32_t emptyString, std::vector<PatternEntry>& patterns) {
    for (const NamePattern& glob : mime.patterns) {
        const std::uint32_t stored = indexOfId.find(glob.id);
        if (stored == kNone || glob.pattern.empty()) {
            continue;
        }
        std::string key = foldedKey(glob.pattern);
        const std::string& matched = glob.caseSensitive ? glob.pattern : key;
        PatternEntry entry{kGlobPattern,
                           emptyString,
                           stored,
                           glob.weight,
                           static_cast<std::uint32_t>(glob.pattern.size()),
                           kPatternFromPackage | (glob.caseSensitive ? kPatternCaseSensitive : 0),
                           builder.string(matched),
                           glob.mimeType.empty() ? kNone : builder.string(glob.mimeType),
                           glob.sourceRank,
                           glob.readingOrder,
                           emptyString,
                           emptyString,
                           kAnywhere};
        if (!hasWildcard(key)) {
            entry.kind = kLiteralName;
            entry.key = builder.string(key);
        } else if (key.size() > 2 && key[0] == '*' && key[1] == '.' && !hasWildcard(std::string_view(key).substr(2))) {
            entry.kind = kDotSuffix;
            entry.key = builder.string(std::string_view(key).substr(2));
        } else if (key.size() > 1 && key[0] == '*' && !hasWildcard(std::string_view(key).substr(1))) {
            entry.kind = kOtherSuffix;
            entry.key = builder.string(std::string_view(key).substr(1));
        } else {
            const std::string literal = longestLiteralRun(matched);
            entry.literal = builder.string(literal);
            entry.lastBytes = builder.string(possibleLastBytes(matched));
            // The run stands for itself at the start or the end when nothing
            // special comes before or after it.
            if (matched.compare(0, literal.size(), literal) == 0) {
                entry.literalPlace = kAtStart;
            } else if (matched.size() >= literal.size() &&
                       matched.compare(matched.size() - literal.size(), literal.size(), literal) == 0 &&
                       (matched.size() == literal.size() || matched[matched.size() - literal.size() - 1] != '\\')) {
                entry.literalPlace = kAtEnd;
            }
        }
        patterns.push_back(entry);
    }
}

// The places of the patterns, grouped by kind and key, in the order they were
// added within a group, the globs last: by counting their keys (dense string
// numbers below `strings`), without a comparison of text and in time linear in
// the patterns and strings.
std::vector<std::uint32_t> groupedPatterns(const std::vector<PatternEntry>& patterns, std::size_t strings) {
    std::vector<std::uint32_t> start(strings + 1, 0);
    std::vector<std::uint32_t> globs;
    for (const PatternEntry& entry : patterns) {
        if (entry.kind != kGlobPattern) {
            ++start[entry.key + 1];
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

// The rules of detection by content, as MAGICRULES, MAGICMATCHES and ROOTXML
// hold them.
struct ContentRules {
    Records<MagicRuleRecord> magicRules;
    Records<MagicMatchRecord> magicMatches;
    Records<RootXmlRecord> rootXml;
    std::uint64_t magicExtent = 0;
};

ContentRules contentRulesOf(const MimeTypeData& mime, const IndexOfId& indexOfId, Builder& builder) {
    ContentRules rules;
    // The order detection tries them in: the higher priority first, then by MIME
    // type (as the platform's own compiled magic lists them), then as read.
    std::vector<std::uint32_t> order(mime.magicRules.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // (std::sort with the reading order last: stable_sort would take a buffer
    // with the nothrow allocator, and sort otherwise when it is refused.)
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const MagicRule& left = mime.magicRules[a];
        const MagicRule& right = mime.magicRules[b];
        return std::make_tuple(-left.priority, std::cref(left.mimeType), a) <
               std::make_tuple(-right.priority, std::cref(right.mimeType), b);
    });
    for (const std::uint32_t i : order) {
        const MagicRule& rule = mime.magicRules[i];
        if (rule.matches.empty()) {
            continue;
        }
        rules.magicRules.push(
            {indexOfId.find(rule.id), builder.string(rule.mimeType), static_cast<std::uint32_t>(rule.priority),
             static_cast<std::uint32_t>(rules.magicMatches.size()), static_cast<std::uint32_t>(rule.matches.size())});
        for (const MagicMatch& match : rule.matches) {
            rules.magicMatches.push({match.offset, match.rangeLength, match.wordSize, match.subtreeSize,
                                     builder.string(match.value), builder.string(match.mask)});
            rules.magicExtent =
                std::max(rules.magicExtent, magicMatchExtent(match.offset, match.rangeLength, match.value.size()));
        }
    }
    order.resize(mime.rootXmlRules.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const RootXmlRule& left = mime.rootXmlRules[a];
        const RootXmlRule& right = mime.rootXmlRules[b];
        return std::tie(left.namespaceURI, left.localName, a) < std::tie(right.namespaceURI, right.localName, b);
    });
    for (const std::uint32_t i : order) {
        const RootXmlRule& rule = mime.rootXmlRules[i];
        rules.rootXml.push({builder.string(rule.namespaceURI), builder.string(rule.localName), indexOfId.find(rule.id),
                            builder.string(rule.mimeType)});
    }
    return rules;
}

}  // namespace

std::string TableWriter::write(const NALOUTTypeMapping& registry, bool compiled,
                               const std::vector<std::string>& sources, bool system,
                               const std::vector<FileIdentity>& places) {
    const NALOUTTypeMap& map = registry.types;
    static const MimeTypeData kNoMimeTypes;
    const MimeTypeData& mime = registry.engine ? registry.engine->mimeTypes : kNoMimeTypes;
    Builder builder;
    builder.expectTypes(map.size());

    // Types, in the map's order: a type's index is its place there.
    IndexOfRecord indexOf(map.size());
    IndexOfId indexOfId(map.size());
    std::vector<std::uint32_t> idStrings;
    std::vector<std::uint32_t> idHashes;
    idStrings.reserve(map.size());
    idHashes.reserve(map.size());
    for (const auto& entry : map) {
        const std::uint32_t type = static_cast<std::uint32_t>(idStrings.size());
        indexOf.add(&entry.second, type);
        indexOfId.add(entry.first, type);
        idStrings.push_back(builder.add(entry.first));
        idHashes.push_back(wholeKeyHash(entry.first));
    }

    Records<TypeRecord> typeRecords;
    typeRecords.words.reserve(map.size() * TypeRecord::kFields);
    std::vector<std::uint64_t> extPairs;
    std::vector<std::uint64_t> mimePairs;
    extPairs.reserve(map.size() * 2);
    std::vector<std::uint32_t> parents;
    std::vector<std::uint32_t> parentNames;
    std::vector<std::uint32_t> children;
    // The declared types' own extensions, then the packages' patterns.
    const std::uint32_t emptyString = builder.string(std::string_view());
    std::vector<PatternEntry> patterns;
    patterns.reserve(map.size() * 2 + mime.patterns.size());
    Records<TranslationRecord> translationRecords;
    auto nextAppearance = mime.appearances.begin();
    for (const auto& entry : map) {
        const NALOUTType& record = entry.second;
        const std::uint32_t type = indexOf.find(&record);
        parents.clear();
        parentNames.clear();
        for (const std::string& name : record.getConformTo()) {
            const std::uint32_t found = indexOfId.find(name);
            parents.push_back(found);
            parentNames.push_back(found == kNone ? builder.string(name) : idStrings[found]);
        }
        children.clear();
        for (const NALOUTType* linked : record.getChildren()) {
            children.push_back(indexOf.find(linked));
        }
        Records<TypeRecord>::Fields fields{};
        fields[TypeRecord::kId] = idStrings[type];
        fields[TypeRecord::kDesc] = builder.add(record.desc);
        fields[TypeRecord::kExtsFirst] = builder.stringList(record.getOwnExts());
        fields[TypeRecord::kExtsCount] = static_cast<std::uint32_t>(record.getOwnExts().size());
        fields[TypeRecord::kParentNamesFirst] = builder.list(parentNames);
        fields[TypeRecord::kParentCount] = static_cast<std::uint32_t>(parentNames.size());
        fields[TypeRecord::kParentsFirst] = builder.list(parents);
        fields[TypeRecord::kMimeTypesFirst] = builder.stringList(record.getMimeTypes());
        fields[TypeRecord::kMimeTypesCount] = static_cast<std::uint32_t>(record.getMimeTypes().size());
        fields[TypeRecord::kChildrenFirst] = builder.list(children);
        fields[TypeRecord::kChildrenCount] = static_cast<std::uint32_t>(children.size());
        const bool derived = !mime.derived.empty() && mime.derived.count(entry.first) != 0;
        fields[TypeRecord::kFlags] = derived ? kTypeDerived : 0;
        // How it is shown: the packages' word, else the platform's rule for its
        // first MIME type. Appearances are in the map's order, so one pass finds each.
        while (nextAppearance != mime.appearances.end() && nextAppearance->id < entry.first) {
            ++nextAppearance;
        }
        const TypeAppearance* appearance =
            nextAppearance != mime.appearances.end() && nextAppearance->id == entry.first ? &*nextAppearance : nullptr;
        fields[TypeRecord::kTranslationsFirst] = static_cast<std::uint32_t>(translationRecords.size());
        if (appearance != nullptr) {
            for (const auto& translation : appearance->descriptions) {
                translationRecords.push({builder.string(translation.first), builder.add(translation.second)});
            }
            fields[TypeRecord::kIcon] = builder.string(appearance->icon);
            fields[TypeRecord::kGenericIcon] = builder.string(appearance->genericIcon);
        } else {
            // The platform's rule for its first MIME type, applied by the reader.
            fields[TypeRecord::kIcon] = kNone;
            fields[TypeRecord::kGenericIcon] = kNone;
        }
        fields[TypeRecord::kTranslationsCount] =
            static_cast<std::uint32_t>(translationRecords.size()) - fields[TypeRecord::kTranslationsFirst];
        typeRecords.push(fields);
        const std::uint32_t extsFirst = fields[TypeRecord::kExtsFirst];
        for (std::size_t i = 0; i < record.getOwnExts().size(); ++i) {
            const std::string& ext = record.getOwnExts()[i];
            if (ext.empty()) {
                continue;
            }
            // Most extensions are in lower case already: their own string is the key.
            const bool folded = std::none_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
            const std::uint32_t keyString = folded ? builder.lists[extsFirst + i] : builder.string(foldedKey(ext));
            extPairs.push_back(pairOf(keyString, type));
            if (!derived) {
                // A derived type's extensions are its MIME type's patterns, below.
                patterns.push_back(PatternEntry{kDotSuffix, keyString, type, 50,
                                                static_cast<std::uint32_t>(ext.size() + 2), 0, emptyString, kNone, 0, 0,
                                                emptyString, emptyString, kAnywhere});
            }
        }
        for (const std::string& declared : record.getMimeTypes()) {
            std::string key = comparableMimeType(declared);
            if (!key.empty()) {
                mimePairs.push_back(pairOf(builder.string(key), type));
            }
        }
    }
    KeyedTypes extKeys = keyedTypes(extPairs, builder, keyHash);
    KeyedTypes mimeKeys = keyedTypes(mimePairs, builder, wholeKeyHash);
    for (KeyedTypes* keyed : {&extKeys, &mimeKeys}) {
        const std::uint32_t first = builder.list(keyed->lists);
        for (std::size_t i = 0; i < keyed->keys.size(); ++i) {
            keyed->keys.words[i * KeyRecord::kFields + KeyRecord::kTypesFirst] += first;
        }
    }

    // Patterns, grouped by kind and key, each group keyed in PATTERNKEYS; the globs
    // last, unkeyed.
    addPackagePatterns(mime, indexOfId, builder, emptyString, patterns);
    const std::vector<std::uint32_t> patternOrder = groupedPatterns(patterns, builder.stringCount());
    Records<PatternRecord> patternRecords;
    Records<PatternKeyRecord> patternKeys;
    std::vector<std::uint32_t> patternHashes;
    std::uint32_t longest[Header::kFields] = {};
    std::uint32_t globsFirst = 0;
    std::uint32_t globsCount = 0;
    for (std::size_t i = 0; i < patternOrder.size(); ++i) {
        const PatternEntry& entry = patterns[patternOrder[i]];
        Records<PatternRecord>::Fields fields{};
        fields[PatternRecord::kType] = entry.type;
        fields[PatternRecord::kWeight] = static_cast<std::uint32_t>(entry.weight);
        fields[PatternRecord::kLength] = entry.length;
        fields[PatternRecord::kFlags] = entry.flags;
        fields[PatternRecord::kPattern] = entry.pattern;
        fields[PatternRecord::kMimeType] = entry.mimeType;
        fields[PatternRecord::kSourceRank] = entry.sourceRank;
        fields[PatternRecord::kReadingOrder] = entry.readingOrder;
        fields[PatternRecord::kLiteral] = entry.literal;
        fields[PatternRecord::kLastBytes] = entry.lastBytes;
        fields[PatternRecord::kLiteralPlace] = entry.literalPlace;
        patternRecords.push(fields);
        if (entry.kind == kGlobPattern) {
            if (globsCount++ == 0) {
                globsFirst = static_cast<std::uint32_t>(i);
            }
            continue;
        }
        const std::string_view keyText = builder.textOf(entry.key);
        const PatternEntry* previous = i == 0 ? nullptr : &patterns[patternOrder[i - 1]];
        if (previous == nullptr || previous->kind != entry.kind || previous->key != entry.key) {
            Records<PatternKeyRecord>::Fields group{};
            group[PatternKeyRecord::kKind] = entry.kind;
            group[PatternKeyRecord::kKey] = entry.key;
            group[PatternKeyRecord::kFirst] = static_cast<std::uint32_t>(i);
            group[PatternKeyRecord::kCount] = 0;
            patternKeys.push(group);
            patternHashes.push_back(keyHash(keyText, entry.kind));
        }
        ++patternKeys.words[(patternKeys.size() - 1) * PatternKeyRecord::kFields + PatternKeyRecord::kCount];
        // Keys are never empty: a literal name, a suffix or an extension of at
        // least one byte.
        const bool dotSuffix = entry.kind == kDotSuffix;
        const unsigned longestField = entry.kind == kLiteralName ? unsigned(Header::kLongestLiteral)
                                      : dotSuffix                ? unsigned(Header::kLongestDotSuffix)
                                                                 : unsigned(Header::kLongestOtherSuffix);
        longest[longestField] = std::max(longest[longestField], static_cast<std::uint32_t>(keyText.size()));
        if (entry.kind == kLiteralName) {
            const std::size_t length = std::min<std::size_t>(keyText.size(), 63);
            longest[Header::kLiteralLengths + length / 32] |= std::uint32_t(1) << (length % 32);
        }
        if (!dotSuffix) {
            const unsigned char first = static_cast<unsigned char>(keyText[0]);
            const unsigned set = entry.kind == kLiteralName ? unsigned(Header::kLiteralFirstBytes)
                                                            : unsigned(Header::kOtherSuffixFirstBytes);
            longest[set + first / 32] |= std::uint32_t(1) << (first % 32);
        }
    }

    const ContentRules contentRules = contentRulesOf(mime, indexOfId, builder);

    Records<FileRecord> fileRecords;
    std::vector<const FileIdentity*> looked;
    if (compiled) {
        for (const FileIdentity& file : places) {
            looked.push_back(&file);
        }
        if (registry.engine) {
            for (const FileIdentity& file : registry.engine->looked) {
                looked.push_back(&file);
            }
        }
    }
    for (const FileIdentity* each : looked) {
        const FileIdentity& file = *each;
        Records<FileRecord>::Fields fields{};
        const auto put64Field = [&fields](unsigned field, std::uint64_t value) {
            fields[field] = static_cast<std::uint32_t>(value);
            fields[field + 1] = static_cast<std::uint32_t>(value >> 32);
        };
        fields[FileRecord::kPath] = builder.string(absolutePath(file.path));
        fields[FileRecord::kExisted] = file.existed ? 1 : 0;
        fields[FileRecord::kMode] = file.mode;
        put64Field(FileRecord::kDevice, file.device);
        put64Field(FileRecord::kInode, file.inode);
        put64Field(FileRecord::kSize, file.size);
        put64Field(FileRecord::kMtimeNs, static_cast<std::uint64_t>(file.mtimeNs));
        put64Field(FileRecord::kCtimeNs, static_cast<std::uint64_t>(file.ctimeNs));
        fileRecords.push(fields);
    }
    std::vector<std::string> absoluteSources;
    for (const std::string& source : compiled ? sources : std::vector<std::string>()) {
        absoluteSources.push_back(absolutePath(source));
    }
    const std::uint32_t sourcesFirst = builder.stringList(absoluteSources);
    Records<ReportRecord> reportRecords;
    for (const NALOUTSourceReport& report : registry.getSourceReports()) {
        Records<ReportRecord>::Fields fields{};
        fields[ReportRecord::kPath] = builder.string(report.path);
        fields[ReportRecord::kLoaded] = report.loaded ? 1 : 0;
        fields[ReportRecord::kDeclarations] = static_cast<std::uint32_t>(report.declarations);
        fields[ReportRecord::kRead] = report.read ? 1 : 0;
        reportRecords.push(fields);
    }

    // Each section's bytes, the pool's as they are, every other's as its words.
    const std::vector<std::uint32_t> typeHashSlots = hashSlots(idHashes);
    const std::vector<std::uint32_t> extHashSlots = hashSlots(extKeys.hashes);
    const std::vector<std::uint32_t> mimeHashSlots = hashSlots(mimeKeys.hashes);
    const std::vector<std::uint32_t> patternHashSlots = hashSlots(patternHashes);
    const std::vector<std::uint32_t>* words[kBlockSums] = {nullptr,
                                                           &builder.refs,
                                                           &builder.lists,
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
                                                           &contentRules.magicRules.words,
                                                           &contentRules.magicMatches.words,
                                                           &contentRules.rootXml.words,
                                                           &translationRecords.words};
    const auto bytesIn = [&](unsigned section) {
        return section == kPool ? builder.pool.size() : words[section]->size() * 4;
    };

    std::size_t total = kHeaderSize;
    for (unsigned i = 0; i < kBlockSums; ++i) {
        total += bytesIn(i) + 8;
    }
    total += (total / kBlockSize + 2) * elementSize(kBlockSums);
    if (total > 0xffffffffu) {
        return std::string();  // beyond 32-bit offsets
    }
    std::string out(kHeaderSize, '\0');
    out.reserve(total);
    std::memcpy(&out[0], kMagic, sizeof kMagic);
    setField(out, Header::kVersion, kVersion);
    setField(out, Header::kFlags, (registry.isValid() ? kComplete : 0) | (compiled && system ? kSystemSources : 0));
    for (unsigned i = 0; i < kBlockSums; ++i) {
        out.resize((out.size() + 7) / 8 * 8, '\0');
        setField(out, sectionOffsetField(i), static_cast<std::uint32_t>(out.size()));
        setField(out, sectionOffsetField(i) + 1, static_cast<std::uint32_t>(bytesIn(i) / elementSize(i)));
        if (i == kPool) {
            out += builder.pool;
        } else {
            appendWords(out, *words[i]);
        }
    }
    setField(out, Header::kSourcesFirst, sourcesFirst);
    setField(out, Header::kSourcesCount, static_cast<std::uint32_t>(absoluteSources.size()));
    setField(out, Header::kLongestExtKey, extKeys.longest);
    for (unsigned field = Header::kLongestLiteral; field < Header::kFields; ++field) {
        if (field < Header::kGlobsFirst || field > Header::kGlobsCount) {
            setField(out, field, longest[field]);
        }
    }
    setField(out, Header::kGlobsFirst, globsFirst);
    setField(out, Header::kGlobsCount, globsCount);
    set64(out, Header::kMagicExtent, contentRules.magicExtent);
    while (out.size() % 8 != 0) {
        out += '\0';
    }
    const std::size_t sumsAt = out.size();
    const std::size_t blocks = (sumsAt + kBlockSize - 1) / kBlockSize;
    setField(out, sectionOffsetField(kBlockSums), static_cast<std::uint32_t>(sumsAt));
    setField(out, sectionOffsetField(kBlockSums) + 1, static_cast<std::uint32_t>(blocks));
    set64(out, Header::kSize, sumsAt + blocks * elementSize(kBlockSums));
    // Last: the header's block holds the fields just set. A table kept in memory is
    // trusted, never checked: its sums stay zero.
    if (!compiled) {
        out.resize(out.size() + blocks * elementSize(kBlockSums), '\0');
        return out;
    }
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t begin = block * kBlockSize;
        put64(out, blockChecksum(reinterpret_cast<const unsigned char*>(out.data()) + begin,
                                 std::min(kBlockSize, sumsAt - begin)));
    }
    return out;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
