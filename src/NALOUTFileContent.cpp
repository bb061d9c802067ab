// SPDX-License-Identifier: MIT
// Reading a file's first bytes for detection, safely whatever the path names.
#include "NALOUTFileContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// The platform's MIME type of what is not a regular file; empty for one that is.
std::string_view inodeTypeOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "inode/directory";
    }
    if (S_ISFIFO(mode)) {
        return "inode/fifo";
    }
    if (S_ISCHR(mode)) {
        return "inode/chardevice";
    }
    if (S_ISBLK(mode)) {
        return "inode/blockdevice";
    }
    if (S_ISSOCK(mode)) {
        return "inode/socket";
    }
    if (S_ISLNK(mode)) {
        return "inode/symlink";
    }
    return std::string_view();
}

// Up to wanted bytes from the descriptor into head, from offset 0 for a regular
// file (pread) or as they come; fewer when it ends first.
int readUpTo(int descriptor, std::size_t wanted, bool positioned, std::string& head) {
    head.resize(wanted);
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = positioned ? ::pread(descriptor, &head[got], wanted - got, static_cast<off_t>(got))
                                     : ::read(descriptor, &head[got], wanted - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            head.clear();
            return error;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return 0;
}

}  // namespace

int readFileContent(const std::string& path, std::size_t wanted, FileContent& content) {
    content = FileContent();
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        return errno;
    }
    if (S_ISLNK(status.st_mode)) {
        struct stat target;
        if (::stat(path.c_str(), &target) != 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
                content.inodeType = "inode/symlink";  // leads nowhere
                return 0;
            }
            return errno;
        }
        status = target;
    }
    content.inodeType = inodeTypeOf(status.st_mode);
    if (!content.inodeType.empty()) {
        return 0;  // never opened: opening a device or a FIFO can act or wait
    }
    if (status.st_size == 0) {
        content.empty = true;
        return 0;
    }
    // Non-blocking, in case a FIFO has taken the file's place since; what was
    // opened is looked at again before a byte is read.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno;
    }
    struct stat opened;
    int error = 0;
    if (::fstat(descriptor, &opened) != 0) {
        error = errno;
    } else if (!S_ISREG(opened.st_mode)) {
        content.inodeType = inodeTypeOf(opened.st_mode);
    } else if (opened.st_size == 0) {
        content.empty = true;
    } else {
        error = readUpTo(descriptor, wanted, true, content.head);
    }
    ::close(descriptor);
    return error;
}

int readDescriptorContent(int descriptor, std::size_t wanted, std::string& head) {
    return readUpTo(descriptor, wanted, false, head);
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
