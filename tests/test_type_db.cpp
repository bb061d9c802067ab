// SPDX-License-Identifier: MIT
// The C database handle: open from any sources, query, close; the result and errno
// conventions; running out of memory; lookups from many threads at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "AllocationFault.h"
#include "CResult.h"
#include "NALOUTTypeDB.h"
#include "NALOUTTypeDatabase.h"
#include "RunTogether.h"
#include "ScopedEnvironment.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using nalout_test::takeCString;

std::string source(const std::string& name) {
    return nalout_test::dataFile("sources/" + name);
}

// Closes a database at the end of a scope.
struct OpenDatabase {
    explicit OpenDatabase(NALOUTTypeDB* opened) : db(opened) {}
    ~OpenDatabase() { NALOUTTypeDBClose(db); }
    NALOUTTypeDB* db;
};

NALOUTTypeDB* openFrom(const std::vector<std::string>& paths) {
    std::vector<const char*> sources;
    for (const std::string& path : paths) {
        sources.push_back(path.c_str());
    }
    sources.push_back(nullptr);
    return NALOUTTypeDBOpen(sources.data());
}

TEST(TypeDatabase, EachLookupOnTwoFiles) {
    nalout_test::SyslogCapture log;
    const OpenDatabase opened(openFrom({source("base.xml"), source("override.xml")}));
    NALOUTTypeDB* db = opened.db;
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(NALOUTTypeDBIsComplete(db), 1);

    EXPECT_EQ(takeCString(NALOUTTypeDBGetExts(db, "test.base")), "b s2 c");
    EXPECT_EQ(takeCString(NALOUTTypeDBGetDesc(db, "test.shared")), "Second shared");
    EXPECT_EQ(NALOUTTypeDBConformsTo(db, "test.child", "test.base"), 1);
    EXPECT_EQ(NALOUTTypeDBConformsTo(db, "test.base", "test.child"), 0);
    EXPECT_EQ(takeCString(NALOUTTypeDBGetTypesForFileName(db, "/tmp/NOTES.S2")), "test.shared");

    // "None" is NULL (never an empty string) and leaves errno as the caller had it.
    errno = 12345;
    EXPECT_EQ(NALOUTTypeDBGetExts(db, "test.absent"), nullptr);
    EXPECT_EQ(NALOUTTypeDBGetDesc(db, "TEST.BASE"), nullptr);
    EXPECT_EQ(NALOUTTypeDBGetTypesForFileName(db, "README"), nullptr);
    EXPECT_EQ(NALOUTTypeDBConformsTo(db, "test.absent", "test.absent"), 0);
    EXPECT_EQ(NALOUTTypeDBGetExts(db, nullptr), nullptr);
    EXPECT_EQ(NALOUTTypeDBGetDesc(db, nullptr), nullptr);
    EXPECT_EQ(NALOUTTypeDBGetTypesForFileName(db, nullptr), nullptr);
    EXPECT_EQ(NALOUTTypeDBConformsTo(db, nullptr, "test.base"), 0);
    EXPECT_EQ(NALOUTTypeDBConformsTo(db, "test.child", nullptr), 0);
    EXPECT_EQ(errno, 12345);
    EXPECT_EQ(log.lines(), std::vector<nalout_test::LogLine>{});
}

TEST(TypeDatabase, SkippedSourceLeavesTheRestAndSaysIncomplete) {
    nalout_test::SyslogCapture log;
    errno = 12345;
    const OpenDatabase opened(
        openFrom({source("base.xml"), source("broken.xml"), source("absent.xml"), source("dir")}));
    EXPECT_EQ(errno, 12345) << "a successful open leaves errno as it was";
    ASSERT_NE(opened.db, nullptr);
    EXPECT_EQ(NALOUTTypeDBIsComplete(opened.db), 0);
    EXPECT_EQ(takeCString(NALOUTTypeDBGetExts(opened.db, "test.base")), "b d9 d2 s1");
    EXPECT_EQ(NALOUTTypeDBGetExts(opened.db, "test.lost"), nullptr);
    EXPECT_EQ(log.lines().size(), 5u);  // the broken file's two lines and three skips
}

TEST(TypeDatabase, EmptySourceListAndNullDatabase) {
    const char* const none[] = {nullptr};
    const OpenDatabase opened(NALOUTTypeDBOpen(none));
    ASSERT_NE(opened.db, nullptr);
    EXPECT_EQ(NALOUTTypeDBIsComplete(opened.db), 1);
    EXPECT_EQ(NALOUTTypeDBGetExts(opened.db, "test.base"), nullptr);

    const struct {
        const char* call;
        bool gaveNone;
    } nullDatabase[] = {
        {"IsComplete", NALOUTTypeDBIsComplete(nullptr) == 0},
        {"GetExts", NALOUTTypeDBGetExts(nullptr, "test.base") == nullptr},
        {"GetDesc", NALOUTTypeDBGetDesc(nullptr, "test.base") == nullptr},
        {"ConformsTo", NALOUTTypeDBConformsTo(nullptr, "test.base", "test.base") == 0},
        {"GetTypesForFileName", NALOUTTypeDBGetTypesForFileName(nullptr, "a.b") == nullptr},
    };
    for (const auto& c : nullDatabase) {
        EXPECT_TRUE(c.gaveNone) << c.call;
    }
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBGetExts(nullptr, "test.base"), nullptr);
    EXPECT_EQ(errno, EINVAL);
    NALOUTTypeDBClose(nullptr);
}

// Data given as a null pointer and a size of 0 is the empty buffer: the same
// answer (the name's, or application/x-zerosize's type for no name), and errno
// as the caller set it.
TEST(TypeDatabase, NoDataIsTheEmptyBuffer) {
    nalout_test::SyslogCapture log;
    const OpenDatabase opened(openFrom({nalout_test::dataFile("content/detection.xml")}));
    ASSERT_NE(opened.db, nullptr);
    for (const char* name : {"f.alp", "f.unknown", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name != nullptr ? name : "no name");
        errno = 12345;
        const std::string types = takeCString(NALOUTTypeDBGetTypesForData(opened.db, name, nullptr, 0));
        EXPECT_EQ(errno, 12345);
        EXPECT_EQ(types, takeCString(NALOUTTypeDBGetTypesForData(opened.db, name, "", 0)));
        EXPECT_NE(types, "(null)");
    }
    EXPECT_EQ(takeCString(NALOUTTypeDBGetTypesForData(opened.db, nullptr, nullptr, 0)),
              "org.freedesktop.mime.application.x-zerosize");
}

// A null language list asks for the environment's languages, as gettext takes
// them: LANGUAGE first, then the first of LC_ALL, LC_MESSAGES and LANG.
TEST(TypeDatabase, NullLanguagesAreTheEnvironments) {
    nalout_test::SyslogCapture log;
    const OpenDatabase opened(
        openFrom({nalout_test::dataFile("content/translated.xml"), nalout_test::dataFile("content/claimed.xml")}));
    ASSERT_NE(opened.db, nullptr);
    const struct {
        const char* language;
        const char* lcAll;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"de", nullptr, nullptr, "Deutsch"},          {"xx:fr", nullptr, "de", "Francais"},
        {nullptr, "pt_BR.UTF-8", "de", "Brasileiro"}, {nullptr, nullptr, "de_AT", "Oesterreichisch"},
        {nullptr, nullptr, nullptr, "Declared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language != nullptr ? c.language : "-") + " " +
                     (c.lcAll != nullptr ? c.lcAll : "-") + " " + (c.lang != nullptr ? c.lang : "-"));
        nalout_test::ScopedEnvironment environment;
        environment.set("LANGUAGE", c.language);
        environment.set("LC_ALL", c.lcAll);
        environment.set("LC_MESSAGES", nullptr);
        environment.set("LANG", c.lang);
        EXPECT_EQ(takeCString(NALOUTTypeDBGetDescForLanguages(opened.db, "org.example.translated", nullptr)),
                  c.expected);
    }
}

// The lines of a diagnostics text, each of which must end in a newline.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the last line ends in a newline";
    return lines;
}

// What an open was told, as located lines through the C handle: the library's own
// lines without their source-file prefix (exactly), libxml2's messages about a
// file that is not well-formed (by their place only: their words are libxml2's),
// in the order they arose. A clean open has nothing to tell.
TEST(TypeDatabase, DiagnosticsTellWhySourcesFailed) {
    const struct {
        const char* name;
        std::vector<std::string> sources;
        std::vector<std::string> lines;  // "SOURCES/" stands for the fixtures' directory; "~" for a prefix
    } cases[] = {
        {"a failed declaration and a missing file",
         {"base.xml", "broken.xml", "absent.xml"},
         {"SOURCES/broken.xml:24: error: expect id being string",
          "SOURCES/broken.xml:22: error: error parsing content type node",
          "SOURCES/broken.xml: error: skipped type declaration source SOURCES/broken.xml: failed to load",
          "SOURCES/absent.xml: error: skipped type declaration source SOURCES/absent.xml: No such file or "
          "directory"}},
        {"not well-formed",
         {"not-well-formed.xml", "base.xml"},
         {"~SOURCES/not-well-formed.xml:10: error: ", "~SOURCES/not-well-formed.xml:11: error: ",
          "~SOURCES/not-well-formed.xml:12: error: ", "~SOURCES/not-well-formed.xml:13: error: ",
          "~SOURCES/not-well-formed.xml:14: error: ", "SOURCES/not-well-formed.xml: error: failed to parse xml",
          "SOURCES/not-well-formed.xml: error: skipped type declaration source SOURCES/not-well-formed.xml: failed "
          "to load"}},
        {"clean", {"base.xml"}, {}},
        // Notes that syslog never receives are told too.
        {"a declaration replaced",
         {"base.xml", "override.xml"},
         {"SOURCES/override.xml:7: warning: declaration of test.shared replaces the earlier one at "
          "SOURCES/base.xml:18: description: \"First shared\" -> \"Second shared\"; extensions: s1 -> s2"}},
    };
    const std::string directory = source("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nalout_test::SyslogCapture log;
        std::vector<std::string> paths;
        for (const std::string& name : c.sources) {
            paths.push_back(source(name));
        }
        const OpenDatabase opened(openFrom(paths));
        ASSERT_NE(opened.db, nullptr);
        errno = 12345;
        const std::string diagnostics = takeCString(NALOUTTypeDBGetDiagnostics(opened.db));
        EXPECT_EQ(errno, 12345) << "an answer, none included, leaves errno as it was";
        if (c.lines.empty()) {
            EXPECT_EQ(diagnostics, "(null)") << "none is NULL, never an empty string";
            continue;
        }
        const std::vector<std::string> lines = linesOf(diagnostics);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string expected = c.lines[i];
            const bool prefix = expected[0] == '~';
            expected = expected.substr(prefix ? 1 : 0);
            for (std::size_t at; (at = expected.find("SOURCES/")) != std::string::npos;) {
                expected.replace(at, 8, directory);
            }
            if (prefix) {
                EXPECT_EQ(lines[i].substr(0, expected.size()), expected) << i;
                EXPECT_GT(lines[i].size(), expected.size()) << "libxml2's message follows";
            } else {
                EXPECT_EQ(lines[i], expected) << i;
            }
        }
        // Asked again, the same text: it is the opening's.
        EXPECT_EQ(linesOf(takeCString(NALOUTTypeDBGetDiagnostics(opened.db))), lines);
    }
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBGetDiagnostics(nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// Every allocation of an open failing in turn: NULL with ENOMEM and nothing kept
// (the sanitize preset's leak checker watches), or a whole database.
TEST(TypeDatabase, OutOfMemoryGivesNullAndEnomem) {
    nalout_test::SyslogCapture log;
    const std::vector<std::string> sources{source("base.xml"), source("override.xml")};
    const char* const sourceArray[] = {sources[0].c_str(), sources[1].c_str(), nullptr};
    bool opened = false;
    for (long n = 1; !opened; ++n) {
        ASSERT_LT(n, 100000) << "the open never completed";
        errno = 0;
        nalout_test::cxxAllocations.failFrom(n);
        NALOUTTypeDB* db = NALOUTTypeDBOpen(sourceArray);
        nalout_test::cxxAllocations.disarm();
        if (db == nullptr) {
            EXPECT_EQ(errno, ENOMEM) << "allocation " << n;
            continue;
        }
        opened = true;
        EXPECT_EQ(takeCString(NALOUTTypeDBGetExts(db, "test.base")), "b s2 c") << "allocation " << n;
        NALOUTTypeDBClose(db);
    }
}

// Lookups on one database from many threads at once, the file-name index built by
// whichever comes first (the tsan preset checks the sharing).
TEST(TypeDatabase, ConcurrentLookups) {
    const OpenDatabase db(openFrom({source("base.xml"), source("override.xml")}));
    constexpr int kThreads = 16;
    std::vector<std::string> exts(kThreads), byName(kThreads);
    std::vector<int> conforms(kThreads);
    nalout_test::runTogether(kThreads, [&](int t) {
        byName[t] = takeCString(NALOUTTypeDBGetTypesForFileName(db.db, "a.c"));
        exts[t] = takeCString(NALOUTTypeDBGetExts(db.db, "test.base"));
        conforms[t] = NALOUTTypeDBConformsTo(db.db, "test.child", "test.base");
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(byName[t], "test.child") << t;
        EXPECT_EQ(exts[t], "b s2 c") << t;
        EXPECT_EQ(conforms[t], 1) << t;
    }
}

// Through run_with_default_file.sh: NULL opens the default file, then the
// drop-in directory beside it, which this test fills inside the private namespace.
// A directory of its own, removed with what it holds.
struct ScratchDirectory {
    ScratchDirectory() {
        char name[] = "/tmp/nalout-system-database.XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
    }
    ~ScratchDirectory() { EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0); }
    std::string path;
};

bool withADefaultFile() {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    return fixture != nullptr && fixture[0] != '\0';
}

// The system's sources compiled into a database of any name: the compile
// succeeds and leaves errno as the caller set it (though places it looks at are
// missing), and opening the system's sources through it, in C and in C++,
// answers from it without a word about a database not used.
TEST(TypeDatabaseSystemSources, ACompiledDatabaseOfThemIsUsed) {
    if (!withADefaultFile()) {
        GTEST_SKIP() << "run through run_with_default_file.sh with a default file";
    }
    nalout_test::SyslogCapture log;
    const ScratchDirectory directory;
    const std::string database = directory.path + "/uttype.db";
    errno = 12345;
    EXPECT_EQ(NALO::TALVEN::UTILS::NALOUTTypeDatabase::compile(nullptr, database), 0);
    EXPECT_EQ(errno, 12345);
    {
        errno = 12345;
        const OpenDatabase opened(NALOUTTypeDBOpenCached(nullptr, database.c_str()));
        EXPECT_EQ(errno, 12345);
        ASSERT_NE(opened.db, nullptr);
        EXPECT_EQ(takeCString(NALOUTTypeDBGetDiagnostics(opened.db)), "(null)");
        const NALO::TALVEN::UTILS::NALOUTTypeMapping sources(NALO::TALVEN::UTILS::NALOUTTypeMapping::systemSources());
        EXPECT_EQ(takeCString(NALOUTTypeDBGetExts(opened.db, "test.base")), sources.getTypeExts("test.base"));
    }
    std::vector<NALO::TALVEN::UTILS::NALOUTDiagnostic> told;
    const auto types = NALO::TALVEN::UTILS::NALOUTTypeDatabase::openCached(
        nullptr, database, [&told](const NALO::TALVEN::UTILS::NALOUTDiagnostic& d) { told.push_back(d); });
    EXPECT_TRUE(types->isCompiled());
    EXPECT_TRUE(told.empty()) << told.front().message;
    EXPECT_EQ(log.lines(), std::vector<nalout_test::LogLine>{});
}

// The same compile through C, where a place of the system's sources is missing
// (/etc/nalotalven/uttype.d, say): listing the places sets errno on the way, and
// a successful compile still leaves the caller's.
TEST(TypeDatabaseSystemSources, ACompileThroughCLeavesErrnoAlone) {
    if (!withADefaultFile()) {
        GTEST_SKIP() << "run through run_with_default_file.sh with a default file";
    }
    nalout_test::SyslogCapture log;
    const ScratchDirectory directory;
    const std::string database = directory.path + "/uttype.db";
    errno = 12345;
    EXPECT_EQ(NALOUTTypeDBCompile(nullptr, database.c_str()), 0);
    EXPECT_EQ(errno, 12345);
}

TEST(TypeDatabaseSystemSources, DefaultFileThenDropInDirectory) {
    const char* fixture = std::getenv("NALOUT_DEFAULT_FILE");
    if (fixture == nullptr || fixture[0] == '\0') {
        GTEST_SKIP() << "run through run_with_default_file.sh with a default file";
    }
    nalout_test::SyslogCapture log;
    {
        const OpenDatabase withoutDropIn(NALOUTTypeDBOpen(nullptr));
        EXPECT_EQ(NALOUTTypeDBIsComplete(withoutDropIn.db), 1);
        EXPECT_EQ(takeCString(NALOUTTypeDBGetExts(withoutDropIn.db, "test.base")), "b s1");
    }
    ASSERT_EQ(mkdir("/usr/nalo/share/nalotalven/uttype.d", 0755), 0);
    {
        std::ifstream in(source("override.xml"), std::ios::binary);
        std::ofstream out("/usr/nalo/share/nalotalven/uttype.d/override.xml", std::ios::binary);
        out << in.rdbuf();
    }
    const OpenDatabase withDropIn(NALOUTTypeDBOpen(nullptr));
    EXPECT_EQ(NALOUTTypeDBIsComplete(withDropIn.db), 1);
    EXPECT_EQ(takeCString(NALOUTTypeDBGetExts(withDropIn.db, "test.base")), "b s2 c");
    EXPECT_EQ(log.lines(), std::vector<nalout_test::LogLine>{});
}

}  // namespace
