// SPDX-License-Identifier: MIT
#include "front/NALOUTUserCache.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "base/NALOUTFileReplacement.h"
#include "base/NALOUTHashing.h"
#include "base/NALOUTPaths.h"
#include "front/NALOUTCompiling.h"
#include "front/NALOUTDatabaseStorage.h"
#include "table/NALOUTTableFormat.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// The directory the cache's own directory goes in: $XDG_CACHE_HOME, else
// $HOME/.cache (an empty or relative value counts as none, as the XDG base
// directory specification has it); empty for none.
std::string cacheHome() {
    // secure_getenv gives nothing to a program run with privileges it was given.
    const char* off = secure_getenv(kNoUserCacheVariable);
    if ((off != nullptr && off[0] != '\0') || getauxval(AT_SECURE) != 0) {
        return std::string();
    }
    const char* cache = secure_getenv("XDG_CACHE_HOME");
    if (isAbsolute(cache)) {
        return cache;
    }
    const char* home = secure_getenv("HOME");
    if (!isAbsolute(home)) {
        return std::string();
    }
    std::string path = home;
    if (path.back() != '/') {
        path += '/';
    }
    return path + ".cache";
}

// The file's name, from every place of the system sources and the format version.
std::string databaseName() {
    std::string key = "format " + std::to_string(format::kVersion);
    for (const char* place : kSystemSourcePlaces) {
        key += '\0';
        key += place;
    }
    char name[48];
    std::snprintf(
        name, sizeof name, "uttype-%016llx.db",
        static_cast<unsigned long long>(blockChecksum(reinterpret_cast<const unsigned char*>(key.data()), key.size())));
    return name;
}

std::string directoryOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// Whether directory is the caller's own, a directory nobody else may write in:
// only then is a database in it the caller's.
bool isOwnDirectory(const std::string& directory) {
    struct stat status;
    return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether path is a directory the caller owns, to make its own directories in:
// a program run with another user's HOME (su, sudo keeping it) makes nothing
// there that the owner would then not own.
bool isOwnedDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

// Makes directory (mode 0700) inside a directory the caller owns, where it is
// not there yet.
void makeDirectoryIn(const std::string& directory) {
    if (isOwnedDirectory(directoryOf(directory))) {
        mkdir(directory.c_str(), 0700);
    }
}

// The cache's directory, made (mode 0700, and the directory it goes in when that
// is missing) where it is not there yet: whether it is the caller's own now.
bool makeOwnDirectory(const std::string& directory) {
    struct stat status;
    if (stat(directory.c_str(), &status) != 0) {
        const std::string parent = directoryOf(directory);
        if (stat(parent.c_str(), &status) != 0) {
            makeDirectoryIn(parent);
        }
        makeDirectoryIn(directory);
    }
    return isOwnDirectory(directory);
}

// The caller's observer, but for why a database file was not used: the user's
// database is the library's own business.
NALOUTDiagnosticObserver quietly(const NALOUTDiagnosticObserver& observer) {
    if (!observer) {
        return observer;
    }
    return [observer](const NALOUTDiagnostic& diagnostic) {
        if (diagnostic.origin != NALOUTDiagnostic::Origin::Database) {
            observer(diagnostic);
        }
    };
}

}  // namespace

std::string userDatabasePath() {
    const std::string home = cacheHome();
    return home.empty() ? home : home + "/nalotalven/" + databaseName();
}

std::unique_ptr<NALOUTTypeDatabase> openUserDatabase(const NALOUTDiagnosticObserver& observer) {
    const int callersErrno = errno;
    const std::string path = userDatabasePath();
    if (!path.empty() && isOwnDirectory(directoryOf(path))) {
        if (std::unique_ptr<NALOUTTypeDatabase> cached =
                NALOUTTypeDatabase::Storage::openMapped(path, nullptr, quietly(observer), false)) {
            errno = callersErrno;
            return cached;
        }
    }
    // Without waiting: a source changed just now leaves this user's database
    // as it is, to be compiled by a later process.
    CompiledTable compiled = compileSources(NALOUTTypeMapping::systemSources(), true, observer, 0);
    if (compiled.bytes.empty()) {
        throw std::length_error("type table beyond 32-bit offsets");
    }
    if (!path.empty() && compiled.settled && makeOwnDirectory(directoryOf(path))) {
        // A cache checked as it is read: no sync. Whatever fails leaves the
        // sources read, as they were.
        replaceFile(path, compiled.bytes, Replacement{0600, false});
    }
    std::unique_ptr<NALOUTTypeDatabase> read = NALOUTTypeDatabase::Storage::ofBytes(std::move(compiled.bytes), true);
    errno = callersErrno;
    return read;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
