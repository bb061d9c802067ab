// SPDX-License-Identifier: MIT
// The identity of a file or directory as a load saw it (device, inode, type, size,
// modification and status change times), and paths as they are recorded and shown:
// what reading the sources records of what it looked at, and what freshness
// compares later.
#ifndef NALOUT_FILE_IDENTITY_H
#define NALOUT_FILE_IDENTITY_H

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The identity of a file or directory, or that nothing is there.
struct FileIdentity {
    std::string path;
    bool existed = false;
    std::uint32_t mode = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
};

// From a stat() of path: found is stat's result (0, or -1 for nothing there).
FileIdentity identityFrom(const std::string& path, int found, const struct stat& status);
// The identity of path as it is now.
FileIdentity identityOf(const std::string& path);

// path made absolute against the working directory, "." and empty components
// and repeated slashes taken out (symbolic links are not resolved); path itself
// when the working directory cannot be read.
std::string absolutePath(const std::string& path);
// An absolute path as a person gave it: relative to the working directory when it
// lies beneath it, else as it is.
std::string shownPath(const std::string& absolute);

// Identities of paths looked at one after another: a file in the same directory
// as the one before is looked up from that directory, which spares resolving the
// whole path again (most of what a stat costs when a directory holds thousands
// of declaration files).
class IdentityReader {
  public:
    IdentityReader() = default;
    IdentityReader(const IdentityReader&) = delete;
    IdentityReader& operator=(const IdentityReader&) = delete;
    ~IdentityReader();

    FileIdentity of(const std::string& path);

  private:
    void closeDirectory();

    std::string directory;
    int directoryFd = -1;
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_FILE_IDENTITY_H
