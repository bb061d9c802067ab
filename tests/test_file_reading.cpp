// SPDX-License-Identifier: MIT
// What detection by content does to a path, through the public calls: it leaves
// no descriptor open whatever the path names, and without /proc, where it opens a
// regular file again by its path, it reads nothing of what took the file's place
// in between. The swap is made by this executable's own open(), which the
// library's calls reach first, at the moment the library opens the path again.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "Prerequisites.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

// While set, the open() of this path that is not O_PATH (the library's second
// open, for reading) first replaces the file by a FIFO holding kFifoBytes, whose
// writing end stays in fifoWriter.
const char* swapPath = nullptr;
int fifoWriter = -1;
const char kFifoBytes[] = "BYTES THE FIFO HOLDS";

void swapForAFifo(const char* path) {
    swapPath = nullptr;
    if (unlink(path) != 0 || mkfifo(path, 0600) != 0) {
        return;
    }
    using Open = int (*)(const char*, int, ...);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    // Read and write, so that opening waits for nobody.
    fifoWriter = next(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifoWriter >= 0) {
        const ssize_t written = write(fifoWriter, kFifoBytes, sizeof kFifoBytes - 1);
        (void)written;
    }
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if (swapPath != nullptr && path != nullptr && std::strcmp(path, swapPath) == 0 && (flags & O_PATH) == 0) {
        swapForAFifo(path);
    }
    return next(path, flags, mode);
}

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::dataFile;
using Strings = std::vector<std::string>;

const Strings kSources{dataFile("content/detection.xml")};

std::string derived(const std::string& mimeType) {
    std::string id = "org.freedesktop.mime." + mimeType;
    id[id.find('/')] = '.';
    return id;
}

class ScratchDirectory {
  public:
    ScratchDirectory() {
        char name[] = "/tmp/nalout-file-reading.XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
    }
    ~ScratchDirectory() { EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0); }
    std::string path;
};

// The descriptors this process has open, as /proc lists them.
std::size_t openDescriptors() {
    DIR* listing = opendir("/proc/self/fd");
    EXPECT_NE(listing, nullptr);
    if (listing == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    while (const dirent* entry = readdir(listing)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(listing);
    return count;
}

// A regular file, a directory, a device (only looked at), a link that leads
// nowhere, and a missing path: a hundred detections of each leave the process
// with the descriptors it had.
TEST(FileReading, NoDescriptorIsLeftOpen) {
    nalout_test::SyslogCapture log;
    ScratchDirectory scratch;
    const std::string file = scratch.path + "/words.txt";
    std::ofstream(file) << "words and more words\n";
    const std::string dangling = scratch.path + "/dangling";
    ASSERT_EQ(symlink((scratch.path + "/nowhere").c_str(), dangling.c_str()), 0);
    const NALOUTTypeMapping registry(kSources);
    const std::unique_ptr<NALOUTTypeDatabase> table = NALOUTTypeDatabase::of(registry);
    const struct {
        std::string path;
        std::string mimeType;  // empty: no answer
    } paths[] = {
        {file, "text/plain"},        {scratch.path, "inode/directory"}, {"/dev/null", "inode/chardevice"},
        {dangling, "inode/symlink"}, {scratch.path + "/missing", ""},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path);
        EXPECT_EQ(table->getMimeTypeForFile(path.path), path.mimeType);
        const std::size_t before = openDescriptors();
        for (int i = 0; i < 100; ++i) {
            registry.getTypesForFile(path.path);
            table->getMimeTypeForFile(path.path);
        }
        EXPECT_EQ(openDescriptors(), before);
    }
}

// Where /proc is not mounted, a regular file is opened again by its path to be
// read. What stands there by then is looked at before a byte is read: a FIFO put
// in the file's place is inode/fifo, and the bytes it holds are still in it. A
// regular file that stays is read as usual. Run in a child of its own mount
// namespace, with an empty tmpfs over /proc and another for the files (root).
TEST(FileReading, WithoutProcWhatTookTheFilesPlaceIsNotRead) {
    NALOUT_SKIP_UNLESS(geteuid() == 0, "needs root, for a mount namespace without /proc");
    ScratchDirectory scratch;
    const nalout_test::ChildRun run = nalout_test::runInChild("", [&scratch] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("nalout-files", scratch.path.c_str(), "tmpfs", 0, nullptr) != 0 ||
            mount("nalout-no-proc", "/proc", "tmpfs", 0, nullptr) != 0) {
            return 77;
        }
        if (access("/proc/self/fd", F_OK) == 0) {
            return 3;
        }
        nalout_test::SyslogCapture log;
        const NALOUTTypeMapping registry(kSources);
        // Named so that only their bytes tell what they are.
        const std::string stays = scratch.path + "/stays";
        const std::string swapped = scratch.path + "/swapped";
        std::ofstream(stays) << "ALPHA and then text";
        std::ofstream(swapped) << "ALPHA and then text";
        if (registry.getTypesForFile(stays) != Strings{derived("application/x-alpha")}) {
            std::fprintf(stderr, "a regular file that stays: %zu types\n", registry.getTypesForFile(stays).size());
            return 4;
        }
        swapPath = swapped.c_str();
        errno = 0;
        const Strings types = registry.getTypesForFile(swapped);
        const int error = errno;
        if (swapPath != nullptr || fifoWriter < 0) {
            std::fprintf(stderr, "the file was not swapped for a FIFO\n");
            return 5;
        }
        if (types != Strings{derived("inode/fifo")}) {
            std::fprintf(stderr, "the FIFO gave %zu types, the first '%s' (errno %d)\n", types.size(),
                         types.empty() ? "" : types.front().c_str(), error);
            return 6;
        }
        char held[sizeof kFifoBytes] = {};
        const ssize_t got = read(fifoWriter, held, sizeof held);
        if (got != static_cast<ssize_t>(sizeof kFifoBytes - 1) || std::string(held) != kFifoBytes) {
            std::fprintf(stderr, "the FIFO holds %zd bytes of its %zu\n", got, sizeof kFifoBytes - 1);
            return 7;
        }
        return 0;
    });
    if (run.exitStatus == 77) {
        if (nalout_test::inContinuousIntegration()) {
            FAIL() << "cannot make a mount namespace without /proc: CI must allow it";
        }
        GTEST_SKIP() << "cannot make a mount namespace without /proc";
    }
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

}  // namespace
