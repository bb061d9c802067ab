// SPDX-License-Identifier: MIT
// The compiled table's writer: a linked registry's records, the patterns of the
// MIME packages it read, and what its load looked at, laid out as
// NALOUTTableFormat.h declares.
#include "NALOUTTableWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "NALOUTEngine.h"
#include "NALOUTTableFormat.h"
#include "NALOUTTagKeys.h"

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
        // Strings are numbered in the order added. The offset must be taken before the text is
        // appended: "abc" then "de" in an empty pool give offsets 0 and 3, lengths 3 and 2.
        // Narrowing to 32 bits is covered by write, which gives up when the total is larger than
        // that.
        const std::uint32_t index = static_cast<std::uint32_t>(refs.size() / StringRecord::kFields);
        std::uint32_t ref[StringRecord::kFields];
        ref[StringRecord::kOffset] = static_cast<std::uint32_t>(pool.size());
        ref[StringRecord::kLength] = static_cast<std::uint32_t>(text.size());
        refs.insert(refs.end(), ref, ref + StringRecord::kFields);
        pool += text;
        return index;
    }
    // A string stored once however often it is named (extensions, MIME types,
    // undeclared parents, patterns).
    std::uint32_t string(const std::string& text) {
        // Knows just the strings that came through here. One stored by add is not found, so the
        // same text may exist once from each method.
        const auto found = interned.find(text);
        if (found != interned.end()) {
            return found->second;
        }
        const std::uint32_t index = add(text);
        interned.emplace(text, index);
        return index;
    }
    // Returns the word index of the first element and stores no count, so the caller has to record
    // one. An empty list gives the current end of lists, an index with nothing of its own behind
    // it.
    std::uint32_t list(const std::vector<std::uint32_t>& elements) {
        const std::uint32_t first = static_cast<std::uint32_t>(lists.size());
        lists.insert(lists.end(), elements.begin(), elements.end());
        return first;
    }
    // The strings of values, as a list.
    std::uint32_t stringList(const std::vector<std::string>& values) {
        // The indexes are gathered first and appended in one go, which keeps the list contiguous.
        // string does not touch scratch, so reusing it between calls is fine.
        scratch.clear();
        for (const std::string& value : values) {
            scratch.push_back(string(value));
        }
        return list(scratch);
    }

    // These three become the pool, strings and lists sections. write moves the pool out at the
    // end, after which nothing more may be added.
    std::string pool;
    std::vector<std::uint32_t> refs;
    std::vector<std::uint32_t> lists;

  private:
    std::unordered_map<std::string, std::uint32_t> interned;
    std::vector<std::uint32_t> scratch;
};

// A section's records as words, appended one record at a time by field name.
template <typename Record>
struct Records {
    // Records lie one after another without gaps, so record i starts at word i * kFields.
    std::vector<std::uint32_t> words;
    using Fields = std::array<std::uint32_t, Record::kFields>;
    void push(const Fields& record) { words.insert(words.end(), record.begin(), record.end()); }
    std::size_t size() const { return words.size() / Record::kFields; }
};

// Shifts rather than a copy of memory fix the byte order as little-endian on every host:
// 0x01020304 is written as 04 03 02 01.
void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}
// Low word first, the same order set64 uses in the header.
void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}
// Overwrites four bytes that must already exist; it does not lengthen the string.
void set32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}
// A field is a word counted from the start of the output, so this serves the header alone.
void setField(std::string& out, unsigned field, std::uint32_t value) {
    set32(out, 4 * std::size_t(field), value);
}
// A 64-bit value takes two neighbouring fields, named by the first of them.
void set64(std::string& out, unsigned field, std::uint64_t value) {
    setField(out, field, static_cast<std::uint32_t>(value));
    setField(out, field + 1, static_cast<std::uint32_t>(value >> 32));
}

std::string bytesOf(const std::vector<std::uint32_t>& words) {
    std::string out;
    out.reserve(words.size() * 4);
    for (std::uint32_t word : words) {
        put32(out, word);
    }
    return out;
}

// The slots of a hashed index over entries 0 .. hashes.size() - 1: a power of two
// of them, at most half full, linear probing.
std::vector<std::uint32_t> hashSlots(const std::vector<std::uint32_t>& hashes) {
    // Without entries there is no table at all, and the section is written with no elements.
    if (hashes.empty()) {
        return {};
    }
    std::size_t slots = 2;
    // Three entries need at least 6 slots, so 2 grows to 4 and then 8; one entry stays at 2.
    while (slots < hashes.size() * 2) {
        slots *= 2;
    }
    std::vector<std::uint32_t> words(slots * HashSlot::kFields, 0);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        // Zero is a valid entry number, so free slots need a mark of their own.
        words[slot * HashSlot::kFields + HashSlot::kEntry] = kNone;
    }
    const std::size_t mask = slots - 1;
    for (std::size_t entry = 0; entry < hashes.size(); ++entry) {
        // The power of two lets a mask stand in for a division. Hashes 5 and 9 in four slots both
        // start at slot 1, and the second moves on to slot 2. At least half of the slots stay
        // free, so the probing ends.
        std::size_t slot = hashes[entry] & mask;
        while (words[slot * HashSlot::kFields + HashSlot::kEntry] != kNone) {
            slot = (slot + 1) & mask;
        }
        // The full hash is kept beside the entry, since the slot's position tells just its low
        // bits and, after probing, not even those.
        words[slot * HashSlot::kFields + HashSlot::kHash] = hashes[entry];
        words[slot * HashSlot::kFields + HashSlot::kEntry] = static_cast<std::uint32_t>(entry);
    }
    return words;
}

// Key -> ascending type indexes, each once, from (key, type) pairs: KEYS records
// and their hashed index.
struct KeyedTypes {
    // keys and hashes run in parallel: hashes[i] belongs to record i, as hashSlots needs. longest
    // is in bytes.
    Records<KeyRecord> keys;
    std::vector<std::uint32_t> hashes;
    std::uint32_t longest = 0;
};
KeyedTypes keyedTypes(std::vector<std::pair<std::string, std::uint32_t>>& pairs, Builder& builder) {
    // Sorting puts equal keys side by side with their types ascending, so unique can drop repeats,
    // such as a type declaring one MIME type twice. The caller's pairs are changed in place.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    KeyedTypes keyed;
    std::vector<std::uint32_t> types;
    // One round takes one key. ("jpg", 2), ("txt", 1), ("txt", 4) become jpg with the list 2 and
    // txt with the list 1, 4. end moves at least one step, as the first pair equals itself, so the
    // loop advances.
    for (std::size_t begin = 0; begin < pairs.size();) {
        std::size_t end = begin;
        types.clear();
        for (; end < pairs.size() && pairs[end].first == pairs[begin].first; ++end) {
            types.push_back(pairs[end].second);
        }
        const std::string& key = pairs[begin].first;
        keyed.longest = std::max(keyed.longest, static_cast<std::uint32_t>(key.size()));
        Records<KeyRecord>::Fields record{};
        record[KeyRecord::kKey] = builder.string(key);
        record[KeyRecord::kTypesFirst] = builder.list(types);
        record[KeyRecord::kTypesCount] = static_cast<std::uint32_t>(types.size());
        keyed.keys.push(record);
        keyed.hashes.push_back(keyHash(key));
        begin = end;
    }
    return keyed;
}

// The longest run of a glob's characters that every name it matches holds as
// they are: outside wildcards and bracket expressions, and ended by an escape.
std::string longestLiteralRun(const std::string& pattern) {
    std::string longest;
    std::string run;
    const auto endRun = [&] {
        // On a tie the earlier run stays. "*.tar.?z" has the runs ".tar." and "z" and gives
        // ".tar.".
        if (run.size() > longest.size()) {
            longest = run;
        }
        run.clear();
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*' || c == '?' || c == '\\') {
            endRun();
            // The escaped character is skipped as well and joins no run, so a\*bc gives "bc", not
            // "*bc".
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
            // In "[]ab]x" the first ']' is passed over and the search finds the one at 4, leaving
            // the run "x". Without this step the expression would seem to end at once and "ab]x"
            // would pass for literal text.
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
    // A wildcard at the end allows any byte, and an escape before the last character is not worked
    // out further.
    if (pattern.empty() || pattern.back() == '*' || pattern.back() == '?' ||
        (pattern.size() >= 2 && pattern[pattern.size() - 2] == '\\')) {
        return std::string();
    }
    const std::size_t open = pattern.find('[');
    // "*.c" ends here with "c", and so does "[ab]c", whose expression is not at the end.
    if (pattern.back() != ']' || open == std::string::npos) {
        return pattern.substr(pattern.size() - 1);  // a ']' without a '[' stands for itself
    }
    const std::size_t close = pattern.size() - 1;
    if (pattern.find('[', open + 1) != std::string::npos || pattern.find('\\', open) != std::string::npos ||
        (open + 1 < close && (pattern[open + 1] == '!' || pattern[open + 1] == '^'))) {
        return std::string();  // more than one expression, an escape, a negation: any byte, as far as this goes
    }
    std::string bytes;
    // "*.[ch]" gives "ch" and "*.[0-3]" gives "0123". A '-' just before the closing bracket is a
    // member, not a range: "[a-]" gives 'a' and '-'.
    for (std::size_t i = open + 1; i < close;) {
        const unsigned char low = static_cast<unsigned char>(pattern[i]);
        unsigned char high = low;
        if (i + 2 < close && pattern[i + 1] == '-') {
            high = static_cast<unsigned char>(pattern[i + 2]);
            i += 3;
        } else {
            ++i;
        }
        // The counter is wider than a byte, so a range up to 0xff still ends. A range whose ends
        // are reversed adds nothing.
        for (unsigned c = low; c <= high; ++c) {
            bytes += static_cast<char>(c);
        }
    }
    return bytes;
}

// A pattern before its strings are numbered. key is what the keyed lookup goes by, folded and
// without the leading '*' of a suffix; it is empty for a glob. pattern is empty for a declared
// extension. literal and lastBytes are filled for globs only, where an empty lastBytes means any
// byte.
struct PatternEntry {
    PatternKind kind;
    std::string key;
    std::uint32_t type;
    std::int32_t weight;
    std::uint32_t length;
    std::uint32_t flags;
    std::string pattern;
    std::string mimeType;
    std::uint32_t sourceRank;
    std::uint32_t readingOrder;
    std::string literal;
    std::string lastBytes;
    LiteralPlace literalPlace;
};

// Every file-name pattern of the registry: the declared types' own extensions, then
// the MIME packages' patterns of the types stored.
std::vector<PatternEntry> patternsOf(const NALOUTTypeMap& types, const MimeTypeData& mime,
                                     const std::unordered_map<std::string_view, std::uint32_t>& indexOfId) {
    std::vector<PatternEntry> patterns;
    // Counts along with the map and must give the same index as write does, so both have to walk
    // the same unchanged map.
    std::uint32_t type = 0;
    for (const auto& stored : types) {
        if (mime.derived.count(stored.first) == 0) {
            for (const std::string& ext : stored.second.getOwnExts()) {
                if (!ext.empty()) {
                    // The extension "txt" becomes the suffix ".txt" with weight 50 and length 5,
                    // the length of "*.txt", which makes it comparable with a package's pattern of
                    // that form.
                    patterns.push_back(PatternEntry{kSuffixPattern, "." + foldedKey(ext), type, 50,
                                                    static_cast<std::uint32_t>(ext.size() + 2), 0, std::string(),
                                                    std::string(), 0, 0, std::string(), std::string(), kAnywhere});
                }
            }
        }
        // Outside the test above: a derived type adds no patterns here but still takes up an
        // index.
        ++type;
    }
    for (const NamePattern& glob : mime.patterns) {
        // A glob whose type is not in the registry has no index to point at and is left out.
        const auto stored = indexOfId.find(glob.id);
        if (stored == indexOfId.end() || glob.pattern.empty()) {
            continue;
        }
        PatternEntry entry{kGlobPattern,
                           foldedKey(glob.pattern),
                           stored->second,
                           glob.weight,
                           static_cast<std::uint32_t>(glob.pattern.size()),
                           kPatternFromPackage | (glob.caseSensitive ? kPatternCaseSensitive : 0),
                           std::string(),
                           glob.mimeType,
                           glob.sourceRank,
                           glob.readingOrder,
                           std::string(),
                           std::string(),
                           kAnywhere};
        // key is folded in either case. A case-sensitive glob keeps its spelling here, and the
        // flag marks it, so the distinction survives the folded lookup.
        entry.pattern = glob.caseSensitive ? glob.pattern : entry.key;
        // "makefile" is a literal name, "*.tar.gz" the suffix ".tar.gz", and "*.[ch]" remains a
        // glob. A lone "*" also remains one, since as a suffix its key would be empty.
        if (!hasWildcard(entry.key)) {
            entry.kind = kLiteralName;
        } else if (entry.key.size() > 1 && entry.key[0] == '*' && !hasWildcard(entry.key.substr(1))) {
            entry.kind = kSuffixPattern;
            entry.key.erase(0, 1);
        } else {
            entry.literal = longestLiteralRun(entry.pattern);
            entry.lastBytes = possibleLastBytes(entry.pattern);
            // The run stands for itself at the start or the end when nothing
            // special comes before or after it.
            if (entry.pattern.compare(0, entry.literal.size(), entry.literal) == 0) {
                entry.literalPlace = kAtStart;
            } else if (entry.pattern.size() >= entry.literal.size() &&
                       entry.pattern.compare(entry.pattern.size() - entry.literal.size(), entry.literal.size(),
                                             entry.literal) == 0 &&
                       (entry.pattern.size() == entry.literal.size() ||
                        entry.pattern[entry.pattern.size() - entry.literal.size() - 1] != '\\')) {
                entry.literalPlace = kAtEnd;
            }
            // With one empty key for all globs, the sort below leaves them in the order they were
            // added.
            entry.key.clear();
        }
        patterns.push_back(std::move(entry));
    }
    // In reading order within a group: sorted by place, without a temporary buffer
    // (stable_sort's falls back silently when memory runs out).
    std::vector<std::size_t> order(patterns.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The position is the last part of the comparison, so no two elements are equal and plain sort
    // gives one fixed order. Grouping by kind and then key is what lets write describe each group
    // by a first index and a count.
    std::sort(order.begin(), order.end(), [&patterns](std::size_t a, std::size_t b) {
        return std::tie(patterns[a].kind, patterns[a].key, a) < std::tie(patterns[b].kind, patterns[b].key, b);
    });
    std::vector<PatternEntry> sorted;
    sorted.reserve(patterns.size());
    for (std::size_t i : order) {
        // order holds each position once, so no entry is moved from twice.
        sorted.push_back(std::move(patterns[i]));
    }
    return sorted;
}

}  // namespace

// Gathers everything into records and a shared string pool first, then lays the sections out
// behind the header and adds checksums at the end. An empty result means that the table would not
// fit 32-bit offsets. When compiled is false, no sources and no file identities are recorded.
std::string TableWriter::write(const NALOUTTypeMapping& registry, bool compiled,
                               const std::vector<std::string>& sources, bool system,
                               const std::vector<FileIdentity>& places) {
    const NALOUTTypeMap& map = registry.types;
    static const MimeTypeData kNoMimeTypes;
    const MimeTypeData& mime = registry.engine ? registry.engine->mimeTypes : kNoMimeTypes;
    Builder builder;

    // Types, in the map's order: a type's index is its place there.
    std::unordered_map<const NALOUTType*, std::uint32_t> indexOf;
    // The keys are views of the map's own strings, valid as long as the map is left alone.
    std::unordered_map<std::string_view, std::uint32_t> indexOfId;
    indexOf.reserve(map.size());
    indexOfId.reserve(map.size());
    std::vector<std::uint32_t> idStrings;
    std::vector<std::uint32_t> idHashes;
    idStrings.reserve(map.size());
    idHashes.reserve(map.size());
    // A pass of its own, because parents and children may come later in the map than the type
    // naming them; every index has to exist before the next loop resolves them.
    for (const auto& entry : map) {
        const std::uint32_t type = static_cast<std::uint32_t>(idStrings.size());
        // Keyed by the record's address, as getChildren hands out pointers.
        indexOf.emplace(&entry.second, type);
        indexOfId.emplace(entry.first, type);
        idStrings.push_back(builder.add(entry.first));
        idHashes.push_back(keyHash(entry.first));
    }

    Records<TypeRecord> typeRecords;
    typeRecords.words.reserve(map.size() * TypeRecord::kFields);
    std::vector<std::pair<std::string, std::uint32_t>> extPairs;
    std::vector<std::pair<std::string, std::uint32_t>> mimePairs;
    std::vector<std::uint32_t> parents;
    std::vector<std::uint32_t> parentNames;
    std::vector<std::uint32_t> children;
    for (const auto& entry : map) {
        const NALOUTType& record = entry.second;
        const std::uint32_t type = indexOf.at(&record);
        parents.clear();
        parentNames.clear();
        for (const std::string& name : record.getConformTo()) {
            const auto found = indexOfId.find(name);
            // parents and parentNames run in parallel and share one count. A type conforming to a
            // stored type with index 2 and to an undeclared one gets the parents 2 and kNone,
            // while both names are kept.
            parents.push_back(found == indexOfId.end() ? kNone : found->second);
            parentNames.push_back(found == indexOfId.end() ? builder.string(name) : idStrings[found->second]);
        }
        children.clear();
        for (const NALOUTType* linked : record.getChildren()) {
            // at throws for a pointer outside this map: linked children must be records of the
            // same registry.
            children.push_back(indexOf.at(linked));
        }
        Records<TypeRecord>::Fields fields{};
        fields[TypeRecord::kId] = idStrings[type];
        fields[TypeRecord::kDesc] = builder.add(record.getDesc());
        // The record lists extensions as the type gives them, empty ones included; the lookup
        // pairs below are folded and leave the empty ones out.
        fields[TypeRecord::kExtsFirst] = builder.stringList(record.getOwnExts());
        fields[TypeRecord::kExtsCount] = static_cast<std::uint32_t>(record.getOwnExts().size());
        fields[TypeRecord::kParentNamesFirst] = builder.list(parentNames);
        fields[TypeRecord::kParentCount] = static_cast<std::uint32_t>(parentNames.size());
        fields[TypeRecord::kParentsFirst] = builder.list(parents);
        fields[TypeRecord::kMimeTypesFirst] = builder.stringList(record.getMimeTypes());
        fields[TypeRecord::kMimeTypesCount] = static_cast<std::uint32_t>(record.getMimeTypes().size());
        fields[TypeRecord::kChildrenFirst] = builder.list(children);
        fields[TypeRecord::kChildrenCount] = static_cast<std::uint32_t>(children.size());
        fields[TypeRecord::kFlags] = mime.derived.count(entry.first) != 0 ? kTypeDerived : 0;
        typeRecords.push(fields);
        for (const std::string& ext : record.getOwnExts()) {
            if (!ext.empty()) {
                extPairs.emplace_back(foldedKey(ext), type);
            }
        }
        for (const std::string& declared : record.getMimeTypes()) {
            // A declared value for which no comparable form comes back stays in the record's list
            // but cannot be looked up.
            std::string key = comparableMimeType(declared);
            if (!key.empty()) {
                mimePairs.emplace_back(std::move(key), type);
            }
        }
    }
    const KeyedTypes extKeys = keyedTypes(extPairs, builder);
    const KeyedTypes mimeKeys = keyedTypes(mimePairs, builder);

    // Patterns, grouped by kind and key, each group keyed in PATTERNKEYS; the globs
    // last, unkeyed.
    const std::vector<PatternEntry> patternList = patternsOf(map, mime, indexOfId);
    Records<PatternRecord> patternRecords;
    Records<PatternKeyRecord> patternKeys;
    std::vector<std::uint32_t> patternHashes;
    // Indexed by header field, so the result can be copied to the header by number. Besides the
    // longest keys it collects the bit sets of lengths and first bytes.
    std::uint32_t longest[Header::kFields] = {};
    std::uint32_t globsFirst = 0;
    std::uint32_t globsCount = 0;
    for (std::size_t i = 0; i < patternList.size(); ++i) {
        const PatternEntry& entry = patternList[i];
        Records<PatternRecord>::Fields fields{};
        fields[PatternRecord::kType] = entry.type;
        // A signed weight keeps its bits in the unsigned word.
        fields[PatternRecord::kWeight] = static_cast<std::uint32_t>(entry.weight);
        fields[PatternRecord::kLength] = entry.length;
        fields[PatternRecord::kFlags] = entry.flags;
        fields[PatternRecord::kPattern] = builder.string(entry.pattern);
        // kNone tells a pattern without a MIME type, such as a declared extension's, from one that
        // names it.
        fields[PatternRecord::kMimeType] = entry.mimeType.empty() ? kNone : builder.string(entry.mimeType);
        fields[PatternRecord::kSourceRank] = entry.sourceRank;
        fields[PatternRecord::kReadingOrder] = entry.readingOrder;
        fields[PatternRecord::kLiteral] = builder.string(entry.literal);
        fields[PatternRecord::kLastBytes] = builder.string(entry.lastBytes);
        fields[PatternRecord::kLiteralPlace] = entry.literalPlace;
        patternRecords.push(fields);
        if (entry.kind == kGlobPattern) {
            // Sorting by kind made the globs one unbroken run, so its first index and its length
            // describe them all.
            if (globsCount++ == 0) {
                globsFirst = static_cast<std::uint32_t>(i);
            }
            continue;
        }
        // The sorted order makes a change of kind or key the start of a new group. Three ".txt"
        // suffixes at 4 to 6 give one key record with first 4 and count 3.
        if (i == 0 || patternList[i - 1].kind != entry.kind || patternList[i - 1].key != entry.key) {
            Records<PatternKeyRecord>::Fields key{};
            key[PatternKeyRecord::kKind] = entry.kind;
            key[PatternKeyRecord::kKey] = builder.string(entry.key);
            key[PatternKeyRecord::kFirst] = static_cast<std::uint32_t>(i);
            key[PatternKeyRecord::kCount] = 0;
            patternKeys.push(key);
            // The kind goes into the hash as well, as a literal name and a suffix may have the
            // same key.
            patternHashes.push_back(keyHash(entry.key, entry.kind));
        }
        // Applies to the newest key record, which is this entry's group whether it was just added
        // or not.
        ++patternKeys.words[(patternKeys.size() - 1) * PatternKeyRecord::kFields + PatternKeyRecord::kCount];
        // Keys are never empty: a literal name or suffix of at least one byte, a
        // dot and an extension.
        const bool dotSuffix = entry.kind == kSuffixPattern && entry.key[0] == '.';
        const unsigned longestField = entry.kind == kLiteralName ? unsigned(Header::kLongestLiteral)
                                      : dotSuffix                ? unsigned(Header::kLongestDotSuffix)
                                                                 : unsigned(Header::kLongestOtherSuffix);
        longest[longestField] = std::max(longest[longestField], static_cast<std::uint32_t>(entry.key.size()));
        if (entry.kind == kLiteralName) {
            // Sets one bit per length in two words: 10 is bit 10 of the first, 40 is bit 8 of the
            // second. Lengths of 63 and more share the last bit, so that bit alone does not give
            // an exact length.
            const std::size_t length = std::min<std::size_t>(entry.key.size(), 63);
            longest[Header::kLiteralLengths + length / 32] |= std::uint32_t(1) << (length % 32);
        }
        // A dot suffix has a known first byte and needs no set. For the others each of the 256
        // values has a bit in eight words: 'M', 77, is bit 13 of word 2.
        if (!dotSuffix) {
            const unsigned char first = static_cast<unsigned char>(entry.key[0]);
            const unsigned set = entry.kind == kLiteralName ? unsigned(Header::kLiteralFirstBytes)
                                                            : unsigned(Header::kOtherSuffixFirstBytes);
            longest[set + first / 32] |= std::uint32_t(1) << (first % 32);
        }
    }

    Records<FileRecord> fileRecords;
    std::vector<const FileIdentity*> looked;
    // Holds pointers into places and the engine's list, not copies; both must stay unchanged until
    // the records are built.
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
        // Splits a value over this field and the next, low word first, as put64 does for bytes.
        const auto put64Field = [&fields](unsigned field, std::uint64_t value) {
            fields[field] = static_cast<std::uint32_t>(value);
            fields[field + 1] = static_cast<std::uint32_t>(value >> 32);
        };
        // Made absolute so that the stored path does not depend on the working directory of
        // whoever reads it.
        fields[FileRecord::kPath] = builder.string(absolutePath(file.path));
        fields[FileRecord::kExisted] = file.existed ? 1 : 0;
        fields[FileRecord::kMode] = file.mode;
        put64Field(FileRecord::kDevice, file.device);
        put64Field(FileRecord::kInode, file.inode);
        put64Field(FileRecord::kSize, file.size);
        // Times are signed; the cast keeps the bits, so a time before the epoch survives.
        put64Field(FileRecord::kMtimeNs, static_cast<std::uint64_t>(file.mtimeNs));
        put64Field(FileRecord::kCtimeNs, static_cast<std::uint64_t>(file.ctimeNs));
        fileRecords.push(fields);
    }
    std::vector<std::string> absoluteSources;
    // The conditional yields a temporary vector, which the range-for keeps alive for the whole
    // loop.
    for (const std::string& source : compiled ? sources : std::vector<std::string>()) {
        absoluteSources.push_back(absolutePath(source));
    }
    const std::uint32_t sourcesFirst = builder.stringList(absoluteSources);
    Records<ReportRecord> reportRecords;
    // Unlike sources and files, reports are written for both kinds of table, with their paths as
    // they stand.
    for (const NALOUTSourceReport& report : registry.getSourceReports()) {
        Records<ReportRecord>::Fields fields{};
        fields[ReportRecord::kPath] = builder.string(report.path);
        fields[ReportRecord::kLoaded] = report.loaded ? 1 : 0;
        fields[ReportRecord::kDeclarations] = static_cast<std::uint32_t>(report.declarations);
        fields[ReportRecord::kRead] = report.read ? 1 : 0;
        reportRecords.push(fields);
    }

    // One body per section, indexed by section number; kBlockSums serves as the count, so it has
    // to follow the others. Its own contents depend on the finished bytes and are made last.
    std::string bodies[kBlockSums];
    // No string may be added from here on, as the pool is moved away.
    bodies[kPool] = std::move(builder.pool);
    bodies[kStrings] = bytesOf(builder.refs);
    bodies[kLists] = bytesOf(builder.lists);
    bodies[kTypes] = bytesOf(typeRecords.words);
    bodies[kTypeHash] = bytesOf(hashSlots(idHashes));
    bodies[kExtKeys] = bytesOf(extKeys.keys.words);
    bodies[kExtHash] = bytesOf(hashSlots(extKeys.hashes));
    bodies[kMimeKeys] = bytesOf(mimeKeys.keys.words);
    bodies[kMimeHash] = bytesOf(hashSlots(mimeKeys.hashes));
    bodies[kPatterns] = bytesOf(patternRecords.words);
    bodies[kPatternKeys] = bytesOf(patternKeys.words);
    bodies[kPatternHash] = bytesOf(hashSlots(patternHashes));
    bodies[kFiles] = bytesOf(fileRecords.words);
    bodies[kReports] = bytesOf(reportRecords.words);

    std::size_t total = kHeaderSize;
    for (const std::string& body : bodies) {
        total += body.size() + 8;
    }
    // An upper bound: 8 bytes per section cover its padding of at most 7, and the two extra blocks
    // cover the rounding up and the padding before the checksums. Past the test below, the
    // narrowing of offsets and sizes loses nothing.
    total += (total / kBlockSize + 2) * elementSize(kBlockSums);
    if (total > 0xffffffffu) {
        return std::string();  // beyond 32-bit offsets
    }
    std::string out(kHeaderSize, '\0');
    out.reserve(total);
    std::memcpy(&out[0], kMagic, sizeof kMagic);
    setField(out, Header::kVersion, kVersion);
    // The system flag needs both conditions, so a table that records no sources does not claim to
    // come from the system's.
    setField(out, Header::kFlags, (registry.isValid() ? kComplete : 0) | (compiled && system ? kSystemSources : 0));
    for (unsigned i = 0; i < kBlockSums; ++i) {
        // Each section starts on a multiple of 8: at size 61, three zero bytes bring it to 64.
        while (out.size() % 8 != 0) {
            out += '\0';
        }
        setField(out, sectionOffsetField(i), static_cast<std::uint32_t>(out.size()));
        // Counts elements, not bytes.
        setField(out, sectionOffsetField(i) + 1, static_cast<std::uint32_t>(bodies[i].size() / elementSize(i)));
        out += bodies[i];
    }
    setField(out, Header::kSourcesFirst, sourcesFirst);
    setField(out, Header::kSourcesCount, static_cast<std::uint32_t>(absoluteSources.size()));
    setField(out, Header::kLongestExtKey, extKeys.longest);
    // Copies the collected values by field number up to the header's end. A field set above must
    // come before kLongestLiteral, or it would be overwritten with zero here.
    for (unsigned field = Header::kLongestLiteral; field < Header::kFields; ++field) {
        if (field != Header::kGlobsFirst && field != Header::kGlobsCount) {
            setField(out, field, longest[field]);
        }
    }
    setField(out, Header::kGlobsFirst, globsFirst);
    setField(out, Header::kGlobsCount, globsCount);
    while (out.size() % 8 != 0) {
        out += '\0';
    }
    const std::size_t sumsAt = out.size();
    // Rounded up: with two full blocks and 100 bytes more there are three, the last of them 100
    // bytes long. The checksums cover what lies before them and not themselves.
    const std::size_t blocks = (sumsAt + kBlockSize - 1) / kBlockSize;
    setField(out, sectionOffsetField(kBlockSums), static_cast<std::uint32_t>(sumsAt));
    setField(out, sectionOffsetField(kBlockSums) + 1, static_cast<std::uint32_t>(blocks));
    // Counts the checksums too, though they are not appended yet, because the header must be final
    // before its block is summed.
    set64(out, Header::kSize, sumsAt + blocks * elementSize(kBlockSums));
    // Last: the header's block holds the fields just set.
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t begin = block * kBlockSize;
        // The checksum is computed before put64 appends to the same string, and it reads nothing
        // past sumsAt, so the growing tail does not affect later blocks.
        put64(out, blockChecksum(reinterpret_cast<const unsigned char*>(out.data()) + begin,
                                 std::min(kBlockSize, sumsAt - begin)));
    }
    return out;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
