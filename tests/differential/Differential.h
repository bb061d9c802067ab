// SPDX-License-Identifier: MIT
// The differential test against GIO: packages compiled by update-mime-database
// beside a copy of the machine's freedesktop.org.xml into a private XDG data
// directory, each case typed there by g_content_type_guess (through the small
// gio_guess program, in a process of its own, with no user data directory) and by
// the library reading the same packages, and the answers compared.
#ifndef NALOUT_DIFFERENTIAL_H
#define NALOUT_DIFFERENTIAL_H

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
};

struct Run {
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

Run run(const std::vector<PackageFile>& packages, const std::vector<Case>& cases, const Tools& tools);

// The known differences: "CLASS CASE-ID" a line, '#' starting a comment; the
// classes are named in the file's comments.
std::map<std::string, std::string> readKnownDifferences(const std::string& path, std::string& error);

// One case and both answers, as a report prints it.
std::string describe(const Case& c, const Answer& answer);

}  // namespace nalout_differential

#endif  // NALOUT_DIFFERENTIAL_H
