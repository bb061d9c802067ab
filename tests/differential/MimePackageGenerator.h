// SPDX-License-Identifier: MIT
// shared-mime-info packages made from a seed, and files whose names and bytes hit
// their rules, or just miss them: the material of the differential test against
// GIO. The same seed and sizes give the same packages and cases on every machine
// (the generator draws from its own random sequence, not the standard library's
// distributions, whose results differ between implementations).
#ifndef NALOUT_MIME_PACKAGE_GENERATOR_H
#define NALOUT_MIME_PACKAGE_GENERATOR_H

#include <cstdint>
#include <string>
#include <vector>

namespace nalout_differential {

// One file to type: a base name (or none at all, which GIO is given as NULL and
// the library as the empty name) and its first bytes.
struct Case {
    std::string id;  // "s<seed>-<n>", unique in a run
    bool named = true;
    std::string name;
    std::string data;
    std::string aim;  // what the case was made to hit, e.g. "magic-hit p80 | suffix x2"
};

// A file of the packages' directory: its name and its text.
struct PackageFile {
    std::string fileName;
    std::string text;
};

struct GeneratorSizes {
    unsigned types = 40;         // generated MIME types
    unsigned casesPerType = 10;  // files made for each
    bool textProbes = true;      // the cases that probe the text test, beside the types'
};

// The same packages written another way, for telling what makes a difference: each
// variant changes one feature in a way that both readers take alike (or, for the
// steps of detection, removes the step's occasion), and leaves the cases as they
// are but for their names' case under CaseInsensitive. Variants combine (a set of
// these bits); a difference that vanishes once a variant is added to those
// before it is that feature's.
enum Variant : unsigned {
    AsDrawn = 0,
    PriorityZeroAsOne = 1u << 0,  // magic priority 0 written as 1
    ShortMasksFull = 1u << 1,     // a string mask shorter than its value written out with zeros
    EscapesAsHex = 1u << 2,       // the escapes \b \f \v written \x08 \x0c \x0b
    HostAsBig = 1u << 3,          // host16 and host32 written as big16 and big32
    NoRootXml = 1u << 4,          // no root-XML rules
    NoClaims = 1u << 5,           // no declaration file claiming several generated MIME types
    TextUnderPlain = 1u << 6,     // every text/* type of other parents also sub-class-of text/plain
    DecisiveAs79 = 1u << 7,       // magic priorities of 80 and more written as 79
    CaseInsensitive = 1u << 8,    // no case-sensitive pattern (the platform's neither), names in lower case
};
// The variants in the order explainDifferences adds them, and the name of each.
extern const Variant kVariants[9];
const char* variantName(Variant variant);

struct Generated {
    std::vector<PackageFile> packages;  // shared-mime-info packages (mime-info documents)
    // Declaration files (property lists) the library reads after the packages, GIO
    // never: a declared type claiming two generated MIME types of one suffix.
    std::vector<PackageFile> declarations;
    std::vector<Case> cases;
    bool platformCaseInsensitive = false;  // the platform's package without case-sensitive patterns
};

Generated generate(std::uint64_t seed, const GeneratorSizes& sizes, unsigned variants = AsDrawn);

// Text as C escapes (printable ASCII as itself, other bytes \xNN), for reports.
std::string printable(const std::string& bytes, std::size_t limit = 64);

}  // namespace nalout_differential

#endif  // NALOUT_MIME_PACKAGE_GENERATOR_H
