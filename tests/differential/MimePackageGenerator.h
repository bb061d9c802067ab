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

struct Generated {
    std::vector<PackageFile> packages;  // shared-mime-info packages (mime-info documents)
    std::vector<Case> cases;
};

Generated generate(std::uint64_t seed, const GeneratorSizes& sizes);

// Text as C escapes (printable ASCII as itself, other bytes \xNN), for reports.
std::string printable(const std::string& bytes, std::size_t limit = 64);

}  // namespace nalout_differential

#endif  // NALOUT_MIME_PACKAGE_GENERATOR_H
