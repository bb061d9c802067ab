// SPDX-License-Identifier: MIT
#include "base/NALOUTFileIdentity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Turns stat results into identity records and converts paths to and from absolute form. Both
// identityOf and IdentityReader::of pass stat's result and buffer here, and the buffer is read
// only when that result is 0, so a failed lookup yields just the path with existed false.
// IdentityReader keeps the last directory open between calls, until a path in another one arrives
// or the reader is destroyed.
FileIdentity identityFrom(const std::string& path, int found, const struct stat& status) {
    FileIdentity identity;
    identity.path = path;
    if (found != 0) {
        return identity;
    }
    identity.existed = true;
    identity.mode = status.st_mode;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.mtimeNs = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.ctimeNs = std::int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return identity;
}

FileIdentity identityOf(const std::string& path) {
    struct stat status;
    // The buffer goes by reference, so the order in which the arguments are evaluated does not
    // matter.
    return identityFrom(path, stat(path.c_str(), &status), status);
}

namespace {

std::string workingDirectory() {
    // Tries 256, 1024, 4096, 16384, then 65536 bytes, growing only on ERANGE; any other failure
    // gives an empty string.
    for (std::size_t size = 256; size <= 65536; size *= 4) {
        std::unique_ptr<char[]> buffer(new char[size]);
        if (getcwd(buffer.get(), size) != nullptr) {
            return buffer.get();
        }
        if (errno != ERANGE) {
            break;
        }
    }
    return std::string();
}

}  // namespace

std::string absolutePath(const std::string& path) {
    std::string joined = path;
    if (path.empty() || path[0] != '/') {
        const int callersErrno = errno;
        const std::string directory = workingDirectory();
        errno = callersErrno;
        if (directory.empty()) {
            return path;
        }
        joined = directory + "/" + path;
    }
    std::string absolute;
    // "/a/./b//c" becomes "/a/b/c", while ".." is kept as an ordinary component.
    for (std::size_t begin = 0; begin < joined.size();) {
        std::size_t end = joined.find('/', begin);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string component = joined.substr(begin, end - begin);
        if (!component.empty() && component != ".") {
            absolute += "/" + component;
        }
        begin = end + 1;
    }
    return absolute.empty() ? std::string("/") : absolute;
}

std::string shownPath(const std::string& absolute) {
    const int callersErrno = errno;
    const std::string directory = workingDirectory();
    errno = callersErrno;
    if (directory.empty() || absolute.size() <= directory.size() + 1 ||
        absolute.compare(0, directory.size(), directory) != 0) {
        return absolute;
    }
    if (directory == "/") {
        return absolute.substr(1);
    }
    // The slash check stops a partial name from matching: under "/srv/a", "/srv/a/x" gives "x" but
    // "/srv/ab/x" stays whole.
    return absolute[directory.size()] == '/' ? absolute.substr(directory.size() + 1) : absolute;
}

IdentityReader::~IdentityReader() {
    closeDirectory();
}

FileIdentity IdentityReader::of(const std::string& path) {
    struct stat status;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) {
        return identityFrom(path, stat(path.c_str(), &status), status);
    }
    if (path.compare(0, slash, directory) != 0 || directory.size() != slash) {
        closeDirectory();
        directory = path.substr(0, slash);
        directoryFd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // A failed open keeps the directory's name, so later paths in it come straight here without
    // another open.
    if (directoryFd < 0) {
        return identityFrom(path, stat(path.c_str(), &status), status);
    }
    // Flags of 0 follow symbolic links, as stat does, so both routes give the same identity.
    return identityFrom(path, fstatat(directoryFd, path.c_str() + slash + 1, &status, 0), status);
}

// Resets both members, so a repeated call closes nothing twice.
void IdentityReader::closeDirectory() {
    if (directoryFd >= 0) {
        close(directoryFd);
    }
    directoryFd = -1;
    directory.clear();
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
