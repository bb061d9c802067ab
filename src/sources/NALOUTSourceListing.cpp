// SPDX-License-Identifier: MIT
#include "sources/NALOUTSourceListing.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Lists a directory's declaration files and joins their paths. The listing puts each entry's name
// through the name rule, collects the matches and sorts them; entry types are not checked, so a
// subdirectory named a.xml is listed too.
bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

}  // namespace

bool isDeclarationFileName(const std::string& name) {
    return !name.empty() && name[0] != '.' && (endsWith(name, ".xml") || endsWith(name, ".plist"));
}

bool listDeclarationFiles(const std::string& directory, std::vector<std::string>& names) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return false;
    }
    // Closes the directory if building or storing a name throws.
    struct Closer {
        DIR* listing;
        ~Closer() {
            if (listing != nullptr) {
                closedir(listing);
            }
        }
    } closer{listing};
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            // Saved because closedir can change errno. On failure, names keeps what was already
            // added, unsorted.
            const int error = errno;
            closedir(closer.listing);
            closer.listing = nullptr;
            if (error != 0) {
                errno = error;
                return false;
            }
            // Sorts the whole vector, including names the caller passed in.
            std::sort(names.begin(), names.end());
            return true;
        }
        std::string name = entry->d_name;
        if (isDeclarationFileName(name)) {
            names.push_back(std::move(name));
        }
    }
}

std::string joinPath(const std::string& directory, const std::string& name) {
    return !directory.empty() && directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
