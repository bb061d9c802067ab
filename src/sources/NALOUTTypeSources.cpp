// SPDX-License-Identifier: MIT
// Reading several sources, declaration files and MIME packages and directories of
// them, merged in order and linked once, into one value; and the registry built
// from it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "base/NALOUTFileIdentity.h"
#include "base/NALOUTPaths.h"
#include "base/NALOUTReadableFile.h"
#include "sources/NALOUTLoadContext.h"
#include "sources/NALOUTLoadedSources.h"
#include "sources/NALOUTLog.h"
#include "sources/NALOUTParseSession.h"
#include "sources/NALOUTParserMessages.h"
#include "sources/NALOUTRegistryState.h"
#include "sources/NALOUTSourceListing.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

namespace {

std::string describeErrno(int error) {
    char buffer[256];
    // The GNU strerror_r: returns the text, which need not be in buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

using Code = NALOUTDiagnostic::Code;
using detail::FileIdentity;

// A declaration file to read, or a source or directory entry to skip and why.
struct ListedFile {
    std::string path;
    bool toRead;
    Code skipCode;
    std::string skipReason;
    // What was there when it was listed: kept for a file skipped, replaced by the
    // identity of the file opened for one read.
    FileIdentity identity;
    // A file of a directory source, not a source itself.
    bool entry = false;
};

ListedFile fileToRead(std::string path, FileIdentity identity, bool entry) {
    return ListedFile{std::move(path), true, Code::SourceUnreadable, std::string(), std::move(identity), entry};
}

ListedFile fileToSkip(std::string path, Code code, std::string reason, FileIdentity identity) {
    return ListedFile{std::move(path), false, code, std::move(reason), std::move(identity)};
}

// Why a file is not read, by what it is: a directory's entries are read only when
// they are regular files, a source also when it is a directory (listed) or a pipe.
std::string notReadReason(const ListedFile& file, mode_t mode) {
    if (file.entry) {
        return "not a regular file";
    }
    return std::string("not a regular file or a directory (") + detail::fileKindName(mode) + ")";
}

// Step 1, list a source: a file stands for itself; a directory for its declaration
// files in ascending byte order of their names; a source that cannot be looked at,
// or a directory that cannot be listed, is skipped with the system's reason. The
// identity of each source and entry looked at goes to `looked`.
std::vector<ListedFile> listSource(const std::string& source, std::vector<FileIdentity>& looked) {
    struct stat status;
    const int found = stat(source.c_str(), &status);
    const int statError = errno;
    FileIdentity identity = detail::identityFrom(source, found, status);
    if (found != 0) {
        return {fileToSkip(source, Code::SourceUnreadable, describeErrno(statError), std::move(identity))};
    }
    if (!S_ISDIR(status.st_mode)) {
        // A regular file or a pipe is read; anything else is looked at, never
        // opened (readFile).
        return {fileToRead(source, std::move(identity), false)};
    }
    looked.push_back(std::move(identity));
    std::vector<std::string> names;
    if (!detail::listDeclarationFiles(source, names)) {
        return {fileToSkip(source, Code::SourceUnreadable, describeErrno(errno), FileIdentity())};
    }
    std::vector<ListedFile> files;
    for (const std::string& name : names) {
        std::string file = detail::joinPath(source, name);
        const int entryFound = stat(file.c_str(), &status);
        const int entryError = errno;
        FileIdentity entry = detail::identityFrom(file, entryFound, status);
        if (entryFound != 0) {
            // A dangling link.
            files.push_back(
                fileToSkip(std::move(file), Code::SourceUnreadable, describeErrno(entryError), std::move(entry)));
        } else if (!S_ISREG(status.st_mode)) {
            // A subdirectory, a socket: not declarations.
            files.push_back(
                fileToSkip(std::move(file), Code::SourceNotRegularFile, "not a regular file", std::move(entry)));
        } else {
            files.push_back(fileToRead(std::move(file), std::move(entry), true));
        }
    }
    return files;
}

// Step 2, read one file into the registry's map, which is empty, so that a failure
// drops what that file stored (a shared-mime-info package into mime). The file is
// opened once, only if it is a regular file or a pipe (never a FIFO, a device or
// a socket, which are not even opened: base/NALOUTReadableFile.h): its first bytes
// tell a package from a declaration file (and a binary property list), and the
// same descriptor is parsed. True if loaded; false with file.toRead cleared and
// the reason set when it is not read at all.
bool readFile(NALOUTTypeMap& into, ListedFile& file, detail::LoadContext& load, detail::MimeEntries& mime) {
    const detail::ReadableFile opened(file.path, detail::Readable::RegularFilesAndPipes);
    if (opened.descriptor() < 0) {
        // Gone or forbidden since it was listed, or not a file to read: skipped
        // like a missing one.
        file.toRead = false;
        file.skipCode = opened.error() != 0 ? Code::SourceUnreadable : Code::SourceNotRegularFile;
        file.skipReason =
            opened.error() != 0 ? describeErrno(opened.error()) : notReadReason(file, opened.status().st_mode);
        return false;
    }
    const struct stat& status = opened.status();
    file.identity = detail::identityFrom(file.path, 0, status);
    load.beginFile(file.path);
    // From a pipe the bytes looked at would be gone before the reader gets them.
    std::string head;
    if (S_ISREG(status.st_mode)) {
        head.resize(detail::kMimeInfoHeadSize);
        const ssize_t got = pread(opened.descriptor(), &head[0], head.size(), 0);
        head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    if (detail::LoadContext::observed() != nullptr && head.compare(0, 6, "bplist") == 0) {
        load.lint(Code::BinaryPropertyList, 0,
                  "binary property list: only the XML form of a property list can be read");
    }
    const bool package = detail::isMimeInfoHead(head);
    head.clear();
    head.shrink_to_fit();
    int result;
    {
        LIBXML_TEST_VERSION
        detail::ParseSession session;
        session.document = detail::readXmlFromFd(opened.descriptor(), file.path, package ? XML_PARSE_NONET : 0,
                                                 detail::LoadContext::observed());
        result = package ? (detail::readMimeInfoDocument(session.document, mime) ? 0 : -1)
                         : detail::readDeclarations(into, session.document);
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
void reportFile(const ListedFile& file, bool read, bool loaded, detail::LoadContext& load,
                std::vector<NALOUTSourceReport>& reports) {
    if (!read) {
        load.beginFile(file.path);
    }
    load.endFileDiagnostics();
    reports.push_back(NALOUTSourceReport{file.path, loaded, loaded ? load.fileDeclarations() : 0, read});
    if (!loaded) {
        const Code code = read ? Code::SourceFailedToLoad : file.skipCode;
        const std::string& reason = read ? std::string("failed to load") : file.skipReason;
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

detail::LoadedSources detail::readSources(const std::vector<std::string>& sources,
                                          const NALOUTDiagnosticObserver& observer) {
    LoadedSources loaded;
    LoadContext load(observer);
    // What the files read so far kept, and the file being read.
    NALOUTTypeMap kept;
    NALOUTTypeMap read;
    load.compareWithEarlierFiles(&kept);
    MimeEntries mimeTypes;
    // The types whose declaration in force is the library's own file's: what the
    // platform's packages give other types they give up (addMimeTypes).
    std::unordered_set<std::string> shipped;
    for (std::size_t rank = 0; rank < sources.size(); ++rank) {
        for (ListedFile& file : listSource(sources[rank], loaded.looked)) {
            const std::size_t mimeTypesBefore = mimeTypes.size();
            const bool loadedFile = file.toRead && readFile(read, file, load, mimeTypes);
            const bool wasRead = file.toRead;
            for (std::size_t i = mimeTypesBefore; i < mimeTypes.size(); ++i) {
                mimeTypes[i].sourceRank = static_cast<std::uint32_t>(rank);
            }
            if (!file.identity.path.empty()) {
                loaded.looked.push_back(std::move(file.identity));
            }
            reportFile(file, wasRead, loadedFile, load, loaded.reports);
            if (loadedFile) {
                const bool ownFile = file.path == detail::kDefaultDeclarationFile;
                for (const auto& declared : read) {
                    if (ownFile) {
                        shipped.insert(declared.first);
                    } else {
                        shipped.erase(declared.first);
                    }
                }
                mergeKept(kept, read);
            } else {
                read.clear();
                loaded.complete = false;
            }
        }
    }
    loaded.records.swap(kept);
    if (!mimeTypes.empty()) {
        addMimeTypes(loaded.records, mimeTypes, loaded.mime, &shipped);
    }
    linkRecords(loaded.records, loaded.links);
    return loaded;
}

NALOUTTypeMapping::NALOUTTypeMapping(const std::vector<std::string>& sources, const NALOUTDiagnosticObserver& observer)
    : valid(true), path(), types(), state(new State()) {
    detail::LoadedSources loaded = detail::readSources(sources, observer);
    valid = loaded.complete;
    // The map's nodes keep their places: the numbered links stay good.
    types.swap(loaded.records);
    sourceReports = std::move(loaded.reports);
    state->links = std::move(loaded.links);
    state->mime = std::move(loaded.mime);
    state->looked = std::move(loaded.looked);
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
