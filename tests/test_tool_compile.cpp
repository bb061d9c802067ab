// SPDX-License-Identifier: MIT
// The tool's compile command: the database it writes answers as its sources, its
// exit statuses, and a failed compile leaving nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CResult.h"
#include "NALOUTTypeDB.h"
#include "SyslogCapture.h"
#include "TestPaths.h"
#include "ToolRun.h"
#include "table/NALOUTTableFormat.h"

namespace {

using nalout_test::runTool;
using nalout_test::takeCString;

struct TempDir {
    TempDir() {
        char name[] = "/tmp/nalout-compile-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;  // a directory left behind under /tmp fails no test
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

bool exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::size_t entriesIn(const std::string& directory) {
    return static_cast<std::size_t>(std::system(("exit $(ls -A '" + directory + "' | wc -l)").c_str()) >> 8);
}

TEST(ToolCompile, WritesADatabaseThatAnswersAsItsSources) {
    TempDir dir;
    const std::string clean = nalout_test::dataFile("tool/clean.xml");
    const std::string database = dir.path + "/types.db";
    const nalout_test::ToolRun run = runTool({"--file", clean, "compile", "--output", database});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(exists(database));
    EXPECT_EQ(entriesIn(dir.path), 1u) << "no temporary file left";

    const char* sources[] = {clean.c_str(), nullptr};
    nalout_test::SyslogCapture log;
    NALOUTTypeDB* cached = NALOUTTypeDBOpenCached(sources, database.c_str());
    NALOUTTypeDB* read = NALOUTTypeDBOpen(sources);
    for (const char* id : {"public.data", "public.image", "public.jpeg", "public.text", "absent"}) {
        EXPECT_EQ(takeCString(NALOUTTypeDBGetExts(cached, id)), takeCString(NALOUTTypeDBGetExts(read, id))) << id;
        EXPECT_EQ(takeCString(NALOUTTypeDBGetDesc(cached, id)), takeCString(NALOUTTypeDBGetDesc(read, id))) << id;
    }
    NALOUTTypeDBClose(cached);
    NALOUTTypeDBClose(read);
}

TEST(ToolCompile, StatusesAndWhatIsLeft) {
    TempDir dir;
    const std::string clean = nalout_test::dataFile("tool/clean.xml");
    const std::string broken = nalout_test::dataFile("tool/not-a-plist.xml");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool written;
    };
    const std::string database = dir.path + "/types.db";
    const Case cases[] = {
        {"a source fails to load: written, status 1",
         {"--file", clean, "--file", broken, "compile", "-o", database},
         1,
         true},
        {"no such directory: nothing written, status 2",
         {"--file", clean, "compile", "--output", dir.path + "/none/types.db"},
         2,
         false},
        {"standard input is no source for it", {"--file", "-", "compile", "--output", database}, 2, false},
        {"--output belongs to compile", {"--file", clean, "list", "--output", database}, 2, false},
        {"compile takes no operand", {"--file", clean, "compile", "extra", "--output", database}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(database.c_str());
        const nalout_test::ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_EQ(exists(database), c.written);
        if (!c.written) {
            EXPECT_EQ(entriesIn(dir.path), 0u);
        }
    }
    // The message of a failed write names the database and the reason.
    const nalout_test::ToolRun run = runTool({"--file", clean, "compile", "--output", dir.path + "/none/types.db"});
    EXPECT_EQ(run.err, "nalotalven-uttype: compile: " + dir.path + "/none/types.db: No such file or directory\n");
}

// A rename that cannot put the database into place (a directory there) fails the
// compile, and leaves nothing beside the target: no temporary file.
TEST(ToolCompile, FailedRenameLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string database = dir.path + "/types.db";
    ASSERT_EQ(mkdir(database.c_str(), 0755), 0);
    const nalout_test::ToolRun run =
        runTool({"--file", nalout_test::dataFile("tool/clean.xml"), "compile", "--output", database});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "nalotalven-uttype: compile: " + database + ": Is a directory\n");
    EXPECT_EQ(entriesIn(dir.path), 1u) << "the directory alone";
    EXPECT_EQ(entriesIn(database), 0u);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// --cache answers from the database while it is fresh for exactly the sources
// given: the same answers, without the load's diagnostics, which only a read of
// the sources gives.
TEST(ToolCompile, CacheAnswersWhileFreshForTheseSources) {
    TempDir dir;
    const std::string source = dir.path + "/types.xml";
    std::ofstream(source) << readAll(nalout_test::dataFile("tool/missing-conformed-type.xml"));
    const std::string database = dir.path + "/types.db";
    ASSERT_EQ(runTool({"--file", source, "compile", "--output", database}).exitStatus, 0);

    const std::vector<std::vector<std::string>> queries = {{"list"},
                                                           {"exts", "test.doc"},
                                                           {"type-of", "a.DOC"},
                                                           {"tree", "test.doc"},
                                                           {"graph"},
                                                           {"--json", "desc", "test.orphan"}};
    for (const std::vector<std::string>& query : queries) {
        SCOPED_TRACE(query.front());
        std::vector<std::string> plain = {"--file", source};
        plain.insert(plain.end(), query.begin(), query.end());
        std::vector<std::string> cached = plain;
        cached.insert(cached.begin(), {"--cache", database});
        const nalout_test::ToolRun fromSources = runTool(plain);
        const nalout_test::ToolRun fromDatabase = runTool(cached);
        EXPECT_EQ(fromDatabase.out, fromSources.out);
        EXPECT_EQ(fromDatabase.exitStatus, fromSources.exitStatus);
        EXPECT_NE(fromSources.err, "");
        EXPECT_EQ(fromDatabase.err, "") << "answered from the database";
    }
    // Another source list, or check: the sources are read.
    EXPECT_NE(runTool({"--cache", database, "--file", source, "--file", source, "list"}).err, "");
    EXPECT_EQ(runTool({"--cache", database, "--file", source, "check"}).exitStatus, 2) << "check takes no --cache";

    // Changed: the answers follow the sources.
    usleep(20000);
    std::ofstream(source) << readAll(nalout_test::dataFile("tool/clean.xml"));
    const nalout_test::ToolRun after = runTool({"--cache", database, "--file", source, "list"});
    EXPECT_EQ(after.out, runTool({"--file", source, "list"}).out);
    EXPECT_EQ(after.out.find("test.orphan"), std::string::npos);
    // Why the database named is not used is said once, unless quiet.
    EXPECT_EQ(after.err, "nalotalven-uttype: " + database + ": warning: compiled type database is stale: " + source +
                             " changed since it was compiled; reading the sources\n");
    EXPECT_EQ(runTool({"-q", "--cache", database, "--file", source, "list"}).err, "");
    EXPECT_EQ(runTool({"--cache", dir.path + "/absent.db", "--file", source, "list"}).err,
              "nalotalven-uttype: " + dir.path +
                  "/absent.db: warning: compiled type database cannot be opened: No such file or directory; reading "
                  "the sources\n");
}

// Standard input has no compiled database: compile refuses it, and no database
// records it, so with --cache the sources are read, answering as without it, with
// the load's diagnostics. Nothing may call the database "compiled from other
// sources": any database would be, whatever it holds, on every run.
TEST(ToolCompile, CacheWithStandardInputReadsTheSources) {
    TempDir dir;
    const std::string source = dir.path + "/types.xml";
    std::ofstream(source) << readAll(nalout_test::dataFile("tool/missing-conformed-type.xml"));
    const std::string database = dir.path + "/types.db";
    ASSERT_EQ(runTool({"--file", source, "compile", "--output", database}).exitStatus, 0);
    const std::string input = readAll(source);
    const nalout_test::ToolRun plain = runTool({"--file", "-", "list"}, input);
    ASSERT_EQ(plain.err, "nalotalven-uttype: <stdin>:22: warning: conforms to test.absent, which no source declares\n");
    const nalout_test::ToolRun cached = runTool({"--cache", database, "--file", "-", "list"}, input);
    EXPECT_EQ(cached.out, "test.doc\ntest.orphan\n");
    EXPECT_EQ(cached.out, plain.out);
    EXPECT_EQ(cached.exitStatus, plain.exitStatus);
    EXPECT_THAT(cached.err, ::testing::EndsWith(plain.err));
    EXPECT_THAT(cached.err, ::testing::Not(::testing::HasSubstr("compiled from other sources")));
    EXPECT_EQ(runTool({"-q", "--cache", database, "--file", "-", "list"}, input).err, "");
}

// The manual page promises, for --cache, that when the database is not used "a
// line on standard error says why". With --file - the tool passes over the
// database without a word (it is never opened), so a user who gave --cache is not
// told that it cannot serve standard input. Disabled until the tool says so (or
// refuses the pair, as compile refuses --file -).
TEST(ToolCompile, CacheWithStandardInputSaysWhyTheDatabaseIsNotUsed) {
    TempDir dir;
    const std::string database = dir.path + "/types.db";
    const std::string source = nalout_test::dataFile("tool/clean.xml");
    ASSERT_EQ(runTool({"--file", source, "compile", "--output", database}).exitStatus, 0);
    const nalout_test::ToolRun cached = runTool({"--cache", database, "--file", "-", "list"}, readAll(source));
    EXPECT_THAT(cached.err, ::testing::HasSubstr(database));
    EXPECT_THAT(cached.err, ::testing::Not(::testing::HasSubstr("compiled from other sources")));
}

// Damage that opening does not see (past the first block) is found by the first
// query that reads it: said once, then the sources are read, their diagnostics
// shown as a read of them shows them, and the answers are theirs.
TEST(ToolCompile, CacheDamagedPastItsHeaderTurnsToTheSources) {
    TempDir dir;
    const std::string source = dir.path + "/types.xml";
    std::ofstream(source) << readAll(nalout_test::dataFile("tool/missing-conformed-type.xml"));
    const std::string shipped = std::string(NALOUT_SOURCE_DIR) + "/data/uttype.xml";
    const std::string database = dir.path + "/types.db";
    ASSERT_EQ(runTool({"--file", source, "--file", shipped, "compile", "--output", database}).exitStatus, 0);
    std::string bytes = readAll(database);
    // Into the type records, where the header's section table says they are.
    namespace format = NALO::TALVEN::UTILS::detail::format;
    const std::size_t types = format::load32(reinterpret_cast<const unsigned char*>(bytes.data()) +
                                             4 * format::sectionOffsetField(format::kTypes));
    ASSERT_GT(types, 2048u);
    bytes[types + 100] = static_cast<char>(bytes[types + 100] ^ 1);
    std::ofstream(database, std::ios::binary) << bytes;

    const nalout_test::ToolRun fromSources = runTool({"--file", source, "--file", shipped, "list"});
    const nalout_test::ToolRun damaged = runTool({"--cache", database, "--file", source, "--file", shipped, "list"});
    EXPECT_EQ(damaged.out, fromSources.out);
    EXPECT_EQ(damaged.exitStatus, fromSources.exitStatus);
    EXPECT_EQ(damaged.err, "nalotalven-uttype: " + database +
                               ": warning: compiled type database is damaged, or not one this version reads; reading "
                               "the sources\n" +
                               fromSources.err);
    EXPECT_EQ(runTool({"-q", "--cache", database, "--file", source, "--file", shipped, "list"}).err, "");
}

// Compiles racing into one path while a reader opens it over and over: every open
// sees a whole database (the old one or a new one) or none, and answers as the
// sources do; no temporary file is left.
TEST(ToolCompile, ConcurrentCompilesWhileReadersAnswer) {
    TempDir dir;
    const std::string source = std::string(NALOUT_SOURCE_DIR) + "/data/uttype.xml";
    const std::string database = dir.path + "/types.db";
    const char* sources[] = {source.c_str(), nullptr};
    nalout_test::SyslogCapture log;
    NALOUTTypeDB* read = NALOUTTypeDBOpen(sources);
    const std::string expected = takeCString(NALOUTTypeDBGetExts(read, "public.jpeg")) + "|" +
                                 takeCString(NALOUTTypeDBGetTypesForFileName(read, "x.jpg"));
    NALOUTTypeDBClose(read);
    ASSERT_EQ(expected, "jpg jpeg jpe jfif|public.jpeg");

    const std::string compiles = "for i in 1 2 3 4 5 6 7 8; do '" + std::string(NALOUT_TOOL_PATH) +
                                 "' --quiet --file '" + source + "' compile --output '" + database + "' & done; wait";
    std::thread compiler([&] { EXPECT_EQ(std::system(compiles.c_str()), 0); });
    for (int i = 0; i < 200; ++i) {
        NALOUTTypeDB* db = NALOUTTypeDBOpenCached(sources, database.c_str());
        EXPECT_EQ(takeCString(NALOUTTypeDBGetExts(db, "public.jpeg")) + "|" +
                      takeCString(NALOUTTypeDBGetTypesForFileName(db, "x.jpg")),
                  expected);
        NALOUTTypeDBClose(db);
    }
    compiler.join();
    EXPECT_EQ(entriesIn(dir.path), 1u) << "no temporary file left";
}

// status: what the database at --cache holds and whether it is fresh for the
// sources of the run, as lines or one JSON document; 0 when fresh, 1 when not.
TEST(ToolStatus, SaysWhetherTheDatabaseIsFreshAndWhatItHolds) {
    TempDir dir;
    const std::string source = dir.path + "/types.xml";
    const std::string other = dir.path + "/other.xml";
    const std::string broken = nalout_test::dataFile("tool/not-a-plist.xml");
    {
        std::ifstream in(nalout_test::dataFile("tool/clean.xml"), std::ios::binary);
        std::ofstream(source, std::ios::binary) << in.rdbuf();
    }
    std::ofstream(other) << "";
    const std::string database = dir.path + "/types.db";
    const std::string incomplete = dir.path + "/incomplete.db";
    ASSERT_EQ(runTool({"--file", source, "compile", "--output", database}).exitStatus, 0);
    ASSERT_EQ(runTool({"-q", "--file", source, "--file", broken, "compile", "--output", incomplete}).exitStatus, 1);
    const auto sizeOf = [](const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? std::to_string(status.st_size) : std::string("?");
    };
    const std::string holds = "compiled from: the sources given\nsource: " + source + "\nsize: " + sizeOf(database) +
                              "\ntypes: 3\ncomplete: yes\n";
    const std::string damaged = dir.path + "/damaged.db";
    {
        std::ifstream in(database, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {"fresh",
         {"--file", source, "--cache", database, "status"},
         0,
         "database: " + database + "\nfresh: yes\n" + holds},
        {"compiled from other sources",
         {"--file", other, "--cache", database, "status"},
         1,
         "database: " + database +
             "\nfresh: no\nwhy: compiled type database is stale: it was compiled from other sources\n" + holds},
        {"a source failed to load when compiled",
         {"--file", source, "--file", broken, "--cache", incomplete, "status"},
         0,
         "database: " + incomplete + "\nfresh: yes\ncompiled from: the sources given\nsource: " + source +
             "\nsource: " + broken + "\nsize: " + sizeOf(incomplete) + "\ntypes: 3\ncomplete: no\n"},
        {"missing",
         {"--file", source, "--cache", dir.path + "/none.db", "status"},
         1,
         "database: " + dir.path +
             "/none.db\nfresh: no\nwhy: compiled type database cannot be opened: No such file or directory\n"},
        {"truncated",
         {"--file", source, "--cache", damaged, "status"},
         1,
         "database: " + damaged +
             "\nfresh: no\nwhy: compiled type database is damaged, or not one this version reads\n"},
        {"fresh, as JSON",
         {"--json", "--file", source, "--cache", database, "status"},
         0,
         "{\"database\":\"" + database + "\",\"fresh\":true,\"why\":null,\"systemSources\":false,\"sources\":[\"" +
             source + "\"],\"size\":" + sizeOf(database) + ",\"types\":3,\"complete\":true}\n"},
        {"missing, as JSON",
         {"--json", "--file", source, "--cache", dir.path + "/none.db", "status"},
         1,
         "{\"database\":\"" + dir.path +
             "/none.db\",\"fresh\":false,\"why\":\"compiled type database cannot be opened: No such file or "
             "directory\",\"systemSources\":null,\"sources\":null,\"size\":null,\"types\":null,\"complete\":null}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const nalout_test::ToolRun run = runTool(c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exitStatus, c.status);
    }
    // A change to the source since: stale, naming it; what the file holds is unchanged.
    std::ofstream(source, std::ios::app) << "\n";
    const nalout_test::ToolRun stale = runTool({"--file", source, "--cache", database, "status"});
    EXPECT_EQ(stale.out, "database: " + database + "\nfresh: no\nwhy: compiled type database is stale: " + source +
                             " changed since it was compiled\n" + holds);
    EXPECT_EQ(stale.exitStatus, 1);
}

}  // namespace

namespace {

// status reads every block: a byte flipped where opening does not look is
// damage (1); --quick reads what opening reads and still says fresh (0).
TEST(ToolStatus, ChecksEveryBlockUnlessQuick) {
    TempDir dir;
    const std::string source = std::string(NALOUT_SOURCE_DIR) + "/data/uttype.xml";
    const std::string database = dir.path + "/types.db";
    ASSERT_EQ(runTool({"--file", source, "compile", "--output", database}).exitStatus, 0);
    std::string bytes = readAll(database);
    const std::size_t at = bytes.find("Python script");  // a description no open reads
    ASSERT_NE(at, std::string::npos);
    ASSERT_GT(at, 1024u);
    bytes[at] = 'p';
    const std::string damaged = dir.path + "/damaged.db";
    std::ofstream(damaged, std::ios::binary) << bytes;
    const nalout_test::ToolRun whole = runTool({"--file", source, "--cache", damaged, "status"});
    EXPECT_EQ(whole.out, "database: " + damaged +
                             "\nfresh: no\nwhy: compiled type database is damaged, or not one this version reads\n");
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.exitStatus, 1);
    const nalout_test::ToolRun quick = runTool({"--file", source, "--cache", damaged, "status", "--quick"});
    EXPECT_EQ(quick.out.substr(0, quick.out.find('\n', quick.out.find('\n') + 1) + 1),
              "database: " + damaged + "\nfresh: yes\n");
    EXPECT_EQ(quick.exitStatus, 0);
    // The abbreviations that named --quiet before --quick was added still do.
    for (const char* quiet : {"--q", "--qu", "--qui"}) {
        SCOPED_TRACE(quiet);
        const nalout_test::ToolRun run = runTool({"--file", source, quiet, "exts", "public.jpeg"});
        EXPECT_EQ(run.out, "jpg jpeg jpe jfif\n");
        EXPECT_EQ(run.exitStatus, 0);
    }
    EXPECT_EQ(runTool({"--file", source, "--quic", "exts", "public.jpeg"}).err,
              "nalotalven-uttype: option '--quick' does not apply to exts\n"
              "Try 'nalotalven-uttype --help' for more information.\n");
}

}  // namespace
