// SPDX-License-Identifier: MIT
#include "detect/NALOUTElfKinds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Sorts ELF files by the type field of the header and looks further only for type 3, which shared
// libraries and position-independent executables have in common. elfKind builds a Reader from the
// class and byte order bytes, and the later multi-byte fields go through it. The program headers
// show whether there is an interpreter and where the dynamic section lies; the tags of that
// section then decide. Where a table is missing or unreadable, the answer falls back on what was
// found before it.
constexpr std::uint32_t kPtDynamic = 2;
constexpr std::uint32_t kPtInterp = 3;
constexpr std::uint64_t kDtNull = 0;
constexpr std::uint64_t kDtSoname = 14;
constexpr std::uint64_t kDtFlags1 = 0x6FFFFFFB;
constexpr std::uint64_t kDf1Pie = 0x08000000;

// Fixes width and byte order once for the whole file. word reads eight bytes when wide and four
// otherwise. None of the methods checks bounds, so the caller must know the bytes are there.
struct Reader {
    bool wide;
    bool big;
    std::uint16_t u16(const unsigned char* p) const { return big ? be16(p) : le16(p); }
    std::uint32_t u32(const unsigned char* p) const { return big ? be32(p) : le32(p); }
    std::uint64_t u64(const unsigned char* p) const { return big ? be64(p) : le64(p); }
    std::uint64_t word(const unsigned char* p) const { return wide ? u64(p) : u32(p); }
};

}  // namespace

std::string_view elfKind(const ByteSource& source) {
    const unsigned char* d = source.data;
    // 52 bytes is the 32-bit header; the 64-bit one needs 64, tested once the class is known. The
    // octal escape ends after three digits, so the E stays a separate character.
    if (source.size < 52 || std::memcmp(d, "\177ELF", 4) != 0 || (d[4] != 1 && d[4] != 2) || (d[5] != 1 && d[5] != 2)) {
        return {};
    }
    const Reader r{d[4] == 2, d[5] == 2};
    if (r.wide && source.size < 64) {
        return {};
    }
    switch (r.u16(d + 16)) {
        case 1:
            return "application/x-object";
        case 2:
            return "application/x-executable";
        case 4:
            return "application/x-core";
        case 3:
            break;
        default:
            return {};
    }
    const std::uint64_t programHeaders = r.wide ? r.u64(d + 32) : r.u32(d + 28);
    const std::size_t entrySize = r.u16(d + (r.wide ? 54 : 42));
    std::size_t count = r.u16(d + (r.wide ? 56 : 44));
    // The scan below guarantees only entrySize bytes for each entry yet reads up to offset 40 when
    // wide and 20 otherwise, so smaller entries must not get through.
    const std::size_t minimum = r.wide ? 56 : 32;
    // A shared object without usable program headers is a library.
    if (entrySize < minimum || count == 0) {
        return "application/x-sharedlib";
    }
    if (count > kElfMaxProgramHeaders) {
        count = kElfMaxProgramHeaders;
    }
    std::vector<unsigned char> scratch;
    const std::string_view table = bytesAt(source, programHeaders, entrySize * count, scratch);
    bool interpreter = false;
    std::uint64_t dynamicOffset = 0;
    std::uint64_t dynamicSize = 0;
    // Counts only whole entries within what was read, so a short or empty table ends the loop
    // early.
    for (std::size_t i = 0; (i + 1) * entrySize <= table.size(); ++i) {
        const unsigned char* p = bytesOf(table) + i * entrySize;
        const std::uint32_t type = r.u32(p);
        if (type == kPtInterp) {
            // The first dynamic header with a size other than zero wins; later ones are ignored.
            interpreter = true;
        } else if (type == kPtDynamic && dynamicSize == 0) {
            dynamicOffset = r.wide ? r.u64(p + 8) : r.u32(p + 4);
            dynamicSize = r.wide ? r.u64(p + 32) : r.u32(p + 16);
        }
    }
    if (dynamicSize == 0) {
        return interpreter ? "application/x-executable" : "application/x-sharedlib";
    }
    std::vector<unsigned char> dynamicScratch;
    // The minimum is taken in 64 bits before narrowing, so a huge declared size cannot be
    // truncated to a small one.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(dynamicSize, kElfDynamicRead));
    const std::string_view dynamic = bytesAt(source, dynamicOffset, wanted, dynamicScratch);
    const std::size_t dynamicEntry = r.wide ? 16 : 8;
    bool soname = false;
    bool ended = false;
    for (std::size_t i = 0; (i + 1) * dynamicEntry <= dynamic.size(); ++i) {
        const unsigned char* p = bytesOf(dynamic) + i * dynamicEntry;
        const std::uint64_t tag = r.word(p);
        const std::uint64_t value = r.word(p + dynamicEntry / 2);
        if (tag == kDtNull) {
            ended = true;
            break;
        }
        // This flag settles the matter at once, even if a soname was already seen.
        if (tag == kDtFlags1 && (value & kDf1Pie) != 0) {
            return "application/x-executable";
        }
        // No early exit here, because the flags entry may still follow the soname.
        soname |= tag == kDtSoname;
    }
    // A short read that did reach the null tag is as good as a whole one. A section longer than
    // kElfDynamicRead is not short by this test, so the tags seen in its beginning decide.
    if (!ended && dynamic.size() < wanted) {
        // The dynamic section could not be read whole: the interpreter decides.
        return interpreter ? "application/x-executable" : "application/x-sharedlib";
    }
    return interpreter && !soname ? "application/x-executable" : "application/x-sharedlib";
}

std::vector<std::string_view> elfKindsNamed() {
    return {"application/x-executable", "application/x-sharedlib", "application/x-object", "application/x-core"};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
