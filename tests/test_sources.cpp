// SPDX-License-Identifier: MIT
// A registry read from several sources: files and directories of files, merged in
// order, a failing file skipped, and everything linked once across files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BoundSocket.h"
#include "ChildProcess.h"
#include "DirectoryReadFault.h"
#include "LogExpect.h"
#include "NALOUTTypeMapping.h"
#include "Prerequisites.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

bool operator==(const NALOUTSourceReport& a, const NALOUTSourceReport& b) {
    return a.path == b.path && a.loaded == b.loaded && a.declarations == b.declarations && a.read == b.read;
}

void PrintTo(const NALOUTSourceReport& report, std::ostream* out) {
    *out << "{" << report.path << (report.loaded ? ", loaded, " : ", not loaded, ") << report.declarations
         << (report.read ? ", read}" : ", not read}");
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

namespace {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTSourceReport;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::err;
using nalout_test::LogLine;
using nalout_test::missingTypeWarning;
using nalout_test::skippedSource;
using nalout_test::SyslogCapture;

std::string source(const std::string& name) {
    return nalout_test::dataFile("sources/" + name);
}

// What one type should answer: its description and extension collection.
struct Answer {
    std::string id;
    std::string desc;
    std::string exts;
};

struct SourcesCase {
    const char* name;
    std::vector<std::string> sources;
    bool valid;
    std::vector<NALOUTSourceReport> reports;
    std::vector<LogLine> log;
    std::vector<Answer> present;
    std::vector<std::string> absent;
};

void PrintTo(const SourcesCase& c, std::ostream* out) {
    *out << c.name;
}

class SourceLists : public testing::TestWithParam<SourcesCase> {};

TEST_P(SourceLists, MergeInOrderSkipWhatFailsAndLinkAcrossFiles) {
    const SourcesCase& c = GetParam();
    SyslogCapture log;
    const NALOUTTypeMapping registry(c.sources);
    EXPECT_EQ(log.lines(), c.log);
    EXPECT_EQ(registry.isValid(), c.valid);
    EXPECT_EQ(registry.getSourceReports(), c.reports);
    for (const Answer& answer : c.present) {
        EXPECT_EQ(registry.getTypes().count(answer.id), 1u) << answer.id;
        EXPECT_EQ(registry.getTypeDesc(answer.id), answer.desc) << answer.id;
        EXPECT_EQ(registry.getTypeExts(answer.id), answer.exts) << answer.id;
    }
    for (const std::string& id : c.absent) {
        EXPECT_EQ(registry.getTypes().count(id), 0u) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceLists,
    testing::Values(
        // A later file replaces test.shared wholesale; test.child links to a type of the other file.
        SourcesCase{
            "LaterFileOverrides",
            {source("base.xml"), source("override.xml")},
            true,
            {{source("base.xml"), true, 2, true}, {source("override.xml"), true, 2, true}},
            {},
            {{"test.base", "Base", "b s2 c"}, {"test.shared", "Second shared", "s2 c"}, {"test.child", "Child", "c"}},
            {}},
        SourcesCase{"OrderDecides",
                    {source("override.xml"), source("base.xml")},
                    true,
                    {{source("override.xml"), true, 2, true}, {source("base.xml"), true, 2, true}},
                    {},
                    {{"test.base", "Base", "b s1 c"}, {"test.shared", "First shared", "s1 c"}},
                    {}},
        // Alone, the file names a type nobody declares: the warning comes only then.
        SourcesCase{"MissingTypeWhenNoneDeclares",
                    {source("override.xml")},
                    true,
                    {{source("override.xml"), true, 2, true}},
                    {missingTypeWarning("test.base")},
                    {{"test.shared", "Second shared", "s2 c"}},
                    {"test.base"}},
        // Byte order of names (9-late after 30-nested), only *.xml and *.plist, no dot
        // files, no descent into a subdirectory, which is skipped as not a regular file.
        SourcesCase{"Directory",
                    {source("base.xml"), source("dir")},
                    false,
                    {{source("base.xml"), true, 2, true},
                     {source("dir/10-first.xml"), true, 1, true},
                     {source("dir/20-second.plist"), true, 1, true},
                     {source("dir/30-nested.xml"), false, 0, false},
                     {source("dir/9-late.xml"), true, 1, true}},
                    {skippedSource(source("dir/30-nested.xml"), "not a regular file")},
                    {{"test.base", "Base", "b d9 d2 s1"},
                     {"test.dir.first", "Late first", "d9 d2"},
                     {"test.dir.second", "Dir second", "d2"}},
                    {"test.hidden", "test.notes", "test.inner"}},
        SourcesCase{"DirectoryWithTrailingSlash",
                    {source("dir/")},
                    false,
                    {{source("dir/10-first.xml"), true, 1, true},
                     {source("dir/20-second.plist"), true, 1, true},
                     {source("dir/30-nested.xml"), false, 0, false},
                     {source("dir/9-late.xml"), true, 1, true}},
                    {skippedSource(source("dir/30-nested.xml"), "not a regular file"), missingTypeWarning("test.base")},
                    {{"test.dir.first", "Late first", "d9 d2"}},
                    {}},
        // The broken file keeps nothing, not even its well-formed first declaration.
        SourcesCase{"BrokenFileInTheMiddle",
                    {source("base.xml"), source("broken.xml"), source("override.xml")},
                    false,
                    {{source("base.xml"), true, 2, true},
                     {source("broken.xml"), false, 0, true},
                     {source("override.xml"), true, 2, true}},
                    {err("expect id being string\n"), err("error parsing content type node\n"),
                     skippedSource(source("broken.xml"), "failed to load")},
                    {{"test.base", "Base", "b s2 c"}, {"test.child", "Child", "c"}},
                    {"test.lost", "test.malformed"}},
        SourcesCase{"MissingSource",
                    {source("base.xml"), source("absent.xml"), source("base.xml/below")},
                    false,
                    {{source("base.xml"), true, 2, true},
                     {source("absent.xml"), false, 0, false},
                     {source("base.xml/below"), false, 0, false}},
                    {skippedSource(source("absent.xml"), "No such file or directory"),
                     skippedSource(source("base.xml/below"), "Not a directory")},
                    {{"test.base", "Base", "b s1"}},
                    {}},
        SourcesCase{"NoSources", {}, true, {}, {}, {}, {"test.base"}}),
    [](const testing::TestParamInfo<SourcesCase>& info) { return std::string(info.param.name); });

// A scratch directory, removed with everything in it.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        char name[] = "/tmp/nalout-sources.XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
    }
    ~ScratchDirectory() { EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0); }
    std::string path;
};

TEST(SourceDirectories, EmptyDirectoryLoadsNothingAndIsValid) {
    ScratchDirectory empty;
    SyslogCapture log;
    const NALOUTTypeMapping registry(std::vector<std::string>{empty.path});
    EXPECT_TRUE(registry.isValid());
    EXPECT_TRUE(registry.getTypes().empty());
    EXPECT_TRUE(registry.getSourceReports().empty());
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

// A listing that fails part-way (readdir gives up with an error), at whichever
// call: the directory is skipped with the system's reason, never loaded from the
// entries read before the failure.
TEST(SourceDirectories, ListingThatFailsPartWayIsSkippedWhole) {
    ScratchDirectory dir;
    for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
        std::ifstream in(source("base.xml"), std::ios::binary);
        std::ofstream out(dir.path + "/" + name, std::ios::binary);
        out << in.rdbuf();
    }
    // ".", "..", three files, then the end of the listing.
    const long kListingCalls = 6;
    for (long failing = 1; failing <= kListingCalls; ++failing) {
        SCOPED_TRACE("readdir call " + std::to_string(failing) + " fails");
        SyslogCapture log;
        nalout_test::readdirCalls.failAt(failing, EIO);
        const NALOUTTypeMapping registry(std::vector<std::string>{dir.path});
        const long calls = nalout_test::readdirCalls.disarm();
        EXPECT_EQ(calls, failing);
        EXPECT_FALSE(registry.isValid());
        EXPECT_TRUE(registry.getTypes().empty());
        EXPECT_EQ(registry.getSourceReports(), (std::vector<NALOUTSourceReport>{{dir.path, false, 0, false}}));
        EXPECT_EQ(log.lines(), std::vector<LogLine>{skippedSource(dir.path, std::strerror(EIO))});
    }
    // Unharmed, the same listing loads all three.
    nalout_test::readdirCalls.failAt(kListingCalls + 1, EIO);
    const NALOUTTypeMapping registry(std::vector<std::string>{dir.path});
    EXPECT_EQ(nalout_test::readdirCalls.disarm(), kListingCalls);
    EXPECT_TRUE(registry.isValid());
    EXPECT_EQ(registry.getSourceReports().size(), 3u);
}

// Links to regular files are read like the files; a dangling link and a FIFO are
// skipped with their reasons.
TEST(SourceDirectories, EntriesThatAreNotRegularFiles) {
    ScratchDirectory dir;
    ASSERT_EQ(symlink(source("base.xml").c_str(), (dir.path + "/a-link.xml").c_str()), 0);
    ASSERT_EQ(symlink((dir.path + "/nowhere").c_str(), (dir.path + "/b-dangling.xml").c_str()), 0);
    ASSERT_EQ(mkfifo((dir.path + "/c-fifo.plist").c_str(), 0600), 0);
    SyslogCapture log;
    const NALOUTTypeMapping registry(std::vector<std::string>{dir.path});
    EXPECT_EQ(log.lines(),
              (std::vector<LogLine>{skippedSource(dir.path + "/b-dangling.xml", "No such file or directory"),
                                    skippedSource(dir.path + "/c-fifo.plist", "not a regular file")}));
    EXPECT_EQ(registry.getSourceReports(),
              (std::vector<NALOUTSourceReport>{{dir.path + "/a-link.xml", true, 2, true},
                                               {dir.path + "/b-dangling.xml", false, 0, false},
                                               {dir.path + "/c-fifo.plist", false, 0, false}}));
    EXPECT_EQ(registry.getTypeExts("test.base"), "b s1");
}

// A file the process may not read, named or inside a directory, is skipped with
// the system's reason before the reader sees it: one line, as for a missing file,
// and reported as not read. Run as an unprivileged user (in a child) when root.
TEST(SourceKinds, UnreadableFileIsSkippedLikeAMissingOne) {
    ScratchDirectory dir;
    const std::string unreadable = dir.path + "/a-unreadable.xml";
    {
        std::ifstream in(source("base.xml"), std::ios::binary);
        std::ofstream out(unreadable, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    // Worked out here: the unprivileged child may not read the library's sources,
    // where the logged line numbers are found.
    const std::vector<LogLine> expectedLog{skippedSource(unreadable, "Permission denied")};
    const nalout_test::ChildRun run = nalout_test::runInChild("", [&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            return 3;
        }
        if (access(unreadable.c_str(), R_OK) == 0) {
            return 4;  // still allowed (a capability): nothing to show
        }
        for (const std::vector<std::string>& sources :
             {std::vector<std::string>{unreadable}, std::vector<std::string>{dir.path}}) {
            SyslogCapture log;
            const NALOUTTypeMapping registry(sources);
            const bool skippedOnce = log.lines() == expectedLog;
            const bool reportedUnread =
                registry.getSourceReports() == std::vector<NALOUTSourceReport>{{unreadable, false, 0, false}};
            if (!skippedOnce || !reportedUnread || registry.isValid()) {
                return 1;
            }
        }
        return 0;
    });
    if (run.exitStatus == 3 || run.exitStatus == 4) {
        GTEST_SKIP() << "cannot run as a user who may not read the file";
    }
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

// A source read through a pipe (a shell's <(...), /dev/stdin) reaches the reader
// whole, with or without an observer: nothing may read ahead of libxml2.
TEST(SourceKinds, PipeLoadsTheSameWithAnObserver) {
    std::ifstream in(source("base.xml"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const bool observed : {false, true}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(ends[1]);
        std::vector<std::string> told;
        const std::vector<std::string> sources{"/dev/fd/" + std::to_string(ends[0])};
        const NALOUTTypeMapping registry =
            observed ? NALOUTTypeMapping(sources, [&told](const NALOUTDiagnostic& d) { told.push_back(d.message); })
                     : NALOUTTypeMapping(sources);
        close(ends[0]);
        EXPECT_TRUE(registry.isValid()) << (observed ? "observed" : "not observed");
        EXPECT_EQ(registry.getTypeExts("test.base"), "b s1") << (observed ? "observed" : "not observed");
        EXPECT_EQ(told, std::vector<std::string>{});
    }
}

using nalout_test::boundSocket;

// A source that is neither a regular file nor a directory nor a pipe is looked
// at, never opened: skipped with what it is, one line each, as a missing source
// is, told to an observer by the code of a source that is not a file to read, and
// reported as not read; the other sources load. A writer waiting for the FIFO's
// reader is still waiting after the load: nothing opened it (opening it would
// wait for a writer, or with one there read it).
TEST(SourceKinds, FifoAndSocketAreRefusedUnopened) {
    ScratchDirectory dir;
    const std::string fifo = dir.path + "/types-fifo.xml";
    const std::string socketPath = dir.path + "/types.sock";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int bound = boundSocket(socketPath);
    ASSERT_GE(bound, 0) << std::strerror(errno);
    std::atomic<bool> writerIn{false};
    std::thread writer([&fifo, &writerIn] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        writerIn = true;
        if (fd >= 0) {
            close(fd);
        }
    });
    const std::vector<std::string> sources{source("base.xml"), fifo, socketPath};
    for (const bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "observed" : "not observed");
        std::vector<NALOUTDiagnostic::Code> codes;
        SyslogCapture log;
        const NALOUTTypeMapping registry =
            observed ? NALOUTTypeMapping(sources, [&codes](const NALOUTDiagnostic& d) { codes.push_back(d.code); })
                     : NALOUTTypeMapping(sources);
        EXPECT_EQ(log.lines(),
                  (std::vector<LogLine>{skippedSource(fifo, "not a regular file or a directory (a FIFO)"),
                                        skippedSource(socketPath, "not a regular file or a directory (a socket)")}));
        EXPECT_EQ(registry.getSourceReports(),
                  (std::vector<NALOUTSourceReport>{
                      {source("base.xml"), true, 2, true}, {fifo, false, 0, false}, {socketPath, false, 0, false}}));
        EXPECT_FALSE(registry.isValid());
        EXPECT_EQ(registry.getTypeExts("test.base"), "b s1");
        if (observed) {
            EXPECT_EQ(codes, (std::vector<NALOUTDiagnostic::Code>{NALOUTDiagnostic::Code::SourceNotRegularFile,
                                                                  NALOUTDiagnostic::Code::SourceNotRegularFile}));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writerIn) << "the FIFO was opened for reading";
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // lets the writer go
    writer.join();
    close(reader);
    close(bound);
}

// Device nodes, made in a private tmpfs (root, in a child with a mount namespace
// of its own), are refused the same way.
TEST(SourceKinds, DevicesAreRefusedUnopened) {
    NALOUT_SKIP_UNLESS(geteuid() == 0, "needs root, for device nodes in a private tmpfs");
    ScratchDirectory dir;
    const nalout_test::ChildRun run = nalout_test::runInChild("", [&dir] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("nalout-devices", dir.path.c_str(), "tmpfs", 0, nullptr) != 0) {
            return 77;
        }
        const std::string character = dir.path + "/char.xml";
        const std::string block = dir.path + "/block.plist";
        if (mknod(character.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0 ||
            mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) {
            return 78;
        }
        SyslogCapture log;
        const NALOUTTypeMapping registry(std::vector<std::string>{character, block});
        const std::vector<LogLine> expected{
            skippedSource(character, "not a regular file or a directory (a character device)"),
            skippedSource(block, "not a regular file or a directory (a block device)")};
        const bool unread = registry.getSourceReports() ==
                            std::vector<NALOUTSourceReport>{{character, false, 0, false}, {block, false, 0, false}};
        return log.lines() == expected && unread ? 0 : 1;
    });
    NALOUT_SKIP_UNLESS(run.exitStatus != 77, "cannot mount a private tmpfs");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

// The path constructor keeps its all-or-nothing rule and reports its one file.
TEST(SourceReports, PathConstructorReportsItsFile) {
    SyslogCapture log;
    const NALOUTTypeMapping loaded(source("override.xml"));
    EXPECT_EQ(loaded.getSourceReports(), (std::vector<NALOUTSourceReport>{{source("override.xml"), true, 2, true}}));
    const NALOUTTypeMapping failed(source("broken.xml"));
    EXPECT_EQ(failed.getSourceReports(), (std::vector<NALOUTSourceReport>{{source("broken.xml"), false, 0, true}}));
    EXPECT_TRUE(failed.getTypes().empty());
    EXPECT_EQ(log.lines().back(), nalout_test::loadFailure());
}

// The same identifier declared twice in one file counts twice.
TEST(SourceReports, DeclarationsCountEachDeclaration) {
    const NALOUTTypeMapping registry(
        std::vector<std::string>{nalout_test::dataFile("reader/same_identifier_twice.xml")});
    ASSERT_EQ(registry.getSourceReports().size(), 1u);
    EXPECT_EQ(registry.getSourceReports()[0].declarations, 2u);
    EXPECT_EQ(registry.getTypes().size(), 1u);
}

// systemSources() names the fixed paths; which exist here does not matter.
TEST(SystemSources, DefaultFileFirstThenTheDropInDirectoryWhenItExists) {
    std::vector<std::string> sources = NALOUTTypeMapping::systemSources();
    // The platform's MIME package directories, where they exist, come before the
    // default file (their own order is tested with the package reader).
    while (!sources.empty() && sources[0].find("/share/mime/packages") != std::string::npos) {
        sources.erase(sources.begin());
    }
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources[0], "/usr/nalo/share/nalotalven/uttype.xml");
    std::vector<std::string> expected{"/usr/nalo/share/nalotalven/uttype.xml"};
    for (const char* directory : {"/usr/nalo/share/nalotalven/uttype.d", "/etc/nalotalven/uttype.d"}) {
        struct stat status;
        if (stat(directory, &status) == 0 && S_ISDIR(status.st_mode)) {
            expected.emplace_back(directory);
        }
    }
    EXPECT_EQ(sources, expected);
}

// Through run_with_default_file.sh: a regular file where the drop-in directory
// belongs is no source, even one holding declarations; the default file alone is
// read.
TEST(SystemSourcesDropIn, FileAtTheDropInPathIsNotRead) {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    if (fixture == nullptr || fixture[0] == '\0') {
        GTEST_SKIP() << "run through run_with_default_file.sh with a default file";
    }
    const std::string dropIn = "/usr/nalo/share/nalotalven/uttype.d";
    {
        std::ifstream in(source("override.xml"), std::ios::binary);
        std::ofstream out(dropIn, std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(out.good());
    }
    const std::vector<std::string> sources = NALOUTTypeMapping::systemSources();
    EXPECT_EQ(std::count(sources.begin(), sources.end(), "/usr/nalo/share/nalotalven/uttype.xml"), 1);
    EXPECT_EQ(std::count(sources.begin(), sources.end(), dropIn), 0);
    SyslogCapture log;
    const NALOUTTypeMapping registry(sources);
    EXPECT_TRUE(registry.isValid());
    EXPECT_EQ(registry.getTypeExts("test.base"), "b s1");
    EXPECT_EQ(registry.getTypeDesc("test.child"), "");
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
    EXPECT_EQ(std::remove(dropIn.c_str()), 0);
}

// Through run_with_default_file.sh with tests/data/yielding/own.xml: the library's
// own declarations give up, at load, what a newer platform package gives other
// types, and only they: the same declarations read from another file keep it all,
// and so does a type that a later file declares again.
TEST(OwnDeclarations, YieldToThePlatformsPackages) {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    if (fixture == nullptr || std::string(fixture).find("yielding/own.xml") == std::string::npos) {
        GTEST_SKIP() << "run through run_with_default_file.sh with yielding/own.xml";
    }
    const std::string platform = nalout_test::dataFile("yielding/platform.xml");
    const std::string own = "/usr/nalo/share/nalotalven/uttype.xml";
    const std::string copy = nalout_test::dataFile("yielding/own.xml");
    SyslogCapture log;
    const NALOUTTypeMapping yielding(std::vector<std::string>{platform, own});
    ASSERT_TRUE(yielding.isValid());
    // .tsx is the platform's tileset, no longer also a TypeScript file.
    EXPECT_EQ(yielding.getTypeExts("test.typescript"), "ts");
    EXPECT_EQ(yielding.getRankedTypesForFileName("map.tsx"),
              std::vector<std::string>{"org.freedesktop.mime.application.x-tiled-tsx"});
    // application/x-old is the platform's alias of application/x-new: the type
    // that claims x-new takes it.
    EXPECT_EQ(yielding.getTypeMimeTypes("test.old-program"), std::vector<std::string>{});
    EXPECT_EQ(yielding.getTypeMimeTypes("test.new-program"),
              (std::vector<std::string>{"application/x-new", "application/x-old"}));
    EXPECT_EQ(yielding.getTypesForMimeType("application/x-old"), std::vector<std::string>{"test.new-program"});
    EXPECT_EQ(yielding.getTypeExts("test.old-program"), "old");
    // The platform's subtype of the script type takes nothing from it.
    EXPECT_EQ(yielding.getTypeExts("test.script"), "scr stub stub");

    const NALOUTTypeMapping elsewhere(std::vector<std::string>{platform, copy});
    EXPECT_EQ(elsewhere.getTypeExts("test.typescript"), "ts tsx");
    EXPECT_EQ(elsewhere.getTypeMimeTypes("test.old-program"), std::vector<std::string>{"application/x-old"});
    const NALOUTTypeMapping redeclared(std::vector<std::string>{platform, own, copy});
    EXPECT_EQ(redeclared.getTypeExts("test.typescript"), "ts tsx");
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

// The walks from an extension's owners up to the yielding type share what they
// learn (walks.xml): an owner that reaches it beside a type an earlier walk found
// leading nowhere keeps the extension; so does one through a type that an earlier
// walk reached it by; owners that all lead nowhere take it.
TEST(OwnDeclarations, OwnersWalkedTogetherAnswerAsAlone) {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    if (fixture == nullptr || std::string(fixture).find("yielding/own.xml") == std::string::npos) {
        GTEST_SKIP() << "run through run_with_default_file.sh with yielding/own.xml";
    }
    SyslogCapture log;
    const NALOUTTypeMapping yielding(
        std::vector<std::string>{nalout_test::dataFile("yielding/walks.xml"), "/usr/nalo/share/nalotalven/uttype.xml"});
    ASSERT_TRUE(yielding.isValid());
    EXPECT_EQ(yielding.getTypes().at("test.config").getOwnExts(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
}

}  // namespace
