// SPDX-License-Identifier: MIT
// The compiled type database: the same answers from a compiled file as from its
// sources (generated systems with diamonds, cycles, faults, empty tags, repeated
// identifiers, MIME packages), used only while fresh for exactly its sources, and
// ignored when damaged. Built with the library's sources compiled in, so that the
// table and the registry can be compared query by query.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AnswerList.h"
#include "CResult.h"
#include "DirectoryNames.h"
#include "FileSyncFault.h"
#include "NALOUTTypeDB.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"
#include "TableSeal.h"
#include "TestPaths.h"
#include "front/NALOUTDatabaseStorage.h"
#include "table/NALOUTTableFormat.h"
#include "table/NALOUTTableWriter.h"
#include "table/NALOUTTypeTable.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using NALO::TALVEN::UTILS::detail::CompiledFrom;
using NALO::TALVEN::UTILS::detail::DamagedTable;
using NALO::TALVEN::UTILS::detail::FileIdentity;
using NALO::TALVEN::UTILS::detail::LoadedSources;
using NALO::TALVEN::UTILS::detail::readSources;
using NALO::TALVEN::UTILS::detail::tableInputOf;
using NALO::TALVEN::UTILS::detail::TypeTable;
using NALO::TALVEN::UTILS::detail::writeTable;
namespace format = NALO::TALVEN::UTILS::detail::format;
using nalout_test::takeCString;

// A fresh directory, removed at the end of the test.
struct TempDir {
    // mkdtemp writes over the six X's in the array it is given, so the template is a local array
    // and not a string literal; path takes its own copy before the array goes out of scope.
    TempDir() {
        char name[] = "/tmp/nalout-db-XXXXXX";
        path = mkdtemp(name);
    }
    // The overload taking an error_code stores filesystem errors there instead of throwing them,
    // which a destructor, noexcept by default, could not let out.
    ~TempDir() {
        std::error_code ignored;  // a directory left behind under /tmp fails no test
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// The stream is a temporary, so the text is flushed and the file closed before this returns; a
// stat or a read right after sees the whole content. An existing file is truncated and written in
// place, keeping its inode, unlike the rename case in kChanges.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as the empty string and not as an error. The compile failure
// tests count on this to compare a target that does not exist with "".
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds one type declaration as plist text. An empty conformTo leaves the UTTypeConformsTo key
// out, while the two tag arrays are written even when they hold nothing. Values go in without XML
// escaping, so callers must not pass text holding characters such as & or <.
std::string declaration(const std::string& id, const std::string& desc, const std::vector<std::string>& conformTo,
                        const std::vector<std::string>& exts, const std::vector<std::string>& mimes) {
    std::string out = "<dict><key>UTTypeIdentifier</key><string>" + id + "</string>";
    out += "<key>UTTypeDescription</key><string>" + desc + "</string>";
    if (!conformTo.empty()) {
        out += "<key>UTTypeConformsTo</key><array>";
        for (const std::string& parent : conformTo) {
            out += "<string>" + parent + "</string>";
        }
        out += "</array>";
    }
    out += "<key>UTTypeTagSpecification</key><dict><key>public.filename-extension</key><array>";
    for (const std::string& ext : exts) {
        out += "<string>" + ext + "</string>";
    }
    out += "</array><key>public.mime-type</key><array>";
    for (const std::string& mime : mimes) {
        out += "<string>" + mime + "</string>";
    }
    return out + "</array></dict></dict>\n";
}

// Wraps declarations, joined in the order the caller wants them read, in a whole document.
// generateSystem cuts this text in half to get a file that does not parse.
std::string plist(const std::string& declarations) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>UTExportedTypeDeclarations</key><array>\n" +
           declarations + "</array></dict></plist>\n";
}

// Chosen to disagree with each other in awkward ways: case pairs, a compound extension beside its
// last part, one with its own leading dot, one with a space and an empty one. kFileNames holds
// names that probe these.
const std::vector<std::string> kExtensions = {"txt", "TXT", "md", "tar.gz", "gz", ".jpg", "jpg", "", "a b", "png"};
// Spellings that differ by case, parameters and surrounding blanks, with an empty one and a lone
// semicolon. What each should become is not stated here; the tests ask only that table and
// registry agree.
const std::vector<std::string> kMimeTypes = {
    "text/plain", "Text/Plain; charset=utf-8", "image/png", " application/x-foo ", "", ";"};

// A generated system in dir: a MIME package, a base file and an application
// directory; returns its source list.
std::vector<std::string> generateSystem(const std::string& dir, unsigned seed, int applications) {
    // The engine's output for a seed is fixed by the C++ standard, and reducing it with % keeps it
    // so, where the standard distributions may differ between libraries. A seed named in a failure
    // trace therefore rebuilds the same system.
    std::mt19937 random(seed);
    // The list must not be empty, since the remainder by a size of zero is undefined; ids starts
    // with five entries and only grows.
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // The pool that parents and repeated identifiers are drawn from. public.orphan is left out of
    // it on purpose of the tests below: no application can redeclare it, so its undeclared parent
    // stays in the system.
    std::vector<std::string> ids = {"public.item", "public.data", "public.content", "public.text", "public.image"};
    std::string base = declaration("public.item", "Item", {}, {}, {});
    base += declaration("public.data", "Data", {"public.item"}, {"bin"}, {"application/octet-stream"});
    base += declaration("public.content", "Content", {"public.item"}, {}, {});
    // A diamond: text and image both under data and content.
    base += declaration("public.text", "Text", {"public.data", "public.content"}, {"txt"}, {"text/plain"});
    // public.data is listed twice, so a repeated parent is covered together with the diamond.
    base += declaration("public.image", "Image", {"public.data", "public.content", "public.data"}, {}, {});
    // Logged at every read from the sources, never when a database answers.
    base += declaration("public.orphan", "Orphan", {"undeclared.parent"}, {"orphan"}, {});
    writeFile(dir + "/base.xml", plist(base));
    // The directory must exist before the loop writes into it, because writeFile does not report a
    // file it could not create.
    mkdir((dir + "/apps").c_str(), 0755);
    for (int app = 0; app < applications; ++app) {
        std::string declarations;
        // One to six types for each application, so no application file is without declarations.
        const int count = 1 + static_cast<int>(random() % 6);
        for (int t = 0; t < count; ++t) {
            // Now and then a repeated identifier, replacing an earlier declaration.
            const std::string id =
                random() % 7 == 0 ? pick(ids) : "app" + std::to_string(app) + ".t" + std::to_string(t);
            std::vector<std::string> parents;
            // Draws zero to three parents, with repeats possible. A type may even name itself: t0
            // of application 2 can draw app2.t0, the shortest cycle.
            for (unsigned p = random() % 4; p > 0; --p) {
                // Forward names make cycles; undeclared ones lead nowhere.
                parents.push_back(random() % 5 == 0 ? "app" + std::to_string(random() % applications) + ".t0"
                                                    : pick(ids));
            }
            std::vector<std::string> exts;
            // Zero to three extensions, drawn independently, so a type can carry the same one
            // twice or none at all.
            for (unsigned e = random() % 4; e > 0; --e) {
                exts.push_back(pick(kExtensions));
            }
            std::vector<std::string> mimes;
            for (unsigned m = random() % 3; m > 0; --m) {
                mimes.push_back(pick(kMimeTypes));
            }
            // About one type in three has an empty description, which both sides must report
            // alike.
            declarations += declaration(id, random() % 3 == 0 ? "" : "Type " + id, parents, exts, mimes);
            // Added even when the identifier is a repeat, so one declared twice is twice as likely
            // to be drawn again.
            ids.push_back(id);
        }
        // True for applications 3, 8, 13 and so on. handleAnswers asks for app3.faulty by name, so
        // a system needs at least four applications for that query to meet this declaration.
        if (app % 5 == 3) {
            // A fault inside a declaration: kept with what was read.
            declarations += "<dict><key>UTTypeIdentifier</key><string>app" + std::to_string(app) +
                            ".faulty</string><key>UTTypeConformsTo</key><integer>1</integer></dict>\n";
        }
        // Large enough for any int: 9 characters before the number, at most 11 for it, 4 for the
        // suffix and the terminator make 25.
        char name[32];
        // kChanges rewrites app001.xml and removes app002.xml by these names, so a change of the
        // pattern must be made there too.
        std::snprintf(name, sizeof name, "/apps/app%03d.xml", app);
        std::string text = plist(declarations);
        // True for applications 6, 13, 20 and so on, so only a system of seven or more has such a
        // file. With 20 applications, 6 and 13 are cut, and the compile in the handle test then
        // returns 1 and not 0.
        if (app % 7 == 6) {
            text.resize(text.size() / 2);  // a file that fails to load
        }
        writeFile(dir + name, text);
    }
    // The order matters to the callers: tests append a further path to this list, and the cases
    // that call pop_back take that appended path off again, not the application directory.
    return {nalout_test::dataFile("mime-info/packages.xml"), dir + "/base.xml", dir + "/apps"};
}

// Names with several dots, leading, trailing or doubled dots, directories in front or a slash
// behind, and pairs that differ by case alone, such as x.C and x.c. Results are compared between
// two implementations, never with fixed values.
const std::vector<std::string> kFileNames = {"a.txt",     "A.TXT",
                                             "x.tar.gz",  "X.TAR.GZ",
                                             "x.gz",      "x..jpg",
                                             "x.jpg",     ".bashrc",
                                             "dir.d/",    "a.",
                                             "...",       "notes.md",
                                             "photo.PNG", "a b",
                                             "x.a b",     "Makefile",
                                             "makefile",  "README",
                                             "README.md", "core",
                                             "x.bin",     "/path/to/archive.tar.gz",
                                             "lib.so.1",  "x.C",
                                             "x.c",       "x.xml",
                                             "x.svg",     "x.svgz",
                                             "",          "x"};
// Asked in other spellings than those declared in kMimeTypes, for instance upper case with a
// parameter, so that the lookup's own treatment of the query is compared as well.
const std::vector<std::string> kMimeQueries = {"text/plain", "TEXT/PLAIN; charset=x", " image/png ",
                                               "",           "application/x-foo",     "application/octet-stream",
                                               ";",          "image/svg+xml"};

// Every query, from the registry (its records, and its own table linked in memory)
// and from a database, compared.
void expectSameAnswers(const NALOUTTypeMapping& registry, const NALOUTTypeDatabase& table) {
    // Takes parents as well as declared types, so identifiers that are named but never declared
    // are asked about too. Repeats in the list cost time and nothing else.
    std::vector<std::string> ids;
    for (const auto& entry : registry.getTypes()) {
        ids.push_back(entry.first);
        for (const std::string& parent : entry.second.getConformTo()) {
            ids.push_back(parent);
        }
    }
    // An unknown identifier and an empty one must get the same answers from both sides as well,
    // not just the declared ones.
    ids.push_back("absent.type");
    ids.push_back("");
    EXPECT_EQ(table.isValid(), registry.isValid());
    // Mixes base types, a generated one that not every system declares, and one that is unknown,
    // so the comparison covers positive and negative answers.
    const std::vector<std::string> parents = {"public.item", "public.data", "public.text", "app1.t0", "absent"};
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(table.getTypeDesc(id), registry.getTypeDesc(id));
        EXPECT_EQ(table.getTypeExts(id), registry.getTypeExts(id));
        EXPECT_EQ(table.getTypeExtSet(id), registry.getTypeExtSet(id));
        EXPECT_EQ(table.getTypeMimeTypes(id), registry.getTypeMimeTypes(id));
        EXPECT_EQ(table.getPreferredMimeType(id), registry.getPreferredMimeType(id));
        EXPECT_EQ(table.getPreferredExtension(id), registry.getPreferredExtension(id));
        EXPECT_EQ(table.getSupertypes(id), registry.getSupertypes(id));
        EXPECT_EQ(table.getSubtypes(id), registry.getSubtypes(id));
        for (const std::string& parent : parents) {
            EXPECT_EQ(table.conformsTo(id, parent), registry.conformsTo(id, parent)) << parent;
        }
        // A type against itself, which the fixed parents list would reach for a few identifiers
        // only; the unknown and the empty identifier are included.
        EXPECT_EQ(table.conformsTo(id, id), registry.conformsTo(id, id));
    }
    for (const std::string& name : kFileNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(table.getTypesForFileName(name), registry.getTypesForFileName(name));
        // Compared separately from the line before, since the two queries may order the same types
        // differently.
        EXPECT_EQ(table.getRankedTypesForFileName(name), registry.getRankedTypesForFileName(name));
    }
    for (const std::string& mime : kMimeQueries) {
        EXPECT_EQ(table.getTypesForMimeType(mime), registry.getTypesForMimeType(mime)) << mime;
    }
}

// The bytes a compile of the sources writes (without its wait for recent changes).
std::string compiledBytes(const std::vector<std::string>& sources) {
    const LoadedSources loaded = readSources(sources, NALO::TALVEN::UTILS::NALOUTDiagnosticObserver());
    const std::vector<FileIdentity> noPlaces;
    // Carries the source list and what the read reported as looked at into the bytes. The
    // differential test then asks stalenessFor about the same list and expects an empty reason.
    const CompiledFrom from{sources, false, noPlaces, loaded.looked};
    return writeTable(tableInputOf(loaded), &from);
}

// A database over bytes held in memory, checked as a file's are: damage a query
// finds passes out of it as DamagedTable.
std::unique_ptr<NALOUTTypeDatabase> untrusted(const std::string& bytes) {
    // Returns null when the bytes do not open as a table, so callers must test the pointer before
    // asking anything.
    return NALOUTTypeDatabase::Storage::ofBytes(bytes, false);
}

// The pointer looks into the string's own storage: the string must outlive its use and stay
// unchanged meanwhile.
const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The entries point into the strings of sources, which must outlive the returned list and not be
// modified while it is in use. An empty source list still gives a valid array, holding the null
// terminator alone.
std::vector<const char*> cSources(const std::vector<std::string>& sources) {
    std::vector<const char*> list;
    for (const std::string& source : sources) {
        list.push_back(source.c_str());
    }
    list.push_back(nullptr);
    return list;
}

// The C handle's answers, every query, as one text.
std::string handleAnswers(NALOUTTypeDB* db) {
    // Completeness goes into the text too, so a system with a file that failed to load must be
    // reported as incomplete by the database as by the sources.
    std::string out = "complete " + std::to_string(NALOUTTypeDBIsComplete(db)) + "\n";
    // One fixed list for whatever system is opened, so an identifier may be declared in one and
    // unknown in another. That is harmless, as two texts are compared only when they come from the
    // same sources.
    for (const char* id : {"public.item", "public.data", "public.text", "public.image", "app0.t0", "app1.t1",
                           "app3.faulty", "absent", "test.png"}) {
        out += std::string(id) + ": " + takeCString(NALOUTTypeDBGetExts(db, id)) + " | " +
               takeCString(NALOUTTypeDBGetDesc(db, id)) + " | " + takeCString(NALOUTTypeDBGetExtSet(db, id)) + " | " +
               takeCString(NALOUTTypeDBGetMimeTypes(db, id)) + " | " +
               std::to_string(NALOUTTypeDBConformsTo(db, id, "public.data")) + "\n";
    }
    for (const std::string& name : kFileNames) {
        out += name + ": " + takeCString(NALOUTTypeDBGetTypesForFileName(db, name.c_str())) + "\n";
    }
    for (const std::string& mime : kMimeQueries) {
        out += mime + ": " + takeCString(NALOUTTypeDBGetTypesForMimeType(db, mime.c_str())) + "\n";
    }
    return out;
}

// The reference for the cached opens. It reads the sources anew at each call, so it must be called
// after a change to them, never before.
std::string answersFromSources(const std::vector<std::string>& sources) {
    const std::vector<const char*> list = cSources(sources);
    NALOUTTypeDB* db = NALOUTTypeDBOpen(list.data());
    std::string answers = handleAnswers(db);
    NALOUTTypeDBClose(db);
    return answers;
}

// Opens through the database; `fromDatabase` tells whether the sources were left
// unread (an open from them logs their warnings).
std::string answersThrough(const std::vector<std::string>& sources, const std::string& database, bool& fromDatabase) {
    const std::vector<const char*> list = cSources(sources);
    // Must exist before the open, whose log lines are the evidence looked at next.
    nalout_test::SyslogCapture log;
    NALOUTTypeDB* db = NALOUTTypeDBOpenCached(list.data(), database.c_str());
    // Taken before the queries, because a query that finds damage turns to the sources and logs
    // then. The flag means something only for sources that warn when read, as generated ones do
    // with public.orphan; for sources that load silently it would be true either way.
    fromDatabase = log.lines().empty();
    std::string answers = handleAnswers(db);
    NALOUTTypeDBClose(db);
    return answers;
}

TEST(TypeDatabaseDifferential, GeneratedSystemsAnswerAlikeFromTableAndSources) {
    nalout_test::SyslogCapture log;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        // Sizes run from 7 applications for seed 1 to 40 for seed 12. Seven is enough to include
        // application 6, so each of these systems holds a file that fails to load.
        const std::vector<std::string> sources = generateSystem(dir.path, seed, 4 + static_cast<int>(seed) * 3);
        const std::string bytes = compiledBytes(sources);
        TypeTable table;
        ASSERT_TRUE(table.open(bytesOf(bytes), bytes.size()));
        // An empty string means no reason was found to call the table stale.
        EXPECT_EQ(table.stalenessFor(sources, false), "");
        const NALOUTTypeMapping registry(sources);
        const std::unique_ptr<NALOUTTypeDatabase> compiled = untrusted(bytes);
        ASSERT_NE(compiled, nullptr);
        // The comparison below walks the registry's identifiers, so a surplus entry in the table
        // would pass unseen without this count.
        EXPECT_EQ(compiled->getIdentifiers().size(), registry.getTypes().size());
        expectSameAnswers(registry, *compiled);
    }
}

TEST(TypeDatabaseDifferential, FixturesAnswerAlike) {
    nalout_test::SyslogCapture log;
    const std::vector<std::vector<std::string>> systems = {
        {},
        {nalout_test::dataFile("sources/base.xml"), nalout_test::dataFile("sources/override.xml")},
        {nalout_test::dataFile("mime-info/declared.xml"), nalout_test::dataFile("mime-info/packages.xml")},
        {nalout_test::dataFile("mime-info")},
        {nalout_test::dataFile("hierarchy")},
        {std::string(NALOUT_SOURCE_DIR) + "/data/uttype.xml"},
    };
    for (const std::vector<std::string>& sources : systems) {
        // front() on an empty vector is undefined, so the system without sources gets a label of
        // its own.
        SCOPED_TRACE(sources.empty() ? std::string("no sources") : sources.front());
        const std::unique_ptr<NALOUTTypeDatabase> compiled = untrusted(compiledBytes(sources));
        ASSERT_NE(compiled, nullptr);
        expectSameAnswers(NALOUTTypeMapping(sources), *compiled);
    }
}

TEST(TypeDatabaseHandle, CompiledDatabaseAnswersAsItsSourcesThroughTheHandle) {
    TempDir dir;
    const std::vector<std::string> sources = generateSystem(dir.path, 42, 20);
    const std::string database = dir.path + "/uttype.db";
    const std::vector<const char*> list = cSources(sources);
    {
        // The inner scope ends this capture before the one for the rest of the test begins.
        nalout_test::SyslogCapture log;
        EXPECT_EQ(NALOUTTypeDBCompile(list.data(), database.c_str()), 1) << "a generated file fails to load";
    }
    nalout_test::SyslogCapture log;
    // Computed before the cached open and from the sources alone, so the database has no part in
    // the expected text.
    const std::string expected = answersFromSources(sources);
    bool fromDatabase = false;
    EXPECT_EQ(answersThrough(sources, database, fromDatabase), expected);
    EXPECT_TRUE(fromDatabase);
    // No temporary file is left beside it.
    EXPECT_EQ(std::system(("test $(ls '" + dir.path + "' | grep -c uttype.db) -eq 1").c_str()), 0);
}

TEST(TypeDatabaseHandle, CompileFailureLeavesNothing) {
    TempDir dir;
    const std::string database = dir.path + "/missing-dir/uttype.db";
    const std::vector<std::string> sources = {nalout_test::dataFile("sources/base.xml")};
    const std::vector<const char*> list = cSources(sources);
    // Cleared first, so that an ENOENT left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBCompile(list.data(), database.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(readFile(database), "");
}

// What the C handle's opening was told, through a database: nothing when a fresh
// one answers (no source is read); why one is not used, then what reading the
// sources told, exactly as an open of the sources alone tells it; and, when a
// query finds the mapped file damaged, that, then the sources' diagnostics, while
// other threads look types up and ask for the text (the tsan preset watches).
TEST(TypeDatabaseHandle, DiagnosticsSayWhyADatabaseIsNotUsed) {
    TempDir dir;
    const std::vector<std::string> sources = generateSystem(dir.path, 21, 30);
    const std::string database = dir.path + "/uttype.db";
    const std::vector<const char*> list = cSources(sources);
    nalout_test::SyslogCapture log;
    // With 30 applications some files are cut short, so 1 is a normal result here; only -1 means
    // that no database was written.
    ASSERT_GE(NALOUTTypeDBCompile(list.data(), database.c_str()), 0);
    // Takes the text and then closes the handle, so a handle passed to it must not be used again.
    // That is why the damaged handle goes through it last.
    const auto diagnosticsOf = [](NALOUTTypeDB* db) {
        std::string text = takeCString(NALOUTTypeDBGetDiagnostics(db));
        NALOUTTypeDBClose(db);
        return text;
    };
    const std::string ofTheSources = diagnosticsOf(NALOUTTypeDBOpen(list.data()));
    ASSERT_NE(ofTheSources, "(null)") << "the generated sources warn when read";
    EXPECT_EQ(diagnosticsOf(NALOUTTypeDBOpenCached(list.data(), database.c_str())), "(null)") << "fresh";

    std::string bytes = readFile(database);
    const std::string intact = bytes;
    // One flipped bit in the middle, away from what opening checks.
    // DamageFoundByAQueryTurnsToTheSourcesOnce builds a system with the same seed and size and
    // asserts that its file is longer than four blocks.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    writeFile(database, bytes);
    // One handle, shared by the threads below, so finding the damage and turning to the sources
    // happen while others are asking.
    NALOUTTypeDB* damaged = NALOUTTypeDBOpenCached(list.data(), database.c_str());
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(takeCString(NALOUTTypeDBGetDiagnostics(damaged)), "(null)") << "the damage is found later";
    const NALOUTTypeMapping registry(sources);
    std::vector<std::string> ids;
    for (const auto& entry : registry.getTypes()) {
        ids.push_back(entry.first);
    }
    std::vector<std::thread> threads;
    // Sized before a thread starts and never resized after, and each thread appends to its own
    // element, so the test's bookkeeping needs no lock.
    std::vector<std::vector<std::string>> told(8);
    for (std::size_t t = 0; t < told.size(); ++t) {
        // t is captured by value: by reference, a thread could read the loop's counter after it
        // had moved on, and write into another thread's slot.
        threads.emplace_back([&, t] {
            for (const std::string& id : ids) {
                // The answer is thrown away; the call is made for its effect, since it may be the
                // query that meets the damaged block.
                takeCString(NALOUTTypeDBGetExts(damaged, id.c_str()));
                told[t].push_back(takeCString(NALOUTTypeDBGetDiagnostics(damaged)));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string damageTold =
        database + ": warning: compiled type database is damaged, or not one this version reads\n" + ofTheSources;
    for (const std::vector<std::string>& texts : told) {
        for (const std::string& text : texts) {
            // What was told so far, whole lines: nothing before the damage is
            // found, then line by line as the sources are read.
            if (text != "(null)") {
                // A prefix test: compare takes at most text.size() characters of damageTold, so a
                // text that differs or runs past its end gives a value other than 0.
                EXPECT_EQ(damageTold.compare(0, text.size(), text), 0) << text;
                EXPECT_EQ(text.back(), '\n');
            }
        }
    }
    // With the threads joined, the text must be complete: one line about the damage, then the
    // whole of what the sources tell.
    EXPECT_EQ(diagnosticsOf(damaged), damageTold);

    // Puts the undamaged bytes back, so that the changed source is the one reason left to refuse
    // the database.
    writeFile(database, intact);
    writeFile(dir.path + "/base.xml", plist(declaration("public.item", "Changed", {}, {"new"}, {})));
    // The expected diagnostics have to be gathered again here, since the replaced base.xml no
    // longer declares what it did when ofTheSources was taken.
    const std::string afterTheChange = diagnosticsOf(NALOUTTypeDBOpen(list.data()));
    EXPECT_EQ(diagnosticsOf(NALOUTTypeDBOpenCached(list.data(), database.c_str())),
              database + ": warning: compiled type database is stale: " + dir.path +
                  "/base.xml changed since it was compiled\n" + afterTheChange);
}

using nalout_test::namesIn;

// A compile that fails once its temporary file exists (the sync to the device,
// the rename into place) fails with that step's error, leaves the target as it
// was (nothing, an older database, a directory) and no temporary file beside it.
struct CompileFailure {
    const char* name;
    bool olderDatabase;       // compiled into place before
    bool targetIsADirectory;  // the rename cannot replace it
    int fsyncError;           // the error of the first fsync, or 0
    int error;                // errno after the failed compile
};

// In the first row the sync succeeds and the rename fails, as a regular file cannot be renamed
// over a directory; the other rows stop at the first fsync.
const CompileFailure kCompileFailures[] = {
    {"the target is a directory", false, true, 0, EISDIR},
    {"fsync fails", false, false, EIO, EIO},
    {"fsync finds the device full", false, false, ENOSPC, ENOSPC},
    {"fsync fails over an older database", true, false, EIO, EIO},
};

TEST(TypeDatabaseHandle, CompileFailureAfterTheTemporaryFileLeavesNothing) {
    for (const CompileFailure& failure : kCompileFailures) {
        SCOPED_TRACE(failure.name);
        TempDir dir;
        const std::string database = dir.path + "/uttype.db";
        const std::vector<std::string> older = {nalout_test::dataFile("sources/override.xml")};
        const std::vector<std::string> sources = {nalout_test::dataFile("sources/base.xml")};
        nalout_test::SyslogCapture log;
        // Stays empty unless an older database is compiled, which matches what readFile gives for
        // a missing target.
        std::string before;
        if (failure.olderDatabase) {
            // The temporary list lives until the end of the full expression, and its pointers lead
            // into older, which lives on.
            ASSERT_EQ(NALOUTTypeDBCompile(cSources(older).data(), database.c_str()), 0);
            before = readFile(database);
            ASSERT_FALSE(before.empty());
        }
        if (failure.targetIsADirectory) {
            ASSERT_EQ(mkdir(database.c_str(), 0755), 0);
        }
        // Armed only now: the older database's compile may sync as well, and would use up the
        // failure if it were armed earlier.
        if (failure.fsyncError != 0) {
            nalout_test::fsyncCalls.failAt(1, failure.fsyncError);
        }
        errno = 0;
        const int result = NALOUTTypeDBCompile(cSources(sources).data(), database.c_str());
        // Copied at once, before disarm or an assertion can call something that changes errno.
        const int error = errno;
        // Called for the rows that arm nothing too, so that no failure is carried into the next
        // row. It returns the number of fsync calls, which shows below that the armed failure was
        // reached.
        const long syncs = nalout_test::fsyncCalls.disarm();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error, failure.error) << std::strerror(error);
        if (failure.fsyncError != 0) {
            EXPECT_GE(syncs, 1) << "the compile never synced its file";
        }
        const bool targetWasThere = failure.olderDatabase || failure.targetIsADirectory;
        // The whole directory is listed, so a temporary file under any name would be noticed.
        EXPECT_EQ(namesIn(dir.path),
                  targetWasThere ? std::vector<std::string>{"uttype.db"} : std::vector<std::string>{})
            << "only the target, as it was";
        if (failure.targetIsADirectory) {
            EXPECT_EQ(namesIn(database), std::vector<std::string>{});
        } else {
            EXPECT_EQ(readFile(database), before);
        }
        if (failure.olderDatabase) {
            // Opened with the older source list, since the database would be refused as compiled
            // from others if asked with the new one.
            EXPECT_NE(NALOUTTypeDatabase::open(database, &older), nullptr) << "the older database still answers";
        }
    }
}

// One change to a compiled system, after which the database must not answer.
struct Change {
    const char* name;
    // Gets the source list by reference, so a change can be made to what is asked for and not just
    // to the files.
    void (*apply)(const std::string& dir, std::vector<std::string>& sources);
};

// The lambdas capture nothing and so convert to the plain function pointer in Change; what they
// need comes through the parameters.
const Change kChanges[] = {
    {"file rewritten",
     [](const std::string& dir, std::vector<std::string>&) {
         writeFile(dir + "/base.xml", plist(declaration("public.item", "Changed", {}, {"new"}, {})));
     }},
    {"file touched",
     [](const std::string& dir, std::vector<std::string>&) {
         // The same bytes are written back, so content and size stay equal and only the file's
         // times move. The text has to be read first, because writeFile truncates the file.
         const std::string text = readFile(dir + "/apps/app001.xml");
         writeFile(dir + "/apps/app001.xml", text);
     }},
    {"file added",
     [](const std::string& dir, std::vector<std::string>&) {
         // No existing file is touched: what differs is the content of a directory that is itself
         // a source.
         writeFile(dir + "/apps/zz-added.xml", plist(declaration("added.type", "Added", {"public.data"}, {"add"}, {})));
     }},
    {"file removed",
     [](const std::string& dir, std::vector<std::string>&) { unlink((dir + "/apps/app002.xml").c_str()); }},
    {"missing source appears",
     [](const std::string& dir, std::vector<std::string>&) {
         // The path was in the source list at compile time with nothing there, so the database
         // must also remember an absence.
         writeFile(dir + "/later.xml", plist(declaration("later.type", "Later", {}, {"late"}, {})));
     }},
    {"another source list",
     [](const std::string& dir, std::vector<std::string>& sources) {
         // Removes later.xml, which does not exist at that point. The files are as they were, so
         // the difference lies in the list alone.
         sources.pop_back();
         (void)dir;
     }},
    {"file replaced by rename",
     [](const std::string& dir, std::vector<std::string>&) {
         // The new file has the same content but is another file, with its own inode, and the
         // rename puts it in place in one step.
         writeFile(dir + "/new.xml", readFile(dir + "/base.xml"));
         rename((dir + "/new.xml").c_str(), (dir + "/base.xml").c_str());
     }},
};

TEST(TypeDatabaseFreshness, UsedWhileFreshAndNeverAfterAChange) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        TempDir dir;
        // Six applications give numbers 0 to 5: app001 and app002 exist for the changes that name
        // them, and none is cut short.
        std::vector<std::string> sources = generateSystem(dir.path, 7, 6);
        sources.push_back(dir.path + "/later.xml");  // missing when compiled
        const std::string database = dir.path + "/uttype.db";
        {
            nalout_test::SyslogCapture log;
            const std::vector<const char*> list = cSources(sources);
            ASSERT_GE(NALOUTTypeDBCompile(list.data(), database.c_str()), 0);
        }
        nalout_test::SyslogCapture log;
        bool fromDatabase = false;
        // Both calls read the same unchanged sources, and the flag is looked at only after they
        // have returned.
        EXPECT_EQ(answersThrough(sources, database, fromDatabase), answersFromSources(sources));
        EXPECT_TRUE(fromDatabase) << "fresh";

        change.apply(dir.path, sources);
        // Must follow apply, as both the files and the list may be different now.
        const std::string expected = answersFromSources(sources);
        EXPECT_EQ(answersThrough(sources, database, fromDatabase), expected);
        EXPECT_FALSE(fromDatabase) << "stale";
    }
}

using nalout_test::kDamaged;

// Every query of a database for ids, each answer as text, or kDamaged where the
// query found damage.
std::vector<std::string> tableAnswers(const NALOUTTypeDatabase& table, const std::vector<std::string>& ids) {
    nalout_test::AnswerList list;
    // Queries are passed as callables and not as results, so that an exception is raised inside
    // the list's add, where it can be recorded as an answer, and the remaining queries still run.
    const auto record = [&list](auto query) { list.add(query); };
    const auto words = nalout_test::AnswerList::words;
    record([&] { return words(table.getIdentifiers()); });
    // Reduced to a count, which is enough to make the table read its reports.
    record([&] { return std::to_string(table.getSourceReports().size()); });
    for (const std::string& id : ids) {
        record([&] { return table.getTypeDesc(id); });
        record([&] { return table.getTypeExts(id); });
        record([&] { return words(table.getTypeExtSet(id)); });
        record([&] { return words(table.getTypeMimeTypes(id)); });
        record([&] { return words(table.getSupertypes(id)); });
        record([&] { return words(table.getSubtypes(id)); });
        record([&] { return std::to_string(table.conformsTo(id, "public.data")); });
    }
    for (const std::string& name : kFileNames) {
        record([&] { return words(table.getTypesForFileName(name)); });
        record([&] { return words(table.getRankedTypesForFileName(name)); });
    }
    for (const std::string& mime : kMimeQueries) {
        record([&] { return words(table.getTypesForMimeType(mime)); });
    }
    return list.answers;
}

// A truncated table never opens. A flipped bit either keeps the table from
// opening, or is found by the first query that reads its block: every other
// answer is the intact table's, and some query finds it.
TEST(TypeDatabaseDamage, EveryTruncationIsRejectedAndEveryBitFlipFound) {
    nalout_test::SyslogCapture log;
    const std::vector<std::string> sources = {nalout_test::dataFile("sources/base.xml"),
                                              nalout_test::dataFile("sources/override.xml")};
    const std::string bytes = compiledBytes(sources);
    const std::unique_ptr<NALOUTTypeDatabase> table = untrusted(bytes);
    ASSERT_NE(table, nullptr);
    // Taken from the intact table once and reused for every damaged one, so that answer i always
    // belongs to the same query.
    const std::vector<std::string> ids = table->getIdentifiers();
    const std::vector<std::string> intact = tableAnswers(*table, ids);
    // The baseline must be free of damage marks, or the comparison and the count below would prove
    // nothing.
    ASSERT_EQ(std::count(intact.begin(), intact.end(), kDamaged), 0);
    // Runs from the empty table to the one that lacks just its last byte.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // A copy of exactly that size, so that reading past it is seen under ASan.
        const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(TypeTable().open(cut.data(), cut.size())) << size;
    }
    for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::string flipped = bytes;
        // Bit 13, for example, is in byte 13 / 8 = 1 under the mask 1 << 5, so the loop flips each
        // bit of the table once.
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        const std::unique_ptr<NALOUTTypeDatabase> damaged = untrusted(flipped);
        // Refusing to open counts as finding the damage.
        if (!damaged) {
            continue;
        }
        const std::vector<std::string> answers = tableAnswers(*damaged, ids);
        // An assertion that stops the test, because the loop below indexes both lists together.
        ASSERT_EQ(answers.size(), intact.size());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i] != kDamaged) {
                EXPECT_EQ(answers[i], intact[i]) << "bit " << bit << ", answer " << i;
            }
        }
        // Holds only while tableAnswers reads every block of the table: a new section that none of
        // its queries touches would fail here.
        EXPECT_GT(std::count(answers.begin(), answers.end(), kDamaged), 0) << "bit " << bit;
    }
    // One byte too many must be refused as well, so the size has to match exactly and not merely
    // suffice.
    std::string longer = bytes + '\0';
    EXPECT_FALSE(TypeTable().open(bytesOf(longer), longer.size()));
}

// Damage behind right checksums: what only the checks of every index and offset
// stand against. Anything may be answered, or damage found; nothing may crash.
TEST(TypeDatabaseDamage, HostileTablesWithRightChecksumsNeverCrash) {
    nalout_test::SyslogCapture log;
    TempDir dir;
    const std::vector<std::string> sources = generateSystem(dir.path, 3, 8);
    const std::string bytes = compiledBytes(sources);
    // A fixed seed, so that a crash in some round can be reproduced by running the test again.
    std::mt19937 random(99);
    int answered = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<unsigned char> hostile(bytes.begin(), bytes.end());
        // Changes one to four bytes in each round, possibly the same one twice.
        for (unsigned n = 1 + random() % 4; n > 0; --n) {
            const std::size_t at = random() % hostile.size();
            // One change in three sets the byte to 0xff, which pushes an index or offset far out
            // of range more often than random values would.
            hostile[at] = static_cast<unsigned char>(random() % 3 == 0 ? 0xff : random());
        }
        // Sealed after the changes. Without it the checksums would reveal the damage first, and
        // the checks on indexes and offsets would not be reached.
        ASSERT_TRUE(nalout_test::sealTable(hostile));
        const std::unique_ptr<NALOUTTypeDatabase> table = untrusted(std::string(hostile.begin(), hostile.end()));
        if (!table) {
            continue;
        }
        // Stays empty when listing the identifiers throws; the queries by file name and MIME type
        // still run against the table.
        std::vector<std::string> ids;
        try {
            ids = table->getIdentifiers();
        } catch (const DamagedTable&) {
        }
        const std::vector<std::string> answers = tableAnswers(*table, ids);
        // Counts the rounds in which no query found damage, to show that the table was really read
        // and not refused each time.
        answered += std::count(answers.begin(), answers.end(), kDamaged) == 0 ? 1 : 0;
    }
    EXPECT_GT(answered, 0) << "some damage lands where any value is valid (a description's bytes)";
}

TEST(TypeDatabaseDamage, DamagedFilesAreIgnoredByTheHandle) {
    TempDir dir;
    const std::vector<std::string> sources = {nalout_test::dataFile("sources/base.xml"),
                                              nalout_test::dataFile("sources/override.xml")};
    const std::string database = dir.path + "/uttype.db";
    const std::vector<const char*> list = cSources(sources);
    // Both fixtures load, so nothing but 0 will do, unlike the generated systems.
    ASSERT_EQ(NALOUTTypeDBCompile(list.data(), database.c_str()), 0);
    const std::string bytes = readFile(database);
    const std::string expected = answersFromSources(sources);

    std::vector<std::string> damaged;
    // Lengths 0, 7, 14 and so on, the empty file first.
    // EveryTruncationIsRejectedAndEveryBitFlipFound tries each length in memory; this samples them
    // through a real file and the handle.
    for (std::size_t size = 0; size < bytes.size(); size += 7) {
        damaged.push_back(bytes.substr(0, size));
    }
    std::string version = bytes;
    // Header fields are indexed in units of four bytes, so a field at index 2 would start at byte
    // 8. One more than the current version stands for a format this code does not know.
    version[4 * format::Header::kVersion] = static_cast<char>(format::kVersion + 1);
    damaged.push_back(version);
    std::string magic = bytes;
    magic[0] = 'X';
    damaged.push_back(magic);
    std::mt19937 random(5);
    // As long as the real file, so that its size alone does not give it away.
    std::string noise(bytes.size(), '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    damaged.push_back(noise);
    // Found by a query, not on opening: the handle then answers from the sources.
    std::string middle = bytes;
    middle[bytes.size() / 2] = static_cast<char>(middle[bytes.size() / 2] ^ 0x10);
    damaged.push_back(middle);
    // The right magic in front of noise gets past the first comparison and puts the later checks
    // to work. The length is given explicitly, so no terminator is needed in kMagic.
    damaged.push_back(std::string(format::kMagic, 8) + noise);
    for (const std::string& text : damaged) {
        writeFile(database, text);
        bool fromDatabase = true;
        // Only the answers are compared. The flag is ignored, since a file damaged in the middle
        // still opens and turns to the sources later.
        EXPECT_EQ(answersThrough(sources, database, fromDatabase), expected) << text.size();
    }
    // A directory, or nothing at all, in its place.
    unlink(database.c_str());
    bool fromDatabase = true;
    EXPECT_EQ(answersThrough(sources, database, fromDatabase), expected);
    // A directory can be opened for reading, unlike the missing file above, so it has to be turned
    // away on other grounds.
    mkdir(database.c_str(), 0755);
    EXPECT_EQ(answersThrough(sources, database, fromDatabase), expected);
}

// ---------------------------------------------------------------------------
// The C++ class
// ---------------------------------------------------------------------------

// The records' own lists through the class, against the registry's records.
void expectSameRecords(const NALOUTTypeMapping& registry, const NALOUTTypeDatabase& database) {
    // Collected in the registry's own iteration order. The comparison with getIdentifiers below
    // therefore checks the order as well as the set.
    std::vector<std::string> ids;
    for (const auto& entry : registry.getTypes()) {
        ids.push_back(entry.first);
        EXPECT_TRUE(database.hasType(entry.first));
        EXPECT_EQ(database.getOwnExts(entry.first), entry.second.getOwnExts());
        EXPECT_EQ(database.getConformTo(entry.first), entry.second.getConformTo());
    }
    EXPECT_EQ(database.getIdentifiers(), ids);
    EXPECT_FALSE(database.hasType("absent.type"));
    EXPECT_TRUE(database.getOwnExts("absent.type").empty());
    const auto reports = database.getSourceReports();
    // Stops the function on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(reports.size(), registry.getSourceReports().size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto& want = registry.getSourceReports()[i];
        // Compares the four fields of a report at once, so a failure prints them together.
        EXPECT_EQ(std::make_tuple(reports[i].path, reports[i].loaded, reports[i].declarations, reports[i].read),
                  std::make_tuple(want.path, want.loaded, want.declarations, want.read));
    }
}

TEST(TypeDatabaseClass, AnswersInPlaceAsTheRegistryFromAFileAndFromMemory) {
    nalout_test::SyslogCapture log;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        // Gives 10, 14, 18 and 22 applications for the four seeds.
        const std::vector<std::string> sources = generateSystem(dir.path, seed, 6 + static_cast<int>(seed) * 4);
        const std::string database = dir.path + "/uttype.db";
        const std::vector<const char*> list = cSources(sources);
        ASSERT_GE(NALOUTTypeDBCompile(list.data(), database.c_str()), 0);
        const NALOUTTypeMapping registry(sources);

        const std::unique_ptr<NALOUTTypeDatabase> compiled = NALOUTTypeDatabase::open(database, &sources);
        ASSERT_NE(compiled, nullptr);
        EXPECT_TRUE(compiled->isCompiled());
        expectSameAnswers(registry, *compiled);
        expectSameRecords(registry, *compiled);

        // Built straight from the registry without a file, so isCompiled is false although the
        // same queries must give the same answers.
        const std::unique_ptr<NALOUTTypeDatabase> inMemory = NALOUTTypeDatabase::of(registry);
        EXPECT_FALSE(inMemory->isCompiled());
        expectSameAnswers(registry, *inMemory);
        expectSameRecords(registry, *inMemory);

        // openCached: the database while fresh, the sources after a change.
        EXPECT_TRUE(NALOUTTypeDatabase::openCached(&sources, database)->isCompiled());
        writeFile(dir.path + "/base.xml", plist(declaration("public.item", "Changed", {}, {"new"}, {})));
        const std::unique_ptr<NALOUTTypeDatabase> reread = NALOUTTypeDatabase::openCached(&sources, database);
        EXPECT_FALSE(reread->isCompiled());
        // Needs a new registry, as the one above still holds the answers from before base.xml was
        // replaced.
        expectSameAnswers(NALOUTTypeMapping(sources), *reread);
    }
}

// Why a database is not used, told to the observer (never logged).
struct Refusal {
    const char* name;
    // Spoils the database compiled from sources in dir; returns the sources to ask for.
    std::vector<std::string> (*spoil)(const std::string& dir, const std::string& database,
                                      std::vector<std::string> sources);
    NALOUTDiagnostic::Code code;
    // In kRefusals a missing, unsuitable or stale database is told at LOG_INFO and a damaged one
    // at LOG_WARNING.
    int priority;
    const char* message;  // "DIR" stands for the scratch directory
};

const Refusal kRefusals[] = {
    {"missing",
     [](const std::string&, const std::string& database, std::vector<std::string> sources) {
         unlink(database.c_str());
         return sources;
     },
     NALOUTDiagnostic::Code::DatabaseUnreadable, LOG_INFO,
     "compiled type database cannot be opened: No such file or directory"},
    {"a directory",
     [](const std::string&, const std::string& database, std::vector<std::string> sources) {
         unlink(database.c_str());
         mkdir(database.c_str(), 0755);
         return sources;
     },
     NALOUTDiagnostic::Code::DatabaseUnreadable, LOG_INFO, "compiled type database is not a regular file"},
    {"a FIFO",
     [](const std::string&, const std::string& database, std::vector<std::string> sources) {
         // Opening a FIFO for reading normally waits for a writer and there is none here, so an
         // open that blocked would hang the test and not fail it.
         unlink(database.c_str());
         mkfifo(database.c_str(), 0644);
         return sources;
     },
     NALOUTDiagnostic::Code::DatabaseUnreadable, LOG_INFO, "compiled type database is not a regular file"},
    {"empty",
     [](const std::string&, const std::string& database, std::vector<std::string> sources) {
         // The file opens but holds no table, so the code is DatabaseDamaged and not
         // DatabaseUnreadable.
         writeFile(database, "");
         return sources;
     },
     NALOUTDiagnostic::Code::DatabaseDamaged, LOG_WARNING,
     "compiled type database is damaged, or not one this version reads"},
    {"truncated",
     [](const std::string&, const std::string& database, std::vector<std::string> sources) {
         writeFile(database, readFile(database).substr(0, 100));
         return sources;
     },
     NALOUTDiagnostic::Code::DatabaseDamaged, LOG_WARNING,
     "compiled type database is damaged, or not one this version reads"},
    {"a source changed",
     [](const std::string& dir, const std::string&, std::vector<std::string> sources) {
         writeFile(dir + "/base.xml", plist(declaration("public.item", "Changed", {}, {"new"}, {})));
         return sources;
     },
     NALOUTDiagnostic::Code::DatabaseStale, LOG_INFO,
     "compiled type database is stale: DIR/base.xml changed since it was compiled"},
    {"a file added",
     [](const std::string& dir, const std::string&, std::vector<std::string> sources) {
         // later.xml was asked for while missing, so its appearance is reported as an addition and
         // not as a change.
         writeFile(dir + "/later.xml", plist(declaration("later.type", "Later", {}, {"late"}, {})));
         return sources;
     },
     NALOUTDiagnostic::Code::DatabaseStale, LOG_INFO,
     "compiled type database is stale: DIR/later.xml was added since it was compiled"},
    {"other sources",
     [](const std::string&, const std::string&, std::vector<std::string> sources) {
         // Works on the copy passed by value; the caller's list, from which the database was
         // compiled, keeps its last entry.
         sources.pop_back();
         return sources;
     },
     NALOUTDiagnostic::Code::DatabaseStale, LOG_INFO,
     "compiled type database is stale: it was compiled from other sources"},
};

TEST(TypeDatabaseClass, TellsTheObserverWhyADatabaseIsNotUsed) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        TempDir dir;
        std::vector<std::string> sources = generateSystem(dir.path, 11, 5);
        sources.push_back(dir.path + "/later.xml");  // missing when compiled
        const std::string database = dir.path + "/uttype.db";
        {
            nalout_test::SyslogCapture log;
            const std::vector<const char*> list = cSources(sources);
            ASSERT_GE(NALOUTTypeDBCompile(list.data(), database.c_str()), 0);
        }
        const std::vector<std::string> asked = refusal.spoil(dir.path, database, sources);
        std::vector<NALOUTDiagnostic> told;
        // The capture starts before the open, so the check for no lines shows that an observer is
        // told instead of the log.
        nalout_test::SyslogCapture log;
        EXPECT_EQ(NALOUTTypeDatabase::open(database, &asked, [&told](const NALOUTDiagnostic& d) { told.push_back(d); }),
                  nullptr);
        EXPECT_TRUE(log.lines().empty());
        // Must hold before told[0] is read, and also rules out a second diagnostic for the same
        // refusal.
        ASSERT_EQ(told.size(), 1u);
        std::string message = refusal.message;
        // Most messages have no such mark, and replace would throw out_of_range for the position
        // npos.
        if (message.find("DIR") != std::string::npos) {
            message.replace(message.find("DIR"), 3, dir.path);
        }
        EXPECT_EQ(told[0].origin, NALOUTDiagnostic::Origin::Database);
        EXPECT_EQ(told[0].code, refusal.code);
        EXPECT_EQ(told[0].priority, refusal.priority);
        EXPECT_EQ(told[0].path, database);
        EXPECT_EQ(told[0].message, message);
    }
}

// A diagnostic as text, every field, for comparing what observers heard.
std::string described(const NALOUTDiagnostic& d) {
    // The scoped enumerations are cast because to_string takes numbers only. Fields are joined in
    // a fixed order, so two texts are equal when each field is.
    return std::to_string(static_cast<int>(d.origin)) + "|" + std::to_string(static_cast<int>(d.code)) + "|" +
           std::to_string(d.priority) + "|" + d.path + ":" + std::to_string(d.line) + "|" + d.message + "|" + d.logged +
           "|" + d.subject;
}

// openCached turning to the sources: its observer hears why the database is not
// used, then every diagnostic of the load, as a load of the sources alone tells
// them. A fresh database is used without a word.
TEST(TypeDatabaseClass, OpenCachedTellsWhyThenTheLoadsDiagnostics) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        TempDir dir;
        std::vector<std::string> sources = generateSystem(dir.path, 11, 5);
        sources.push_back(dir.path + "/later.xml");  // missing when compiled
        const std::string database = dir.path + "/uttype.db";
        nalout_test::SyslogCapture log;
        {
            const std::vector<const char*> list = cSources(sources);
            ASSERT_GE(NALOUTTypeDBCompile(list.data(), database.c_str()), 0);
        }
        std::vector<NALOUTDiagnostic> told;
        // The same observer and list serve both opens below, so the list must still be empty after
        // the fresh one; otherwise the count and the index 0 further down would be off.
        const auto hear = [&told](const NALOUTDiagnostic& d) { told.push_back(d); };
        ASSERT_TRUE(NALOUTTypeDatabase::openCached(&sources, database, hear)->isCompiled());
        EXPECT_TRUE(told.empty());

        const std::vector<std::string> asked = refusal.spoil(dir.path, database, sources);
        std::vector<std::string> loadAlone;
        // Loaded after the spoiling and from the list now asked for, so it hears what openCached
        // should hear from the same state of the files.
        const NALOUTTypeMapping registry(
            asked, [&loadAlone](const NALOUTDiagnostic& d) { loadAlone.push_back(described(d)); });
        ASSERT_FALSE(loadAlone.empty()) << "the generated sources warn when read";
        const std::unique_ptr<NALOUTTypeDatabase> opened = NALOUTTypeDatabase::openCached(&asked, database, hear);
        EXPECT_FALSE(opened->isCompiled());
        // One more than the load alone: the refusal comes first, and the loop below starts at 1 to
        // leave it out.
        ASSERT_EQ(told.size(), loadAlone.size() + 1);
        EXPECT_EQ(told[0].origin, NALOUTDiagnostic::Origin::Database);
        EXPECT_EQ(told[0].code, refusal.code);
        EXPECT_EQ(told[0].path, database);
        std::vector<std::string> heardOfTheLoad;
        for (std::size_t i = 1; i < told.size(); ++i) {
            heardOfTheLoad.push_back(described(told[i]));
        }
        EXPECT_EQ(heardOfTheLoad, loadAlone);
        expectSameAnswers(registry, *opened);
    }
}

// Damage past the first block opens, and is found by the first query that reads
// it: from then on the answers come from the sources, read once, whichever
// threads ask; the observer hears of it once.
TEST(TypeDatabaseClass, DamageFoundByAQueryTurnsToTheSourcesOnce) {
    TempDir dir;
    const std::vector<std::string> sources = generateSystem(dir.path, 21, 30);
    const std::string database = dir.path + "/uttype.db";
    const std::vector<const char*> list = cSources(sources);
    nalout_test::SyslogCapture log;
    ASSERT_GE(NALOUTTypeDBCompile(list.data(), database.c_str()), 0);
    std::string bytes = readFile(database);
    // With more than four blocks the middle byte lies beyond the second, so the damage cannot be
    // in the block checked on opening.
    ASSERT_GT(bytes.size(), 4 * format::kBlockSize);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    writeFile(database, bytes);

    const NALOUTTypeMapping registry(sources);
    // Atomic, because the observer runs on whichever thread finds the damage.
    std::atomic<int> told{0};
    const std::unique_ptr<NALOUTTypeDatabase> compiled =
        NALOUTTypeDatabase::open(database, &sources, [&told](const NALOUTDiagnostic& diagnostic) {
            // Filtered by code, since the same observer may go on to hear the diagnostics of the
            // sources once they are read.
            if (diagnostic.code == NALOUTDiagnostic::Code::DatabaseDamaged) {
                ++told;
            }
        });
    ASSERT_NE(compiled, nullptr);
    EXPECT_TRUE(compiled->isCompiled());
    std::vector<std::thread> threads;
    // One list for each thread, allocated before they start, so they share nothing but the
    // database and the registry, which they only read.
    std::vector<std::vector<std::string>> answers(8);
    for (std::size_t t = 0; t < answers.size(); ++t) {
        threads.emplace_back([&, t] {
            for (const auto& entry : registry.getTypes()) {
                answers[t].push_back(compiled->getTypeExts(entry.first));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Built by the same walk over the registry as in the threads, so the lists match entry by
    // entry.
    std::vector<std::string> expected;
    for (const auto& entry : registry.getTypes()) {
        expected.push_back(registry.getTypeExts(entry.first));
    }
    for (const auto& answer : answers) {
        EXPECT_EQ(answer, expected);
    }
    EXPECT_EQ(told.load(), 1);
    // The same object said true before the queries: isCompiled tells where answers come from now,
    // not how the database was opened.
    EXPECT_FALSE(compiled->isCompiled());
    expectSameAnswers(registry, *compiled);
}

}  // namespace
