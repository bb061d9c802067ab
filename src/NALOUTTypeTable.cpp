// SPDX-License-Identifier: MIT
// The compiled type database: its validation, its queries, its writer, and the
// identities of what a load looks at.
#include "NALOUTTypeTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "NALOUTAscii.h"
#include "NALOUTIndexes.h"
#include "NALOUTPaths.h"
#include "NALOUTTypeHierarchy.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Gives one block its 64-bit sum. The writer stores it and verifyBlock compares it, so a change to
// this arithmetic makes tables already written fail their check.
std::uint64_t blockChecksum(const unsigned char* data, std::size_t size) {
    // FNV-1a's step over little-endian 64-bit words instead of bytes (eight
    // times fewer multiplications), the tail bytes one by one.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        hash ^= load64(data + i);
        hash *= 0x100000001b3ull;
        // A multiplication carries a change only towards higher bits. This folds the high bits
        // back down, so that they also affect the low half of later products.
        hash ^= hash >> 29;
    }
    // At most seven bytes are left: 20 bytes, for example, are two words and a tail of four.
    for (; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    // The length goes in too, so the sum depends on how many bytes were read as well as on their
    // values.
    return hash ^ size;
}

// ---------------------------------------------------------------------------
// What a load looks at
// ---------------------------------------------------------------------------

namespace {

// Callers pass status by reference next to the stat call that fills it. Its fields are read only
// in this body, after that call, whatever the order in which the arguments are evaluated. A
// non-zero found leaves status unread and gives an identity with only the path set.
FileIdentity identityFrom(const std::string& path, int found, const struct stat& status) {
    FileIdentity identity;
    identity.path = path;
    if (found != 0) {
        return identity;
    }
    identity.existed = true;
    identity.mode = status.st_mode;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds and nanoseconds become one number: 12 s and 5 ns give 12000000005. Two changes
    // within one second can then be told apart where the file system records fractions.
    identity.mtimeNs = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.ctimeNs = std::int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return identity;
}

// Identities of paths looked at one after another: a file in the same directory
// as the one before is looked up from that directory, which spares resolving the
// whole path again (most of what a stat costs when a directory holds thousands
// of declaration files).
class IdentityReader {
  public:
    IdentityReader() = default;
    // Copying is ruled out because two readers would each close the same descriptor.
    IdentityReader(const IdentityReader&) = delete;
    IdentityReader& operator=(const IdentityReader&) = delete;
    ~IdentityReader() { closeDirectory(); }

    FileIdentity of(const std::string& path) {
        struct stat status;
        const std::size_t slash = path.rfind('/');
        // A bare name ("a.xml"), a name directly under the root ("/a.xml") and a trailing slash
        // ("/a/b/") do not split into a non-empty directory and a non-empty name, so they take the
        // plain stat.
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
            return identityFrom(path, stat(path.c_str(), &status), status);
        }
        // For "/a/b/x.xml" slash is 4, the directory is "/a/b" and the name looked up in it is
        // "x.xml". The next path under "/a/b" uses the same descriptor; a path elsewhere replaces
        // it.
        if (path.compare(0, slash, directory) != 0 || directory.size() != slash) {
            closeDirectory();
            directory = path.substr(0, slash);
            // O_PATH needs no read permission on the directory itself. The name stays set if the
            // open fails, so further files of that directory go to the plain stat without another
            // attempt to open it.
            directoryFd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (directoryFd < 0) {
            return identityFrom(path, stat(path.c_str(), &status), status);
        }
        // Flags of 0 follow a symbolic link, as stat does, so both routes describe the same file.
        return identityFrom(path, fstatat(directoryFd, path.c_str() + slash + 1, &status, 0), status);
    }

  private:
    // Resets the name along with the descriptor, so that the two members agree and a second call
    // closes nothing.
    void closeDirectory() {
        if (directoryFd >= 0) {
            close(directoryFd);
        }
        directoryFd = -1;
        directory.clear();
    }

    std::string directory;
    int directoryFd = -1;
};

}  // namespace

// Looks up a single path without keeping a directory open. A path that cannot be looked at still
// gives an identity, one on which existed was not set.
FileIdentity identityOf(const std::string& path) {
    struct stat status;
    return identityFrom(path, stat(path.c_str(), &status), status);
}

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    return !directory.empty() && directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace

// Lists what a load of these sources depends on, in a fixed order: the system places if asked for,
// then each source, followed by its declaration files if it is a directory. The writer stores such
// a list, and stalenessFor compares its entries with the present state.
std::vector<FileIdentity> lookAtSources(const std::vector<std::string>& sources, bool system) {
    std::vector<FileIdentity> looked;
    if (system) {
        // Places that do not exist are recorded too. When one appears later, stalenessFor finds an
        // entry that was absent and is now there.
        for (const char* packages : kMimePackageDirectories) {
            looked.push_back(identityOf(packages));
        }
        for (const char* place : {kDefaultDeclarationFile, kDropInDirectory, kLocalDirectory}) {
            looked.push_back(identityOf(place));
        }
    }
    for (const std::string& source : sources) {
        FileIdentity identity = identityOf(source);
        // Worked out before the move on the next line, after which identity may no longer be
        // relied on.
        const bool directory = identity.existed && S_ISDIR(identity.mode);
        looked.push_back(std::move(identity));
        if (!directory) {
            continue;
        }
        std::vector<std::string> names;
        // A directory that cannot be opened adds only its own identity.
        if (DIR* listing = opendir(source.c_str())) {
            while (const dirent* entry = readdir(listing)) {
                std::string name = entry->d_name;
                // The same rule as isDeclarationFileName in NALOUTTypeSources.cpp. If the two
                // drift apart, the table watches other files than the load reads.
                if (!name.empty() && name[0] != '.' && (endsWith(name, ".xml") || endsWith(name, ".plist"))) {
                    names.push_back(std::move(name));
                }
            }
            closedir(listing);
        }
        // readdir promises no order; sorting makes the list depend only on the directory's
        // content.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            looked.push_back(identityOf(joinPath(source, name)));
        }
    }
    return looked;
}

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------

bool TypeTable::open(const unsigned char* bytes, std::size_t size, bool trustedBytes) {
    *this = TypeTable();
    if (!openHeader(bytes, size, trustedBytes)) {
        *this = TypeTable();  // nothing half set
        return false;
    }
    return true;
}

// Checks the header fields, the place of each section and, for untrusted bytes, the sum of block
// 0. The other blocks are not summed here; verifyRange does that for the ranges it is given. The
// table keeps pointers into bytes and copies nothing, so the buffer must outlive it.
bool TypeTable::openHeader(const unsigned char* bytes, std::size_t size, bool trustedBytes) {
    // The null and size tests come first because the loads after them read the header. The stored
    // size must equal the buffer's, so a truncated or lengthened buffer is refused.
    if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, kTableMagic, sizeof kTableMagic) != 0 ||
        load32(bytes + 8) != kTableVersion || load64(bytes + 16) != size || load64(bytes + 24) != 0 ||
        load32(bytes + kLongestFields + 12) != 0) {
        return false;
    }
    const std::uint32_t headerFlags = load32(bytes + 12);
    // A flag bit that this reader does not know refuses the table rather than being ignored.
    if ((headerFlags & ~(kTableComplete | kTableSystemSources)) != 0) {
        return false;
    }
    // The block sums end the buffer and cover everything before them.
    const std::uint64_t sumsAt = load32(bytes + kSectionTable + 8 * kBlockSums);
    // Has to equal the number of blocks, rounded up: data that fills two and a half blocks needs
    // three sums.
    const std::uint64_t sumCount = load32(bytes + kSectionTable + 8 * kBlockSums + 4);
    if (sumsAt < kHeaderSize || sumsAt % 8 != 0 || sumsAt + sumCount * 8 != size ||
        sumCount != (sumsAt + kBlockSize - 1) / kBlockSize) {
        return false;
    }
    // Listed in the order of the section numbers. The writer's bodies array has to follow the same
    // order, with the sums last.
    Section* sections[kSectionCount] = {&pool,     &strings,  &lists, &types,   &extKeys,
                                        &mimeKeys, &patterns, &files, &reports, &blockSums};
    for (unsigned i = 0; i < kSectionCount; ++i) {
        const std::uint64_t offset = load32(bytes + kSectionTable + i * 8);
        const std::uint64_t count = load32(bytes + kSectionTable + i * 8 + 4);
        // The sums may run to the end of the buffer; every other section has to end before the
        // sums begin.
        const std::uint64_t end = i == kBlockSums ? size : sumsAt;
        // offset > end is tested before the subtraction, which would otherwise wrap. The count is
        // held in 64 bits, so multiplying it by the element size does not overflow as 32-bit
        // arithmetic could.
        if (offset < kHeaderSize || offset % 4 != 0 || offset > end || count * kElementSize[i] > end - offset) {
            return false;
        }
        sections[i]->at = bytes + offset;
        sections[i]->count = static_cast<std::uint32_t>(count);
    }
    // data and blocksEnd have to be set before verifyBlock runs, since it reads both, along with
    // the sums section filled in by the loop.
    data = bytes;
    trusted = trustedBytes;
    blocksEnd = static_cast<std::size_t>(sumsAt);
    if (!trusted) {
        // One bit for each block, all clear at first: 130 blocks take three words. Trusted bytes
        // get no bitmap, so verifyRange with a non-zero size and verifyBlock must not be called
        // for them.
        verified.reset(new std::atomic<std::uint64_t>[(sumCount + 63) / 64]());
        try {
            // Block 0 holds the header, so its sum covers the fields that are assigned below.
            verifyBlock(0);
        } catch (const DamagedTable&) {
            return false;
        }
    }
    flags = headerFlags;
    sourcesFirst = load32(bytes + kSourcesField);
    sourcesCount = load32(bytes + kSourcesField + 4);
    longestExtKey = load32(bytes + kLongestFields);
    longestSuffix = load32(bytes + kLongestFields + 4);
    longestPatternExtension = load32(bytes + kLongestFields + 8);
    return true;
}

// Sums each block that the range touches, unless its bit says that it has passed before. A range
// that starts in block 3 and ends in block 5 checks 3, 4 and 5. A mismatch leaves through the
// DamagedTable that verifyBlock throws.
void TypeTable::verifyRange(std::size_t offset, std::size_t size) const {
    // With a size of 0 the last byte, offset + size - 1, would lie before the range, and at offset
    // 0 it would wrap.
    if (size == 0) {
        return;
    }
    for (std::size_t block = offset / kBlockSize; block <= (offset + size - 1) / kBlockSize; ++block) {
        // Relaxed is enough: the bit publishes no other data, and a thread that misses it only
        // sums the block once more.
        if ((verified[block / 64].load(std::memory_order_relaxed) & (std::uint64_t(1) << (block % 64))) == 0) {
            verifyBlock(block);
        }
    }
}

void TypeTable::verifyBlock(std::size_t block) const {
    const std::size_t begin = block * kBlockSize;
    // The last block may be short, because the summed bytes stop where the sums begin.
    const std::size_t size = std::min(kBlockSize, blocksEnd - begin);
    if (blockChecksum(data + begin, size) != load64(blockSums.at + block * 8)) {
        throw DamagedTable();
    }
    // fetch_or keeps the bits that other threads set in the same word; block 130 is bit 2 of word
    // 2. The bit is set only after a match, so a damaged block throws again on the next attempt.
    verified[block / 64].fetch_or(std::uint64_t(1) << (block % 64), std::memory_order_relaxed);
}

// A pattern record is seven 32-bit words: kind, key, type, weight, length, flags and pattern text.
// In the flags, 1 marks a case-sensitive pattern and 2 a declared one, as the writer sets them.
TypeTable::Pattern TypeTable::pattern(std::size_t i) const {
    const unsigned char* entry = element(patterns, i, 28);
    const std::uint32_t entryFlags = load32(entry + 20);
    const Index type = typeIndex(load32(entry + 8), false);
    return Pattern{load32(entry),
                   str(load32(entry + 4)),
                   type,
                   static_cast<std::int32_t>(load32(entry + 12)),
                   load32(entry + 16),
                   (entryFlags & 1) != 0,
                   (entryFlags & 2) != 0,
                   str(load32(entry + 24))};
}

// Four words: path, loaded, number of declarations, read. A flag counts as set only when it is
// exactly 1, the value the writer puts.
NALOUTSourceReport TypeTable::report(std::size_t i) const {
    const unsigned char* entry = element(reports, i, 16);
    return NALOUTSourceReport{std::string(str(load32(entry))), load32(entry + 4) == 1, load32(entry + 8),
                              load32(entry + 12) == 1};
}

// Returns an empty string when the table still fits, otherwise the first reason found. The
// recorded sources are compared first; the file system is looked at only when those agree.
std::string TypeTable::stalenessFor(const std::vector<std::string>& sources, bool system) const {
    if (((flags & kTableSystemSources) != 0) != system || sourcesCount != sources.size()) {
        return "it was compiled from other sources";
    }
    for (std::uint32_t i = 0; i < sourcesCount; ++i) {
        // Compared position by position, because order matters: a later source replaces
        // declarations of an earlier one.
        if (str(listAt(sourcesFirst, i)) != sources[i]) {
            return "it was compiled from other sources";
        }
    }
    // One reader serves the whole loop. lookAtSources puts the files of a directory next to each
    // other, so the directory opened for one serves the next.
    IdentityReader identities;
    for (std::uint32_t i = 0; i < files.count; ++i) {
        const unsigned char* entry = element(files, i, 56);
        const std::string path(str(load32(entry)));
        const FileIdentity now = identities.of(path);
        const bool existed = load32(entry + 4) == 1;
        // Decided before the other fields, which say nothing about a path that is missing. A path
        // recorded as missing that is still missing counts as unchanged.
        if (now.existed != existed) {
            return path + (existed ? " was removed" : " was added") + " since it was compiled";
        }
        // ctime catches what mtime can miss, since a program may set mtime back but doing so
        // updates ctime. Device and inode reveal a file that was replaced by another of the same
        // size. The times are cast as the writer cast them, so the comparison also holds for
        // negative values.
        if (now.existed &&
            (now.mode != load32(entry + 8) || now.device != load64(entry + 16) || now.inode != load64(entry + 24) ||
             now.size != load64(entry + 32) || std::uint64_t(now.mtimeNs) != load64(entry + 40) ||
             std::uint64_t(now.ctimeNs) != load64(entry + 48))) {
            return path + " changed since it was compiled";
        }
    }
    return std::string();
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

TypeTable::Index TypeTable::find(std::string_view id) const {
    // Binary search over the half-open range from low to high. It needs the records in ascending
    // order of their ids, which the writer takes from the registry's map; an empty table goes
    // straight to kNone.
    Index low = 0;
    Index high = types.count;
    while (low < high) {
        // Written this way because low + high could overflow 32 bits.
        const Index middle = low + (high - low) / 2;
        const int order = idOf(middle).compare(id);
        if (order == 0) {
            return middle;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return kNone;
}

// The same search over key records of three words: key string, first list element, number of
// elements. On a miss, first and count keep the caller's values.
bool TypeTable::findKey(const Section& keys, std::string_view key, std::uint32_t& first, std::uint32_t& count) const {
    std::uint32_t low = 0;
    std::uint32_t high = keys.count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const unsigned char* entry = element(keys, middle, 12);
        const int order = str(load32(entry)).compare(key);
        if (order == 0) {
            first = load32(entry + 4);
            count = load32(entry + 8);
            return true;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return false;
}

// Gives the half-open range of pattern records with this kind and key; an absent key gives two
// equal bounds. With records (1, a), (1, b), (1, b), (2, a), asking for (1, b) gives 1 and 3.
std::pair<std::uint32_t, std::uint32_t> TypeTable::patternRange(std::uint32_t kind, std::string_view key) const {
    // Kind decides before key, as in the writer's sort. With orEqual, a matching record also
    // counts as before, which moves the result from the first match to the first record after the
    // matches.
    const auto before = [&](std::uint32_t i, bool orEqual) {
        const unsigned char* entry = element(patterns, i, 28);
        const std::uint32_t entryKind = load32(entry);
        if (entryKind != kind) {
            return entryKind < kind;
        }
        const int order = str(load32(entry + 4)).compare(key);
        return order < 0 || (orEqual && order == 0);
    };
    const auto partition = [&](std::uint32_t low, bool orEqual) {
        std::uint32_t high = patterns.count;
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (before(middle, orEqual)) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    };
    const std::uint32_t begin = partition(0, false);
    // The second search may start at begin, since everything ahead of it is smaller than the key.
    return std::make_pair(begin, partition(begin, true));
}

std::vector<std::string> TypeTable::idsOfList(std::uint32_t first, std::uint32_t count) const {
    std::vector<std::string> ids;
    // Capped by the length of the list section, because count was read from the table.
    ids.reserve(std::min<std::uint32_t>(count, lists.count));
    for (std::uint32_t i = 0; i < count; ++i) {
        ids.emplace_back(idOf(listAt(first, i)));
    }
    return ids;
}

std::string TypeTable::getTypeDesc(const std::string& id) const {
    const Index type = find(id);
    return type == kNone ? std::string() : std::string(descOf(type));
}

std::string TypeTable::getTypeExts(const std::string& id) const {
    const Index type = find(id);
    return type == kNone ? std::string() : extensionCollection(TableGraph(*this), type);
}

std::vector<std::string> TypeTable::getTypeExtSet(const std::string& id) const {
    const Index type = find(id);
    return type == kNone ? std::vector<std::string>() : extensionSet(TableGraph(*this), type);
}

// Works for fields stored as a pair, with the count right after the first element: 2 and 3 for
// extensions, 4 and 5 for parent names, 7 and 8 for MIME types. These numbers follow the order in
// which the writer puts the words of a type record.
std::vector<std::string> TypeTable::stringsOf(Index type, unsigned firstField) const {
    std::vector<std::string> result;
    if (type != kNone) {
        const std::uint32_t first = typeField(type, firstField);
        const std::size_t count = typeField(type, firstField + 1);
        for (std::size_t i = 0; i < count; ++i) {
            result.emplace_back(str(listAt(first, i)));
        }
    }
    return result;
}

std::vector<std::string> TypeTable::getTypeMimeTypes(const std::string& id) const {
    return stringsOf(find(id), 7);
}

std::string TypeTable::getPreferredMimeType(const std::string& id) const {
    return preferredTag(getTypeMimeTypes(id));
}

std::string TypeTable::getPreferredExtension(const std::string& id) const {
    return preferredTag(getOwnExts(id));
}

bool TypeTable::conformsTo(const std::string& id, const std::string& parent) const {
    const Index type = find(id);
    // The index is tested first, so an undeclared id does not conform even to itself.
    return type != kNone && (id == parent || reachesParent(TableGraph(*this), type, parent));
}

std::vector<std::string> TypeTable::getSupertypes(const std::string& id) const {
    const Index type = find(id);
    return type == kNone ? std::vector<std::string>() : supertypes(TableGraph(*this), type, id);
}

std::vector<std::string> TypeTable::getSubtypes(const std::string& id) const {
    // Passes the id as well as the index, which is kNone for an undeclared type; no early return
    // here, unlike in getSupertypes.
    return subtypes(TableGraph(*this), find(id), id);
}

std::vector<std::string> TypeTable::getIdentifiers() const {
    std::vector<std::string> ids;
    ids.reserve(types.count);
    for (Index type = 0; type < types.count; ++type) {
        ids.emplace_back(idOf(type));
    }
    return ids;
}

std::vector<std::string> TypeTable::getOwnExts(const std::string& id) const {
    return stringsOf(find(id), 2);
}

std::vector<std::string> TypeTable::getConformTo(const std::string& id) const {
    return stringsOf(find(id), 4);
}

std::vector<NALOUTSourceReport> TypeTable::getSourceReports() const {
    std::vector<NALOUTSourceReport> result;
    for (std::size_t i = 0; i < reports.count; ++i) {
        result.push_back(report(i));
    }
    return result;
}

// The key must already be in ASCII lower case, as the writer's keys are: "TXT" finds nothing even
// where "txt" does. ids is left as it was on a miss.
bool TypeTable::typesOfExtension(std::string_view key, std::vector<std::string>& ids) const {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    if (!findKey(extKeys, key, first, count)) {
        return false;
    }
    ids = idsOfList(first, count);
    return true;
}

std::vector<std::string> TypeTable::getTypesForFileName(const std::string& name) const {
    return typesForFileName(*this, name);
}

std::vector<std::string> TypeTable::getRankedTypesForFileName(const std::string& name) const {
    return rankedTypesForFileName(*this, name);
}

std::vector<std::string> TypeTable::getTypesForMimeType(const std::string& mimeType) const {
    const std::string key = comparableMimeType(mimeType);
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // An empty key is never stored, so it is answered without a search.
    if (key.empty() || !findKey(mimeKeys, key, first, count)) {
        return {};
    }
    return idsOfList(first, count);
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

namespace {

// Gathers the parts that all records share: the string bytes, the (offset, length) pairs and the
// list elements. Records refer to a string by its pair number and to a list by the position of its
// first element, so nothing may be moved or removed once its number has been given out.
class Builder {
  public:
    // A string of its own (identifiers and descriptions, nearly all distinct).
    std::uint32_t add(const std::string& text) {
        // Two words per string: adding "abc" and then "de" to an empty builder gives the pool
        // "abcde", the refs 0, 3, 3, 2 and the numbers 0 and 1.
        const std::uint32_t index = static_cast<std::uint32_t>(refs.size() / 2);
        refs.push_back(static_cast<std::uint32_t>(pool.size()));
        refs.push_back(static_cast<std::uint32_t>(text.size()));
        pool += text;
        return index;
    }
    // A string stored once however often it is named (extensions, MIME types,
    // undeclared parents, patterns).
    std::uint32_t string(const std::string& text) {
        // Finds only strings that were stored through this method; text passed directly to add is
        // not entered in interned.
        const auto found = interned.find(text);
        if (found != interned.end()) {
            return found->second;
        }
        const std::uint32_t index = add(text);
        interned.emplace(text, index);
        return index;
    }
    // Equal lists are not shared. An empty one returns the current end, which no reader follows,
    // because the count stored beside it is 0.
    std::uint32_t list(const std::vector<std::uint32_t>& elements) {
        const std::uint32_t first = static_cast<std::uint32_t>(lists.size());
        lists.insert(lists.end(), elements.begin(), elements.end());
        return first;
    }

    std::string pool;
    std::vector<std::uint32_t> refs;
    std::vector<std::uint32_t> lists;

  private:
    std::unordered_map<std::string, std::uint32_t> interned;
};

// Key -> ascending type indexes, each once, from (key, type) pairs.
using KeyPairs = std::vector<std::pair<std::string, std::uint32_t>>;

// Least significant byte first, whatever the host's byte order: 0x01020304 is written as 04 03 02
// 01.
void put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}
void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}
// Overwrites four bytes that must already exist; the header is created at its full size for this
// reason.
void set32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}
void set64(std::string& out, std::size_t at, std::uint64_t value) {
    set32(out, at, static_cast<std::uint32_t>(value));
    set32(out, at + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace

// Turns a registry into the bytes that TypeTable::open reads, or an empty string when they might
// not fit 32-bit offsets. It numbers the types, builds the records while the builder gathers
// strings and lists, then lays out the sections, completes the header and sums the blocks.
std::string TableWriter::write(const NALOUTTypeMapping& registry, const std::vector<std::string>& sources, bool system,
                               const std::vector<FileIdentity>& looked) {
    const NALOUTTypeMap& map = registry.types;
    Builder builder;
    std::unordered_map<const NALOUTType*, std::uint32_t> indexOf;
    // The keys are views of the map's own strings, so the map must not change while this index is
    // in use.
    std::unordered_map<std::string_view, std::uint32_t> indexOfId;
    indexOf.reserve(map.size());
    indexOfId.reserve(map.size());
    std::vector<std::uint32_t> idStrings;
    idStrings.reserve(map.size());
    // Every type gets its number before any record is written, because a parent or child may come
    // later in the map than the type that refers to it.
    for (const auto& entry : map) {
        const std::uint32_t type = static_cast<std::uint32_t>(idStrings.size());
        indexOf.emplace(&entry.second, type);
        indexOfId.emplace(entry.first, type);
        idStrings.push_back(builder.add(entry.first));
    }
    std::vector<std::uint32_t> scratch;
    const auto strings = [&](const std::vector<std::string>& values) -> const std::vector<std::uint32_t>& {
        // One buffer serves every call, so the result has to go into builder.list before strings
        // is called again.
        scratch.clear();
        for (const std::string& value : values) {
            scratch.push_back(builder.string(value));
        }
        return scratch;
    };

    std::string typeRecords;
    typeRecords.reserve(map.size() * kElementSize[kTypes]);
    KeyPairs extPairs;
    KeyPairs mimePairs;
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
            // The two lists run in step and share one count. A parent that no record declares gets
            // kNone as its index, but its name is kept.
            parents.push_back(found == indexOfId.end() ? kNone : found->second);
            // A declared parent reuses the string of its identifier instead of storing the text
            // again.
            parentNames.push_back(found == indexOfId.end() ? builder.string(name) : idStrings[found->second]);
        }
        children.clear();
        for (const NALOUTType* linked : record.getChildren()) {
            // Children are looked up by address, so they must be records of this very map; at
            // throws for any other.
            children.push_back(indexOf.at(linked));
        }
        // The order of these twelve words is the field numbering that readers use. Moving one
        // means changing the fixed field numbers passed to stringsOf as well.
        put32(typeRecords, idStrings[type]);
        put32(typeRecords, builder.add(record.getDesc()));
        put32(typeRecords, builder.list(strings(record.getOwnExts())));
        put32(typeRecords, static_cast<std::uint32_t>(record.getOwnExts().size()));
        put32(typeRecords, builder.list(parentNames));
        put32(typeRecords, static_cast<std::uint32_t>(parentNames.size()));
        put32(typeRecords, builder.list(parents));
        put32(typeRecords, builder.list(strings(record.getMimeTypes())));
        put32(typeRecords, static_cast<std::uint32_t>(record.getMimeTypes().size()));
        put32(typeRecords, builder.list(children));
        put32(typeRecords, static_cast<std::uint32_t>(children.size()));
        put32(typeRecords, registry.indexes && registry.indexes->mimeTypes.derived.count(entry.first) != 0 ? 1 : 0);
        // Taken by value because the key is lowered in place; the list stored above keeps the
        // spelling as declared.
        for (std::string ext : record.getOwnExts()) {
            lowerAsciiInPlace(ext);
            if (!ext.empty()) {
                extPairs.emplace_back(std::move(ext), type);
            }
        }
        for (const std::string& declared : record.getMimeTypes()) {
            std::string key = comparableMimeType(declared);
            if (!key.empty()) {
                mimePairs.emplace_back(std::move(key), type);
            }
        }
    }
    std::uint32_t longestExtKey = 0;
    const auto keyRecords = [&](KeyPairs& pairs, std::uint32_t& longest) {
        // Sorting brings equal keys together with their types ascending, and unique drops repeats:
        // (txt, 4), (txt, 2), (txt, 4) become one record for txt with the list 2, 4. findKey
        // depends on the keys being in this order.
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        std::string out;
        for (std::size_t begin = 0; begin < pairs.size();) {
            std::size_t end = begin;
            std::vector<std::uint32_t>& types = scratch;
            types.clear();
            for (; end < pairs.size() && pairs[end].first == pairs[begin].first; ++end) {
                types.push_back(pairs[end].second);
            }
            longest = std::max(longest, static_cast<std::uint32_t>(pairs[begin].first.size()));
            put32(out, builder.string(pairs[begin].first));
            put32(out, builder.list(types));
            put32(out, static_cast<std::uint32_t>(types.size()));
            begin = end;
        }
        return out;
    };
    const std::string extRecords = keyRecords(extPairs, longestExtKey);
    std::uint32_t longestMimeKey = 0;
    const std::string mimeRecords = keyRecords(mimePairs, longestMimeKey);

    struct PatternRecord {
        std::uint32_t kind;
        std::string key;
        std::uint32_t type;
        std::int32_t weight;
        std::uint32_t length;
        std::uint32_t flags;
        std::string pattern;
    };
    std::vector<PatternRecord> patternList;
    const NameIndex names = NameIndex::build(map, registry.indexes ? registry.indexes->mimeTypes : MimeTypeData());
    names.forEachEntry([&](PatternKind kind, const std::string& key, const NameIndex::Entry& entry) {
        patternList.push_back(
            PatternRecord{kind, key, indexOfId.at(*entry.id), entry.weight, static_cast<std::uint32_t>(entry.length),
                          (entry.caseSensitive ? 1u : 0u) | (entry.declared ? 2u : 0u), entry.pattern});
    });
    // Kind, then key, is the order that patternRange searches in. Because the sort is stable,
    // entries of equal kind and key stay in the order in which forEachEntry gave them.
    std::stable_sort(patternList.begin(), patternList.end(), [](const PatternRecord& a, const PatternRecord& b) {
        return std::tie(a.kind, a.key) < std::tie(b.kind, b.key);
    });
    std::string patternRecords;
    for (const PatternRecord& pattern : patternList) {
        put32(patternRecords, pattern.kind);
        put32(patternRecords, builder.string(pattern.key));
        put32(patternRecords, pattern.type);
        // A negative weight survives the round trip: -1 is stored as 0xffffffff, and pattern()
        // casts it back to a signed value.
        put32(patternRecords, static_cast<std::uint32_t>(pattern.weight));
        put32(patternRecords, pattern.length);
        put32(patternRecords, pattern.flags);
        put32(patternRecords, builder.string(pattern.pattern));
    }
    std::string fileRecords;
    for (const FileIdentity& file : looked) {
        put32(fileRecords, builder.string(file.path));
        put32(fileRecords, file.existed ? 1 : 0);
        put32(fileRecords, file.mode);
        // Fills the fourth word, so that the 64-bit fields start at byte 16 of the 56-byte record
        // and stay on multiples of 8.
        put32(fileRecords, 0);
        put64(fileRecords, file.device);
        put64(fileRecords, file.inode);
        put64(fileRecords, file.size);
        put64(fileRecords, static_cast<std::uint64_t>(file.mtimeNs));
        put64(fileRecords, static_cast<std::uint64_t>(file.ctimeNs));
    }
    // The sources are stored as one more list, whose start and length go into the header. This has
    // to precede the copying of the builder's lists below.
    const std::uint32_t sourcesFirst = builder.list(strings(sources));
    std::string reportRecords;
    for (const NALOUTSourceReport& report : registry.getSourceReports()) {
        put32(reportRecords, builder.string(report.path));
        put32(reportRecords, report.loaded ? 1 : 0);
        put32(reportRecords, static_cast<std::uint32_t>(report.declarations));
        put32(reportRecords, report.read ? 1 : 0);
    }

    // The builder must not grow from here on: a string or list added after these copies would have
    // a number but no entry in the table.
    std::string strRecords;
    for (std::uint32_t ref : builder.refs) {
        put32(strRecords, ref);
    }
    std::string listRecords;
    for (std::uint32_t element : builder.lists) {
        put32(listRecords, element);
    }

    std::uint32_t longest[3] = {longestExtKey, 0, 0};  // EXTKEYS, suffix patterns, extension patterns
    for (const PatternRecord& pattern : patternList) {
        // Only these two kinds have a longest length in the header; other patterns are passed
        // over. Lengths are in bytes.
        if (pattern.kind == kSuffixPattern || pattern.kind == kExtensionPattern) {
            std::uint32_t& slot = longest[pattern.kind == kSuffixPattern ? 1 : 2];
            slot = std::max(slot, static_cast<std::uint32_t>(pattern.key.size()));
        }
    }

    // The position in this array picks both the header slot and the element size in the layout
    // loop below.
    const std::string* bodies[kBlockSums] = {&builder.pool, &strRecords,     &listRecords, &typeRecords,  &extRecords,
                                             &mimeRecords,  &patternRecords, &fileRecords, &reportRecords};
    // An upper bound rather than the exact size: padding of at most seven bytes is counted as
    // eight for each body, and two extra sums allow for rounding. It decides whether 32-bit
    // offsets suffice and how much to reserve.
    std::size_t total = kHeaderSize;
    for (const std::string* body : bodies) {
        total += body->size() + 8;
    }
    total += (total / kBlockSize + 2) * 8;
    if (total > 0xffffffffu) {
        return std::string();  // beyond 32-bit offsets
    }
    std::string out(kHeaderSize, '\0');
    out.reserve(total);
    std::memcpy(&out[0], kTableMagic, sizeof kTableMagic);
    set32(out, 8, kTableVersion);
    set32(out, 12, (registry.isValid() ? kTableComplete : 0) | (system ? kTableSystemSources : 0));
    for (unsigned i = 0; i < kBlockSums; ++i) {
        // Padding starts each section on a multiple of 8: a 13-byte pool is followed by three zero
        // bytes. The pool can have any length, so the sections after it depend on this.
        while (out.size() % 8 != 0) {
            out += '\0';
        }
        set32(out, kSectionTable + i * 8, static_cast<std::uint32_t>(out.size()));
        set32(out, kSectionTable + i * 8 + 4, static_cast<std::uint32_t>(bodies[i]->size() / kElementSize[i]));
        out += *bodies[i];
    }
    set32(out, kSourcesField, sourcesFirst);
    set32(out, kSourcesField + 4, static_cast<std::uint32_t>(sources.size()));
    for (unsigned i = 0; i < 3; ++i) {
        set32(out, kLongestFields + 4 * i, longest[i]);
    }
    // openHeader refuses sums that do not start on a multiple of 8, so the last body is padded as
    // well.
    while (out.size() % 8 != 0) {
        out += '\0';
    }
    const std::size_t sumsAt = out.size();
    const std::size_t blocks = (sumsAt + kBlockSize - 1) / kBlockSize;
    set32(out, kSectionTable + 8 * kBlockSums, static_cast<std::uint32_t>(sumsAt));
    set32(out, kSectionTable + 8 * kBlockSums + 4, static_cast<std::uint32_t>(blocks));
    // The final size, including the sums that are still to be appended; openHeader compares it
    // with the size of its buffer.
    set64(out, 16, sumsAt + blocks * 8);
    // Last: the header's block holds the fields just set.
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t begin = block * kBlockSize;
        // Only bytes before sumsAt are summed, so the sums appended by this loop do not enter into
        // one another. No earlier byte may change after this, or its block no longer matches.
        put64(out, blockChecksum(reinterpret_cast<const unsigned char*>(out.data()) + begin,
                                 std::min(kBlockSize, sumsAt - begin)));
    }
    return out;
}

// Rebuilds a registry from a table. Validity, types and source reports are replaced, while derived
// ids and name patterns are added to what into.indexes holds, so indexes must exist before the
// call.
void TableWriter::read(const TypeTable& table, NALOUTTypeMapping& into) {
    into.valid = table.isValid();
    into.types.clear();
    std::vector<NALOUTType*> records;
    records.reserve(table.typeCount());
    for (TypeTable::Index type = 0; type < table.typeCount(); ++type) {
        NALOUTType record;
        record.setId(std::string(table.idOf(type)));
        record.setDesc(std::string(table.descOf(type)));
        for (std::size_t i = 0; i < table.extCount(type); ++i) {
            record.addExt(std::string(table.ext(type, i)));
        }
        for (std::size_t i = 0; i < table.parentCount(type); ++i) {
            record.addConformTo(std::string(table.parentName(type, i)));
        }
        for (std::size_t i = 0; i < table.mimeCount(type); ++i) {
            record.addMimeType(std::string(table.mimeType(type, i)));
        }
        // Ascending, so each goes at the end.
        const auto stored = into.types.emplace_hint(into.types.end(), std::string(table.idOf(type)), std::move(record));
        // A map keeps the address of a stored record while others are inserted, so these pointers,
        // held in table order, stay good for the linking pass below.
        records.push_back(&stored->second);
        if (table.isDerived(type)) {
            into.indexes->mimeTypes.derived.insert(stored->first);
        }
    }
    // A second pass, because a child may have a higher index than its parent and its record would
    // not exist yet during the first.
    for (TypeTable::Index type = 0; type < table.typeCount(); ++type) {
        for (std::size_t i = 0; i < table.childCount(type); ++i) {
            records[type]->addChildren(records[table.child(type, i)]);
        }
    }
    for (std::size_t i = 0; i < table.patternCount(); ++i) {
        const TypeTable::Pattern pattern = table.pattern(i);
        if (pattern.kind == kExtensionPattern) {
            continue;  // a declared extension: the records give it
        }
        // Patterns come back in table order, by kind and then key. The type index is turned into
        // an identifier again, since the registry refers to types by name here.
        into.indexes->mimeTypes.patterns.push_back(NamePattern{std::string(pattern.pattern),
                                                               std::string(table.idOf(pattern.type)), pattern.weight,
                                                               pattern.caseSensitive});
    }
    into.sourceReports.clear();
    for (std::size_t i = 0; i < table.reportCount(); ++i) {
        into.sourceReports.push_back(table.report(i));
    }
}

}  // namespace detail

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
