// SPDX-License-Identifier: MIT
// The generator of the differential test: MIME types with patterns of every kind
// and weight, parents, magic of several priorities (nested matches, ranges, masks,
// every match type, the string escapes) and root-XML rules, written as one
// package; then, for each type, files whose names and bytes hit its rules or just
// miss them, mixed with the signatures of common real formats, text and binary
// data, and a fixed set of probes of the text test.
#include "MimePackageGenerator.h"

#include <algorithm>
#include <cstdio>

namespace nalout_differential {

namespace {

// splitmix64: the same sequence on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    // Each call advances state, so a result depends on how many draws came before it. Adding,
    // removing or reordering a single draw anywhere in the generator changes every later type and
    // case made from the same seed.
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // In [0, n), n > 0.
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
    // In [low, high].
    unsigned between(unsigned low, unsigned high) { return low + below(high - low + 1); }
    // One draw is taken whatever the percentage; 0 is never true and 100 is always true.
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        // The list must not be empty, since below(0) would divide by zero. An entry listed twice
        // is drawn twice as often, which is how the tables of weights, priorities, media and masks
        // favour some values.
        return from[below(static_cast<unsigned>(from.size()))];
    }

  private:
    std::uint64_t state;
};

// What a match compares, as update-mime-database reads the package.
struct Match {
    std::string type;  // string, byte, big16, ...
    unsigned offset = 0;
    // Both ends belong to the range: place draws the offset from offset to rangeEnd inclusive.
    unsigned rangeEnd = 0;  // == offset without a range
    std::string valueText;  // as written in the package
    std::string valueHex;   // the same with \\b \\f \\v written as \\xNN
    std::string maskText;   // empty: no mask
    std::string maskFull;   // the same written out to the value's length
    std::string bytes;      // the bytes compared, in the data's order
    // Kept as long as bytes, because place indexes both with the same position. A zero byte here
    // marks a position the rule does not compare.
    std::string mask;       // one byte per byte of `bytes` (0xff without a mask)
    // Nested matches, each with offsets counted from the start of the data like its parent's, not
    // from where the parent matched.
    std::vector<Match> children;
};

struct Magic {
    int priority = -1;  // -1: not written (50)
    // Alternatives; placeRule picks one of them, so the list must hold at least one, which
    // makeTypes sees to.
    std::vector<Match> matches;
};

struct Glob {
    std::string pattern;
    int weight = -1;  // -1: not written (50)
    bool caseSensitive = false;
    // Tells how makeGlob built the pattern. Suffix is the plain *.ext form, and it is the one kind
    // that claimsOf and the search for ambiguousName look at.
    enum Kind { Suffix, Literal, Fnmatch, OtherSuffix } kind = Suffix;
    std::string sample;  // a name it matches
    std::string miss;    // a name that only just misses it ("" when none is made)
};

struct RootXml {
    std::string namespaceURI;
    std::string localName;
};

struct Type {
    std::string mime;
    // Holds at most one entry as makeTypes fills it; packageText relies on that when it looks at
    // the front entry alone.
    std::vector<std::string> parents;
    std::vector<Glob> globs;
    std::vector<Magic> magics;
    std::vector<RootXml> roots;
};

// Writes two digits even for small values, 5 becoming 05, so that masks put together from it keep
// two digits a byte.
std::string hexByte(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", c);
    return text;
}

// Covers what a double-quoted attribute needs. An apostrophe is left as it is because the package
// writes its attributes in double quotes.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string lettersOf(Random& random, unsigned length, const char* alphabet) {
    const std::string from(alphabet);
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += from[random.below(static_cast<unsigned>(from.size()))];
    }
    return out;
}

constexpr const char* kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr const char* kMixed = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";

// The extensions the types share, so that one name often fits several types; a
// few are the platform's own.
std::vector<std::string> makeExtensionPool(Random& random) {
    std::vector<std::string> pool;
    // Eighteen invented extensions and eight of the platform's make a pool of 26. The invented
    // ones come first, so pool.front() is one of them, and two of them may be equal.
    for (unsigned i = 0; i < 18; ++i) {
        pool.push_back("q" + lettersOf(random, random.between(1, 3), kLower));
    }
    for (const char* platform : {"txt", "xml", "desktop", "c", "html", "py", "ini", "conf"}) {
        pool.emplace_back(platform);
    }
    return pool;
}

// A name of random case for a case-insensitive pattern's text.
std::string caseShuffled(Random& random, const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // The draw is made for each character, letter or not, so the number of draws depends on
        // the length of the text alone.
        if (random.chance(40)) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
    return out;
}

// Swaps the case of each ASCII letter, so qAb becomes QaB. Text without a letter comes back
// unchanged, which makeGlob uses to tell whether a miss by case is possible.
std::string otherCase(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return out;
}

// Two of the thirteen entries are -1, for which packageText leaves the weight attribute out.
const std::vector<int> kWeights{-1, -1, 10, 20, 40, 45, 50, 55, 60, 70, 80, 90, 100};
// 79, 80 and 81 sit around the step that DecisiveAs79 removes, and 0 is the value that
// PriorityZeroAsOne rewrites.
const std::vector<int> kPriorities{-1, -1, 0, 10, 30, 40, 50, 60, 79, 80, 81, 90, 100};

// Draws a pattern together with a name it matches and one it just misses. In a hundred, about 50
// are plain suffixes, 15 literal names, 7 suffixes without a dot and 28 wildcard patterns. The
// stem is drawn before the kind is looked at, so a literal uses up those draws as well without
// using the stem.
Glob makeGlob(Random& random, const std::vector<std::string>& pool) {
    Glob glob;
    glob.weight = random.pick(kWeights);
    const unsigned kind = random.below(100);
    const std::string stem = lettersOf(random, random.between(3, 6), kLower);
    if (kind < 50) {
        // *.ext, some case-sensitive (and then of mixed case), some compound
        glob.kind = Glob::Suffix;
        std::string ext = random.pick(pool);
        if (random.chance(12)) {
            // A compound extension such as xml.txt: a name that fits it also fits the shorter
            // *.txt, so patterns of different length compete for one name.
            ext = random.pick(pool) + "." + ext;
        }
        glob.caseSensitive = random.chance(25);
        // The remaining 30 in a hundred keep their pool spelling while still being marked
        // case-sensitive.
        if (glob.caseSensitive && random.chance(70)) {
            ext = caseShuffled(random, ext);
        }
        glob.pattern = "*." + ext;
        // A case-insensitive pattern has to match any spelling, so its sample is shuffled; a
        // case-sensitive one gets its exact spelling.
        glob.sample = stem + "." + (glob.caseSensitive ? ext : caseShuffled(random, ext));
        // For a case-sensitive *.qAb the miss is stem.QaB, wrong by case alone. Otherwise one
        // letter too many is added, so *.txt is missed by stem.txtx.
        glob.miss = glob.caseSensitive && otherCase(ext) != ext ? stem + "." + otherCase(ext) : stem + "." + ext + "x";
    } else if (kind < 65) {
        glob.kind = Glob::Literal;
        glob.caseSensitive = random.chance(30);
        // Shuffling may alter the leading Dt as well, so the pattern itself can be of mixed case
        // even when it is matched without regard to case.
        const std::string literal = caseShuffled(random, "Dt" + lettersOf(random, random.between(2, 5), kLower));
        glob.pattern = literal;
        glob.sample = glob.caseSensitive ? literal : caseShuffled(random, literal);
        glob.miss = glob.caseSensitive ? otherCase(literal) : literal + "s";
    } else if (kind < 72) {
        glob.kind = Glob::OtherSuffix;
        const std::string tail = std::string(random.chance(50) ? "~" : ",") + lettersOf(random, 2, kLower);
        glob.pattern = "*" + tail;
        glob.sample = stem + tail;
        // Keeps the sign and the first letter of the tail: for *~ab the sample ends in ~ab and the
        // miss in ~a.
        glob.miss = stem + tail.substr(0, 2);
    } else {
        glob.kind = Glob::Fnmatch;
        glob.caseSensitive = random.chance(20);
        const std::string ext = random.pick(pool);
        switch (random.below(5)) {
            case 0:
                glob.pattern = "*." + ext + "[0-9]";
                glob.sample = stem + "." + ext + std::to_string(random.below(10));
                glob.miss = stem + "." + ext + "x";
                break;
            case 1:
                glob.pattern = "dt" + stem.substr(0, 2) + "*";
                // The first four characters are the pattern without its star. The pool extension
                // that follows lets the same name fit the suffix pattern of another type too.
                glob.sample = glob.pattern.substr(0, 4) + lettersOf(random, 3, kLower) + "." + random.pick(pool);
                glob.miss = "d" + glob.sample;
                break;
            case 2:
                glob.pattern = "*-" + stem.substr(0, 2) + "?." + ext;
                // The z stands for the question mark. The miss leaves that character out, so
                // nothing is there for the question mark to take before the dot.
                glob.sample = "a-" + stem.substr(0, 2) + "z." + ext;
                glob.miss = "a-" + stem.substr(0, 2) + "." + ext;
                break;
            case 3:
                glob.pattern = "[Dd]t" + stem + ".*";
                glob.sample = "Dt" + stem + "." + random.pick(pool);
                glob.miss = "Xt" + stem + ".a";
                break;
            default:
                glob.pattern = "*." + ext + ".[a-c]" + stem.substr(0, 1);
                // The letter b falls inside [a-c] and the d of the miss just outside it.
                glob.sample = stem + "." + ext + ".b" + stem.substr(0, 1);
                glob.miss = stem + "." + ext + ".d" + stem.substr(0, 1);
                break;
        }
        // Replaces the miss chosen in the switch. Each of the five patterns has lower-case letters
        // outside its brackets, so the sample in opposite case fails a case-sensitive comparison.
        if (glob.caseSensitive) {
            glob.miss = otherCase(glob.sample);
        }
    }
    return glob;
}

unsigned char maskByte(Random& random);

// A string match's value: random bytes, written with every escape
// update-mime-database reads (\n \t \r \b \f \v \\ \xNN \NNN) and now and then
// with one it passes through as the letter.
void makeStringValue(Random& random, Match& match) {
    // Counts steps, not bytes: an octal step adds two bytes, so a value may reach 14 bytes.
    const unsigned length = random.between(1, 7);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned what = random.below(100);
        // Remembers where this step's text starts, so that the end of the loop can copy just that
        // piece into valueHex.
        const std::size_t before = match.valueText.size();
        if (what < 60) {
            const char c = kMixed[random.below(48)];
            match.valueText += c;
            match.bytes += c;
        } else if (what < 75) {
            static const char* const kEscapes[] = {"\\n", "\\t", "\\r", "\\b", "\\f", "\\v", "\\\\", "\\ "};
            static const char* const kAsHex[] = {"\\n", "\\t", "\\r", "\\x08", "\\x0c", "\\x0b", "\\\\", "\\ "};
            // The three tables run in parallel: one index gives the spelling as drawn, the
            // spelling for EscapesAsHex and the byte both stand for. An entry added to one must be
            // added to the others, and the bound of below(8) raised.
            static const char kBytes[] = {'\n', '\t', '\r', '\b', '\f', '\v', '\\', ' '};
            const unsigned e = random.below(8);
            match.valueText += kEscapes[e];
            match.valueHex += kAsHex[e];
            match.bytes += kBytes[e];
            // valueHex already has its own spelling of this step; going on to the end of the loop
            // would append the step a second time.
            continue;
        } else if (what < 87) {
            const unsigned char c = static_cast<unsigned char>(random.below(256));
            match.valueText += "\\x" + hexByte(c);
            match.bytes += static_cast<char>(c);
        } else {
            const unsigned c = random.below(256);
            char text[8];
            // No padding is written, so 5 becomes \5 and 255 becomes \377. The letter added below
            // ends the escape and is itself part of the compared value, in text and bytes alike.
            std::snprintf(text, sizeof text, "\\%o", c);
            // an octal escape is followed by a letter, never by a digit it would take
            match.valueText += text;
            match.bytes += static_cast<char>(c);
            const char after = kLower[random.below(26)];
            match.valueText += after;
            match.bytes += after;
        }
        // Outside the named escapes both spellings are the same, so the text just added is copied
        // over.
        match.valueHex += match.valueText.substr(before);
    }
    // Without a mask each bit is compared. Filling the mask here lets place treat masked and
    // unmasked values in one way.
    match.mask.assign(match.bytes.size(), '\xff');
    if (random.chance(20)) {
        // a mask as long as the value, or (as update-mime-database allows) shorter
        // for a value of three bytes or more, the rest zero-filled
        const std::size_t written = match.bytes.size() < 3 || random.chance(60)
                                        ? match.bytes.size()
                                        : random.between(2, static_cast<unsigned>(match.bytes.size()) - 1);
        match.maskText = "0x";
        match.maskFull = "0x";
        // For a five-byte value with three mask bytes written, maskText gets six digits and
        // maskFull ten, the last four being zeros. The mask bytes past the written part become 0,
        // so place fills those positions at random and does not count them as compared.
        for (std::size_t i = 0; i < match.bytes.size(); ++i) {
            const unsigned char m = i < written ? maskByte(random) : 0;
            if (i < written) {
                match.maskText += hexByte(m);
            }
            match.maskFull += hexByte(m);
            match.mask[i] = static_cast<char>(m);
        }
    }
}

// One byte of a mask: mostly all bits, else the usual partial masks (a letter's
// case bit cleared, a nibble, the low bit), now and then none.
unsigned char maskByte(Random& random) {
    // Five of the eleven entries are 0xff, which leaves most bytes of a mask with at least some
    // bits compared.
    static const std::vector<unsigned> kMasks{0xff, 0xff, 0xff, 0xff, 0xff, 0xdf, 0xdf, 0xf0, 0x0f, 0xfe, 0x00};
    return static_cast<unsigned char>(random.pick(kMasks));
}

// Fills the same fields as makeStringValue, but from one number, so that writeMatch and place need
// not know which kind of match they handle.
void makeNumberValue(Random& random, Match& match) {
    static const std::vector<std::string> kTypes{"byte", "big16", "big32", "little16", "little32", "host16", "host32"};
    match.type = random.pick(kTypes);
    const unsigned width = match.type == "byte" ? 1 : match.type.find("16") != std::string::npos ? 2 : 4;
    const bool little = match.type.rfind("little", 0) == 0 || match.type.rfind("host", 0) == 0;  // x86 hosts
    // The one being shifted has 64 bits, so a width of 4 shifts by 32 without overflow and leaves
    // the low 32 bits set.
    std::uint64_t value = random.next() & ((std::uint64_t{1} << (8 * width)) - 1);
    std::uint64_t mask = (std::uint64_t{1} << (8 * width)) - 1;
    const bool masked = random.chance(20);
    if (masked) {
        mask = 0;
        for (unsigned i = 0; i < width; ++i) {
            // Builds the mask from its highest byte down: draws of 0xff and then 0xf0 for a big16
            // give 0xfff0.
            mask = (mask << 8) | maskByte(random);
        }
        // A mask of zero would compare nothing, so the low byte is compared instead. A number
        // match therefore has at least one compared bit.
        mask = mask == 0 ? 0xff : mask;
    }
    char text[32];
    // Writes the number in one of three bases, so that each notation gets read: ten is 0xa, 10 or
    // 012.
    switch (random.below(3)) {
        case 0:
            std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
            break;
        case 1:
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
            break;
        default:
            std::snprintf(text, sizeof text, "0%llo", static_cast<unsigned long long>(value));
            break;
    }
    match.valueText = text;
    // A number holds no escapes and its mask is not written short, so the variants EscapesAsHex
    // and ShortMasksFull leave it as it is.
    match.valueHex = match.valueText;
    if (masked) {
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(mask));
        match.maskText = text;
        match.maskFull = text;
    }
    for (unsigned i = 0; i < width; ++i) {
        // Lays the number out as it stands in a file. For 0x1234 the big-endian shifts are 8 and
        // 0, giving 12 34; the little-endian ones are 0 and 8, giving 34 12. The mask takes the
        // same shift, so each mask byte stays beside its value byte.
        const unsigned shift = 8 * (little ? i : width - 1 - i);
        match.bytes += static_cast<char>((value >> shift) & 0xff);
        match.mask += static_cast<char>((mask >> shift) & 0xff);
    }
}

Match makeMatch(Random& random, unsigned depth) {
    Match match;
    // About 40 in a hundred start at the first byte, 42 between 1 and 64, and 18 between 65 and
    // 600. A nested match draws its offset without regard to its parent's, so the two may overlap.
    match.offset = random.chance(40) ? 0 : random.chance(70) ? random.between(1, 64) : random.between(65, 600);
    match.rangeEnd = match.offset;
    if (random.chance(25)) {
        match.rangeEnd = match.offset + (random.chance(70) ? random.between(1, 16) : random.between(17, 300));
    }
    if (random.chance(65)) {
        match.type = "string";
        makeStringValue(random, match);
    } else {
        makeNumberValue(random, match);
    }
    // The depth limit ends the recursion: top-level matches have depth 0 and those of depth 3 get
    // no children, so a rule has at most four levels.
    if (depth < 3 && random.chance(depth == 0 ? 40 : 20)) {
        const unsigned children = random.between(1, 2);
        for (unsigned i = 0; i < children; ++i) {
            match.children.push_back(makeMatch(random, depth + 1));
        }
    }
    return match;
}

// The variant changes what is written and leaves the match alone. The bytes that place puts into
// the cases come from the match, so they are the same for each variant.
void writeMatch(const Match& match, unsigned indent, unsigned variant, std::string& out) {
    std::string type = match.type;
    if ((variant & HostAsBig) != 0 && type.rfind("host", 0) == 0) {
        // Drops the four letters of host, so host16 becomes big16; the number is written
        // unchanged.
        type = "big" + type.substr(4);
    }
    out += std::string(indent, ' ') + "<match type=\"" + type + "\" offset=\"" + std::to_string(match.offset);
    // An offset of 4 with a range up to 20 is written 4:20; without a range the plain 4 is enough.
    if (match.rangeEnd != match.offset) {
        out += ":" + std::to_string(match.rangeEnd);
    }
    out += "\" value=\"" + xmlEscaped((variant & EscapesAsHex) != 0 ? match.valueHex : match.valueText) + "\"";
    if (!match.maskText.empty()) {
        out += " mask=\"" + ((variant & ShortMasksFull) != 0 ? match.maskFull : match.maskText) + "\"";
    }
    if (match.children.empty()) {
        out += "/>\n";
        return;
    }
    out += ">\n";
    for (const Match& child : match.children) {
        writeMatch(child, indent + 2, variant, out);
    }
    out += std::string(indent, ' ') + "</match>\n";
}

// Parents a type may have beside the generated ones: the platform's.
const std::vector<std::string> kPlatformParents{"text/plain",       "application/xml", "application/zip",
                                                "application/json", "image/png",       "application/x-desktop"};

// Draws the whole model first and writes nothing. packageText, claimsOf and the cases all work
// from this one result, which is why they agree with each other.
std::vector<Type> makeTypes(Random& random, unsigned count, const std::vector<std::string>& pool) {
    static const std::vector<std::string> kMedia{"application", "application", "text", "image", "audio"};
    std::vector<Type> types;
    for (unsigned i = 0; i < count; ++i) {
        Type type;
        // The index makes each name unique, so a parent or an aim text refers to one type.
        type.mime = random.pick(kMedia) + "/x-dt" + std::to_string(i);
        const unsigned globs = random.chance(15) ? 0 : random.between(1, 3);
        for (unsigned g = 0; g < globs; ++g) {
            type.globs.push_back(makeGlob(random, pool));
        }
        // Parents are taken from the types already finished, so the generated hierarchy cannot
        // hold a cycle. The first type has no such parent and goes straight to the draw for a
        // platform parent.
        if (!types.empty() && random.chance(30)) {
            type.parents.push_back(types[random.below(static_cast<unsigned>(types.size()))].mime);
        } else if (random.chance(15)) {
            type.parents.push_back(random.pick(kPlatformParents));
        }
        // Comes to 25 in a hundred without magic, 60 with one magic element and 15 with two.
        const unsigned magics = random.chance(25) ? 0 : random.chance(80) ? 1 : 2;
        for (unsigned m = 0; m < magics; ++m) {
            Magic magic;
            magic.priority = random.pick(kPriorities);
            const unsigned matches = random.between(1, 3);
            for (unsigned k = 0; k < matches; ++k) {
                magic.matches.push_back(makeMatch(random, 0));
            }
            type.magics.push_back(std::move(magic));
        }
        if (random.chance(20)) {
            // With four namespaces for all types, several types may share one and differ by local
            // name alone.
            type.roots.push_back(RootXml{"http://example.org/ns/" + std::to_string(random.below(4)),
                                         "r" + lettersOf(random, 3, kLower)});
        }
        types.push_back(std::move(type));
    }
    return types;
}

// Writes the types in their order and draws nothing, so the random sequence after it does not
// depend on the variant.
std::string packageText(const std::vector<Type>& types, unsigned variant) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const Type& type : types) {
        out += "  <mime-type type=\"" + type.mime + "\">\n";
        out += "    <comment>" + type.mime + "</comment>\n";
        for (const std::string& parent : type.parents) {
            out += "    <sub-class-of type=\"" + parent + "\"/>\n";
        }
        // Adds text/plain as a second parent to text types that have some other parent. A type
        // without parents is left alone, and one already under text/plain does not get the line
        // twice.
        if ((variant & TextUnderPlain) != 0 && type.mime.rfind("text/", 0) == 0 && !type.parents.empty() &&
            type.parents.front() != "text/plain") {
            out += "    <sub-class-of type=\"text/plain\"/>\n";
        }
        for (const Glob& glob : type.globs) {
            out += "    <glob pattern=\"" + xmlEscaped(glob.pattern) + "\"";
            if (glob.weight >= 0) {
                out += " weight=\"" + std::to_string(glob.weight) + "\"";
            }
            // The case-insensitive variant drops the attribute and keeps the pattern's spelling.
            if (glob.caseSensitive && (variant & CaseInsensitive) == 0) {
                out += " case-sensitive=\"true\"";
            }
            out += "/>\n";
        }
        for (const Magic& magic : type.magics) {
            out += "    <magic";
            int priority = magic.priority;
            // Acts on a copy, so the aim texts still show the priority as drawn. A drawn 0 is
            // written 1; 80, 81, 90 and 100 are all written 79. The -1 of an unwritten priority
            // passes both tests and stays unwritten.
            if ((variant & PriorityZeroAsOne) != 0 && priority == 0) {
                priority = 1;
            } else if ((variant & DecisiveAs79) != 0 && priority >= 80) {
                priority = 79;
            }
            if (priority >= 0) {
                out += " priority=\"" + std::to_string(priority) + "\"";
            }
            out += ">\n";
            for (const Match& match : magic.matches) {
                writeMatch(match, 6, variant, out);
            }
            out += "    </magic>\n";
        }
        // Both branches give a temporary vector, which the range-based loop keeps alive until it
        // ends.
        for (const RootXml& root : (variant & NoRootXml) != 0 ? std::vector<RootXml>() : type.roots) {
            out += "    <root-XML namespaceURI=\"" + root.namespaceURI + "\" localName=\"" + root.localName + "\"/>\n";
        }
        out += "  </mime-type>\n";
    }
    out += "</mime-info>\n";
    return out;
}

// A declaration file in which one declared type claims two generated MIME types
// of one suffix (a type of several MIME types, as the shipped declarations have
// them): pairs of types without parents and children that share a case-insensitive
// suffix, at most two pairs; none when there are none.
std::vector<PackageFile> claimsOf(const std::vector<Type>& types) {
    // Looks through all the types, because a child comes later in the list than its parent.
    const auto isParent = [&](const Type& type) {
        for (const Type& other : types) {
            if (std::find(other.parents.begin(), other.parents.end(), type.mime) != other.parents.end()) {
                return true;
            }
        }
        return false;
    };
    // The pointers lead into the caller's types, which must stay in place until the text below is
    // written.
    std::vector<std::pair<const Type*, const Type*>> pairs;
    // Keeps a type from being claimed twice: once paired, it is passed over for the rest of the
    // search.
    std::vector<const Type*> used;
    for (std::size_t a = 0; a < types.size() && pairs.size() < 2; ++a) {
        for (std::size_t b = a + 1; b < types.size() && pairs.size() < 2; ++b) {
            const Type& first = types[a];
            const Type& second = types[b];
            if (!first.parents.empty() || !second.parents.empty() || isParent(first) || isParent(second) ||
                std::find(used.begin(), used.end(), &first) != used.end() ||
                std::find(used.begin(), used.end(), &second) != used.end()) {
                continue;
            }
            bool shared = false;
            for (const Glob& x : first.globs) {
                for (const Glob& y : second.globs) {
                    // The kind of y needs no test, since among the patterns makeGlob builds one
                    // equal to a plain *.ext is a plain suffix itself. Equal weights leave neither
                    // of the two types ahead by its pattern.
                    shared = shared || (x.kind == Glob::Suffix && !x.caseSensitive && !y.caseSensitive &&
                                        x.pattern == y.pattern && x.weight == y.weight);
                }
            }
            if (shared) {
                pairs.emplace_back(&first, &second);
                used.push_back(&first);
                used.push_back(&second);
            }
        }
    }
    if (pairs.empty()) {
        // No pair means no declaration file at all, rather than a file with an empty array.
        return {};
    }
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n  <key>UTExportedTypeDeclarations</key>\n  <array>\n";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        out += "    <dict>\n      <key>UTTypeIdentifier</key>\n      <string>org.example.claims" + std::to_string(i) +
               "</string>\n      <key>UTTypeTagSpecification</key>\n      <dict>\n"
               "        <key>public.mime-type</key>\n        <array><string>" +
               pairs[i].first->mime + "</string><string>" + pairs[i].second->mime +
               "</string></array>\n      </dict>\n    </dict>\n";
    }
    out += "  </array>\n</dict>\n</plist>\n";
    return {PackageFile{"claims.xml", out}};
}

// Data to put a signature into: text or binary, of a size that crosses the text
// test's bounds now and then.
std::string baseData(Random& random, std::size_t atLeast) {
    // The sizes 127, 128 and 129 stand on both sides of 128 bytes, and 8 and 40 are short enough
    // that place often has to grow the data.
    static const std::vector<unsigned> kSizes{8, 40, 100, 127, 128, 129, 300, 700, 2000, 5000};
    // The size drawn can exceed atLeast but does not fall below it.
    std::size_t size = std::max<std::size_t>(atLeast, random.pick(kSizes));
    std::string data;
    // The kind is drawn once for the whole data: half are letters with a line break as each 37th
    // byte, 30 in a hundred are random bytes and 20 are zeros.
    const unsigned kind = random.below(100);
    for (std::size_t i = 0; i < size; ++i) {
        if (kind < 50) {
            data += (i % 37 == 36) ? '\n' : kLower[random.below(26)];
        } else if (kind < 80) {
            data += static_cast<char>(random.below(256));
        } else {
            data += '\0';
        }
    }
    return data;
}

// Writes match's bytes into data at one of its offsets (bits its mask leaves out
// drawn at random), growing data where needed; nearMiss spoils one compared byte,
// or puts the value just past its range.
void place(Random& random, const Match& match, std::string& data, bool nearMiss) {
    unsigned at = random.between(match.offset, match.rangeEnd);
    bool spoil = false;
    if (nearMiss) {
        if (random.chance(50)) {
            // One past the last offset the rule looks at. Bytes already in the data may still
            // satisfy the rule by chance, so a near miss is an aim and not a promised result.
            at = match.rangeEnd + 1;
        } else {
            spoil = true;
        }
    }
    if (data.size() < at + match.bytes.size()) {
        // Only the bytes added get the filler, a space or a zero; what was there before stays. The
        // gap up to the offset is filled as well, so a far offset in short data makes a long run
        // of one byte.
        data.resize(at + match.bytes.size(), random.chance(50) ? ' ' : '\0');
    }
    // The length itself means that no byte is to be spoiled. It stays so for a hit, for a value
    // moved past its range, and for a value whose mask is all zero and so has no compared bit.
    std::size_t spoiled = match.bytes.size();
    if (spoil) {
        for (std::size_t i = 0; i < match.bytes.size(); ++i) {
            if (match.mask[i] != 0) {
                spoiled = i;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < match.bytes.size(); ++i) {
        const unsigned char mask = static_cast<unsigned char>(match.mask[i]);
        // Takes the compared bits from the rule and the others from a random draw. With mask 0xdf
        // the letter A (0x41) comes out as 0x41 or 0x61, both of which the rule accepts.
        unsigned char c = static_cast<unsigned char>((match.bytes[i] & mask) | (random.below(256) & ~mask));
        if (i == spoiled) {
            const unsigned char bit = static_cast<unsigned char>(mask & -mask);  // its lowest compared bit
            // Changing a single compared bit is enough to break the match: with mask 0xf0 the bit
            // is 0x10, and 0x41 becomes 0x51.
            c = static_cast<unsigned char>(c ^ bit);
        }
        data[at + i] = static_cast<char>(c);
    }
}

// A path from a top-level match down through its nested ones, placed in data.
void placeRule(Random& random, const Magic& magic, std::string& data, bool nearMiss) {
    const Match* match = &magic.matches[random.below(static_cast<unsigned>(magic.matches.size()))];
    // A match without children has no deeper level to miss at, so a near miss has to happen here;
    // otherwise it is left to the nested matches half the time.
    const bool missAtTop = nearMiss && (match->children.empty() || random.chance(50));
    place(random, *match, data, missAtTop);
    // The walk may stop above the innermost match, giving data that meets an outer match while its
    // nested ones are not placed. As offsets are independent, a nested value may also overwrite
    // part of an outer one.
    while (!match->children.empty() && random.chance(75)) {
        match = &match->children[random.below(static_cast<unsigned>(match->children.size()))];
        // Nothing more is spoiled below a missed top match. When the top was placed whole, a near
        // miss that reaches a match without children spoils or shifts that one.
        const bool missHere = nearMiss && !missAtTop && (match->children.empty() || random.chance(40));
        place(random, *match, data, missHere);
    }
}

// Draws a small document whose root element has the rule's name and namespace, at times after an
// XML declaration, a comment or both, so that the root is not at the first byte.
std::string xmlDocument(Random& random, const RootXml& root) {
    std::string out;
    if (random.chance(70)) {
        out += "<?xml version=\"1.0\"?>\n";
    }
    if (random.chance(20)) {
        out += "<!-- made for the differential test -->\n";
    }
    const bool prefixed = random.chance(30);
    // Declares the namespace either through the prefix p or as the default one. Both name the same
    // element to a reader that resolves namespaces, though the bytes differ.
    out += prefixed ? "<p:" + root.localName + " xmlns:p=\"" + root.namespaceURI + "\">"
                    : "<" + root.localName + " xmlns=\"" + root.namespaceURI + "\">";
    out += "text";
    out += prefixed ? "</p:" + root.localName + ">\n" : "</" + root.localName + ">\n";
    return out;
}

// Real formats' first bytes, to meet the platform's own rules.
const std::vector<std::string> kRealSignatures{
    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
    "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n",
    "<?xml version=\"1.0\"?>\n<root/>\n",
    "#!/bin/sh\necho hello\n",
    "#!/usr/bin/python3\nprint(1)\n",
    "[Desktop Entry]\nType=Application\nName=X\nExec=x\n",
    std::string("PK\x03\x04\x14\0\0\0\x08\0", 10),
    std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10),
    std::string("\x7f"
                "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                20),
    "<!DOCTYPE html>\n<html><body>x</body></html>\n",
    "{\"key\": [1, 2, 3]}\n",
    "From someone@example.org Mon Jan  1 00:00:00 2024\n",
    std::string("GIF89a\x01\0\x01\0", 10),
    "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n",
};

// Refers to the generator and the case list of generate rather than copying them, so its draws
// continue the one sequence and it must not outlive that call.
struct CaseMaker {
    Random& random;
    std::uint64_t seed;
    std::vector<Case>& cases;

    void add(bool named, const std::string& name, const std::string& data, const std::string& aim) {
        Case c;
        // The number is the count of cases before this one: the first of seed 7 is s7-0. The known
        // differences are listed by case id, so a change in the draws or in the order of cases
        // makes an old id stand for another case.
        c.id = "s" + std::to_string(seed) + "-" + std::to_string(cases.size());
        // Kept apart from the name, so that a case without a name is told by the flag and not by
        // an empty string.
        c.named = named;
        c.name = name;
        c.data = data;
        c.aim = aim;
        cases.push_back(std::move(c));
    }
};

std::string priorityText(const Magic& magic) {
    // Shows an unwritten priority as p50, and the drawn priority where a variant writes another.
    return "p" + std::to_string(magic.priority < 0 ? 50 : magic.priority);
}

// The probes of the text test: text of several lengths holding one byte of
// interest at several places, without a name, with a name of no type, and with
// one of several types.
void addTextProbes(CaseMaker& maker, const std::string& ambiguousName) {
    static const unsigned kLengths[] = {10, 127, 128, 129, 200, 5000};
    static const unsigned char kBytes[] = {0x00, 0x01, 0x07, 0x08, 0x0b, 0x0c, 0x1b, 0x1f, 0x7f, 0x80, 0xc3, 0xff};
    for (const unsigned length : kLengths) {
        for (const unsigned char byte : kBytes) {
            // Positions past the end are skipped, and where the last position equals a fixed one
            // the probe is made twice. The six lengths give 2, 4, 5, 6, 6 and 6 positions, 29 in
            // all, which with twelve bytes makes 348 probes.
            for (const unsigned at : {0u, 31u, 32u, 127u, 128u, length - 1}) {
                if (at >= length) {
                    continue;
                }
                std::string data;
                for (unsigned i = 0; i < length; ++i) {
                    // Plain lower-case text with a line break as each 40th byte, made without a
                    // draw, so the byte set below is the one thing out of the ordinary in it.
                    data += i % 40 == 39 ? '\n' : static_cast<char>('a' + i % 26);
                }
                data[at] = static_cast<char>(byte);
                const std::string aim =
                    "text-test byte " + hexByte(byte) + " at " + std::to_string(at) + " of " + std::to_string(length);
                // The one draw of a probe: each gets one of the three namings, not all three.
                const unsigned naming = maker.random.below(3);
                if (naming == 0) {
                    maker.add(false, "", data, aim + ", no name");
                } else if (naming == 1) {
                    maker.add(true, "untyped-name", data, aim + ", a name of no type");
                } else {
                    maker.add(true, ambiguousName, data, aim + ", a name of several types");
                }
            }
        }
    }
}

}  // namespace

// Turns bytes into printable ASCII. The limit counts input bytes, not characters written, and cut
// data is followed by its full length.
std::string printable(const std::string& bytes, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\') {
            // Doubled so that a backslash in the data cannot be taken for the start of an escape
            // written here.
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += "\\x" + hexByte(c);
        }
    }
    if (bytes.size() > limit) {
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return out;
}

// The order matters: a difference is put down to the first variant that, added to those before it,
// removes it. Moving an entry can therefore change the kind reported for a case.
const Variant kVariants[9] = {PriorityZeroAsOne, ShortMasksFull, EscapesAsHex, HostAsBig,      NoRootXml,
                              NoClaims,          TextUnderPlain, DecisiveAs79, CaseInsensitive};

// Expects a single flag. A combination of flags matches no case label and comes out as a question
// mark.
const char* variantName(Variant variant) {
    switch (variant) {
        case AsDrawn:
            return "as-drawn";
        case PriorityZeroAsOne:
            return "magic-priority-zero";
        case ShortMasksFull:
            return "short-string-mask";
        case EscapesAsHex:
            return "escapes-b-f-v";
        case HostAsBig:
            return "host-order-numbers";
        case NoRootXml:
            return "root-xml";
        case NoClaims:
            return "several-mime-types";
        case TextUnderPlain:
            return "text-under-text-plain";
        case DecisiveAs79:
            return "priority-80-step";
        case CaseInsensitive:
            return "case-sensitive-globs";
    }
    return "?";
}

Generated generate(std::uint64_t seed, const GeneratorSizes& sizes, unsigned variant) {
    // Multiplying by an odd number maps different seeds to different states, and moves
    // neighbouring seeds far apart.
    Random random(seed * 0x2545f4914f6cdd1dull + 1);
    Generated generated;
    // The order of the draws is pool, types, cases and then probes. The variant takes no part in
    // any of them, so runs with one seed and the same sizes have the same cases in the same places
    // and can be compared by index.
    const std::vector<std::string> pool = makeExtensionPool(random);
    const std::vector<Type> types = makeTypes(random, sizes.types, pool);
    generated.packages.push_back(PackageFile{"generated.xml", packageText(types, variant)});
    if ((variant & NoClaims) == 0) {
        // Worked out from the types without a draw, so leaving the claims out does not shift the
        // cases.
        generated.declarations = claimsOf(types);
    }
    generated.platformCaseInsensitive = (variant & CaseInsensitive) != 0;

    CaseMaker maker{random, seed, generated.cases};
    // Names of several types: a pool extension that two types' suffixes share.
    std::string ambiguousName = "x." + pool.front();
    for (const std::string& ext : pool) {
        unsigned owners = 0;
        for (const Type& type : types) {
            for (const Glob& glob : type.globs) {
                // Compares the whole pattern, so a compound suffix does not count for its last
                // part. The first pool extension with two such patterns is taken; with none, the
                // fallback above stays.
                owners += glob.kind == Glob::Suffix && !glob.caseSensitive && glob.pattern == "*." + ext ? 1 : 0;
            }
        }
        if (owners >= 2) {
            ambiguousName = "several." + ext;
            break;
        }
    }
    for (std::size_t t = 0; t < types.size(); ++t) {
        const Type& type = types[t];
        for (unsigned n = 0; n < sizes.casesPerType; ++n) {
            // the name: one of the type's patterns, a near miss, another type's,
            // a pool extension, no type, or none at all
            bool named = true;
            std::string name;
            std::string nameAim;
            // For a type with patterns the shares are 40 hits, 10 near misses, 12 names of a drawn
            // type, 12 pool extensions, 13 untyped names and 13 without a name. A type without
            // patterns fails the first two tests, so its names of a drawn type rise to 62.
            const unsigned naming = random.below(100);
            if (!type.globs.empty() && naming < 40) {
                const Glob& glob = random.pick(type.globs);
                name = glob.sample;
                nameAim = "name hits " + glob.pattern;
            } else if (!type.globs.empty() && naming < 50) {
                const Glob& glob = random.pick(type.globs);
                name = glob.miss;
                nameAim = "name misses " + glob.pattern;
            } else if (naming < 62) {
                // The draw covers all types, so it may land on this same type.
                const Type& other = types[random.below(static_cast<unsigned>(types.size()))];
                if (!other.globs.empty()) {
                    name = random.pick(other.globs).sample;
                    nameAim = "name of " + other.mime;
                } else {
                    name = "f." + random.pick(pool);
                    nameAim = "name ." + name.substr(2);
                }
            } else if (naming < 74) {
                name = lettersOf(random, 5, kLower) + "." + random.pick(pool);
                // The five letters hold no dot, so the first dot found is the one before the
                // extension.
                nameAim = "name ." + name.substr(name.find('.') + 1);
            } else if (naming < 87) {
                name = "untyped-" + lettersOf(random, 4, kLower);
                nameAim = "name of no type";
            } else {
                named = false;
                nameAim = "no name";
            }
            // the data: the type's magic hit or just missed, its root-XML, another
            // type's magic, a real signature, text, binary, or nothing
            std::string data;
            std::string dataAim;
            // A missing rule passes its share on to the next branch: a type with root-XML but no
            // magic gets its document in 55 cases of a hundred, and a type with neither gets 65
            // for a drawn type's magic.
            const unsigned content = random.below(100);
            if (!type.magics.empty() && content < 45) {
                const Magic& magic = random.pick(type.magics);
                const bool nearMiss = random.chance(30);
                data = baseData(random, 0);
                // The base data comes first and the rule is written over it, so the bytes around
                // the value vary between text, binary and zeros.
                placeRule(random, magic, data, nearMiss);
                dataAim = std::string(nearMiss ? "magic near-miss " : "magic hit ") + priorityText(magic);
            } else if (!type.roots.empty() && content < 55) {
                data = xmlDocument(random, type.roots.front());
                dataAim = "root-XML " + type.roots.front().localName;
            } else if (content < 65) {
                const Type& other = types[random.below(static_cast<unsigned>(types.size()))];
                data = baseData(random, 0);
                if (!other.magics.empty()) {
                    const Magic& magic = random.pick(other.magics);
                    placeRule(random, magic, data, false);
                    dataAim = "magic of " + other.mime + " " + priorityText(magic);
                } else {
                    dataAim = "base data";
                }
            } else if (content < 80) {
                data = random.pick(kRealSignatures);
                if (random.chance(50)) {
                    // Half the signatures stand alone and half are followed by up to 100 further
                    // bytes, so both very short and longer data meet the platform's rules.
                    data += baseData(random, 0).substr(0, 100);
                }
                // Cut to six bytes before the call, so the limit is not exceeded and no length is
                // added: a PNG signature reads \x89PNG\x0d\n.
                dataAim = "real signature " + printable(data.substr(0, 6), 6);
            } else if (content < 97) {
                data = baseData(random, 0);
                dataAim = "base data";
            } else {
                dataAim = "empty";
            }
            maker.add(named, name, data, dataAim + " | " + nameAim);
        }
    }
    if (sizes.textProbes) {
        // Comes after the cases of the types, so switching the probes on or off leaves the ids and
        // contents of those cases as they are.
        addTextProbes(maker, ambiguousName);
    }
    // Lowers the names once everything is drawn, so that data, ids and order stay the same as in
    // the other variants. Only ASCII capitals change, and the aim texts keep the spelling of the
    // patterns as drawn.
    if (generated.platformCaseInsensitive) {
        for (Case& c : generated.cases) {
            for (char& ch : c.name) {
                ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
            }
        }
    }
    return generated;
}

}  // namespace nalout_differential
