// SPDX-License-Identifier: MIT
#include "base/NALOUTFileReplacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/NALOUTRetrying.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// linkFile's answer when neither way of linking an unnamed file works here (no
// /proc, and no privilege to link by descriptor): the named way is taken instead.
constexpr int kCannotLink = -1;

bool isReplaceable(mode_t mode) {
    return S_ISREG(mode) || S_ISLNK(mode);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The bytes, the mode and (when durable) the sync: 0 or an errno value.
int fill(int fd, const std::string& bytes, const Replacement& how) {
    int error = writeAll(fd, bytes.data(), bytes.size());
    if (error == 0 && fchmod(fd, how.mode) != 0) {
        error = errno;
    }
    if (error == 0 && how.durable && fsync(fd) != 0) {
        error = errno;
    }
    return error;
}

// Links the unnamed file open at fd as path, which must not exist: through /proc
// (any user), else by the descriptor itself (which needs CAP_DAC_READ_SEARCH).
// 0, EEXIST when something took path meanwhile, another errno value, or
// kCannotLink.
int linkFile(int fd, const std::string& path) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    return errno == EEXIST ? EEXIST : kCannotLink;
}

// Six letters and digits, different each time.
std::string randomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (std::uint64_t(now.tv_sec) << 30) ^ std::uint64_t(now.tv_nsec) ^ (std::uint64_t(getpid()) << 40);
    }
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return suffix;
}

// Puts the file named temporary (in target's directory) in target's place and
// removes the name temporary, whatever happens: exchanged with what stands there,
// which is put back unless it is a regular file or a symbolic link, so that
// nothing else is ever replaced, even should it have taken target's place since
// it was looked at; where the file system cannot exchange, looked at once more
// and renamed over it.
int moveIntoPlace(const std::string& temporary, const std::string& target) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat old;
        if (lstat(temporary.c_str(), &old) == 0 && !isReplaceable(old.st_mode)) {
            const int refused = S_ISDIR(old.st_mode) ? EISDIR : EEXIST;
            if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
                unlink(temporary.c_str());
            }
            return refused;
        }
        unlink(temporary.c_str());  // the file replaced
        return 0;
    }
    int error = errno;
    // ENOENT: nothing stands there to exchange with (any more).
    if (error == ENOENT || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        error = replaceableAt(target);
        if (error == 0 && rename(temporary.c_str(), target.c_str()) == 0) {
            return 0;
        }
        if (error == 0) {
            error = errno;
        }
    }
    unlink(temporary.c_str());
    return error;
}

// The unnamed file open at fd linked into target's place: straight there when
// nothing stands there (linkat never replaces), else under a temporary name moved
// into place. 0, an errno value, or kCannotLink.
int linkIntoPlace(int fd, const std::string& target) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0 && errno == ENOENT) {
        const int linked = linkFile(fd, target);
        if (linked != EEXIST) {
            return linked;
        }
    }
    std::string temporary;
    int linked = EEXIST;
    for (int attempt = 0; attempt < 100 && linked == EEXIST; ++attempt) {
        temporary = target + "." + randomSuffix();
        linked = linkFile(fd, temporary);
    }
    return linked != 0 ? linked : moveIntoPlace(temporary, target);
}

// The named way: a temporary file beside target, filled, then moved into place.
int replaceThroughNamedFile(const std::string& target, const std::string& bytes, const Replacement& how) {
    std::string temporary = target + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = fill(fd, bytes, how);
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        return error;
    }
    return moveIntoPlace(temporary, target);
}

// Whether open(O_TMPFILE) failing with error means that the file system (or the
// kernel) has no unnamed files, rather than that the directory cannot take one.
bool refusesUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

}  // namespace

int replaceableAt(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (isReplaceable(status.st_mode)) {
        return 0;
    }
    return S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
}

int replaceFile(const std::string& target, const std::string& bytes, const Replacement& how) {
    int error = replaceableAt(target);
    if (error != 0) {
        return error;
    }
    const std::string directory = directoryOf(target);
    const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, how.mode);
    if (fd >= 0) {
        error = fill(fd, bytes, how);
        if (error == 0) {
            error = linkIntoPlace(fd, target);
        }
        close(fd);
    } else {
        error = refusesUnnamedFiles(errno) ? kCannotLink : errno;
    }
    if (error == kCannotLink) {
        error = replaceThroughNamedFile(target, bytes, how);
    }
    if (error == 0 && how.durable) {
        // The new name made durable, as far as the directory can be synced.
        const int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directoryFd >= 0) {
            fsync(directoryFd);
            close(directoryFd);
        }
    }
    return error;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
