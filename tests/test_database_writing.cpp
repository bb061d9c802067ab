// SPDX-License-Identifier: MIT
// Writing a compiled database: what a compile replaces at its path (a regular
// file, a symbolic link itself) and what it refuses (a directory, a device, a
// FIFO, a socket), left exactly as it was; a compile killed while its file is
// written leaves nothing; where the file system has no unnamed temporary files,
// or they cannot be linked into place, a named one serves. In C++ and in C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "BoundSocket.h"
#include "ChildProcess.h"
#include "DirectoryNames.h"
#include "FileSyncFault.h"
#include "NALOUTTypeDB.h"
#include "NALOUTTypeDatabase.h"
#include "Prerequisites.h"
#include "SyslogCapture.h"
#include "TestPaths.h"
#include "UnnamedFileFault.h"
#include "Unprivileged.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;

struct TempDir {
    TempDir() {
        char name[] = "/tmp/nalout-writing-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;  // a directory left behind under /tmp fails no test
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::vector<std::string> kSources = {std::string(NALOUT_SOURCE_DIR) + "/data/uttype.xml"};
const std::vector<std::string> kOtherSources = {nalout_test::dataFile("sources/base.xml")};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using nalout_test::namesIn;

// What stands at a path, as far as a compile could change it: its kind, inode,
// device number, and a link's target.
std::string standing(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return "nothing";
    }
    std::ostringstream text;
    text << std::oct << (status.st_mode & S_IFMT) << std::dec << " inode " << status.st_ino << " rdev "
         << status.st_rdev;
    if (S_ISLNK(status.st_mode)) {
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        text << " -> " << std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    return text.str();
}

using nalout_test::boundSocket;

std::vector<const char*> cSources(const std::vector<std::string>& sources) {
    std::vector<const char*> list;
    for (const std::string& source : sources) {
        list.push_back(source.c_str());
    }
    list.push_back(nullptr);
    return list;
}

// Compiles to database in C++ and in C: each returns -1 with errno `error`, and
// leaves what stands there and the directory's names as they were. The sources
// would log a line (one is missing) if they were read: they are not.
void expectRefused(const std::string& database, int error) {
    const std::vector<std::string> sources = {kSources[0], database + ".missing.xml"};
    const std::string before = standing(database);
    const std::string directory = database.substr(0, database.rfind('/'));
    const std::vector<std::string> names = namesIn(directory);
    nalout_test::SyslogCapture log;
    errno = 0;
    EXPECT_EQ(NALOUTTypeDatabase::compile(&sources, database), -1);
    EXPECT_EQ(errno, error) << std::strerror(errno);
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBCompile(cSources(sources).data(), database.c_str()), -1);
    EXPECT_EQ(errno, error) << std::strerror(errno);
    EXPECT_EQ(standing(database), before);
    EXPECT_EQ(namesIn(directory), names);
    EXPECT_TRUE(log.lines().empty()) << "refused before the sources are read";
}

// A directory, a FIFO or a socket at the path is refused, and stays.
TEST(CompileOutput, RefusesWhatIsNeitherAFileNorALink) {
    TempDir dir;
    const std::string directory = dir.path + "/directory.db";
    const std::string fifo = dir.path + "/fifo.db";
    const std::string socketPath = dir.path + "/socket.db";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int bound = boundSocket(socketPath);
    ASSERT_GE(bound, 0) << std::strerror(errno);
    {
        SCOPED_TRACE("a directory");
        expectRefused(directory, EISDIR);
        EXPECT_EQ(namesIn(directory), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("a FIFO");
        expectRefused(fifo, EEXIST);
    }
    {
        SCOPED_TRACE("a socket");
        expectRefused(socketPath, EEXIST);
    }
    close(bound);
}

// What takes the path's place while the new file is written is left there too:
// a FIFO made at the path once the file is written in full (at its sync), where
// there was nothing or an older database, stays, the same FIFO, and nothing is
// left beside it.
std::string gTakenPlace;

void takeThePlace() {
    unlink(gTakenPlace.c_str());
    mkfifo(gTakenPlace.c_str(), 0644);
}

TEST(CompileOutput, RefusesWhatTakesThePlaceWhileItIsWritten) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older database there before" : "nothing there before");
        TempDir dir;
        gTakenPlace = dir.path + "/types.db";
        nalout_test::SyslogCapture log;
        if (older) {
            ASSERT_EQ(NALOUTTypeDatabase::compile(&kOtherSources, gTakenPlace), 0);
        }
        nalout_test::fsyncCalls.runAt(1, takeThePlace);
        errno = 0;
        EXPECT_EQ(NALOUTTypeDatabase::compile(&kSources, gTakenPlace), -1);
        EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
        EXPECT_GE(nalout_test::fsyncCalls.disarm(), 1);
        struct stat status;
        ASSERT_EQ(lstat(gTakenPlace.c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
        EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"types.db"});
    }
}

// Device nodes, made in a private tmpfs (root, in a child with a mount namespace
// of its own), are refused the same way.
TEST(CompileOutput, RefusesDevices) {
    NALOUT_SKIP_UNLESS(geteuid() == 0, "needs root, for device nodes in a private tmpfs");
    TempDir dir;
    const nalout_test::ChildRun run = nalout_test::runInChild("", [&dir] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("nalout-devices", dir.path.c_str(), "tmpfs", 0, nullptr) != 0) {
            return 77;
        }
        const std::string character = dir.path + "/char.db";
        const std::string block = dir.path + "/block.db";
        if (mknod(character.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) {
            return 78;
        }
        {
            SCOPED_TRACE("a character device");
            expectRefused(character, EEXIST);
        }
        {
            SCOPED_TRACE("a block device");
            expectRefused(block, EEXIST);
        }
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    NALOUT_SKIP_UNLESS(run.exitStatus != 77, "cannot mount a private tmpfs");
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
}

// A symbolic link at the path is replaced itself, as rename replaces it, whatever
// it points to, which is left as it was: an older database, nothing, a FIFO, a
// directory, the link itself.
struct LinkCase {
    const char* name;
    // Makes what the link at `link` points to, in dir; returns its path.
    std::function<std::string(const std::string& dir, const std::string& link)> make;
};

const LinkCase kLinkCases[] = {
    {"to an older database",
     [](const std::string& dir, const std::string&) {
         const std::string older = dir + "/older.db";
         EXPECT_EQ(NALOUTTypeDatabase::compile(&kOtherSources, older), 0);
         return older;
     }},
    {"dangling", [](const std::string& dir, const std::string&) { return dir + "/nowhere.db"; }},
    {"to a FIFO",
     [](const std::string& dir, const std::string&) {
         const std::string fifo = dir + "/fifo";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
         return fifo;
     }},
    {"to a directory",
     [](const std::string& dir, const std::string&) {
         const std::string directory = dir + "/directory";
         EXPECT_EQ(mkdir(directory.c_str(), 0755), 0);
         return directory;
     }},
    {"to itself", [](const std::string&, const std::string& link) { return link; }},
};

TEST(CompileOutput, ReplacesASymbolicLinkNotWhatItPointsTo) {
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.name);
        for (const bool throughC : {false, true}) {
            SCOPED_TRACE(throughC ? "C" : "C++");
            TempDir dir;
            const std::string database = dir.path + "/types.db";
            nalout_test::SyslogCapture log;
            const std::string target = c.make(dir.path, database);
            ASSERT_EQ(symlink(target.c_str(), database.c_str()), 0);
            const std::string targetBefore = target == database ? std::string() : standing(target);
            // The bytes of a regular file only: opening the FIFO would wait for a writer.
            struct stat pointed;
            const bool regular = target != database && stat(target.c_str(), &pointed) == 0 && S_ISREG(pointed.st_mode);
            const std::string targetBytes = regular ? readFile(target) : std::string();
            const std::vector<std::string> names = namesIn(dir.path);
            const int result = throughC ? NALOUTTypeDBCompile(cSources(kSources).data(), database.c_str())
                                        : NALOUTTypeDatabase::compile(&kSources, database);
            EXPECT_EQ(result, 0) << std::strerror(errno);
            struct stat status;
            ASSERT_EQ(lstat(database.c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode)) << "the link itself is replaced";
            EXPECT_EQ(status.st_mode & 07777, 0644u);
            EXPECT_NE(NALOUTTypeDatabase::open(database, &kSources), nullptr) << "a fresh database";
            if (target != database) {
                EXPECT_EQ(standing(target), targetBefore);
            }
            if (regular) {
                EXPECT_EQ(readFile(target), targetBytes);
            }
            EXPECT_EQ(namesIn(dir.path), names) << "nothing added beside";
        }
    }
}

// A compile killed once its file is written in full, just before the file is
// synced and put in place (SIGKILL, which nothing can catch), leaves the
// directory exactly as it was: nothing at the path, or the older database,
// unchanged; no temporary file.
TEST(CompileOutput, KilledWhileWritingLeavesNothing) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "over an older database" : "nothing there");
        TempDir dir;
        const std::string database = dir.path + "/types.db";
        nalout_test::SyslogCapture log;
        if (older) {
            ASSERT_EQ(NALOUTTypeDatabase::compile(&kOtherSources, database), 0);
        }
        const std::string before = readFile(database);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            nalout_test::fsyncCalls.killAt(1);
            NALOUTTypeDatabase::compile(&kSources, database);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
        EXPECT_EQ(namesIn(dir.path), older ? std::vector<std::string>{"types.db"} : std::vector<std::string>{});
        EXPECT_EQ(readFile(database), before);
    }
}

// Where the file system refuses unnamed temporary files, a named one beside the
// path is written, synced and renamed into place: the same database, and nothing
// left beside it; a failure on the way removes it.
TEST(CompileOutput, WithoutUnnamedFilesANamedOneServes) {
    TempDir dir;
    const std::string database = dir.path + "/types.db";
    nalout_test::SyslogCapture log;
    ASSERT_EQ(NALOUTTypeDatabase::compile(&kSources, database), 0);
    const std::string unnamedWay = readFile(database);
    ASSERT_EQ(unlink(database.c_str()), 0);

    nalout_test::unnamedFiles.refuse(true);
    EXPECT_EQ(NALOUTTypeDatabase::compile(&kSources, database), 0);
    EXPECT_GE(nalout_test::unnamedFiles.refused(), 1);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"types.db"});
    EXPECT_EQ(readFile(database).size(), unnamedWay.size());
    EXPECT_NE(NALOUTTypeDatabase::open(database, &kSources), nullptr);

    // Over it again, the sync failing: the older file stays, nothing beside it.
    const std::string before = readFile(database);
    nalout_test::fsyncCalls.failAt(1, EIO);
    errno = 0;
    EXPECT_EQ(NALOUTTypeDatabase::compile(&kOtherSources, database), -1);
    EXPECT_EQ(errno, EIO);
    nalout_test::fsyncCalls.disarm();
    nalout_test::unnamedFiles.refuse(false);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"types.db"});
    EXPECT_EQ(readFile(database), before);
}

// Where the unnamed file cannot be linked into place (no /proc, and no privilege
// to link it by its descriptor), its bytes go to a named file instead: in a mount
// namespace whose /proc is an empty tmpfs, without the capability to link a
// descriptor (root, in a child).
TEST(CompileOutput, WithoutProcNorPrivilegeANamedOneServes) {
    NALOUT_SKIP_UNLESS(geteuid() == 0, "needs root, for a mount namespace without /proc");
    TempDir dir;
    const std::string database = dir.path + "/types.db";
    const nalout_test::ChildRun run = nalout_test::runInChild("", [&database] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("nalout-no-proc", "/proc", "tmpfs", 0, nullptr) != 0) {
            return 77;
        }
        if (!nalout_test::dropPermissionOverrides()) {
            return 78;
        }
        nalout_test::SyslogCapture log;
        const int result = NALOUTTypeDatabase::compile(&kSources, database);
        return result == 0 ? 0 : 10 + errno;
    });
    NALOUT_SKIP_UNLESS(run.exitStatus != 77 && run.exitStatus != 78, "cannot make a namespace without /proc");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"types.db"});
    nalout_test::SyslogCapture log;
    EXPECT_NE(NALOUTTypeDatabase::open(database, &kSources), nullptr);
}

}  // namespace
