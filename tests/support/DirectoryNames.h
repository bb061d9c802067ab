// SPDX-License-Identifier: MIT
// What a directory holds, for tests that check what a run left behind.
#ifndef NALOUT_DIRECTORY_NAMES_H
#define NALOUT_DIRECTORY_NAMES_H

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nalout_test {

// The names in a directory but "." and "..", in byte order; none for a directory
// that cannot be listed.
inline std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace nalout_test

#endif
