// SPDX-License-Identifier: MIT
// A registry read from several sources: declaration files and drop-in directories
// of them, merged in order and linked once.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "NALOUTIndexes.h"
#include "NALOUTLoadContext.h"
#include "NALOUTLog.h"
#include "NALOUTPaths.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace {

std::string describeErrno(int error) {
    char buffer[256];
    // The GNU strerror_r: returns the text, which need not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// A directory entry that holds declarations: "*.xml" or "*.plist", not hidden.
bool isDeclarationFileName(const std::string& name) {
    return !name.empty() && name[0] != '.' && (endsWith(name, ".xml") || endsWith(name, ".plist"));
}

// The names of the declaration files in a directory, ascending byte order; false
// (with errno set) when it cannot be read.
bool listDeclarationFiles(const std::string& directory, std::vector<std::string>& names) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return false;
    }
    struct Closer {
        DIR* listing;
        ~Closer() {
            if (listing != nullptr) {
                closedir(listing);
            }
        }
    } closer{listing};
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            const int error = errno;
            closedir(closer.listing);
            closer.listing = nullptr;
            errno = error;
            return error == 0;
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

// A binary property list starts with "bplist"; the reader takes only the XML form.
// Only a regular file is looked at: from a pipe the bytes would be gone before the
// reader gets them.
bool isBinaryPropertyList(const std::string& file) {
    struct stat status;
    if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    char magic[6] = {};
    return in.read(magic, sizeof magic) && std::memcmp(magic, "bplist", sizeof magic) == 0;
}

}  // namespace

std::vector<std::string> NALOUTTypeMapping::systemSources() {
    std::vector<std::string> sources{detail::kDefaultDeclarationFile};
    struct stat status;
    if (stat(detail::kDropInDirectory, &status) == 0 && S_ISDIR(status.st_mode)) {
        sources.emplace_back(detail::kDropInDirectory);
    }
    return sources;
}

NALOUTTypeMapping::NALOUTTypeMapping(const std::vector<std::string>& sources, const NALOUTDiagnosticObserver& observer)
    : valid(true), path(), types(), indexes(new Indexes()) {
    detail::LoadContext load(observer);
    NALOUTTypeMap kept;

    // The source or file that load.beginFile() named last contributes nothing.
    auto skip = [&](const std::string& skipped, const std::string& reason, bool readByTheReader) {
        valid = false;
        sourceReports.push_back(NALOUTSourceReport{skipped, false, 0, readByTheReader});
        NALOUT_LOG(nullptr, LOG_ERR, "skipped type declaration source %s: %s\n", skipped.c_str(), reason.c_str());
        load.endFile(false);
    };

    // Each file is read on its own into the empty map, so that a failure drops
    // exactly what that file stored; what it kept is then moved into `kept`.
    auto read = [&](const std::string& file) {
        load.beginFile(file);
        if (detail::LoadContext::observed() != nullptr && isBinaryPropertyList(file)) {
            load.lint(0, "binary property list: only the XML form of a property list can be read");
        }
        int result;
        {
            detail::ParserErrorCapture capture(detail::LoadContext::observed());
            result = parse(file);
        }
        load.rethrowDeferred();
        if (result < 0) {
            types.clear();
            skip(file, "failed to load", true);
            return;
        }
        sourceReports.push_back(NALOUTSourceReport{file, true, load.fileDeclarations(), true});
        if (load.fileDeclarations() == 0) {
            load.lint(0, "no type declarations in this file");
        }
        load.endFile(true);
        if (kept.empty()) {
            kept.swap(types);
            return;
        }
        while (!types.empty()) {
            auto inserted = kept.insert(types.extract(types.begin()));
            if (!inserted.inserted) {
                inserted.position->second = inserted.node.mapped();
            }
        }
    };

    for (const std::string& source : sources) {
        struct stat status;
        if (stat(source.c_str(), &status) != 0) {
            const int error = errno;
            load.beginFile(source);
            skip(source, describeErrno(error), false);
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            read(source);
            continue;
        }
        std::vector<std::string> names;
        if (!listDeclarationFiles(source, names)) {
            const int error = errno;
            load.beginFile(source);
            skip(source, describeErrno(error), false);
            continue;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string file = joinPath(source, name);
            const bool exists = stat(file.c_str(), &status) == 0;
            if (exists && S_ISREG(status.st_mode)) {
                read(file);
                continue;
            }
            // A dangling link, a subdirectory, a socket: not declarations.
            const std::string reason = exists ? "not a regular file" : describeErrno(errno);
            load.beginFile(file);
            skip(file, reason, false);
        }
    }

    types.swap(kept);
    linkUTTypeChildren();
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
