// SPDX-License-Identifier: MIT
// The paths the tool is given, of every kind: a --files-from list, identify's
// files, a --file source, a --cache database, compile's --output and sources.
// Each kind gets its answer or a located message with the documented status,
// never a hang (a run is ended after a few seconds) and never a change to what
// stands at the path but where the documentation says (compile writes where
// nothing stands, and replaces a symbolic link itself).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Prerequisites.h"
#include "TestPaths.h"
#include "ToolRun.h"
#include "Unprivileged.h"

namespace {

using nalout_test::ChildRun;
using nalout_test::dataFile;

// Longer than any run needs: a run still going then waits for something that
// never comes.
constexpr unsigned kHangSeconds = 20;

const std::vector<std::string> kSources{"-q", "--file", dataFile("content/detection.xml")};

class ScratchDirectory {
  public:
    ScratchDirectory() {
        char name[] = "/tmp/nalout-tool-paths.XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
    }
    ~ScratchDirectory() { EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0); }
    std::string path;
};

// The tool with the test's sources (or those given), then args; where asked and
// the test runs as root, without the capabilities that pass over file
// permissions. Ended by SIGALRM (exit status -1) if it hangs.
ChildRun runTool(const std::vector<std::string>& args, bool unprivileged = false,
                 const std::vector<std::string>& sources = kSources) {
    std::vector<std::string> all = sources;
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv{const_cast<char*>(NALOUT_TOOL_PATH)};
    for (const std::string& arg : all) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return nalout_test::runInChild("", [&argv, unprivileged] {
        if (unprivileged && geteuid() == 0 && !nalout_test::dropPermissionOverrides()) {
            return 125;
        }
        alarm(kHangSeconds);
        execv(NALOUT_TOOL_PATH, argv.data());
        return 127;
    });
}

// What stands at a path, as lstat tells it (the link itself for a link).
struct Standing {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    off_t size = 0;
    bool operator==(const Standing& other) const {
        return exists == other.exists && mode == other.mode && inode == other.inode && size == other.size;
    }
};

Standing standingAt(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return Standing{};
    }
    return Standing{true, status.st_mode, status.st_ino, status.st_size};
}

// One of every kind of path, made in a scratch directory (the device is the
// machine's /dev/null, only ever looked at).
struct PathKinds {
    ScratchDirectory scratch;
    std::string missing = scratch.path + "/missing";
    std::string directory = scratch.path + "/directory";
    std::string fifo = scratch.path + "/fifo";
    std::string socket = scratch.path + "/socket";
    std::string device = "/dev/null";
    std::string dangling = scratch.path + "/dangling";
    std::string loop = scratch.path + "/loop";
    std::string unreadable = scratch.path + "/unreadable";
    std::string unwritable = scratch.path + "/unwritable";  // a directory of mode 0555
    std::string tooLong = std::string(64 * 1024, 'a');
    int socketFd = -1;

    PathKinds() {
        EXPECT_EQ(chmod(scratch.path.c_str(), 0755), 0);
        EXPECT_EQ(mkdir(directory.c_str(), 0755), 0);
        EXPECT_EQ(mkdir(unwritable.c_str(), 0555), 0);
        EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        EXPECT_EQ(symlink((scratch.path + "/nowhere").c_str(), dangling.c_str()), 0);
        EXPECT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
        std::ofstream(unreadable) << "a.jpg\n";
        EXPECT_EQ(chmod(unreadable.c_str(), 0), 0);
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(socket.size(), sizeof address.sun_path);
        socket.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~PathKinds() { close(socketFd); }
};

struct Expected {
    const char* kind;
    std::string path;
    int exitStatus;
    std::string out;
    std::string err;
    bool unprivileged = false;
};

void expectEach(const std::vector<Expected>& cases, const std::vector<std::string>& before,
                const std::vector<std::string>& after) {
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.kind);
        const Standing standing = standingAt(c.path);
        std::vector<std::string> args = before;
        args.push_back(c.path);
        args.insert(args.end(), after.begin(), after.end());
        const ChildRun run = runTool(args, c.unprivileged);
        if (run.exitStatus == 125) {
            ADD_FAILURE() << "cannot give up the capabilities that pass over file permissions";
            continue;
        }
        EXPECT_EQ(run.exitStatus, c.exitStatus) << "-1: still running after " << kHangSeconds << " s";
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(standingAt(c.path), standing) << "what stands at the path changed";
    }
}

// Whether the tool, run unprivileged as runTool runs it, is refused the file, as
// the test needs.
bool refusedUnprivileged(const std::string& path) {
    const ChildRun run = nalout_test::runInChild("", [&path] {
        if (geteuid() == 0 && !nalout_test::dropPermissionOverrides()) {
            return 2;
        }
        if (access(NALOUT_TOOL_PATH, X_OK) != 0) {
            return 3;
        }
        return access(path.c_str(), R_OK) == 0 ? 1 : 0;
    });
    return run.exitStatus == 0;
}

std::string located(const std::string& path, const std::string& reason) {
    return "nalotalven-uttype: " + path + ": " + reason + "\n";
}

// The case of a file the tool, run unprivileged, may not read: its located
// message and status 2; a failure where it may read it after all.
void addNoPermission(std::vector<Expected>& cases, const std::string& unreadable) {
    if (refusedUnprivileged(unreadable)) {
        cases.push_back({"no permission", unreadable, 2, "", located(unreadable, "Permission denied"), true});
    } else {
        ADD_FAILURE() << "the unprivileged tool may read " << unreadable << " (or not run): not checked";
    }
}

// A list is a regular file or a pipe. What is not is refused unread, before any
// answer; a FIFO that nobody writes to is an empty list at once, not a wait for a
// writer.
TEST(ToolFilesFromPaths, EveryKindOfPath) {
    PathKinds paths;
    const std::string notAList = ", not a list of names: a regular file or a pipe is read";
    std::vector<Expected> cases{
        {"missing", paths.missing, 2, "", located(paths.missing, "No such file or directory")},
        {"directory", paths.directory, 2, "", located(paths.directory, "Is a directory")},
        {"FIFO without a writer", paths.fifo, 0, "", ""},
        {"socket", paths.socket, 2, "", located(paths.socket, "a socket" + notAList)},
        {"device", paths.device, 2, "", located(paths.device, "a character device" + notAList)},
        {"dangling link", paths.dangling, 2, "", located(paths.dangling, "No such file or directory")},
        {"link loop", paths.loop, 2, "", located(paths.loop, "Too many levels of symbolic links")},
        {"path of 64 KiB", paths.tooLong, 2, "", located(paths.tooLong, "File name too long")},
    };
    addNoPermission(cases, paths.unreadable);
    expectEach(cases, {"type-of", "--files-from"}, {});
    expectEach(cases, {"identify", "--files-from"}, {});
}

// identify looks at every kind of file: a regular file is read, anything else
// is named by its kind, never opened; what cannot be looked at is reported and
// the others are answered.
TEST(ToolIdentifyPaths, EveryKindOfPath) {
    PathKinds paths;
    const auto answer = [](const std::string& path, const std::string& mime) { return path + "\t" + mime + "\n"; };
    std::vector<Expected> cases{
        {"missing", paths.missing, 2, "", located(paths.missing, "No such file or directory")},
        {"directory", paths.directory, 0, answer(paths.directory, "inode/directory"), ""},
        {"FIFO without a writer", paths.fifo, 0, answer(paths.fifo, "inode/fifo"), ""},
        {"socket", paths.socket, 0, answer(paths.socket, "inode/socket"), ""},
        {"device", paths.device, 0, answer(paths.device, "inode/chardevice"), ""},
        {"dangling link", paths.dangling, 0, answer(paths.dangling, "inode/symlink"), ""},
        {"link loop", paths.loop, 0, answer(paths.loop, "inode/symlink"), ""},
        {"path of 64 KiB", paths.tooLong, 2, "", located(paths.tooLong, "File name too long")},
    };
    addNoPermission(cases, paths.unreadable);
    expectEach(cases, {"identify", "--mime"}, {});
}

// With --encoding too: what is not a regular file is "binary", still never
// opened (a FIFO without a writer would hang the run), and what cannot be
// looked at or read gets its located message and no line.
TEST(ToolIdentifyPaths, EncodingOfEveryKindOfPath) {
    PathKinds paths;
    const auto answer = [](const std::string& path, const std::string& mime) {
        return path + "\t" + mime + "; charset=binary\n";
    };
    std::vector<Expected> cases{
        {"missing", paths.missing, 2, "", located(paths.missing, "No such file or directory")},
        {"directory", paths.directory, 0, answer(paths.directory, "inode/directory"), ""},
        {"FIFO without a writer", paths.fifo, 0, answer(paths.fifo, "inode/fifo"), ""},
        {"socket", paths.socket, 0, answer(paths.socket, "inode/socket"), ""},
        {"device", paths.device, 0, answer(paths.device, "inode/chardevice"), ""},
        {"dangling link", paths.dangling, 0, answer(paths.dangling, "inode/symlink"), ""},
    };
    addNoPermission(cases, paths.unreadable);
    expectEach(cases, {"identify", "--mime", "--encoding"}, {});
}

// The sources without -q, whose diagnostics are the located messages.
const std::vector<std::string> kLoud{"--file", dataFile("content/detection.xml")};
const std::string kAnswer = "a.alp\torg.freedesktop.mime.application.x-alpha\n";

// The cases with the no-permission one added where the unprivileged tool is
// refused the file.
std::vector<Expected> withNoPermission(std::vector<Expected> cases, const std::string& unreadable, int exitStatus,
                                       const std::string& out, const std::string& err) {
    if (refusedUnprivileged(unreadable)) {
        cases.push_back({"no permission", unreadable, exitStatus, out, err, true});
    } else {
        ADD_FAILURE() << "the unprivileged tool may read " << unreadable << " (or not run): not checked";
    }
    return cases;
}

// A --file source of every kind: what is neither a regular file, a directory nor
// a pipe is skipped unopened, with its kind; what cannot be looked at or opened
// with the system's reason; each one line, as a missing source's, then the
// answers from the others and status 2. An empty directory is a source that
// gives nothing, warned about.
TEST(ToolSourcePaths, EveryKindOfPath) {
    PathKinds paths;
    const auto skipped = [](const std::string& path, const std::string& reason) {
        return "nalotalven-uttype: " + path + ": error: skipped type declaration source " + path + ": " + reason + "\n";
    };
    const std::string notRead = "not a regular file or a directory";
    const std::vector<Expected> cases = withNoPermission(
        {
            {"missing", paths.missing, 2, kAnswer, skipped(paths.missing, "No such file or directory")},
            {"directory", paths.directory, 0, kAnswer,
             "nalotalven-uttype: " + paths.directory + ": warning: empty directory: no declaration file read\n"},
            {"FIFO without a writer", paths.fifo, 2, kAnswer, skipped(paths.fifo, notRead + " (a FIFO)")},
            {"socket", paths.socket, 2, kAnswer, skipped(paths.socket, notRead + " (a socket)")},
            {"device", paths.device, 2, kAnswer, skipped(paths.device, notRead + " (a character device)")},
            {"dangling link", paths.dangling, 2, kAnswer, skipped(paths.dangling, "No such file or directory")},
            {"link loop", paths.loop, 2, kAnswer, skipped(paths.loop, "Too many levels of symbolic links")},
            {"path of 64 KiB", paths.tooLong, 2, kAnswer, skipped(paths.tooLong, "File name too long")},
        },
        paths.unreadable, 2, kAnswer, skipped(paths.unreadable, "Permission denied"));
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.kind);
        const Standing standing = standingAt(c.path);
        const ChildRun run = runTool({"--file", c.path, "type-of", "a.alp"}, c.unprivileged, kLoud);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << "-1: still running after " << kHangSeconds << " s";
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(standingAt(c.path), standing) << "what stands at the path changed";
    }
}

// A --cache database of every kind: what is not a regular file is never opened;
// each is named, with why it is not used, and the sources answer (status 0).
TEST(ToolCachePaths, EveryKindOfPath) {
    PathKinds paths;
    const auto notUsed = [](const std::string& path, const std::string& why) {
        return "nalotalven-uttype: " + path + ": warning: compiled type database " + why + "; reading the sources\n";
    };
    const std::string notRegular = "is not a regular file";
    const std::string cannot = "cannot be opened: ";
    std::vector<Expected> cases = withNoPermission(
        {
            {"missing", paths.missing, 0, kAnswer, notUsed(paths.missing, cannot + "No such file or directory")},
            {"directory", paths.directory, 0, kAnswer, notUsed(paths.directory, notRegular)},
            {"FIFO without a writer", paths.fifo, 0, kAnswer, notUsed(paths.fifo, notRegular)},
            {"socket", paths.socket, 0, kAnswer, notUsed(paths.socket, notRegular)},
            {"device", paths.device, 0, kAnswer, notUsed(paths.device, notRegular)},
            {"dangling link", paths.dangling, 0, kAnswer,
             notUsed(paths.dangling, cannot + "No such file or directory")},
            {"link loop", paths.loop, 0, kAnswer, notUsed(paths.loop, cannot + "Too many levels of symbolic links")},
            {"path of 64 KiB", paths.tooLong, 0, kAnswer, notUsed(paths.tooLong, cannot + "File name too long")},
        },
        paths.unreadable, 0, kAnswer, notUsed(paths.unreadable, cannot + "Permission denied"));
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.kind);
        const Standing standing = standingAt(c.path);
        const ChildRun run = runTool({"--cache", c.path, "type-of", "a.alp"}, c.unprivileged, kLoud);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << "-1: still running after " << kHangSeconds << " s";
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(standingAt(c.path), standing) << "what stands at the path changed";
    }
}

// compile's --output of every kind. Written (0) where nothing stands and over a
// symbolic link, which is replaced itself, dangling or a loop; a directory, a
// FIFO, a socket or a device is refused and stays (2), as does a path that cannot
// be made. The device is a node in a private tmpfs (root, in a mount namespace of
// its own): compile never writes to one of the machine's.
struct OutputCase {
    const char* kind;
    std::string path;
    int exitStatus;
    std::string err;
    bool written;  // a regular file stands there after, else what stood there stays
    bool unprivileged = false;
};

// What --output refuses, as the tool says it.
std::string notReplaced(const std::string& path, const char* kind) {
    return "nalotalven-uttype: compile: " + path + ": not a regular file (" + kind +
           "): only a regular file or a symbolic link is replaced\n";
}

TEST(ToolOutputPaths, EveryKindOfPath) {
    PathKinds paths;
    const auto failed = [](const std::string& path, const std::string& reason) {
        return "nalotalven-uttype: compile: " + path + ": " + reason + "\n";
    };
    const std::string forbidden = paths.unwritable + "/types.db";
    std::vector<OutputCase> cases{
        {"missing", paths.missing, 0, "", true},
        {"directory", paths.directory, 2, failed(paths.directory, "Is a directory"), false},
        {"FIFO without a writer", paths.fifo, 2, notReplaced(paths.fifo, "a FIFO"), false},
        {"socket", paths.socket, 2, notReplaced(paths.socket, "a socket"), false},
        {"dangling link", paths.dangling, 0, "", true},
        {"link loop", paths.loop, 0, "", true},
        {"path of 64 KiB", paths.tooLong, 2, failed(paths.tooLong, "File name too long"), false},
    };
    if (geteuid() == 0) {
        cases.push_back({"no permission", forbidden, 2, failed(forbidden, "Permission denied"), false, true});
    }
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const Standing standing = standingAt(c.path);
        const ChildRun run = runTool({"compile", "--output", c.path}, c.unprivileged);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << "-1: still running after " << kHangSeconds << " s";
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        const Standing after = standingAt(c.path);
        if (c.written) {
            EXPECT_TRUE(after.exists && S_ISREG(after.mode)) << "a database stands there";
        } else {
            EXPECT_EQ(after, standing) << "what stands at the path changed";
        }
    }
    EXPECT_EQ(standingAt(paths.scratch.path + "/nowhere"), Standing{}) << "the dangling link's target";
}

TEST(ToolOutputPaths, DeviceInAPrivateTmpfs) {
    NALOUT_SKIP_UNLESS(geteuid() == 0, "needs root, for a device node in a private tmpfs");
    ScratchDirectory scratch;
    const std::string node = scratch.path + "/null";
    std::vector<std::string> all = kSources;
    for (const char* arg : {"compile", "--output"}) {
        all.push_back(arg);
    }
    all.push_back(node);
    std::vector<char*> argv{const_cast<char*>(NALOUT_TOOL_PATH)};
    for (const std::string& arg : all) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // In the namespace: the node made, the tool run, the node looked at again
    // (99 when it changed).
    const ChildRun run = nalout_test::runInChild("", [&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("nalout-device", scratch.path.c_str(), "tmpfs", 0, nullptr) != 0 ||
            mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            return 77;
        }
        const Standing before = standingAt(node);
        const pid_t tool = fork();
        if (tool == 0) {
            alarm(kHangSeconds);
            execv(NALOUT_TOOL_PATH, argv.data());
            _exit(127);
        }
        int status = 0;
        if (waitpid(tool, &status, 0) != tool) {
            return 98;
        }
        if (!(standingAt(node) == before)) {
            return 99;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 97;
    });
    NALOUT_SKIP_UNLESS(run.exitStatus != 77, "cannot mount a private tmpfs");
    EXPECT_EQ(run.exitStatus, 2) << "99: the node changed; 97: the tool did not end by itself";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, notReplaced(node, "a character device"));
}

// A --file source of compile that it cannot read is trouble before anything is
// read or written: 2, one line naming it, and nothing at the output.
TEST(ToolCompileSourcePaths, EveryKindOfPath) {
    PathKinds paths;
    const auto refused = [](const std::string& path, const std::string& reason) {
        return "nalotalven-uttype: compile: source " + path + ": " + reason + "; nothing written\n";
    };
    const std::string notRead = "not a regular file or a directory";
    const std::vector<Expected> cases = withNoPermission(
        {
            {"missing", paths.missing, 2, "", refused(paths.missing, "No such file or directory")},
            {"FIFO without a writer", paths.fifo, 2, "", refused(paths.fifo, notRead + " (a FIFO)")},
            {"socket", paths.socket, 2, "", refused(paths.socket, notRead + " (a socket)")},
            {"device", paths.device, 2, "", refused(paths.device, notRead + " (a character device)")},
            {"dangling link", paths.dangling, 2, "", refused(paths.dangling, "No such file or directory")},
            {"link loop", paths.loop, 2, "", refused(paths.loop, "Too many levels of symbolic links")},
            {"path of 64 KiB", paths.tooLong, 2, "", refused(paths.tooLong, "File name too long")},
        },
        paths.unreadable, 2, "", refused(paths.unreadable, "Permission denied"));
    ScratchDirectory out;
    ASSERT_EQ(chmod(out.path.c_str(), 0777), 0);
    const std::string database = out.path + "/types.db";
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.kind);
        const Standing standing = standingAt(c.path);
        const ChildRun run = runTool({"--file", c.path, "compile", "--output", database}, c.unprivileged, kLoud);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << "-1: still running after " << kHangSeconds << " s";
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(standingAt(c.path), standing) << "what stands at the path changed";
        EXPECT_EQ(standingAt(database), Standing{}) << "nothing written";
    }
}

// A list read from a pipe, as a shell's <(...) gives it: its names are answered.
TEST(ToolFilesFromPaths, PipeWithAWriter) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string names = "a.alp\nb.alp\n";
    ASSERT_EQ(write(ends[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
    ASSERT_EQ(close(ends[1]), 0);
    const ChildRun run = runTool({"type-of", "--files-from", "/dev/fd/" + std::to_string(ends[0])});
    close(ends[0]);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out,
              "a.alp\torg.freedesktop.mime.application.x-alpha\nb.alp\torg.freedesktop.mime.application.x-alpha\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
