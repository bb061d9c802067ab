// SPDX-License-Identifier: MIT
// Freshness of a compiled database: the identity of every file and directory a
// load looks at, recorded when the database is compiled and compared when it is
// opened. A database answers for its sources only while every one of them keeps
// the device, inode, type, size and modification and status change times it had.
#ifndef NALOUT_FRESHNESS_H
#define NALOUT_FRESHNESS_H

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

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

// What has changed between the identity recorded and the one now, in words, as
// "PATH changed", "PATH was removed", "PATH was added"; empty when nothing has.
// PATH is shown as shownPath() gives it.
std::string differenceOf(const FileIdentity& recorded, const FileIdentity& now);

// Everything a load of `sources` looks at: each source, and for a directory each
// of its declaration files (the listing the load reads); for the system sources
// (system true) also every place of the system's sources, present or not.
std::vector<FileIdentity> lookAtSources(const std::vector<std::string>& sources, bool system);

// Waits until no file or directory that a load of the sources looks at has a time
// within the last tick of the file system's clock: a change made in the same tick
// as the compile's reading could keep every recorded time, and after the wait any
// later change gives a later time. Gives up after a few waits (a clock set back).
void settleSources(const std::vector<std::string>& sources, bool system);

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

#endif  // NALOUT_FRESHNESS_H
