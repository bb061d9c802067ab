// SPDX-License-Identifier: MIT
// Reading a file's first bytes for detection, safely whatever the path names.
#include "query/NALOUTFileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/NALOUTRetrying.h"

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

// Up to wanted bytes of a regular file from its offset 0 into head; fewer when
// it ends first.
int readUpTo(int descriptor, std::size_t wanted, std::string& head) {
    head.resize(wanted);
    const ssize_t got = readFully(descriptor, &head[0], wanted, 0);
    if (got < 0) {
        const int error = errno;
        head.clear();
        return error;
    }
    head.resize(static_cast<std::size_t>(got));
    return 0;
}

// A descriptor closed with its scope.
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    int get() const { return descriptor; }
    int release() {
        const int kept = descriptor;
        descriptor = -1;
        return kept;
    }

  private:
    int descriptor;
};

}  // namespace

FileContent::~FileContent() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

ByteSource FileContent::source() const {
    ByteSource bytes = ByteSource::ofPrefix(head.data(), head.size());
    if (descriptor >= 0) {
        bytes.totalSize = size;
        const int fd = descriptor;
        bytes.readAt = [fd](std::uint64_t offset, unsigned char* buffer, std::size_t length) -> std::size_t {
            const ssize_t got = readFully(fd, buffer, length, static_cast<off_t>(offset));
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        };
    }
    return bytes;
}

int readFileContent(const std::string& path, std::size_t wanted, FileContent& content) {
    content.inodeType = std::string_view();
    content.head.clear();
    content.empty = false;
    // The path is resolved once, to a descriptor that opens nothing (O_PATH): what
    // it names is looked at through it, and only a regular file is then opened
    // for reading, through the same descriptor, so that a FIFO or a device put in
    // its place meanwhile is never opened.
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        return errno;
    }
    const Descriptor located(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (located.get() < 0) {
        if (S_ISLNK(status.st_mode)) {
            content.inodeType = "inode/symlink";  // leads nowhere, or nowhere it may look
            return 0;
        }
        return errno;
    }
    if (::fstat(located.get(), &status) != 0) {
        return errno;
    }
    content.inodeType = inodeTypeOf(status.st_mode);
    if (!content.inodeType.empty()) {
        return 0;  // never opened: opening a device or a FIFO can act or wait
    }
    if (status.st_size == 0) {
        content.empty = true;
        return 0;
    }
    // Non-blocking all the same; where /proc is not mounted, the path is opened
    // again and what opened is looked at before a byte is read.
    const std::string reopen = "/proc/self/fd/" + std::to_string(located.get());
    int opened = ::open(reopen.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0 && errno == ENOENT) {
        opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (opened < 0) {
        return errno;
    }
    Descriptor reading(opened);
    struct stat now;
    if (::fstat(reading.get(), &now) != 0) {
        return errno;
    }
    if (!S_ISREG(now.st_mode)) {
        content.inodeType = inodeTypeOf(now.st_mode);
        return 0;
    }
    if (now.st_size == 0) {
        content.empty = true;
        return 0;
    }
    const int error = readUpTo(reading.get(), wanted, content.head);
    if (error == 0) {
        content.size = static_cast<std::uint64_t>(now.st_size);
        content.descriptor = reading.release();
    }
    return error;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
