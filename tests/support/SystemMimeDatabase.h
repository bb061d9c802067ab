// SPDX-License-Identifier: MIT
// The machine's own MIME database (shared-mime-info), for the tests that compare
// with it.
#ifndef NALOUT_TEST_SYSTEM_MIME_DATABASE_H
#define NALOUT_TEST_SYSTEM_MIME_DATABASE_H

#include <sys/stat.h>

#include <string>

namespace nalout_test {

constexpr char kSystemPackages[] = "/usr/share/mime/packages";
constexpr char kSystemGlobs[] = "/usr/share/mime/globs2";
constexpr char kNoSystemDatabase[] = "no shared-mime-info database here (Debian: shared-mime-info)";

// The packages' directory and the compiled globs both there.
inline bool haveSystemDatabase() {
    struct stat status;
    return stat(kSystemPackages, &status) == 0 && S_ISDIR(status.st_mode) && stat(kSystemGlobs, &status) == 0;
}

// A file name a pattern matches: its wildcards filled in ('*' as "x", '?' as "a",
// a bracket expression as its first character).
inline std::string sampleNameOf(const std::string& pattern) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*') {
            name += 'x';
        } else if (pattern[i] == '?') {
            name += 'a';
        } else if (pattern[i] == '[') {
            const std::size_t end = pattern.find(']', i + 2);
            name += pattern[i + 1];
            i = end == std::string::npos ? pattern.size() : end;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

}  // namespace nalout_test

#endif  // NALOUT_TEST_SYSTEM_MIME_DATABASE_H
