// SPDX-License-Identifier: MIT
// Detection by content through the public calls: the checking order (the name
// first, then magic by priority, root-XML, text or binary) over fixture packages
// made for it, answered alike by a registry, its table in memory and a compiled
// database file; every kind of file a path can name, and the files that cannot be
// read; the machine's own packages over the sample files; the C handle's
// conventions; descriptions in the caller's language and icon names.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NALOUTTypeDB.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "Prerequisites.h"
#include "ScopedEnvironment.h"
#include "SyslogCapture.h"
#include "TableSeal.h"
#include "TestPaths.h"
#include "table/NALOUTTableFormat.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_test::dataFile;
using nalout_test::SyslogCapture;
using Strings = std::vector<std::string>;

// A function-local static, built on the first call, so it is ready whenever another static, such
// as the one in answerers(), asks for it. The reference stays valid for the whole run, which lets
// callers hand its address to compile() and open().
const Strings& fixtureSources() {
    static const Strings sources{dataFile("content/detection.xml"), dataFile("content/translated.xml"),
                                 dataFile("content/claimed.xml")};
    return sources;
}

// Builds the identifier expected for a type known by its MIME type alone: the prefix, then the
// MIME type with its slash turned into a dot, so "image/x-own" gives
// "org.freedesktop.mime.image.x-own". The prefix holds no slash, so find() lands on the one in the
// argument. The argument must contain a slash, since the result of find() is used as an index
// unchecked.
std::string derived(const std::string& mimeType) {
    std::string id = "org.freedesktop.mime." + mimeType;
    id[id.find('/')] = '.';
    return id;
}

// A directory of its own for a test, removed with everything in it.
class ScratchDirectory {
  public:
    // Throws when no directory can be made. The destructor does not run for an object whose
    // constructor threw, so nothing is removed in that case.
    ScratchDirectory() {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the six X's in
        // place with the characters that make the name unique.
        char name[] = "/tmp/nalout-content-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = name;
    }
    // The overload taking an error code is used so that a failed removal does not throw out of a
    // destructor, which would end the program.
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Only joins the names and creates nothing, so it serves equally for files still to be written
    // and for paths that must not exist.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Replaces whatever the file held. Binary mode and the string's own length keep zero bytes and
// line ends as given, and the stream closes on return, so the bytes can be read back by the next
// statement.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Stream buffer iterators take the raw bytes, white space included. A file that cannot be opened
// gives an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture's types, asked three ways: the registry, its table in memory, and a
// database file compiled from the same sources.
struct Answerers {
    // Members are built in the order declared and destroyed in reverse. The capture therefore
    // exists before the registry reads its sources, the directory before the database is compiled
    // into it, and the registry before the table made from it. Keep this order when adding
    // members.
    SyslogCapture log;
    ScratchDirectory directory;
    NALOUTTypeMapping registry{fixtureSources()};
    std::unique_ptr<NALOUTTypeDatabase> inMemory = NALOUTTypeDatabase::of(registry);
    std::unique_ptr<NALOUTTypeDatabase> compiled;

    // The third answerer needs a file first, so it is filled in here, after the other members
    // exist. Both failures throw, so an Answerers that was built always has a usable compiled
    // database and each() can dereference it unchecked.
    Answerers() {
        const std::string database = directory / "types.db";
        if (NALOUTTypeDatabase::compile(&fixtureSources(), database) != 0) {
            throw std::runtime_error("compile failed");
        }
        // Opened with the same source list it was compiled from. A null result is treated as a
        // failed setup, since the tests would otherwise compare two answerers and believe they had
        // compared three.
        compiled = NALOUTTypeDatabase::open(database, &fixtureSources());
        if (!compiled) {
            throw std::runtime_error("the compiled database is not used");
        }
    }

    // Runs check with each, and with its name.
    template <typename Check>
    void each(Check check) const {
        // The registry and the databases are different classes that share the names of their
        // queries, not a base class used here. That is why check is a template parameter and
        // callers pass lambdas with an auto argument.
        check("registry", registry);
        check("table in memory", *inMemory);
        check("compiled database", *compiled);
    }
};

// Built once, on the first call, so the parsing and compiling are paid for once however many tests
// ask. Tests get it as const and must not rely on changing it. If construction throws, the static
// stays unbuilt and the next call tries again.
const Answerers& answerers() {
    static const Answerers kAnswerers;
    return kAnswerers;
}

// One question with both expected answers. An empty name means detection by bytes alone. The MIME
// type and the first type are given separately because a declared type may claim a MIME type:
// "application/x-alpha" is answered as org.example.alpha, while unclaimed ones get the identifier
// that derived() builds.
struct DataCase {
    const char* why;
    std::string name;
    std::string bytes;
    std::string mimeType;
    std::string firstType;
};

// Binary bytes holding, at 70,000, what a rule looks for there: past the 64 KiB
// that detection reads of a file.
std::string far() {
    // The filler is 0x01, not a letter, so that the bytes are judged binary when no rule applies.
    // Three bytes replace three, so the length stays 70,010. A file's detection stops at 65,536,
    // which is short of the marker at 70,000.
    std::string bytes(70010, '\x01');
    bytes.replace(70000, 3, "FAR");
    return bytes;
}

// The checking order, case by case.
TEST(ContentDetection, TheCheckingOrder) {
    const std::string noise("\x01\x02\x03\xff", 4);
    const std::vector<DataCase> cases{
        {"no extension: the magic", "report", "ALPHA and more", "application/x-alpha", "org.example.alpha"},
        {"a unique glob wins over contrary bytes", "f.alp", "TWO, not alpha", "application/x-alpha",
         "org.example.alpha"},
        {"a unique glob, text", "f.txt", "ALPHA", "text/plain", derived("text/plain")},
        {"a pattern of two types, the magic tells", "f.both", "ONE", "application/x-one", derived("application/x-one")},
        {"the other one", "f.both", "TWO", "application/x-two", derived("application/x-two")},
        {"neither: the name's first", "f.both", "words", "application/x-one", derived("application/x-one")},
        {"a lower weight of the same pattern counts", "f.wt", "LIGHT", "application/x-light",
         derived("application/x-light")},
        {"else the higher weight first", "f.wt", "heavy words", "application/x-heavy", derived("application/x-heavy")},
        {"the name's subtype of the magic's type", "f.pair", "CONT", "application/x-in-container",
         derived("application/x-in-container")},
        {"text by name where the magic knows nothing", "notes.doc", "plain words\n", "text/x-notes",
         derived("text/x-notes")},
        {"the document by name and magic", "notes.doc", std::string("\xd0\xcf\x11\xe0", 4) + "ole",
         "application/x-word", derived("application/x-word")},
        {"the higher priority first", "", "PRIO", "application/x-high", derived("application/x-high")},
        {"at one priority, by MIME type", "", "TIE", "application/x-tie-a", derived("application/x-tie-a")},
        {"nested: a child matches", "", std::string("NEST\x01", 5), "application/x-nested",
         derived("application/x-nested")},
        {"nested: another child, in its range", "", std::string("NEST\x02", 5) + "......deep", "application/x-nested",
         derived("application/x-nested")},
        {"nested: no child matches, binary", "", std::string("NEST\x02", 5), "application/octet-stream",
         derived("application/octet-stream")},
        {"XML by its element", "", "<?xml version='1.0'?><book xmlns='urn:x-books'/>", "application/x-book",
         derived("application/x-book")},
        {"any element of the namespace", "", "<?xml version='1.0'?><chapter xmlns=\"urn:x-books\">",
         "application/x-any-book-part", derived("application/x-any-book-part")},
        {"by its element without the declaration", "", "<b:book xmlns:b='urn:x-books'>", "application/x-book",
         derived("application/x-book")},
        {"an element of no rule: the magic's XML", "", "<?xml version='1.0'?><other xmlns='urn:x-none'/>",
         "application/xml", derived("application/xml")},
        {"an element's type that is no XML subtype leaves the magic's", "",
         "<?xml version='1.0'?><figure xmlns='urn:x-books'/>", "application/xml", derived("application/xml")},
        {"magic of a higher priority than the element's", "", "<drawing xmlns='urn:x-books'/>", "image/x-drawing",
         derived("image/x-drawing")},
        {"text", "", "hello\n", "text/plain", derived("text/plain")},
        {"Latin-1 text", "", "caf\xe9 au lait\n", "text/plain", derived("text/plain")},
        {"binary", "", noise, "application/octet-stream", derived("application/octet-stream")},
        {"a name no pattern knows", "data.unknown", noise, "application/octet-stream",
         derived("application/octet-stream")},
        {"empty data", "", "", "application/x-zerosize", derived("application/x-zerosize")},
        {"empty data, a name that settles it", "f.alp", "", "application/x-alpha", "org.example.alpha"},
        {"empty data, a name that does not", "f.both", "", "application/x-zerosize", derived("application/x-zerosize")},
        {"by name, no MIME type of its own: its supertype's", "x.settings", "[a]\nb=c\n", "text/plain",
         "org.example.settings"},
        {"magic of priority 80 over a name of two types", "f.pic", "<drawing/>", "image/x-drawing",
         derived("image/x-drawing")},
        {"even over a name's type that is its subtype (as GIO decides)", "f.sketch", "<drawing/>", "image/x-drawing",
         derived("image/x-drawing")},
        {"magic below 80 leaves the name's first", "f.pic", "ALPHA", "application/x-pic-a",
         derived("application/x-pic-a")},
        {"the bytes past what a file's detection reads count for nothing", "", far(), "application/octet-stream",
         derived("application/octet-stream")},
        {"a suffix before a glob of the same weight", "f.gsx", "words", "application/x-suffixed",
         derived("application/x-suffixed")},
        {"a glob where no suffix matches", "f.gtx", "words", "application/x-globbed", derived("application/x-globbed")},
        {"the longest suffix that starts otherwise", "notes,bak", "words", "application/x-other-suffix",
         derived("application/x-other-suffix")},
    };
    answerers().each([&](const char* by, const auto& types) {
        for (const DataCase& c : cases) {
            SCOPED_TRACE(std::string(by) + ": " + c.why);
            EXPECT_EQ(types.getMimeTypeForData(c.name, c.bytes.data(), c.bytes.size()), c.mimeType);
            const Strings found = types.getTypesForData(c.name, c.bytes.data(), c.bytes.size());
            ASSERT_FALSE(found.empty());
            EXPECT_EQ(found.front(), c.firstType);
        }
    });
}

// Every type the name gave follows the answer, each once.
TEST(ContentDetection, TheNamesOtherTypesFollowTheAnswer) {
    answerers().each([&](const char* by, const auto& types) {
        SCOPED_TRACE(by);
        // Both types come from the pattern of the name. The one that agrees with the magic is
        // moved to the front, and the unrelated one is kept behind it instead of being dropped.
        EXPECT_EQ(types.getTypesForData("f.pair", "CONT", 4),
                  (Strings{derived("application/x-in-container"), derived("application/x-unrelated")}));
        // For this pattern x-one is the name's own first type, as the "neither" case of the
        // checking order shows. The magic for "TWO" puts x-two ahead of it, and x-one must then
        // follow once, not appear a second time.
        EXPECT_EQ(types.getTypesForData("f.both", "TWO", 3),
                  (Strings{derived("application/x-two"), derived("application/x-one")}));
        // With no name there are no other types to append, so the list holds the answer alone.
        EXPECT_EQ(types.getTypesForData("", "ONE", 3), (Strings{derived("application/x-one")}));
    });
}

// Data that no rule names stands for its MIME type's first claimant: of a name's
// types, the one under it wins, not the name's first.
TEST(ContentDetection, DataOfSeveralClaimantsTakesTheFirst) {
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{dataFile("content/two-claimants.xml")});
    ASSERT_TRUE(registry.isValid());
    // Checks the premise first: text-a comes before text-b among the claimants of text/plain. The
    // expectations below depend on that order.
    ASSERT_EQ(registry.getTypesForMimeType("text/plain"), (Strings{"org.example.text-a", "org.example.text-b"}));
    const std::unique_ptr<NALOUTTypeDatabase> inMemory = NALOUTTypeDatabase::of(registry);
    const auto check = [](const char* by, const auto& types) {
        SCOPED_TRACE(by);
        // No magic names these bytes, so they are judged text/plain, which stands for its first
        // claimant, text-a. Of the two types the name gives, the one under text-a moves to the
        // front, although the other is the first the name lists.
        EXPECT_EQ(types.getTypesForData("notes.dual", "plain words\n", 12),
                  (Strings{"org.example.second-under-a", "org.example.first-under-b"}));
        EXPECT_EQ(types.getMimeTypeForData("notes.dual", "plain words\n", 12), "text/plain");
    };
    check("registry", registry);
    check("table in memory", *inMemory);
}

// A content detector names a type by the name it had when the detector was
// written; where the machine's platform has renamed it and kept the old name as
// an alias, the answer is the new name, as the platform's own rules would give
// it: for the packages' own types, and for the shipped types that claim both
// names (com.sun.java-archive, public.tar-bzip2-archive).
TEST(ContentDetection, ARenamedTypeIsAnsweredByThePlatformsNewName) {
    SyslogCapture log;
    const NALOUTTypeMapping alone(Strings{dataFile("content/renamed.xml")});
    const NALOUTTypeMapping withShipped(Strings{dataFile("content/renamed.xml"), NALOUT_SHIPPED_DATA_FILE});
    ASSERT_TRUE(alone.isValid());
    ASSERT_TRUE(withShipped.isValid());
    ASSERT_EQ(withShipped.getTypesForMimeType("application/x-java-archive"), Strings{"com.sun.java-archive"});
    const struct {
        const char* file;
        const char* mimeType;
    } cases[] = {
        {"archive.jar", "application/java-archive"},
        {"archive.tar.bz2", "application/x-bzip2-compressed-tar"},
    };
    for (const NALOUTTypeMapping* registry : {&alone, &withShipped}) {
        const std::unique_ptr<NALOUTTypeDatabase> inMemory = NALOUTTypeDatabase::of(*registry);
        for (const auto& sample : cases) {
            SCOPED_TRACE(std::string(sample.file) +
                         (registry == &alone ? ", packages alone" : ", beside the shipped file"));
            const std::string bytes = readFile(dataFile(std::string("detect/") + sample.file));
            EXPECT_EQ(registry->getMimeTypeForData("", bytes.data(), bytes.size()), sample.mimeType);
            EXPECT_EQ(inMemory->getMimeTypeForData("", bytes.data(), bytes.size()), sample.mimeType);
        }
    }
}

// What a path names, read as little as detection needs and never blocking.
TEST(ContentDetection, FilesOfEveryKind) {
    ScratchDirectory scratch;
    // No extension, so no pattern can help and the answer must come from reading the bytes. The
    // symbolic link below points here and must give the same answer, which shows that links are
    // followed.
    writeFile(scratch / "photo", "ALPHA");
    writeFile(scratch / "empty.alp", "");
    writeFile(scratch / "empty", "");
    writeFile(scratch / "empty.both", "");
    ASSERT_EQ(mkdir((scratch / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("photo", (scratch / "link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (scratch / "dangling").c_str()), 0);
    // A link to itself, so following it fails for a different reason than the dangling link. Both
    // must still be reported as links and not as errors.
    ASSERT_EQ(symlink("loop", (scratch / "loop").c_str()), 0);
    ASSERT_EQ(symlink("folder", (scratch / "folder-link").c_str()), 0);
    // bind() on a Unix socket is what creates the node in the file system. Nothing listens or
    // connects; the test needs only the node.
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = scratch / "socket";
    // sun_path is a small fixed array. Requiring the path to be shorter than it leaves room for
    // the final zero byte, so snprintf below cannot cut the name and bind a different path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // 4 GiB of holes after the magic: only the first bytes are read.
    {
        const int sparse = open((scratch / "sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(sparse, 0);
        ASSERT_EQ(write(sparse, "ALPHA", 5), 5);
        // The conversion to off_t comes before the shift because 4 << 30 does not fit a 32-bit
        // int. The file becomes 4,294,967,296 bytes long, while the part after "ALPHA" takes up
        // hardly any disk space where the file system supports holes.
        ASSERT_EQ(ftruncate(sparse, off_t(4) << 30), 0);
        close(sparse);
    }
    // A rule that looks past the most detection reads of a file never matches it.
    writeFile(scratch / "far", far());

    // The empty files differ from empty data in the checking order. An empty file called
    // empty.both takes the name's first type, whereas the same name with empty data in memory
    // gives application/x-zerosize.
    const std::vector<std::pair<std::string, std::string>> cases{
        {scratch / "photo", "application/x-alpha"},
        {scratch / "link", "application/x-alpha"},
        {scratch / "sparse", "application/x-alpha"},
        {scratch / "far", "application/octet-stream"},
        {scratch / "empty.alp", "application/x-alpha"},  // an empty file: the name alone
        {scratch / "empty", "text/plain"},               // and without one, text
        {scratch / "empty.both", "application/x-one"},   // the name's first
        {scratch / "folder", "inode/directory"},
        {scratch / "folder-link", "inode/directory"},
        {scratch / "fifo", "inode/fifo"},  // never opened: opening it would wait for a writer
        {socketPath, "inode/socket"},
        {scratch / "dangling", "inode/symlink"},
        {scratch / "loop", "inode/symlink"},
        {"/dev/null", "inode/chardevice"},
    };
    answerers().each([&](const char* by, const auto& types) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(by) + ": " + c.first);
            // An arbitrary nonzero marker. Had errno been 0 beforehand, a query that cleared it
            // would go unnoticed. It is checked after both queries, so neither may change it.
            errno = 1234;
            EXPECT_EQ(types.getMimeTypeForFile(c.first), c.second);
            const Strings found = types.getTypesForFile(c.first);
            EXPECT_EQ(errno, 1234) << "errno is left as it was";
            ASSERT_FALSE(found.empty());
            // Of the MIME types in this table, application/x-alpha is the one that a declared type
            // claims. The others are expected under the derived identifier, for example
            // org.freedesktop.mime.inode.fifo.
            EXPECT_EQ(found.front(), c.second == "application/x-alpha" ? "org.example.alpha" : derived(c.second));
        }
        // The files that cannot be looked at: nothing, and why.
        const std::vector<std::pair<std::string, int>> unreadable{
            {scratch / "missing", ENOENT},
            {scratch / "photo/child", ENOTDIR},
        };
        // "photo" is a regular file, so a path below it fails with ENOTDIR and not ENOENT. errno
        // is cleared before each of the two queries, so the second cannot pass on the value that
        // the first one left.
        for (const auto& c : unreadable) {
            SCOPED_TRACE(std::string(by) + ": " + c.first);
            errno = 0;
            EXPECT_EQ(types.getTypesForFile(c.first), Strings{});
            EXPECT_EQ(errno, c.second);
            errno = 0;
            EXPECT_EQ(types.getMimeTypeForFile(c.first), "");
            EXPECT_EQ(errno, c.second);
        }
    });
    close(listening);
    // A block device, where the machine has one to look at.
    for (const char* device : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"}) {
        struct stat status;
        // Such names vary between machines, and one may exist without being a block device, so the
        // kind is checked as well. The first that qualifies is enough; where none does, this part
        // checks nothing.
        if (stat(device, &status) == 0 && S_ISBLK(status.st_mode)) {
            EXPECT_EQ(answerers().registry.getMimeTypeForFile(device), "inode/blockdevice") << device;
            break;
        }
    }
}

// Forged rules, sealed with right checksums so that only the reader's own checks
// can see them: a rule whose matches do not start where the previous rule's end,
// a match run past its section, a rule of no matches, a subtree larger than its
// rule, a value string out of the table. Each is damage: the database tells it
// once and answers from its sources from then on, exactly as they do.
TEST(ContentDetection, ForgedRulesAreDamageAndTheSourcesAnswer) {
    using namespace NALO::TALVEN::UTILS::detail::format;
    SyslogCapture log;
    ScratchDirectory scratch;
    const std::string database = scratch / "types.db";
    ASSERT_EQ(NALOUTTypeDatabase::compile(&fixtureSources(), database), 0);
    // The intact bytes are kept in memory because each forgery overwrites the file. Every round
    // starts again from this copy, so exactly one field is wrong at a time.
    const std::string compiled = readFile(database);
    // The header is read as 32-bit fields, so a field's index times four is its byte position.
    // sectionOffsetField() gives the index of the field holding where a section starts, and the
    // field right after it holds the element count, which countOf reads.
    const auto sectionAt = [&](unsigned section) {
        return load32(reinterpret_cast<const unsigned char*>(compiled.data()) + 4 * sectionOffsetField(section));
    };
    const auto countOf = [&](unsigned section) {
        return load32(reinterpret_cast<const unsigned char*>(compiled.data()) + 4 * (sectionOffsetField(section) + 1));
    };
    // The forgeries change the second rule and the last one, so there must be at least two. This
    // also keeps the count minus one, used for lastRule, from wrapping round at zero.
    ASSERT_GE(countOf(kMagicRules), 2u);
    const std::size_t secondRule = sectionAt(kMagicRules) + elementSize(kMagicRules);
    const std::size_t firstMatch = sectionAt(kMagicMatches);
    const std::size_t lastRule = sectionAt(kMagicRules) + (countOf(kMagicRules) - 1) * elementSize(kMagicRules);
    struct Forgery {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    // Positions are the record's start plus four times the index of the field within it. The first
    // forgery works on the second rule because its matches must start after those of the first; 0
    // would be a correct start for the very first rule and so would prove nothing there.
    const std::vector<Forgery> forgeries{
        {"a rule's matches start elsewhere", secondRule + 4 * MagicRuleRecord::kMatchesFirst, 0},
        {"a rule's matches run past the section", secondRule + 4 * MagicRuleRecord::kMatchesCount, 0x7fffffffu},
        {"a subtree larger than its rule", firstMatch + 4 * MagicMatchRecord::kSubtreeSize, 1000},
        {"a value out of the strings", firstMatch + 4 * MagicMatchRecord::kValue, 0xfffffff0u},
        {"no type where one is named", secondRule + 4 * MagicRuleRecord::kType, 0xfffffff0u},
        // The last rule, so that no rule after it starts out of place.
        {"a rule of no matches", lastRule + 4 * MagicRuleRecord::kMatchesCount, 0},
    };
    // The yardstick: a registry parsed directly from the sources, which no forged byte can reach.
    const NALOUTTypeMapping registry(fixtureSources());
    const std::vector<std::pair<std::string, std::string>> asked{
        {"", "PRIO"}, {"", "TIE"}, {"f.pair", "CONT"}, {"", "<book xmlns='urn:x-books'/>"}, {"", "words"}};
    for (const Forgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.what);
        std::vector<unsigned char> bytes(compiled.begin(), compiled.end());
        // The field is changed first and the blocks are sealed afterwards, so the checksums cover
        // the forged bytes. In the other order the checksum would reveal the change and the checks
        // on the rules themselves would not be exercised.
        nalout_test::putLittleEndian(bytes, forgery.at, forgery.value, 4);
        nalout_test::resealBlocks(bytes);
        writeFile(database, std::string(bytes.begin(), bytes.end()));
        // Declared before the database because the callback holds a reference to it and may be
        // called during later queries, not only while opening.
        int told = 0;
        const std::unique_ptr<NALOUTTypeDatabase> forged = NALOUTTypeDatabase::open(
            database, &fixtureSources(), [&told](const NALO::TALVEN::UTILS::NALOUTDiagnostic& d) {
                told += d.code == NALO::TALVEN::UTILS::NALOUTDiagnostic::Code::DatabaseDamaged ? 1 : 0;
            });
        // Damage must not make open() fail here: a usable object comes back, and the answers below
        // have to match the registry's.
        ASSERT_NE(forged, nullptr);
        for (const auto& question : asked) {
            const std::string& data = question.second;
            EXPECT_EQ(forged->getTypesForData(question.first, data.data(), data.size()),
                      registry.getTypesForData(question.first, data.data(), data.size()))
                << data;
            EXPECT_EQ(forged->getMimeTypeForData(question.first, data.data(), data.size()),
                      registry.getMimeTypeForData(question.first, data.data(), data.size()))
                << data;
        }
        // Ten queries were made, two for each of the five questions, yet the damage is told once.
        // After that the object reports that it no longer answers from the compiled file.
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(forged->isCompiled());
    }
}

// The machine's own packages over the sample files, by content alone, as GIO
// guesses them (g_content_type_guess without a name; tests/data/magic/README.md).
TEST(ContentDetection, TheSamplesByTheMachinesPackages) {
    struct stat status;
    NALOUT_SKIP_UNLESS(stat("/usr/share/mime/packages/freedesktop.org.xml", &status) == 0,
                       "no shared-mime-info here (Debian: shared-mime-info)");
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{"/usr/share/mime/packages", NALOUT_SHIPPED_DATA_FILE});
    const std::vector<std::pair<const char*, const char*>> samples{
        {"sample.png", "image/png"},
        {"sample.pdf", "application/pdf"},
        {"sample.gz", "application/gzip"},
        {"sample-executable", "application/x-executable"},
        {"sample-script", "application/x-shellscript"},
        {"sample.svg", "image/svg+xml"},
        // GIO's application/xml, refined by its document element.
        {"sample-docbook5.xml", "application/x-docbook+xml"},
        {"sample-utf8.txt", "text/plain"},
        {"sample-latin1.txt", "text/plain"},
        {"noise.bin", "application/octet-stream"},
        {"empty", "application/x-zerosize"},
    };
    for (const auto& sample : samples) {
        const std::string bytes = readFile(dataFile(std::string("magic/") + sample.first));
        EXPECT_EQ(registry.getMimeTypeForData("", bytes.data(), bytes.size()), sample.second) << sample.first;
    }
    // With their names, as files: the name settles most; the shipped types answer.
    const std::vector<std::pair<const char*, const char*>> files{
        {"sample.png", "public.png"},
        {"sample-script", "public.shell-script"},
        {"sample-executable", "org.freedesktop.elf-executable"},
        {"sample-utf8.txt", "public.plain-text"},
        {"noise.bin", "public.data"},
        {"empty", "public.plain-text"},
    };
    for (const auto& file : files) {
        const Strings types = registry.getTypesForFile(dataFile(std::string("magic/") + file.first));
        ASSERT_FALSE(types.empty()) << file.first;
        EXPECT_EQ(types.front(), file.second) << file.first;
    }
}

// The platform's checking order and what content tells beyond it, through the
// detection calls (C++ and the C handle), over the machine's packages and the
// shipped declarations: the answer, whether it is certain as GIO counts it, and
// the encoding. Refined answers are below GIO's for the same bytes
// (g_content_type_is_a); named cases are GIO's rules or the shipped hints.
TEST(ContentDetection, DetectionWithCertaintyAndEncoding) {
    struct stat status;
    NALOUT_SKIP_UNLESS(stat("/usr/share/mime/packages/freedesktop.org.xml", &status) == 0,
                       "no shared-mime-info here (Debian: shared-mime-info)");
    SyslogCapture log;
    const Strings sources{"/usr/share/mime/packages", NALOUT_SHIPPED_DATA_FILE};
    const NALOUTTypeMapping registry(sources);
    const std::string elf = readFile(dataFile("magic/sample-executable"));
    const std::string desktop = "[Desktop Entry]\nType=Application\nName=X\nExec=x\n";
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        const char* mimeType;
        bool certain;
        const char* encoding;
    };
    const auto detectFile = [](const char* file) { return readFile(dataFile(std::string("detect/") + file)); };
    const std::vector<Case> cases{
        // Beyond the platform, by the bytes alone.
        {"JSON of GeoJSON's keys (GIO: text/plain)", "", detectFile("collection.geojson"), "application/geo+json", true,
         "us-ascii"},
        {"a gzipped tar (GIO: application/gzip)", "", detectFile("archive.tar.gz"), "application/x-compressed-tar",
         true, "binary"},
        {"gzipped PostScript", "", detectFile("document.ps.gz"), "application/x-gzpostscript", true, "binary"},
        {"a Visio drawing in its ZIP (GIO: application/zip)", "", detectFile("drawing.vsdx"),
         "application/vnd.ms-visio.drawing.main+xml", true, "binary"},
        {"an MSI in its OLE2 container", "", detectFile("installer.msi"), "application/x-msi", true, "binary"},
        {"a DER certificate (GIO: application/octet-stream)", "", detectFile("certificate.der"),
         "application/pkix-cert", true, "binary"},
        {"a Meson file", "", detectFile("meson.build"), "text/x-meson", true, "us-ascii"},
        // The platform's own rules.
        {"binary that no rule names", "", readFile(dataFile("magic/noise.bin")), "application/octet-stream", false,
         "binary"},
        {"empty data", "", "", "application/x-zerosize", true, "binary"},
        {"a name of one type decides", "x.gz", detectFile("archive.tar.gz"), "application/gzip", true, "binary"},
        {"a name ending in '/' is a directory's", "photos/", "abc\n", "inode/directory", false, "us-ascii"},
        {"a desktop entry under another name is text", "notes", desktop, "text/plain", true, "us-ascii"},
        {"a desktop entry by its content alone", "", desktop, "application/x-desktop", true, "us-ascii"},
        {"a name of two types, the first text", "x.json", "plain words\n", "application/json", true, "us-ascii"},
        {"HLS: the MIME type the content matched", "live.m3u",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:9.0,\nseg0.ts\n",
         "application/vnd.apple.mpegurl", true, "us-ascii"},
        {"a plain playlist", "old.m3u", "#EXTM3U\n#EXTINF:123,Artist - Title\nsong.mp3\n", "audio/x-mpegurl", true,
         "us-ascii"},
        // Shipped extensions that no package has a pattern for: hints the content settles.
        {"vim's Korean tutor", "tutor.ko", "plain Korean words\n", "text/plain", true, "us-ascii"},
        {"an HTML file named .db", "hosts.db", "<!DOCTYPE html><html><body>x</body></html>\n", "text/html", true,
         "us-ascii"},
        {"an ELF program named .db", "x.db", elf, "application/x-executable", true, "binary"},
        {"binary that no rule names, named by a hint alone", "x.cfg", std::string("\0\1\2binary", 9),
         "application/octet-stream", false, "binary"},
        // A declared extension for a type of which the platform names a kind there.
        {"a Python stub file, empty", "x.pyi", "", "text/x-python3", true, "binary"},
        {"Latin-1 text", "", "caf\xe9 au lait\n", "text/plain", true, "iso-8859-1"},
        {"UTF-8 text", "", "caf\xc3\xa9 au lait\n", "text/plain", true, "utf-8"},
    };
    std::vector<const char*> cSources;
    for (const std::string& source : sources) {
        cSources.push_back(source.c_str());
    }
    cSources.push_back(nullptr);
    std::unique_ptr<NALOUTTypeDB, decltype(&NALOUTTypeDBClose)> db(NALOUTTypeDBOpen(cSources.data()),
                                                                   &NALOUTTypeDBClose);
    ASSERT_NE(db, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NALO::TALVEN::UTILS::NALOUTDetection found =
            registry.getDetectionForData(c.name, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(found.mimeType, c.mimeType);
        EXPECT_EQ(found.certain, c.certain);
        EXPECT_EQ(found.encoding, c.encoding);
        EXPECT_EQ(found.types, registry.getTypesForData(c.name, c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(registry.getMimeTypeForData(c.name, c.bytes.data(), c.bytes.size()), c.mimeType);
        char* types = nullptr;
        int certain = -1;
        char* encoding = nullptr;
        char* mimeType = NALOUTTypeDBDetectData(db.get(), c.name.c_str(), c.bytes.data(), c.bytes.size(), &types,
                                                &certain, &encoding);
        ASSERT_NE(mimeType, nullptr);
        EXPECT_STREQ(mimeType, c.mimeType);
        EXPECT_EQ(certain, c.certain ? 1 : 0);
        EXPECT_STREQ(encoding, c.encoding);
        char* typesToo = NALOUTTypeDBGetTypesForData(db.get(), c.name.c_str(), c.bytes.data(), c.bytes.size());
        EXPECT_STREQ(types, typesToo);
        std::free(typesToo);
        std::free(mimeType);
        std::free(types);
        std::free(encoding);
    }
    // The out-parameters are each optional; errors leave them empty.
    char* alone = NALOUTTypeDBDetectData(db.get(), nullptr, "words\n", 6, nullptr, nullptr, nullptr);
    EXPECT_STREQ(alone, "text/plain");
    std::free(alone);
    char* types = reinterpret_cast<char*>(1);
    int certain = 1;
    char* encoding = reinterpret_cast<char*>(1);
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBDetectData(db.get(), "x", nullptr, 4, &types, &certain, &encoding), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(types, nullptr);
    EXPECT_EQ(certain, 0);
    EXPECT_EQ(encoding, nullptr);
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBDetectData(nullptr, "x", "abc", 3, &types, &certain, &encoding), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(log.lines(), std::vector<nalout_test::LogLine>{});
}

// Files: the same answer as the data's, "binary" for what is not a regular
// file, and the reason where it cannot be read.
TEST(ContentDetection, DetectingFiles) {
    ScratchDirectory scratch;
    writeFile(scratch / "notes.txt", "caf\xc3\xa9\n");
    writeFile(scratch / "empty", "");
    writeFile(scratch / "one", "a");
    // Its only non-ASCII letter far past what detection reads, within libmagic's window.
    writeFile(scratch / "long.txt", std::string(30000, 'a') + "caf\xc3\xa9\n");
    ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0644), 0);
    const NALOUTTypeMapping registry(Strings{dataFile("content/detection.xml")});
    ASSERT_TRUE(registry.isValid());
    const auto detection = registry.getDetectionForFile(scratch / "notes.txt");
    EXPECT_EQ(detection.mimeType, "text/plain");
    EXPECT_TRUE(detection.certain);
    EXPECT_EQ(detection.encoding, "utf-8");
    EXPECT_EQ(registry.getDetectionForFile(scratch / "fifo").mimeType, "inode/fifo");
    EXPECT_EQ(registry.getDetectionForFile(scratch / "fifo").encoding, "binary");
    EXPECT_EQ(registry.getDetectionForFile(scratch / "empty").encoding, "binary");
    EXPECT_EQ(registry.getDetectionForFile(scratch / "one").encoding, "binary");
    EXPECT_EQ(registry.getDetectionForFile(scratch / "long.txt").encoding, "utf-8");
    errno = 0;
    const auto missing = registry.getDetectionForFile(scratch / "missing");
    EXPECT_EQ(missing.mimeType, "");
    EXPECT_EQ(missing.encoding, "");
    EXPECT_EQ(errno, ENOENT);

    const Strings sources{dataFile("content/detection.xml")};
    std::vector<const char*> cSources{sources[0].c_str(), nullptr};
    std::unique_ptr<NALOUTTypeDB, decltype(&NALOUTTypeDBClose)> db(NALOUTTypeDBOpen(cSources.data()),
                                                                   &NALOUTTypeDBClose);
    ASSERT_NE(db, nullptr);
    char* types = nullptr;
    int certain = 0;
    char* encoding = nullptr;
    char* mimeType = NALOUTTypeDBDetectFile(db.get(), (scratch / "notes.txt").c_str(), &types, &certain, &encoding);
    EXPECT_STREQ(mimeType, "text/plain");
    EXPECT_EQ(certain, 1);
    EXPECT_STREQ(encoding, "utf-8");
    std::free(mimeType);
    std::free(types);
    std::free(encoding);
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBDetectFile(db.get(), (scratch / "missing").c_str(), &types, &certain, &encoding), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(types, nullptr);
    EXPECT_EQ(encoding, nullptr);
    EXPECT_EQ(NALOUTTypeDBDetectFile(db.get(), nullptr, &types, &certain, &encoding), nullptr);
}

// A type chosen by name that neither claims a MIME type nor has a supertype that
// does has no MIME type to return: NULL, for data as for a file, and nothing in
// the out-parameters to free; its types are still GetTypesForData's.
TEST(ContentDetectionC, NoMimeTypeLeavesNothingToFree) {
    ScratchDirectory scratch;
    writeFile(scratch / "types.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>UTExportedTypeDeclarations</key><array><dict>"
              "<key>UTTypeIdentifier</key><string>org.example.bare</string>"
              "<key>UTTypeTagSpecification</key><dict><key>public.filename-extension</key><string>bare</string></dict>"
              "</dict></array></dict></plist>\n");
    writeFile(scratch / "x.bare", "abc");
    const std::string declarations = scratch / "types.xml";
    const char* sources[] = {declarations.c_str(), nullptr};
    std::unique_ptr<NALOUTTypeDB, decltype(&NALOUTTypeDBClose)> db(NALOUTTypeDBOpen(sources), &NALOUTTypeDBClose);
    ASSERT_NE(db, nullptr);
    char* listed = NALOUTTypeDBGetTypesForData(db.get(), "x.bare", "abc", 3);
    EXPECT_STREQ(listed, "org.example.bare");
    std::free(listed);
    const std::string file = scratch / "x.bare";
    const std::vector<std::function<char*(char**, int*, char**)>> detections{
        [&](char** types, int* certain, char** encoding) {
            return NALOUTTypeDBDetectData(db.get(), "x.bare", "abc", 3, types, certain, encoding);
        },
        [&](char** types, int* certain, char** encoding) {
            return NALOUTTypeDBDetectFile(db.get(), file.c_str(), types, certain, encoding);
        },
    };
    for (const auto& detect : detections) {
        char* types = reinterpret_cast<char*>(1);
        int certain = 1;
        char* encoding = reinterpret_cast<char*>(1);
        errno = 0;
        char* mimeType = detect(&types, &certain, &encoding);
        EXPECT_EQ(mimeType, nullptr);
        EXPECT_EQ(types, nullptr);
        EXPECT_EQ(certain, 0);
        EXPECT_EQ(encoding, nullptr);
        EXPECT_EQ(errno, 0) << "no answer is no failure";
        std::free(mimeType);
        if (types != reinterpret_cast<char*>(1)) {
            std::free(types);
        }
        if (encoding != reinterpret_cast<char*>(1)) {
            std::free(encoding);
        }
    }
}

// 100,000 rules scanning ranges of 2^32 - 1 offsets, and a rule whose offset is
// 2^32 - 1: the table holds them, and a detection reads a file's first 64 KiB at
// most and stops each scan where the data ends.
TEST(ContentDetection, AHundredThousandRulesAndOffsetsNearTwoToThe32) {
    ScratchDirectory scratch;
    std::string xml =
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "<mime-type type=\"application/x-far-away\"><magic priority=\"100\">"
        "<match type=\"byte\" offset=\"4294967295\" value=\"1\"/></magic></mime-type>\n";
    // Rule i looks for its number between two marks, so "#9#" cannot match inside "#99999#".
    // Priorities run from 0 to 100 and repeat. The range 0 to 4294967294 spans 2^32 - 1 offsets,
    // which no scan could finish if it did not stop at the end of the data.
    for (int i = 0; i < 100000; ++i) {
        xml += "<mime-type type=\"application/x-many-" + std::to_string(i) + "\"><magic priority=\"" +
               std::to_string(i % 101) + "\"><match type=\"string\" offset=\"0:4294967294\" value=\"#" +
               std::to_string(i) + "#\"/></magic></mime-type>\n";
    }
    xml += "</mime-info>\n";
    const std::string package = scratch / "many.xml";
    writeFile(package, xml);
    // The file is 102 bytes long with the value at offset 95, so a scan has to move along to find
    // it. The matching rule has priority 99999 % 101 = 9, so the rules of priorities 100 down to
    // 10 are tried first and fail.
    writeFile(scratch / "data", std::string(95, ' ') + "#99999#");
    SyslogCapture log;
    const Strings sources{package};
    const std::string database = scratch / "many.db";
    ASSERT_EQ(NALOUTTypeDatabase::compile(&sources, database), 0);
    const std::unique_ptr<NALOUTTypeDatabase> compiled = NALOUTTypeDatabase::open(database, &sources);
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->getMimeTypeForFile(scratch / "data"), "application/x-many-99999");
    const std::string bytes = "nothing of theirs";
    EXPECT_EQ(compiled->getMimeTypeForData("", bytes.data(), bytes.size()), "text/plain");
}

// Rules made to cost: long masked values over long ranges, all sharing one value,
// of the highest priority. A detection spends at most its budget of comparisons
// on them, and the rules after it are not tried: the cheap rule below them does
// not match, and the bytes are judged as text.
TEST(ContentDetection, CostlyRulesSpendTheBudgetAndNoMore) {
    ScratchDirectory scratch;
    // With the "b" appended below, each value is 30,001 bytes, and the 60,002 hexadecimal digits
    // of the mask are just as many bytes of 0xff, so every byte of the value counts.
    const std::string value(30000, 'a');
    const std::string mask = "0x" + std::string(60000, 'f');
    std::string xml =
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (int i = 0; i < 20; ++i) {
        xml += "<mime-type type=\"application/x-costly-" + std::to_string(i) + "\"><magic priority=\"100\">" +
               "<match type=\"string\" offset=\"0:30000\" value=\"" + value + "b\" mask=\"" + mask + "ff\"/>" +
               "</magic></mime-type>\n";
    }
    xml +=
        "<mime-type type=\"application/x-cheap\"><magic priority=\"10\">"
        "<match type=\"string\" offset=\"0\" value=\"aaaa\"/></magic></mime-type>\n</mime-info>\n";
    writeFile(scratch / "costly.xml", xml);
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{scratch / "costly.xml"});
    // All a's, the worst case for these rules: at each of the 30,001 offsets, 30,000 bytes agree
    // before the final "b" fails. That is about 900 million comparisons for one rule done plainly,
    // and there are twenty. The 64 KiB are long enough for the value to fit even at offset 30,000.
    const std::string data(64 * 1024, 'a');
    // The data does begin with "aaaa", so the cheap rule would match if it were reached. The
    // answer text/plain therefore shows that the budget ran out first.
    EXPECT_EQ(registry.getMimeTypeForData("", data.data(), data.size()), "text/plain");
    // Without the costly rules' work, the cheap one is found.
    const std::string shortData(4, 'a');
    // Four bytes are shorter than the costly values, so those rules fail at once and the one of
    // priority 10 gets its turn.
    EXPECT_EQ(registry.getMimeTypeForData("", shortData.data(), shortData.size()), "application/x-cheap");
}

// The same without a mask: each candidate offset's first byte is found by a
// search, and the bytes compared after it are spent all the same. 64 KiB of 'a'
// against 1,000 of them and a 'b' at 60,000 offsets would be 60 million
// comparisons; the budget ends them, and the cheap rule after them.
TEST(ContentDetection, CostlyUnmaskedRulesSpendTheBudgetToo) {
    ScratchDirectory scratch;
    writeFile(scratch / "costly.xml",
              "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "<mime-type type=\"application/x-costly\"><magic priority=\"100\"><match type=\"string\" "
              "offset=\"0:60000\" value=\"" +
                  std::string(1000, 'a') +
                  "b\"/></magic></mime-type>\n"
                  "<mime-type type=\"application/x-cheap\"><magic priority=\"10\">"
                  "<match type=\"string\" offset=\"0\" value=\"aaaa\"/></magic></mime-type>\n</mime-info>\n");
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{scratch / "costly.xml"});
    const std::string data(64 * 1024, 'a');
    EXPECT_EQ(registry.getMimeTypeForData("", data.data(), data.size()), "text/plain");
    // 4,000 candidate offsets, some 4 million comparisons: within the budget, so
    // the cheap rule is reached.
    const std::string shorter(5000, 'a');
    EXPECT_EQ(registry.getMimeTypeForData("", shorter.data(), shorter.size()), "application/x-cheap");
}

// Data that only its content makes a desktop entry is text under a name, and
// keeps the priority of the rule that found it, as GIO does: of 80 or more, that
// text outranks the name's types (GIO: text/plain), else the name's text type is
// chosen as for any text.
TEST(ContentDetection, ADesktopEntryMadeTextKeepsItsRulesPriority) {
    ScratchDirectory scratch;
    const auto package = [](int priority) {
        return "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "<mime-type type=\"text/plain\"/>\n"
               "<mime-type type=\"application/x-desktop\"><sub-class-of type=\"text/plain\"/><magic priority=\"" +
               std::to_string(priority) +
               "\"><match type=\"string\" offset=\"0\" value=\"[Desktop Entry]\"/></magic></mime-type>\n"
               "<mime-type type=\"text/x-one\"><glob pattern=\"*.two\"/></mime-type>\n"
               "<mime-type type=\"application/x-two\"><glob pattern=\"*.two\"/></mime-type>\n</mime-info>\n";
    };
    writeFile(scratch / "high.xml", package(90));
    writeFile(scratch / "low.xml", package(50));
    SyslogCapture log;
    const std::string entry = "[Desktop Entry]\nExec=x\n";
    const NALOUTTypeMapping high(Strings{scratch / "high.xml"});
    EXPECT_EQ(high.getMimeTypeForData("f.two", entry.data(), entry.size()), "text/plain");
    EXPECT_EQ(high.getMimeTypeForData("", entry.data(), entry.size()), "application/x-desktop");
    const NALOUTTypeMapping low(Strings{scratch / "low.xml"});
    EXPECT_EQ(low.getMimeTypeForData("f.two", entry.data(), entry.size()), "text/x-one");
}

// A name that 3,000 types share: each given once, in the order read, however
// many there are.
TEST(ContentDetection, ANameOfThousandsOfTypes) {
    ScratchDirectory scratch;
    std::string xml =
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (int i = 0; i < 3000; ++i) {
        xml += "<mime-type type=\"application/x-many-" + std::to_string(i) + "\"><glob pattern=\"*.x\"/></mime-type>\n";
    }
    xml += "</mime-info>\n";
    writeFile(scratch / "many.xml", xml);
    SyslogCapture log;
    const NALOUTTypeMapping registry(Strings{scratch / "many.xml"});
    // Control bytes that no rule of this package names, so the content cannot favour one of the
    // types and the name's order decides.
    const std::string data = "\x01\x02";
    const Strings types = registry.getTypesForData("a.x", data.data(), data.size());
    // Exactly 3,000 means no type is repeated and none is added for the content. The last entry
    // also tells reading order from sorting: sorted as text, the list would end with x-many-999,
    // not x-many-2999.
    ASSERT_EQ(types.size(), 3000u);
    EXPECT_EQ(types.front(), derived("application/x-many-0"));
    EXPECT_EQ(types.back(), derived("application/x-many-2999"));
    EXPECT_EQ(registry.getMimeTypeForData("a.x", data.data(), data.size()), "application/x-many-0");
}

// The C handle: the same answers, its conventions (caller frees, NULL for none,
// errno only on failure).
TEST(ContentDetectionC, TheHandlesConventions) {
    SyslogCapture log;
    // Holds plain pointers into the strings of fixtureSources(), which live until the program
    // ends. The null pointer appended after the loop marks the end of the list, as no count is
    // passed.
    std::vector<const char*> sources;
    for (const std::string& source : fixtureSources()) {
        sources.push_back(source.c_str());
    }
    sources.push_back(nullptr);
    NALOUTTypeDB* db = NALOUTTypeDBOpen(sources.data());
    ASSERT_NE(db, nullptr);
    // Takes ownership of an answer: copies it, frees it and returns the copy, so no expectation
    // below leaks. An optional is used so that NULL, meaning none, stays distinct from an empty
    // string.
    const auto text = [](char* answer) {
        std::optional<std::string> copy;
        if (answer != nullptr) {
            copy = answer;
            std::free(answer);
        }
        return copy;
    };
    // Cleared once for the whole group down to the check of errno, so a change by any of these
    // calls is caught, including those that answer none.
    errno = 0;
    // Where the C++ query returns a vector, the handle returns one string with the identifiers
    // separated by a space, in the same order.
    EXPECT_EQ(text(NALOUTTypeDBGetTypesForData(db, "f.pair", "CONT", 4)),
              derived("application/x-in-container") + " " + derived("application/x-unrelated"));
    // A null name asks by bytes alone. In the next two calls null data with size 0 counts as empty
    // data, while null data with a size of 3 further down is refused with EINVAL.
    EXPECT_EQ(text(NALOUTTypeDBGetMimeTypeForData(db, nullptr, "PRIO", 4)), "application/x-high");
    EXPECT_EQ(text(NALOUTTypeDBGetMimeTypeForData(db, "f.alp", nullptr, 0)), "application/x-alpha");
    EXPECT_EQ(text(NALOUTTypeDBGetMimeTypeForData(db, nullptr, nullptr, 0)), "application/x-zerosize");
    // The list is one string separated by colons. Nothing serves "xx", so the next entry is tried,
    // and its ".UTF-8" does not stop it from matching the translation for de_AT.
    EXPECT_EQ(text(NALOUTTypeDBGetDescForLanguages(db, "org.example.translated", "xx:de_AT.UTF-8")), "Oesterreichisch");
    EXPECT_EQ(text(NALOUTTypeDBGetIconName(db, "org.example.translated")), "translated-icon");
    EXPECT_EQ(text(NALOUTTypeDBGetGenericIconName(db, derived("image/x-own").c_str())), "image-x-generic");
    EXPECT_EQ(text(NALOUTTypeDBGetIconName(db, "org.example.settings")), std::nullopt);
    EXPECT_EQ(text(NALOUTTypeDBGetMimeTypeForFile(db, "/dev/null")), "inode/chardevice");
    EXPECT_EQ(text(NALOUTTypeDBGetTypesForFile(db, nullptr)), std::nullopt);
    EXPECT_EQ(errno, 0) << "answers and none leave errno alone";

    EXPECT_EQ(text(NALOUTTypeDBGetTypesForFile(db, "/nonexistent/file")), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(text(NALOUTTypeDBGetMimeTypeForFile(db, "/dev/null/child")), std::nullopt);
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_EQ(text(NALOUTTypeDBGetTypesForData(db, "x", nullptr, 3)), std::nullopt);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(text(NALOUTTypeDBGetMimeTypeForData(nullptr, "x", "", 0)), std::nullopt);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(text(NALOUTTypeDBGetDescForLanguages(nullptr, "x", "de")), std::nullopt);
    EXPECT_EQ(errno, EINVAL);
    NALOUTTypeDBClose(db);
}

// The translation that serves a list of languages, locale names as gettext takes
// them; the untranslated description otherwise.
TEST(TypeDescriptions, InTheFirstLanguageServed) {
    // A language falls back from the particular to the general but not the other way: de_CH is
    // served by "de", while "pt" does not take the translation for pt_BR. "C" and "POSIX" ask for
    // the untranslated text and end the search, so "de" after "C" is not looked at. An empty entry
    // is passed over.
    const std::vector<std::pair<Strings, std::string>> cases{
        {{"de"}, "Deutsch"},
        {{"de_AT"}, "Oesterreichisch"},
        {{"de_CH"}, "Deutsch"},
        {{"de_AT.UTF-8@euro"}, "Oesterreichisch"},
        {{"DE-at"}, "Oesterreichisch"},  // case and '-' do not count
        {{"sr@latin"}, "Latinica"},
        {{"sr"}, "Plain"},
        {{"pt_BR.UTF-8"}, "Brasileiro"},
        {{"pt"}, "Plain"},
        {{"xx", "fr"}, "Francais"},
        {{"C", "de"}, "Plain"},
        {{"POSIX"}, "Plain"},
        {{"C.UTF-8", "de"}, "Plain"},
        {{"", "de"}, "Deutsch"},
        {{}, "Plain"},
    };
    answerers().each([&](const char* by, const auto& types) {
        for (const auto& c : cases) {
            std::string languages;
            for (const std::string& language : c.first) {
                languages += "[" + language + "]";
            }
            SCOPED_TRACE(std::string(by) + ": " + languages);
            // "Plain" in the table stands for no translation served. The declared type then gives
            // its own description, "Declared".
            EXPECT_EQ(types.getTypeDescForLanguages("org.example.translated", c.first),
                      c.second == "Plain" ? "Declared" : c.second)
                << "a declared type has the translations of the MIME type it claims";
        }
        EXPECT_EQ(types.getTypeDescForLanguages(derived("image/x-own"), {"de"}), "Eigen");
        // No French translation exists for this type, so its untranslated description is returned.
        // An unknown identifier, next, gives an empty string instead.
        EXPECT_EQ(types.getTypeDescForLanguages(derived("image/x-own"), {"fr"}), "Own");
        EXPECT_EQ(types.getTypeDescForLanguages("no.such.type", {"de"}), "");
        EXPECT_EQ(types.getTypeDesc("org.example.translated"), "Declared") << "untranslated, always";
        EXPECT_EQ(types.getIconName("org.example.translated"), "translated-icon");
        EXPECT_EQ(types.getGenericIconName("org.example.translated"), "x-office-document");
        // The icon name here is the MIME type with its slash turned into a dash, and the generic
        // one is the part before the slash followed by "-x-generic". The declared type above shows
        // other names.
        EXPECT_EQ(types.getIconName(derived("image/x-own")), "image-x-own");
        EXPECT_EQ(types.getGenericIconName(derived("image/x-own")), "image-x-generic");
        EXPECT_EQ(types.getIconName("org.example.settings"), "") << "no MIME type, no icon";
    });
}

// The environment's languages in gettext's order, whatever is installed.
TEST(TypeDescriptions, TheEnvironmentsLanguages) {
    // A null pointer stands for a variable that is not set and "" for one set to nothing; the
    // cases use both, and either way the variable contributes no language.
    struct Environment {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Strings expected;
    };
    // The entries of LANGUAGE come first, without the empty ones, then one locale: the first
    // nonempty of LC_ALL, LC_MESSAGES and LANG. So LC_ALL "C" hides both "de" and "fr" in the
    // third case, and "::de::" with LANG "sr@latin" gives de, then sr@latin.
    const std::vector<Environment> cases{
        {"fr:de", nullptr, nullptr, "pt_BR.UTF-8", {"fr", "de", "pt_BR.UTF-8"}},
        {"::de::", "", "", "sr@latin", {"de", "sr@latin"}},
        {nullptr, "C", "de", "fr", {"C"}},
        {"fr", nullptr, nullptr, "C", {"fr", "C"}},  // as GLib takes them, LANGUAGE under C too
        {"fr", nullptr, nullptr, nullptr, {"fr"}},
        {"", nullptr, "de_AT", "fr", {"de_AT"}},
        {nullptr, nullptr, nullptr, nullptr, {}},
    };
    const char* const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const Environment& c : cases) {
        nalout_test::ScopedEnvironment environment;
        // Must list the values in the same order as names, since the loop below pairs the two
        // arrays by index. All four variables are set for each case, so nothing from the caller's
        // environment can slip into the result.
        const char* const values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
        for (int i = 0; i < 4; ++i) {
            environment.set(names[i], values[i]);
        }
        EXPECT_EQ(NALOUTTypeMapping::environmentLanguages(), c.expected);
    }
}

}  // namespace
