// SPDX-License-Identifier: MIT
// A registry read from several sources: declaration files and drop-in directories
// of them, merged in order and linked once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The names of the declaration files in a directory, in the order read; false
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

using Code = NALOUTDiagnostic::Code;

// A declaration file to read, or a source or directory entry to skip and why.
struct ListedFile {
    std::string path;
    bool toRead;
    Code skipCode;
    std::string skipReason;
};

ListedFile fileToRead(std::string path) {
    return ListedFile{std::move(path), true, Code::SourceUnreadable, std::string()};
}

ListedFile fileToSkip(std::string path, Code code, std::string reason) {
    return ListedFile{std::move(path), false, code, std::move(reason)};
}

// A file the process may not read is skipped with the system's reason, as a
// missing one is, rather than handed to the reader to fail on.
ListedFile fileToReadIfPermitted(std::string path) {
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES) {
        const int error = errno;
        return fileToSkip(std::move(path), Code::SourceUnreadable, describeErrno(error));
    }
    return fileToRead(std::move(path));
}

// Step 1, list a source: a file stands for itself; a directory for its declaration
// files in ascending byte order of their names; a source that cannot be looked at,
// or a directory that cannot be listed, is skipped with the system's reason.
std::vector<ListedFile> listSource(const std::string& source) {
    struct stat status;
    if (stat(source.c_str(), &status) != 0) {
        return {fileToSkip(source, Code::SourceUnreadable, describeErrno(errno))};
    }
    if (!S_ISDIR(status.st_mode)) {
        return {fileToReadIfPermitted(source)};
    }
    std::vector<std::string> names;
    if (!listDeclarationFiles(source, names)) {
        return {fileToSkip(source, Code::SourceUnreadable, describeErrno(errno))};
    }
    std::sort(names.begin(), names.end());
    std::vector<ListedFile> files;
    for (const std::string& name : names) {
        std::string file = joinPath(source, name);
        if (stat(file.c_str(), &status) != 0) {
            // A dangling link.
            const int error = errno;
            files.push_back(fileToSkip(std::move(file), Code::SourceUnreadable, describeErrno(error)));
        } else if (!S_ISREG(status.st_mode)) {
            // A subdirectory, a socket: not declarations.
            files.push_back(fileToSkip(std::move(file), Code::SourceNotRegularFile, "not a regular file"));
        } else {
            files.push_back(fileToReadIfPermitted(std::move(file)));
        }
    }
    return files;
}

// Step 2, read one file into the registry's map, which is empty, so that a failure
// drops what that file stored (a shared-mime-info package into mime). True if loaded.
bool readFile(NALOUTTypeMapping& into, const std::string& file, detail::LoadContext& load, detail::MimeEntries& mime) {
    load.beginFile(file);
    if (detail::LoadContext::observed() != nullptr && isBinaryPropertyList(file)) {
        load.lint(Code::BinaryPropertyList, 0,
                  "binary property list: only the XML form of a property list can be read");
    }
    int result;
    {
        detail::ParserErrorCapture capture(detail::LoadContext::observed());
        result = detail::isMimeInfoDocument(file) ? detail::readMimeInfo(file, mime) : into.parse(file);
    }
    load.rethrowDeferred();
    if (result < 0) {
        return false;
    }
    if (load.fileDeclarations() == 0) {
        load.lint(Code::NoDeclarations, 0, "no type declarations in this file");
    }
    return true;
}

// Step 3, merge what a file kept into what the earlier files kept: a later
// declaration replaces an earlier one of the same identifier wholesale. Leaves
// `read` empty for the next file.
void mergeKept(NALOUTTypeMap& kept, NALOUTTypeMap& read) {
    if (kept.empty()) {
        kept.swap(read);
        return;
    }
    while (!read.empty()) {
        auto inserted = kept.insert(read.extract(read.begin()));
        if (!inserted.inserted) {
            inserted.position->second = inserted.node.mapped();
        }
    }
}

// Step 4, report what a listed file gave: its report and, for one that did not
// load, the skip line, after the reader's own lines. The places of its
// declarations are kept for the rest of the load only when it loaded.
void reportFile(const ListedFile& file, bool loaded, detail::LoadContext& load,
                std::vector<NALOUTSourceReport>& reports) {
    if (!file.toRead) {
        load.beginFile(file.path);
    }
    reports.push_back(NALOUTSourceReport{file.path, loaded, loaded ? load.fileDeclarations() : 0, file.toRead});
    if (!loaded) {
        const Code code = file.toRead ? Code::SourceFailedToLoad : file.skipCode;
        const std::string& reason = file.toRead ? std::string("failed to load") : file.skipReason;
        NALOUT_LOG(nullptr, code, "skipped type declaration source %s: %s\n", file.path.c_str(), reason.c_str());
    }
    load.endFile(loaded);
}

}  // namespace

namespace {

bool isDirectory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::vector<std::string> NALOUTTypeMapping::systemSources() {
    std::vector<std::string> sources;
    // The platform's MIME database first: the lowest precedence.
    for (const char* packages : detail::kMimePackageDirectories) {
        if (isDirectory(packages)) {
            sources.emplace_back(packages);
        }
    }
    sources.emplace_back(detail::kDefaultDeclarationFile);
    for (const char* directory : {detail::kDropInDirectory, detail::kLocalDirectory}) {
        if (isDirectory(directory)) {
            sources.emplace_back(directory);
        }
    }
    return sources;
}

NALOUTTypeMapping::NALOUTTypeMapping(const std::vector<std::string>& sources, const NALOUTDiagnosticObserver& observer)
    : valid(true), path(), types(), indexes(new Indexes()) {
    detail::LoadContext load(observer);
    NALOUTTypeMap kept;
    load.compareWithEarlierFiles(&kept);
    detail::MimeEntries mimeTypes;
    for (const std::string& source : sources) {
        for (const ListedFile& file : listSource(source)) {
            const bool loaded = file.toRead && readFile(*this, file.path, load, mimeTypes);
            reportFile(file, loaded, load, sourceReports);
            if (loaded) {
                mergeKept(kept, types);
            } else {
                types.clear();
                valid = false;
            }
        }
    }
    types.swap(kept);
    Indexes::addMimeTypes(*this, mimeTypes);
    linkUTTypeChildren();
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
