// SPDX-License-Identifier: MIT
// compile: the sources into a database file, read once by the library's compiler,
// which tells this command's observer that reading's diagnostics.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "Commands.h"
#include "base/NALOUTFileKind.h"

namespace uttype {
namespace {

// Why a source given with --file cannot be read, or empty when it can: a database
// records the files it can look at again, so a source that is missing, cannot be
// opened or listed, or is neither a regular file nor a directory (a FIFO, a
// device, a socket: looked at, never opened) leaves nothing to write. A query
// from such a source is trouble too.
std::string whyUnreadable(const std::string& source) {
    struct stat status;
    if (stat(source.c_str(), &status) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        DIR* listing = opendir(source.c_str());
        if (listing == nullptr) {
            return std::strerror(errno);
        }
        closedir(listing);
        return std::string();
    }
    if (!S_ISREG(status.st_mode)) {
        return std::string("not a regular file or a directory (") +
               NALO::TALVEN::UTILS::detail::fileKindName(status.st_mode) + ")";
    }
    const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    close(fd);
    return std::string();
}

}  // namespace

int runCompile(const Invocation& call) {
    const std::string output = call.output.empty() ? NALOUTTypeDatabase::systemPath() : call.output;
    if (!call.names.system) {
        for (const std::string& source : call.sources) {
            const std::string why = whyUnreadable(source);
            if (!why.empty()) {
                std::cerr << kProgram << ": compile: source " << source << ": " << why << "; nothing written\n";
                errno = 0;
                return kExitTrouble;
            }
        }
    }
    const LoadEcho echo = call.echo;
    const auto show = [echo](const NALOUTDiagnostic& diagnostic) {
        if (echo != LoadEcho::None) {
            showOnStandardError(diagnostic, echo);
        }
    };
    // The system's sources as the system's: a database that the library's own
    // open of the system sources recognises.
    errno = 0;
    const int result = NALOUTTypeDatabase::compile(call.names.system ? nullptr : &call.sources, output, show);
    if (result < 0) {
        const int error = errno;
        struct stat status;
        if (error == EEXIST && lstat(output.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
            !S_ISLNK(status.st_mode)) {
            // The library replaces only a regular file or a symbolic link.
            std::cerr << kProgram << ": compile: " << output << ": not a regular file ("
                      << NALO::TALVEN::UTILS::detail::fileKindName(status.st_mode)
                      << "): only a regular file or a symbolic link is replaced\n";
        } else {
            std::cerr << kProgram << ": compile: " << output << ": " << std::strerror(error) << '\n';
        }
        errno = 0;
        return kExitTrouble;
    }
    errno = 0;
    return result == 0 ? kExitOk : kExitNo;
}

}  // namespace uttype
