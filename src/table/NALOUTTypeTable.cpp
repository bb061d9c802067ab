// SPDX-License-Identifier: MIT
// The read-only view of a compiled type table: opening, the checks of every read,
// and the lookups by key that the queries are made of.
#include "table/NALOUTTypeTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "base/NALOUTAscii.h"
#include "base/NALOUTTagKeys.h"
#include "table/NALOUTFreshness.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

using namespace format;

// What the view reads of the table once, when first asked.
struct TypeTable::ReadOnce {
    BuildOnce globsRead;
    std::vector<GlobFilter> globs;
    BuildOnce packagesLooked;
    // Holds nothing meaningful until packagesLooked has run; hasPackagePatterns() goes through
    // that guard before reading it.
    bool packagePatterns = false;
};

// Scans PATTERNS up to the first record flagged kPatternFromPackage and keeps the answer for later
// calls. Needs a table that open() accepted, since readOnce is allocated there.
bool TypeTable::hasPackagePatterns() const {
    readOnce->packagesLooked.run([this] {
        bool found = false;
        for (std::size_t i = 0; i < count(kPatterns) && !found; ++i) {
            found = (field(kPatterns, i, PatternRecord::kFlags) & kPatternFromPackage) != 0;
        }
        readOnce->packagePatterns = found;
    });
    return readOnce->packagePatterns;
}

// Drops whatever the table held before, then checks the new bytes. Sections keep pointers into
// `bytes`, which are not copied, so the buffer must outlive the table.
bool TypeTable::open(const unsigned char* bytes, std::size_t size, bool trustedBytes) {
    *this = TypeTable();
    if (!openHeader(bytes, size, trustedBytes)) {
        *this = TypeTable();  // nothing half set
        return false;
    }
    // Made only once the header has passed; globFilters() and hasPackagePatterns() dereference it
    // without a null test.
    readOnce.reset(new ReadOnce());
    return true;
}

// The special members are defaulted here, below ReadOnce, so that code deleting one is compiled
// where the type is complete.
TypeTable::TypeTable() = default;
TypeTable::TypeTable(TypeTable&&) noexcept = default;
TypeTable& TypeTable::operator=(TypeTable&&) noexcept = default;
TypeTable::~TypeTable() = default;

// Turns the run of glob records inside PATTERNS into filters, once. Each carries its pattern
// index, its literal and a 256-bit set of the bytes a match may end with, one bit per byte value.
const std::vector<TypeTable::GlobFilter>& TypeTable::globFilters() const {
    readOnce->globsRead.run([this] {
        std::vector<GlobFilter> globs;
        const std::size_t first = headerField(Header::kGlobsFirst);
        const std::size_t globCount = headerField(Header::kGlobsCount);
        // Each read below is checked: a count beyond PATTERNS is damage.
        for (std::size_t i = 0; i < globCount; ++i) {
            const unsigned char* glob = record(kPatterns, first + i);
            GlobFilter filter{first + i,
                              (at(glob, PatternRecord::kFlags) & kPatternCaseSensitive) != 0,
                              at(glob, PatternRecord::kLiteralPlace),
                              str(at(glob, PatternRecord::kLiteral)),
                              {}};
            const std::string_view lastBytes = str(at(glob, PatternRecord::kLastBytes));
            for (int word = 0; word < 4; ++word) {
                // A glob that lists no last bytes gets every bit set, so the filter rules nothing
                // out; otherwise the set starts empty and the loop below fills it.
                filter.lastBytes[word] = lastBytes.empty() ? ~std::uint64_t(0) : 0;
            }
            for (const char c : lastBytes) {
                // A plain char may be signed, and a byte above 127 would then give a negative
                // index.
                const unsigned char b = static_cast<unsigned char>(c);
                // For 'g', which is 103, this sets bit 39 of word 1.
                filter.lastBytes[b / 64] |= std::uint64_t(1) << (b % 64);
            }
            globs.push_back(filter);
        }
        // Handed over only when complete: a read that throws midway leaves readOnce->globs empty.
        readOnce->globs = std::move(globs);
    });
    return readOnce->globs;
}

namespace {

// Clears the lowest set bit: 8 & 7 is 0, while 6 & 5 leaves 4. Zero passes too, so an empty hash
// section is accepted.
bool isPowerOfTwoOrZero(std::uint64_t count) {
    return (count & (count - 1)) == 0;
}

bool isHashSection(unsigned section) {
    return section == kTypeHash || section == kExtHash || section == kMimeHash || section == kPatternHash;
}

}  // namespace

// Checks the header fields, then where the block sums lie, then the bounds of each section, and
// only then sets the members that verifyBlock() needs. May return false with some sections already
// set; open() clears those.
bool TypeTable::openHeader(const unsigned char* bytes, std::size_t size, bool trustedBytes) {
    const auto word = [bytes](unsigned field) { return load32(bytes + 4 * field); };
    // The order matters: null and the minimum size are tested before any header byte is read. The
    // recorded size must equal `size` exactly, so a cut or lengthened file is refused.
    if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        word(Header::kVersion) != kVersion || load64(bytes + 4 * Header::kSize) != size) {
        return false;
    }
    const std::uint32_t headerFlags = word(Header::kFlags);
    // A flag bit this code does not know refuses the whole table.
    if ((headerFlags & ~kKnownFlags) != 0) {
        return false;
    }
    // The block sums end the buffer and cover everything before them.
    const std::uint64_t sumsAt = word(sectionOffsetField(kBlockSums));
    const std::uint64_t sumCount = word(sectionOffsetField(kBlockSums) + 1);
    // The arithmetic is in 64 bits, so 32-bit fields cannot wrap it. The count is rounded up: if
    // sumsAt is exactly two blocks there must be two sums, and with 8 bytes more, three.
    if (sumsAt < kHeaderSize || sumsAt % 8 != 0 || sumsAt + sumCount * elementSize(kBlockSums) != size ||
        sumCount != (sumsAt + kBlockSize - 1) / kBlockSize) {
        return false;
    }
    for (unsigned i = 0; i < kSectionCount; ++i) {
        const std::uint64_t offset = word(sectionOffsetField(i));
        const std::uint64_t elements = word(sectionOffsetField(i) + 1);
        // Every other section must end before the sums begin, which keeps it inside the bytes the
        // sums cover.
        const std::uint64_t end = i == kBlockSums ? size : sumsAt;
        // offset > end is tested before end - offset is computed, as the unsigned subtraction
        // would otherwise wrap to a huge room.
        if (offset < kHeaderSize || offset % 4 != 0 || offset > end || elements * elementSize(i) > end - offset ||
            (isHashSection(i) && !isPowerOfTwoOrZero(elements))) {
            return false;
        }
        sections[i].at = bytes + offset;
        sections[i].count = static_cast<std::uint32_t>(elements);
    }
    data = bytes;
    trusted = trustedBytes;
    blocksEnd = static_cast<std::size_t>(sumsAt);
    if (!trusted) {
        // One bit per block, rounded up to whole words: 64 blocks take one word, 65 take two. The
        // trailing () zeroes them, so each block starts unverified.
        verified.reset(new std::atomic<std::uint64_t>[(sumCount + 63) / 64]());
        try {
            // Block 0 begins with the header fields just used, so it is summed at once; opening
            // sums no other block. data, blocksEnd and the sums' section must be set by now.
            verifyBlock(0);
        } catch (const DamagedTable&) {
            return false;
        }
    }
    flags = headerFlags;
    return true;
}

// Sums each block the range touches unless its bit is already set, and throws DamagedTable on a
// mismatch. A range of 8 bytes starting 4 before a block's end touches two blocks. Uses
// `verified`, which exists only when `trusted` is false.
void TypeTable::verifyRange(std::size_t offset, std::size_t size) const {
    // With offset 0 and size 0, offset + size - 1 below would wrap.
    if (size == 0) {
        return;
    }
    for (std::size_t block = offset / kBlockSize; block <= (offset + size - 1) / kBlockSize; ++block) {
        // Relaxed order is enough: the bit publishes no other memory, and two threads that both
        // find it clear merely sum the same block twice.
        if ((verified[block / 64].load(std::memory_order_relaxed) & (std::uint64_t(1) << (block % 64))) == 0) {
            verifyBlock(block);
        }
    }
}

void TypeTable::verifyBlock(std::size_t block) const {
    const std::size_t begin = block * kBlockSize;
    // Blocks from blocksEnd on have no sum to compare with.
    if (begin >= blocksEnd) {
        throw DamagedTable();
    }
    // The last block may be short: it stops where the sums begin.
    const std::size_t size = std::min(kBlockSize, blocksEnd - begin);
    if (blockChecksum(data + begin, size) != load64(sections[kBlockSums].at + block * elementSize(kBlockSums))) {
        throw DamagedTable();
    }
    // Set only after the sum matched. fetch_or keeps bits that other threads set in the same word
    // meanwhile.
    verified[block / 64].fetch_or(std::uint64_t(1) << (block % 64), std::memory_order_relaxed);
}

bool TypeTable::verifyAll() const {
    // Such a table has no `verified` bits, and its sums may have been left zero by the writer, so
    // there is nothing to compare.
    if (trusted) {
        return true;
    }
    try {
        verifyRange(0, blocksEnd);
    } catch (const DamagedTable&) {
        return false;
    }
    return true;
}

// Requires a type's five lists to lie back to back in LISTS, starting where the previous type's
// children end. For type 0 with two extensions, one parent, one MIME type and no children, the
// starts must be 0, 2, 3, 4 and 5.
void TypeTable::checkLists(Index type) const {
    if (trusted) {
        return;
    }
    const unsigned char* record = element(kTypes, type);
    const auto at64 = [record](unsigned name) { return std::uint64_t(load32(record + 4 * name)); };
    std::uint64_t expected = 0;
    if (type > 0) {
        const unsigned char* before = element(kTypes, type - 1);
        expected = std::uint64_t(load32(before + 4 * TypeRecord::kChildrenFirst)) +
                   load32(before + 4 * TypeRecord::kChildrenCount);
    }
    // One count serves two lists, the parent names and the parents.
    const std::uint64_t parents = at64(TypeRecord::kParentCount);
    // As each start is the previous end, bounding the end of the children bounds all five lists.
    const bool laidOut =
        at64(TypeRecord::kExtsFirst) == expected &&
        at64(TypeRecord::kParentNamesFirst) == expected + at64(TypeRecord::kExtsCount) &&
        at64(TypeRecord::kParentsFirst) == at64(TypeRecord::kParentNamesFirst) + parents &&
        at64(TypeRecord::kMimeTypesFirst) == at64(TypeRecord::kParentsFirst) + parents &&
        at64(TypeRecord::kChildrenFirst) == at64(TypeRecord::kMimeTypesFirst) + at64(TypeRecord::kMimeTypesCount) &&
        at64(TypeRecord::kChildrenFirst) + at64(TypeRecord::kChildrenCount) <= count(kLists);
    if (!laidOut) {
        throw DamagedTable();
    }
}

// The hash only picks candidates; the id itself is compared, exactly and with case, because
// different ids can share a hash.
TypeTable::Index TypeTable::find(std::string_view id) const {
    return probe(kTypeHash, wholeKeyHash(id), [&](std::uint32_t type) { return idOf(typeIndex(type)) == id; });
}

namespace {

// Whether lowered (lower case already) is text with its ASCII letters lowered,
// compared eight bytes at a time.
bool sameFolded(std::string_view lowered, std::string_view text) {
    // Also keeps the loads below in bounds, since `lowered` is read at offsets taken from the size
    // of `text`.
    if (lowered.size() != text.size()) {
        return false;
    }
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        if (loadFullWord(lowered.data() + i) != lowerAsciiWord(loadFullWord(text.data() + i))) {
            return false;
        }
    }
    // For 11 bytes the loop compares 8 and leaves 3 for one partial word; with no rest, loadWord
    // is not called.
    const std::size_t rest = text.size() - i;
    return rest == 0 || loadWord(lowered.data() + i, rest) == lowerAsciiWord(loadWord(text.data() + i, rest));
}

}  // namespace

// Looks a key up in the hash section that belongs to kKeys, with `same` deciding equality. On a
// miss, `first` and `types` are left as they were.
template <format::Section kKeys, typename Same>
bool TypeTable::findKeyWith(std::uint32_t hash, Same same, std::uint32_t& first, std::uint32_t& types) const {
    static_assert(kKeys == kExtKeys || kKeys == kMimeKeys, "a key section");
    constexpr format::Section kHashSection = kKeys == kExtKeys ? kExtHash : kMimeHash;
    const unsigned char* found = nullptr;
    const std::uint32_t entry = probe(kHashSection, hash, [&](std::uint32_t record) {
        // Remembers the record under test; when probe reports a match, this is the matching one
        // and needs no second lookup.
        found = element(kKeys, record);
        return same(str(at(found, KeyRecord::kKey)));
    });
    if (entry == kNone) {
        return false;
    }
    first = at(found, KeyRecord::kTypesFirst);
    types = at(found, KeyRecord::kTypesCount);
    return true;
}

// `hash` must be taken over the key with its ASCII letters lowered, as the stored keys are lower
// case. Any section other than kExtKeys is looked up as kMimeKeys.
bool TypeTable::findFoldedKey(format::Section keys, std::string_view key, std::uint32_t hash, std::uint32_t& first,
                              std::uint32_t& types) const {
    const auto same = [key](std::string_view stored) { return sameFolded(stored, key); };
    return keys == kExtKeys ? findKeyWith<kExtKeys>(hash, same, first, types)
                            : findKeyWith<kMimeKeys>(hash, same, first, types);
}

bool TypeTable::findMimeType(std::string_view mimeType, std::uint32_t& first, std::uint32_t& types) const {
    const std::string_view key = comparableSpan(mimeType);
    if (key.empty()) {
        return false;
    }
    // A MIME type of common length is lowered once, into a word-aligned buffer,
    // and then hashed and compared as it is.
    std::uint64_t words[8];
    // Keys over 64 bytes do not fit the buffer and are folded while hashing and comparing. Both
    // routes probe the same section, so foldedWholeKeyHash(key) must equal wholeKeyHash of the
    // lowered key.
    if (key.size() > sizeof(words)) {
        return findKeyWith<kMimeKeys>(
            foldedWholeKeyHash(key), [key](std::string_view stored) { return sameFolded(stored, key); }, first, types);
    }
    char* lowered = reinterpret_cast<char*>(words);
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        std::uint64_t word;  // lowering is byte by byte: any byte order will do
        std::memcpy(&word, key.data() + i, 8);
        word = lowerAsciiWord(word);
        std::memcpy(lowered + i, &word, 8);
    }
    // Lowers the tail: for a 20-byte key, the words covered bytes 0 to 15 and this does 16 to 19.
    for (; i < key.size(); ++i) {
        lowered[i] = asciiLower(key[i]);
    }
    const std::string_view lowerKey(lowered, key.size());
    return findKeyWith<kMimeKeys>(
        wholeKeyHash(lowerKey), [lowerKey](std::string_view stored) { return stored == lowerKey; }, first, types);
}

std::vector<std::string> TypeTable::idsOfList(std::uint32_t first, std::uint32_t count) const {
    std::vector<std::string> ids;
    // The count comes from the table and may be damaged, so the reservation is capped by the size
    // of LISTS.
    ids.reserve(std::min<std::size_t>(count, this->count(kLists)));
    for (std::uint32_t i = 0; i < count; ++i) {
        ids.emplace_back(idOf(typeIndex(listAt(first, i))));
    }
    return ids;
}

// Matches kind and key together, so the same text under another kind is not a hit. The key is
// compared exactly, with no folding. On a miss the outputs are untouched.
bool TypeTable::findPatterns(format::PatternKind kind, std::string_view key, std::uint32_t hash, std::uint32_t& first,
                             std::uint32_t& patterns) const {
    const std::uint32_t entry = probe(kPatternHash, hash, [&](std::uint32_t record) {
        return field(kPatternKeys, record, PatternKeyRecord::kKind) == kind &&
               str(field(kPatternKeys, record, PatternKeyRecord::kKey)) == key;
    });
    if (entry == kNone) {
        return false;
    }
    first = field(kPatternKeys, entry, PatternKeyRecord::kFirst);
    patterns = field(kPatternKeys, entry, PatternKeyRecord::kCount);
    return true;
}

// Only the value 1 reads as true for the two flags; anything else is false.
NALOUTSourceReport TypeTable::report(std::size_t i) const {
    const unsigned char* entry = element(kReports, i);
    const auto at = [entry](unsigned name) { return load32(entry + 4 * name); };
    return NALOUTSourceReport{std::string(str(at(ReportRecord::kPath))), at(ReportRecord::kLoaded) == 1,
                              at(ReportRecord::kDeclarations), at(ReportRecord::kRead) == 1};
}

std::vector<std::string> TypeTable::compiledSources() const {
    std::vector<std::string> sources;
    const std::uint32_t first = headerField(Header::kSourcesFirst);
    const std::size_t count = headerField(Header::kSourcesCount);
    // Each read is checked: a count beyond LISTS is damage.
    for (std::size_t i = 0; i < count; ++i) {
        // These LISTS entries refer to strings, whereas idsOfList() reads its entries as type
        // indexes.
        sources.emplace_back(str(listAt(first, i)));
    }
    return sources;
}

// Returns an empty string when nothing differs, otherwise the first reason found. The source list
// is compared before any file is looked at. A damaged read throws DamagedTable through to the
// caller.
std::string TypeTable::stalenessFor(const std::vector<std::string>& sources, bool system) const {
    // For the system sources, which places exist is part of what the files below
    // record: a place that appears or vanishes is named as such.
    if (((flags & kSystemSources) != 0) != system) {
        return "it was compiled from other sources";
    }
    if (!system) {
        const std::uint32_t first = headerField(Header::kSourcesFirst);
        if (headerField(Header::kSourcesCount) != sources.size()) {
            return "it was compiled from other sources";
        }
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // Compared place by place, so the same sources in another order count as other
            // sources. The given paths are made absolute first, to match the recorded form.
            if (str(listAt(first, i)) != absolutePath(sources[i])) {
                return "it was compiled from other sources";
            }
        }
    }
    IdentityReader identities;
    for (std::size_t i = 0; i < count(kFiles); ++i) {
        const auto at = [&](unsigned name) { return field(kFiles, i, name); };
        const auto at64 = [&](unsigned name) { return field64(kFiles, i, name); };
        FileIdentity recorded;
        recorded.path = std::string(str(at(FileRecord::kPath)));
        recorded.existed = at(FileRecord::kExisted) == 1;
        recorded.mode = at(FileRecord::kMode);
        recorded.device = at64(FileRecord::kDevice);
        recorded.inode = at64(FileRecord::kInode);
        recorded.size = at64(FileRecord::kSize);
        // Times are kept as unsigned 64-bit fields; the cast brings back a negative value, for a
        // time before 1970.
        recorded.mtimeNs = static_cast<std::int64_t>(at64(FileRecord::kMtimeNs));
        recorded.ctimeNs = static_cast<std::int64_t>(at64(FileRecord::kCtimeNs));
        std::string difference = differenceOf(recorded, identities.of(recorded.path));
        if (!difference.empty()) {
            return difference;
        }
    }
    return std::string();
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
