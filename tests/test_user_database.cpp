// SPDX-License-Identifier: MIT
// The per-user compiled database of the system sources: where the system's does
// not answer, the first open of the system sources compiles them into
// $XDG_CACHE_HOME/nalotalven/ (default ~/.cache/nalotalven/), 0600 in a 0700
// directory, and later opens answer from it while it is fresh, through C++,
// the C handle and the tool; turned off, without a usable home, in a directory
// not the user's own, it is neither read nor written, and nothing is said.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DirectoryNames.h"
#include "NALOUTTypeDB.h"
#include "NALOUTTypeDatabase.h"
#include "Prerequisites.h"
#include "ScopedEnvironment.h"
#include "SyslogCapture.h"
#include "TestPaths.h"
#include "ToolRun.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;

struct TempDir {
    TempDir() {
        char name[] = "/tmp/nalout-user-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;  // a directory left behind under /tmp fails no test
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

using nalout_test::namesIn;

// Every file and directory under root, as "PATH MODE" lines, for what a run made.
std::string treeOf(const std::string& root) {
    std::string tree;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        struct stat status;
        lstat(it->path().c_str(), &status);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        tree += it->path().string().substr(root.size()) + " " + mode + "\n";
    }
    return tree;
}

// A diagnostic as text, every field but the logged line's.
std::string described(const NALOUTDiagnostic& d) {
    return std::to_string(static_cast<int>(d.origin)) + "|" + std::to_string(static_cast<int>(d.code)) + "|" + d.path +
           ":" + std::to_string(d.line) + "|" + d.message;
}

// An open of the system sources through openCached: whether it answers from a
// mapped file, what its observer heard, and what it logged.
struct Opened {
    bool compiled = false;
    std::vector<std::string> told;
    std::vector<nalout_test::LogLine> logged;
    std::vector<std::string> identifiers;
};

Opened openSystemSources() {
    Opened opened;
    nalout_test::SyslogCapture log;
    const std::unique_ptr<NALOUTTypeDatabase> types =
        NALOUTTypeDatabase::openCached(nullptr, NALOUTTypeDatabase::systemPath(),
                                       [&opened](const NALOUTDiagnostic& d) { opened.told.push_back(described(d)); });
    opened.compiled = types->isCompiled();
    opened.identifiers = types->getIdentifiers();
    opened.logged = log.lines();
    return opened;
}

// What an open of the system sources tells without any per-user database.
Opened withoutUserDatabase() {
    nalout_test::ScopedEnvironment environment;
    environment.set("NALOUT_NO_USER_CACHE", "1");
    return openSystemSources();
}

// The per-user database is turned on (the tests start with it off), in a home of
// the test's own, without XDG_CACHE_HOME; skipped where the system database
// answers, which comes first.
class UserDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        nalout_test::SyslogCapture log;
        if (NALOUTTypeDatabase::open(NALOUTTypeDatabase::systemPath(), nullptr) != nullptr) {
            GTEST_SKIP() << "the system database answers on this machine";
        }
        environment.set("NALOUT_NO_USER_CACHE", nullptr);
        environment.set("XDG_CACHE_HOME", nullptr);
        environment.set("HOME", home.path.c_str());
    }

    // The one database file in directory, or "" (failing) when there is not one.
    static std::string databaseIn(const std::string& directory) {
        const std::vector<std::string> names = namesIn(directory);
        EXPECT_EQ(names.size(), 1u) << directory;
        if (names.size() != 1) {
            return std::string();
        }
        EXPECT_TRUE(std::regex_match(names[0], std::regex("uttype-[0-9a-f]{16}\\.db"))) << names[0];
        return directory + "/" + names[0];
    }

    TempDir home;
    nalout_test::ScopedEnvironment environment;
};

std::string modeOf(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return "missing";
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return mode;
}

// The first open reads the sources, telling what a read tells without the
// per-user database, and compiles them; the next answers from the file, telling
// only why the system's database was not used; the answers are the same.
TEST_F(UserDatabase, CompiledOnceThenOpenedWhileFresh) {
    const Opened without = withoutUserDatabase();
    const Opened first = openSystemSources();
    EXPECT_FALSE(first.compiled);
    EXPECT_EQ(first.told, without.told);
    EXPECT_EQ(first.logged, without.logged);
    const std::string cache = home.path + "/.cache";
    EXPECT_EQ(modeOf(cache), "0700");
    EXPECT_EQ(modeOf(cache + "/nalotalven"), "0700");
    const std::string database = databaseIn(cache + "/nalotalven");
    EXPECT_EQ(modeOf(database), "0600");

    const Opened second = openSystemSources();
    EXPECT_TRUE(second.compiled);
    EXPECT_EQ(second.identifiers, first.identifiers);
    EXPECT_EQ(second.logged, std::vector<nalout_test::LogLine>{});
    for (const std::string& told : second.told) {
        EXPECT_NE(told.find(NALOUTTypeDatabase::systemPath() + ":0|"), std::string::npos)
            << "only why the system database was not used: " << told;
    }
    EXPECT_EQ(namesIn(cache + "/nalotalven").size(), 1u) << "the same file, not another";

    // The same file for the C handle, which then reads no source.
    NALOUTTypeDB* db = NALOUTTypeDBOpen(nullptr);
    char* diagnostics = NALOUTTypeDBGetDiagnostics(db);
    const std::string text = diagnostics != nullptr ? diagnostics : "";
    std::free(diagnostics);
    NALOUTTypeDBClose(db);
    EXPECT_EQ(text.find(home.path), std::string::npos) << text;
    EXPECT_EQ(text.find("skipped"), std::string::npos) << text;
}

// The tool without --file answers from it as well: a later process of the user,
// which compiles it again where it is gone.
TEST_F(UserDatabase, TheToolUsesIt) {
    const nalout_test::ToolRun first = nalout_test::runTool({"-q", "list"});
    const std::string database = databaseIn(home.path + "/.cache/nalotalven");
    ASSERT_FALSE(database.empty());
    struct stat before;
    ASSERT_EQ(stat(database.c_str(), &before), 0);
    const nalout_test::ToolRun second = nalout_test::runTool({"-q", "list"});
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(second.exitStatus, first.exitStatus);
    struct stat after;
    ASSERT_EQ(stat(database.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "opened, not compiled again";
    ASSERT_EQ(unlink(database.c_str()), 0);
    EXPECT_EQ(nalout_test::runTool({"-q", "list"}).out, first.out);
    EXPECT_EQ(databaseIn(home.path + "/.cache/nalotalven"), database);
}

// Where it goes, by the environment: $XDG_CACHE_HOME when absolute, else
// $HOME/.cache; nowhere when turned off or without an absolute HOME. Where none
// is used, the open tells and logs exactly what it does without one.
struct Place {
    const char* name;
    const char* noUserCache;  // NALOUT_NO_USER_CACHE, null for unset
    const char* xdg;          // XDG_CACHE_HOME under the test's directory ("/x"), as given ("x"), or null
    const char* home;         // HOME: "home" for the test's home, or as given, or null
    const char* expected;     // the directory of the database under the test's directory, or null for none
};

const Place kPlaces[] = {
    {"the default", nullptr, nullptr, "home", "/home/.cache/nalotalven"},
    {"XDG_CACHE_HOME", nullptr, "/xdg", "home", "/xdg/nalotalven"},
    {"a relative XDG_CACHE_HOME is ignored", nullptr, "xdg", "home", "/home/.cache/nalotalven"},
    {"an empty XDG_CACHE_HOME is ignored", nullptr, "", "home", "/home/.cache/nalotalven"},
    {"an empty NALOUT_NO_USER_CACHE turns nothing off", "", nullptr, "home", "/home/.cache/nalotalven"},
    {"turned off", "1", "/xdg", "home", nullptr},
    {"no HOME", nullptr, nullptr, nullptr, nullptr},
    {"a relative HOME", nullptr, nullptr, "relative/home", nullptr},
    {"a HOME that does not exist", nullptr, nullptr, "/nonexistent/nalout-home", nullptr},
};

TEST_F(UserDatabase, WhereItGoesByTheEnvironment) {
    const Opened without = withoutUserDatabase();
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        TempDir dir;
        ASSERT_EQ(mkdir((dir.path + "/home").c_str(), 0755), 0);
        nalout_test::ScopedEnvironment set;
        set.set("NALOUT_NO_USER_CACHE", place.noUserCache);
        const std::string xdg = place.xdg == nullptr  ? std::string()
                                : place.xdg[0] == '/' ? dir.path + place.xdg
                                                      : place.xdg;
        set.set("XDG_CACHE_HOME", place.xdg != nullptr ? xdg.c_str() : nullptr);
        const std::string homePath = place.home == nullptr               ? std::string()
                                     : std::string(place.home) == "home" ? dir.path + "/home"
                                                                         : place.home;
        set.set("HOME", place.home != nullptr ? homePath.c_str() : nullptr);
        const Opened first = openSystemSources();
        EXPECT_FALSE(first.compiled);
        EXPECT_EQ(first.told, without.told);
        EXPECT_EQ(first.logged, without.logged);
        if (place.expected != nullptr) {
            EXPECT_FALSE(databaseIn(dir.path + place.expected).empty());
            EXPECT_TRUE(openSystemSources().compiled);
        } else {
            EXPECT_EQ(treeOf(dir.path), "/home 0755\n") << "nothing made";
            const Opened second = openSystemSources();
            EXPECT_FALSE(second.compiled);
            EXPECT_EQ(second.told, without.told);
        }
    }
}

// A directory that is not the user's own (writable by others, or another
// user's), another user's home, and a home where nothing can be made (read-only:
// in a private mount namespace, as root) are neither read nor written, and
// nothing is said.
TEST_F(UserDatabase, NotTheUsersOwnOrReadOnlyIsLeftAlone) {
    const Opened without = withoutUserDatabase();
    const std::string directory = home.path + "/.cache/nalotalven";
    ASSERT_EQ(mkdir((home.path + "/.cache").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(chmod(directory.c_str(), 0770), 0);
    for (int run = 0; run < 2; ++run) {
        const Opened opened = openSystemSources();
        EXPECT_FALSE(opened.compiled);
        EXPECT_EQ(opened.told, without.told);
    }
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{}) << "writable by others";
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(directory.c_str(), 0700), 0);
        ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(openSystemSources().compiled);
        EXPECT_EQ(namesIn(directory), std::vector<std::string>{}) << "another user's";
        ASSERT_EQ(chown(directory.c_str(), 0, 0), 0);
        // Another user's home (su, sudo keeping HOME): nothing is made in it.
        TempDir others;
        ASSERT_EQ(chown(others.path.c_str(), 65534, 65534), 0);
        {
            nalout_test::ScopedEnvironment otherHome;
            otherHome.set("HOME", others.path.c_str());
            EXPECT_FALSE(openSystemSources().compiled);
            EXPECT_EQ(treeOf(others.path), "") << "another user's home";
        }
        const nalout_test::ChildRun readOnly = nalout_test::runInChild("", [this, &without] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(home.path.c_str(), home.path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, home.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                return 77;
            }
            const Opened opened = openSystemSources();
            return !opened.compiled && opened.told == without.told && opened.logged == without.logged ? 0 : 1;
        });
        EXPECT_EQ(readOnly.exitStatus, 0) << readOnly.err;
        EXPECT_EQ(namesIn(directory), std::vector<std::string>{}) << "read-only";
    }
}

// A file there that is damaged, truncated or not a database at all is compiled
// again, quietly, over it.
TEST_F(UserDatabase, ADamagedFileIsCompiledAgain) {
    openSystemSources();
    const std::string database = databaseIn(home.path + "/.cache/nalotalven");
    ASSERT_FALSE(database.empty());
    const Opened without = withoutUserDatabase();
    for (const char* bytes : {"", "NALOUTDB and then nothing", "not a database at all"}) {
        SCOPED_TRACE(bytes);
        std::ofstream(database, std::ios::binary | std::ios::trunc) << bytes;
        const Opened again = openSystemSources();
        EXPECT_FALSE(again.compiled);
        EXPECT_EQ(again.told, without.told);
        EXPECT_TRUE(openSystemSources().compiled);
    }
}

// Other sources, or another database named for the system sources, never read
// or make the per-user one.
TEST_F(UserDatabase, OnlyForTheSystemSourcesAndTheSystemDatabase) {
    TempDir dir;
    const std::vector<std::string> sources = {nalout_test::dataFile("sources/base.xml")};
    nalout_test::SyslogCapture log;
    EXPECT_FALSE(NALOUTTypeDatabase::openCached(&sources, NALOUTTypeDatabase::systemPath())->isCompiled());
    EXPECT_FALSE(NALOUTTypeDatabase::openCached(nullptr, dir.path + "/other.db")->isCompiled());
    const char* list[] = {sources[0].c_str(), nullptr};
    NALOUTTypeDBClose(NALOUTTypeDBOpen(list));
    NALOUTTypeDBClose(NALOUTTypeDBOpenCached(nullptr, (dir.path + "/other.db").c_str()));
    EXPECT_EQ(nalout_test::runTool({"-q", "--file", sources[0], "list"}).exitStatus, 0);
    EXPECT_EQ(treeOf(home.path), "");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{});
}

// With the default file a fixture (run_with_default_file.sh): a change to it
// makes the user's database stale; the next open reads the sources (the new
// types) and compiles them again, unless the change is within the last tick of
// the file system's clock, when it leaves the file for a later open.
TEST_F(UserDatabase, StaleAfterASourceChanges) {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    if (fixture == nullptr || fixture[0] == '\0') {
        GTEST_SKIP() << "run through run_with_default_file.sh with a default file";
    }
    const std::string defaultFile = NALO::TALVEN::UTILS::NALOUTTypeMapping::systemSourcePlaces()[2];
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
    settle();  // the fixture was copied into place just before the test
    EXPECT_FALSE(openSystemSources().compiled);
    const Opened fresh = openSystemSources();
    EXPECT_TRUE(fresh.compiled);
    const std::string database = databaseIn(home.path + "/.cache/nalotalven");
    struct stat before;
    ASSERT_EQ(stat(database.c_str(), &before), 0);

    {
        std::ifstream in(nalout_test::dataFile("sources/override.xml"), std::ios::binary);
        std::ofstream(defaultFile, std::ios::binary | std::ios::trunc) << in.rdbuf();
    }
    const Opened justChanged = openSystemSources();
    EXPECT_FALSE(justChanged.compiled);
    EXPECT_NE(justChanged.identifiers, fresh.identifiers) << "the changed file's types";
    struct stat kept;
    ASSERT_EQ(stat(database.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, before.st_ino) << "not written within the tick of the change";
    EXPECT_FALSE(openSystemSources().compiled) << "still stale";

    settle();
    const Opened read = openSystemSources();
    EXPECT_FALSE(read.compiled);
    EXPECT_EQ(read.identifiers, justChanged.identifiers);
    const Opened again = openSystemSources();
    EXPECT_TRUE(again.compiled);
    EXPECT_EQ(again.identifiers, justChanged.identifiers);
}

}  // namespace
