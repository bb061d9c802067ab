// SPDX-License-Identifier: MIT
// The differential test against GIO: packages compiled by update-mime-database
// beside a copy of the machine's freedesktop.org.xml into a private XDG data
// directory, each case typed there by g_content_type_guess (through the small
// gio_guess program, in a process of its own, with no user data directory) and by
// the library reading the same packages, and the answers compared.
#ifndef NALOUT_DIFFERENTIAL_H
#define NALOUT_DIFFERENTIAL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MimePackageGenerator.h"

namespace nalout_differential {

// What each side answered for one case.
struct Answer {
    std::string gio;
    bool gioUncertain = false;
    std::string ours;
    // The same from the data alone (no name on either side), and GIO's from the
    // name alone ("-" for a case without a name): they tell the step that differs.
    std::string gioByData;
    bool gioByDataUncertain = false;
    std::string oursByData;
    std::string gioByName;
    bool gioByNameUncertain = false;
    // The library's answer is GIO's, or a type below GIO's that the content tells
    // beyond the platform's rules (a JSON document where GIO says text/plain).
    bool agrees = false;
    // The library's certainty of its answer.
    bool oursUncertain = false;
};

struct Outcome {
    bool ran = false;
    std::string failure;     // why it did not run (a tool missing, a step failed)
    std::string compileLog;  // update-mime-database's standard error
    std::vector<std::string> libraryDiagnostics;
    std::vector<Answer> answers;  // one per case, in their order
};

// Where the tools are: update-mime-database on PATH, the platform's own package.
struct Tools {
    std::string gioGuess;  // the gio_guess program
    std::string updateMimeDatabase = "update-mime-database";
    std::string platformPackage = "/usr/share/mime/packages/freedesktop.org.xml";
    std::vector<std::string> declarations;  // declaration files the library reads after the packages
    std::string keepIn;                     // keep the data directory here (empty: a temporary one, removed)
};

// Whether update-mime-database and the platform package are there to run with.
bool toolsPresent(const Tools& tools, std::string& missing);

// The packages compiled for GIO and read by the library, the declaration files
// read by the library only, after them (with those of tools.declarations), and
// every case typed by both.
Outcome run(const std::vector<PackageFile>& packages, const std::vector<PackageFile>& declarations,
            const std::vector<Case>& cases, const Tools& tools, bool platformCaseInsensitive = false);
Outcome run(const Generated& generated, const Tools& tools);

// A difference of a generated run and the feature it comes from: the name of the
// variant (variantName) whose addition to those before it (kVariants) has the case
// answered alike, or
// "desktop-entry" (GIO's text/plain where the library answers application/x-desktop
// for a named file), or "unexplained".
struct Difference {
    std::size_t index;  // into the cases
    std::string kind;
};
std::vector<Difference> explainDifferences(std::uint64_t seed, const GeneratorSizes& sizes, const Generated& drawn,
                                           const Outcome& drawnRun, const Tools& tools, std::string& failure);

// The known differences: "CLASS CASE-ID" a line, '#' starting a comment; the
// classes are named in the file's comments. A line "platform-package-bytes N"
// records the size of the platform's package the list was made with (its cases
// answer as they do only beside that package): into platformBytes, 0 without one.
struct KnownDifferences {
    std::map<std::string, std::string> classOf;  // by case id
    unsigned long long platformBytes = 0;
};
KnownDifferences readKnownDifferences(const std::string& path, std::string& error);

// The size of a file, 0 when it cannot be looked at.
unsigned long long fileBytes(const std::string& path);

// Where a difference arises: "data" when the data alone is typed differently (the
// magic, root-XML or text tests), "name" when the data alone is typed alike and
// the name or its weighing against the data makes the difference.
std::string stepOf(const Answer& answer);

// One case and both answers, as a report prints it.
std::string describe(const Case& c, const Answer& answer);

}  // namespace nalout_differential

#endif  // NALOUT_DIFFERENTIAL_H
