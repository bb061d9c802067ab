// SPDX-License-Identifier: MIT
// The content detectors (src/detect) on their own: the sample files of
// tests/data/detect (tests/data/detect/make-fixtures.py makes them) judged
// beside libmagic's file(1), the machine's own files, bad input of every kind the
// readers meet (each in bounded time and memory), and the MIME types they name
// against the machine's shared-mime-info packages.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Prerequisites.h"
#include "detect/NALOUTByteSource.h"
#include "detect/NALOUTCompressedStream.h"
#include "detect/NALOUTDerKinds.h"
#include "detect/NALOUTDiskImage.h"
#include "detect/NALOUTElfKinds.h"
#include "detect/NALOUTJsonKinds.h"
#include "detect/NALOUTOleContainer.h"
#include "detect/NALOUTSourceRpm.h"
#include "detect/NALOUTSqliteKinds.h"
#include "detect/NALOUTTextEncoding.h"
#include "detect/NALOUTTextFormats.h"
#include "detect/NALOUTXmlKinds.h"
#include "detect/NALOUTZipContainer.h"

namespace d = NALO::TALVEN::UTILS::detail;

namespace {

// NALOUT_TEST_DATA_DIR must expand to a string literal, since it is joined to "/detect/" by
// literal concatenation. The closing slash lets the tests append a bare file name.
const std::string kFixtures = NALOUT_TEST_DATA_DIR "/detect/";
constexpr char kFreedesktop[] = "/usr/share/mime/packages/freedesktop.org.xml";

// A missing or unreadable file gives an empty string rather than an error, so a caller must check
// for emptiness before it draws anything from the result. The tests either assert on it or skip
// that file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Asks about the same absolute path that libmagic() runs, so PATH plays no part in the answer.
bool haveFile() {
    return access("/usr/bin/file", X_OK) == 0;
}

// libmagic's answer for a file: `file -b OPTION -- PATH`.
std::string libmagic(const std::string& option, const std::string& path) {
    // The path stands between single quotes for the shell, so it must not hold a single quote
    // itself. The "--" keeps a path with a leading dash from being read as an option, and -b
    // leaves the file name out of the output.
    const std::string command = "/usr/bin/file -b " + option + " -- '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    // When popen fails the loop is not entered and the answer is empty. Output longer than the
    // buffer arrives in pieces that are joined here.
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    if (pipe != nullptr) {
        pclose(pipe);
    }
    // file(1) ends its answer with a newline; without this trimming no comparison with a bare MIME
    // type would hold.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// A file as the library would hand it over: its first `prefix` bytes, its size,
// and reads of the rest.
struct FileSource {
    // Owns the data that `source` points into, so it must stay unchanged in size and place for as
    // long as the source is used.
    std::string bytes;
    d::ByteSource source;
    // Counts the calls of readAt, those past the end of the data included. Tests compare it with a
    // limit to show that a detector's work stays bounded.
    unsigned reads = 0;

    // The reader built here captures `this`, and the source points into this object's own string.
    // A copied or moved FileSource would still refer to the first one, so the tests build it in
    // place and use it there.
    explicit FileSource(std::string all, std::size_t prefix = 64 * 1024) : bytes(std::move(all)) {
        // The smaller of the two lengths is taken so that a short file is not described as longer
        // than it is: 40 bytes with a prefix of 64 give a prefix of 40.
        source = d::ByteSource::ofPrefix(bytes.data(), std::min(prefix, bytes.size()));
        source.totalSize = bytes.size();
        source.readAt = [this](std::uint64_t offset, unsigned char* buffer, std::size_t length) -> std::size_t {
            ++reads;
            // An offset at or past the end reads nothing. The test has to come before the
            // subtraction below, which is unsigned and would wrap to a huge length.
            if (offset >= bytes.size()) {
                return 0;
            }
            // A read that crosses the end is shortened, as with a real file: from 100 bytes, a
            // read of 64 at offset 90 copies and returns 10.
            const std::size_t n = std::min<std::size_t>(length, bytes.size() - offset);
            std::copy(bytes.begin() + offset, bytes.begin() + offset + n, buffer);
            return n;
        };
    }
};

using Detector = std::string_view (*)(const d::ByteSource&);

// zipKind can also be given a walk to fill in; this wrapper has the one-argument shape that
// Detector asks for, so that the sample table can point to it.
std::string_view zip(const d::ByteSource& s) {
    return d::zipKind(s);
}
std::string_view ole(const d::ByteSource& s) {
    return d::oleKind(s);
}

// One row of the table: a file name relative to kFixtures, the detector to run on it and the exact
// answer wanted.
struct Sample {
    const char* file;
    Detector detector;
    const char* expected;  // "" for nothing
};

// An empty answer is a real expectation: the detector must decline, as zip does for plain.zip,
// where nothing finer than the container can be said. JSON differs, since plain.json is expected
// to be named application/json. Two tests walk this table, one against the expected column and one
// against libmagic, so a new row is put to both.
const Sample kSamples[] = {
    {"word.docx", zip, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"word-template.dotx", zip, "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"word-macros.docm", zip, "application/vnd.ms-word.document.macroEnabled.12"},
    {"word-types-last.docx", zip, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"sheet.xlsx", zip, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"slides.pptx", zip, "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"slideshow.ppsx", zip, "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {"drawing.vsdx", zip, "application/vnd.ms-visio.drawing.main+xml"},
    {"model.3mf", zip, "model/3mf"},
    {"document.xps", zip, "application/vnd.ms-xpsdocument"},
    {"text.odt", zip, "application/vnd.oasis.opendocument.text"},
    {"text-template.ott", zip, "application/vnd.oasis.opendocument.text-template"},
    {"spreadsheet.ods", zip, "application/vnd.oasis.opendocument.spreadsheet"},
    {"database.odb", zip, "application/vnd.oasis.opendocument.database"},
    {"book.epub", zip, "application/epub+zip"},
    {"archive.jar", zip, "application/x-java-archive"},
    {"package.apk", zip, "application/vnd.android.package-archive"},
    {"extension.xpi", zip, "application/x-xpinstall"},
    {"extension.oxt", zip, "application/vnd.openofficeorg.extension"},
    {"places.kmz", zip, "application/vnd.google-earth.kmz"},
    {"talk.key", zip, "application/vnd.apple.keynote"},
    {"table.numbers", zip, "application/vnd.apple.numbers"},
    {"letter.pages", zip, "application/vnd.apple.pages"},
    {"pass.pkpass", zip, "application/vnd.apple.pkpass"},
    {"comic.cbz", zip, "application/vnd.comicbook+zip"},
    {"plain.zip", zip, ""},
    {"word.doc", ole, "application/msword"},
    {"word-4k.doc", ole, "application/msword"},
    {"word-template.dot", ole, "application/msword-template"},
    {"sheet.xls", ole, "application/vnd.ms-excel"},
    {"slides.ppt", ole, "application/vnd.ms-powerpoint"},
    {"drawing.vsd", ole, "application/vnd.visio"},
    {"publication.pub", ole, "application/vnd.ms-publisher"},
    {"works.wps", ole, "application/vnd.ms-works"},
    {"installer.msi", ole, "application/x-msi"},
    {"plain.ole", ole, ""},
    {"collection.geojson", d::jsonKind, "application/geo+json"},
    {"point.geojson", d::jsonKind, "application/geo+json"},
    {"notebook.ipynb", d::jsonKind, "application/x-ipynb+json"},
    {"model.gltf", d::jsonKind, "model/gltf+json"},
    {"linked.jsonld", d::jsonKind, "application/ld+json"},
    {"schema.json", d::jsonKind, "application/schema+json"},
    {"patch.json", d::jsonKind, "application/json-patch+json"},
    {"webfinger.jrd", d::jsonKind, "application/jrd+json"},
    {"plain.json", d::jsonKind, "application/json"},
    {"not.json", d::jsonKind, ""},
    {"flat.fodt", d::xmlKind, "application/vnd.oasis.opendocument.text-flat-xml"},
    {"route.gpx", d::xmlKind, "application/gpx+xml"},
    {"places.kml", d::xmlKind, "application/vnd.google-earth.kml+xml"},
    {"feed.rss", d::xmlKind, "application/rss+xml"},
    {"formula.mml", d::xmlKind, "application/mathml+xml"},
    {"pom.xml", d::xmlKind, "text/x-maven+xml"},
    {"settings.xml", d::xmlKind, "text/x-maven+xml"},
    {"results.srx", d::xmlKind, "application/sparql-results+xml"},
    {"picture.svg", d::xmlKind, "image/svg+xml"},
    {"other.xml", d::xmlKind, ""},
    {"CMakeLists.txt", d::textFormat, "text/x-cmake"},
    {"meson.build", d::textFormat, "text/x-meson"},
    {"unit.service", d::textFormat, "text/x-systemd-unit"},
    {"Makefile", d::textFormat, "text/x-makefile"},
    {"signature.asc", d::textFormat, "application/pgp-signature"},
    {"key.asc", d::textFormat, "application/pgp-keys"},
    {"entry.desktop", d::textFormat, "application/x-desktop"},
    {"script.py", d::textFormat, ""},
    {"program.c", d::textFormat, ""},
    {"certificate.der", d::derKind, "application/pkix-cert"},
    {"request.p10", d::derKind, "application/pkcs10"},
    {"key.p8", d::derKind, "application/pkcs8"},
    {"key-encrypted.p8e", d::derKind, "application/pkcs8-encrypted"},
    {"bundle.p12", d::derKind, "application/pkcs12"},
    {"certificates.p7b", d::derKind, "application/x-pkcs7-certificates"},
    {"signed.p7m", d::derKind, "application/pkcs7-mime"},
    {"hello.src.rpm", d::rpmKind, "application/x-source-rpm"},
    {"hello.rpm", d::rpmKind, ""},
    {"disk-mbr.img", d::diskImageKind, "application/x-raw-disk-image"},
    {"disk-gpt.img", d::diskImageKind, "application/x-raw-disk-image"},
    {"volume-fat.img", d::diskImageKind, ""},
    {"project.kexi", d::sqliteKind, "application/x-kexiproject-sqlite3"},
    {"many-tables.kexi", d::sqliteKind, "application/x-kexiproject-sqlite3"},
    {"plain.sqlite", d::sqliteKind, ""},
};

// Every sample as a whole buffer, as a file's first 64 KiB with reads of the
// rest, and as its first 64 KiB alone, except where a detector needs more than
// those (the schema pages beyond them, ZIP data beyond them without a tail).
TEST(DetectSamples, EachDetectorNamesItsSample) {
    // Runs each detector twice on the same bytes, once with everything in memory and once through
    // FileSource, and wants the same answer both times.
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.file);
        const std::string bytes = readFile(kFixtures + sample.file);
        // Without this, a missing fixture could pass unnoticed in the rows that expect an empty
        // answer, since a detector given no bytes may well answer nothing.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(sample.detector(d::ByteSource::ofBuffer(bytes.data(), bytes.size())), sample.expected);
        // The 4096 replaces FileSource's default prefix of 64 KiB. A sample longer than that has
        // its rest within reach through readAt alone, while a shorter one lies wholly in the
        // prefix.
        FileSource file(bytes, 4096);
        EXPECT_EQ(sample.detector(file.source), sample.expected) << "from the first 4 KiB and reads";
    }
}

// A file whose [Content_Types].xml comes last is told from the central
// directory, with one read of the tail and one of the entry.
TEST(DetectZip, CentralDirectoryFromOneTailRead) {
    // With a prefix of 64 bytes and the deciding entry at the end of the archive, the right answer
    // can come only by way of readAt.
    FileSource file(readFile(kFixtures + "word-types-last.docx"), 64);
    d::ZipWalk walk;
    EXPECT_EQ(d::zipKind(file.source, &walk),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    // The answer alone would not show how it was reached. These checks pin the route: the central
    // directory was found, it was read to its end, and it held three entries.
    EXPECT_TRUE(walk.centralDirectoryFound);
    EXPECT_TRUE(walk.listingComplete);
    EXPECT_EQ(walk.centralEntries, 3u);
    // The limit leaves room for one read more than the tail and the entry need.
    EXPECT_LE(file.reads, 3u);
    // Without the tail, and without [Content_Types].xml in the first bytes, the
    // names seen decide nothing.
    const d::ByteSource prefix = d::ByteSource::ofPrefix(file.bytes.data(), 100);
    // These 100 bytes come with no reader and are marked as a mere beginning, so the detector has
    // to decline instead of guessing from the names it has met.
    EXPECT_EQ(d::zipKind(prefix), "");
}

// Where libmagic names a sample more finely than its container, the detector
// names the same type or one below it; the cases where libmagic names less
// (its OOXML rule calls every wordprocessingml package a document) are listed.
TEST(DetectSamples, AgreeWithLibmagicWhereItKnows) {
    NALOUT_SKIP_UNLESS(haveFile(), "file(1) (Debian: file) is missing");
    // Answers that name just a container or a general format. They neither confirm nor contradict
    // a finer answer, so samples that get one of them are left out of the comparison.
    const std::set<std::string> containers = {"application/zip",   "application/x-ole-storage", "text/plain",
                                              "text/xml",          "application/octet-stream",  "application/json",
                                              "application/x-rpm", "application/vnd.sqlite3",   "application/CDFV2"};
    // Sample: what libmagic 5.44 says, which our answer refines.
    const std::map<std::string, std::string> libmagicCoarser = {
        {"word-template.dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"word-macros.docm", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"slideshow.ppsx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"word-template.dot", "application/msword"},
    };
    // libmagic's names for what the platform names otherwise: libmagic 5.45 and
    // later name an OpenDocument database by its mimetype entry.
    const std::map<std::string, std::string> libmagicNames = {
        {"application/vnd.oasis.opendocument.base", "application/vnd.oasis.opendocument.database"},
    };
    // Counts the comparisons really made, because the skips below could otherwise leave the test
    // passing without having compared anything.
    int compared = 0;
    for (const Sample& sample : kSamples) {
        const std::string path = kFixtures + sample.file;
        std::string theirs = libmagic("--mime-type", path);
        // The renaming has to come before the tests below, which expect the platform's name.
        if (libmagicNames.count(theirs) != 0) {
            theirs = libmagicNames.at(theirs);
        }
        // Samples for which our detector should say nothing are skipped as well: libmagic may
        // still name them, and that would be no disagreement about a kind.
        if (containers.count(theirs) != 0 || *sample.expected == '\0') {
            continue;
        }
        SCOPED_TRACE(sample.file);
        const auto coarser = libmagicCoarser.find(sample.file);
        // The exception holds only while libmagic gives exactly the coarser answer recorded above.
        // If it says anything else, the sample goes on to the ordinary comparison, so a libmagic
        // that has learned the finer name is compared like the others.
        if (coarser != libmagicCoarser.end() && theirs == coarser->second) {
            continue;
        }
        const std::string bytes = readFile(path);
        EXPECT_EQ(sample.detector(d::ByteSource::ofBuffer(bytes.data(), bytes.size())), theirs);
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// The shared libraries this process has mapped (libc, libz, libxml2 ...), found
// where this architecture and this layout of /usr keep them.
std::vector<std::string> mappedLibraries() {
    // The kernel lists one mapping per line, with the path, if there is one, as the last column.
    // The columns before it hold addresses, permissions, device and inode and contain no slash, so
    // the first slash starts the path.
    std::ifstream maps("/proc/self/maps");
    // A library is mapped in several segments and so appears on several lines; the set keeps one
    // copy of its path and gives the result a sorted order.
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t path = line.find('/');
        // The search for ".so" starts at the path, and mappings without a path, such as the heap
        // and the stack, drop out at the first condition.
        if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
            libraries.insert(line.substr(path));
        }
    }
    return {libraries.begin(), libraries.end()};
}

// The machine's own programs, libraries and documents beside libmagic, which
// calls a position-independent executable application/x-pie-executable.
TEST(DetectMachineFiles, ElfKindsAsLibmagic) {
    NALOUT_SKIP_UNLESS(haveFile(), "file(1) (Debian: file) is missing");
    // The first path is this test program itself, which exists wherever the test runs; the other
    // two may be missing or be links.
    std::vector<std::string> paths = {"/proc/self/exe", "/bin/sh", "/bin/ls"};
    const std::vector<std::string> libraries = mappedLibraries();
    ASSERT_FALSE(libraries.empty()) << "no shared library mapped, libc's included";
    paths.insert(paths.end(), libraries.begin(), libraries.end());
    int compared = 0;
    for (const std::string& path : paths) {
        char resolved[4096];
        // Links are resolved first so that both sides judge the same file: file(1) may otherwise
        // describe the link and not its target. A path that cannot be resolved is passed over.
        if (realpath(path.c_str(), resolved) == nullptr) {
            continue;
        }
        SCOPED_TRACE(resolved);
        // A program larger than 64 KiB is seen here as its first 64 KiB with reads of the rest, so
        // headers that lie further back are reached through readAt.
        FileSource file(readFile(resolved));
        std::string theirs = libmagic("--mime-type", resolved);
        // elfKind has one name for both sorts of executable, so libmagic's separate name for the
        // position-independent sort is folded into it before the comparison.
        if (theirs == "application/x-pie-executable") {
            theirs = "application/x-executable";
        }
        EXPECT_EQ(d::elfKind(file.source), theirs);
        ++compared;
    }
    // Guards against a run in which nearly all paths were skipped and nothing was shown.
    EXPECT_GE(compared, 3);
}

TEST(DetectMachineFiles, SystemdUnitsAndJavaArchives) {
    // Counts the unit files found. A path that is missing on this machine reads as empty and is
    // passed over, so the test adapts to what is installed.
    int units = 0;
    for (const char* path : {"/lib/systemd/system/systemd-journald.service", "/lib/systemd/system/getty@.service",
                             "/lib/systemd/system/multi-user.target", "/lib/systemd/system/sockets.target"}) {
        const std::string bytes = readFile(path);
        if (bytes.empty()) {
            continue;
        }
        SCOPED_TRACE(path);
        EXPECT_EQ(d::textFormat(d::ByteSource::ofBuffer(bytes.data(), bytes.size())), "text/x-systemd-unit");
        ++units;
    }
    NALOUT_SKIP_UNLESS(units > 0, "no systemd units here (Debian: systemd)");
    for (const char* path : {"/usr/share/java/commons-io.jar", "/usr/share/java/gettext.jar"}) {
        const std::string bytes = readFile(path);
        // The archives are optional too: a missing one is passed over without being counted.
        if (!bytes.empty()) {
            FileSource file(bytes);
            EXPECT_EQ(d::zipKind(file.source), "application/x-java-archive") << path;
        }
    }
}

// Takes each sample through the whole chain: recognise the compression from the bytes, map it to
// its MIME type and back, decompress, look for the inner format's mark, then combine compression
// and inner type into one name.
TEST(DetectCompressed, EachCompressionAndItsKinds) {
    struct Case {
        const char* file;
        d::Compression compression;
        const char* mimeType;
        // The text expected in the decompressed data at offset innerAt. A tar archive has "ustar"
        // at 257, inside its first header, while PostScript and PDF start with their marks at 0.
        const char* innerMagic;
        std::size_t innerAt;
        const char* inner;
        // The combined name for this inner type in this compression, or empty where there is none,
        // as for plain text in gzip.
        const char* kind;
    };
    const Case cases[] = {
        {"archive.tar.gz", d::Compression::Gzip, "application/gzip", "ustar", 257, "application/x-tar",
         "application/x-compressed-tar"},
        {"archive.tar.bz2", d::Compression::Bzip2, "application/x-bzip", "ustar", 257, "application/x-tar",
         "application/x-bzip-compressed-tar"},
        {"archive.tar.xz", d::Compression::Xz, "application/x-xz", "ustar", 257, "application/x-tar",
         "application/x-xz-compressed-tar"},
        {"archive.tar.lzma", d::Compression::Lzma, "application/x-lzma", "ustar", 257, "application/x-tar",
         "application/x-lzma-compressed-tar"},
        {"archive.tar.zst", d::Compression::Zstd, "application/zstd", "ustar", 257, "application/x-tar",
         "application/x-zstd-compressed-tar"},
        {"archive.tar.lz4", d::Compression::Lz4, "application/x-lz4", "ustar", 257, "application/x-tar",
         "application/x-lz4-compressed-tar"},
        {"archive.tar.lz", d::Compression::Lzip, "application/x-lzip", "ustar", 257, "application/x-tar",
         "application/x-lzip-compressed-tar"},
        {"document.ps.gz", d::Compression::Gzip, "application/gzip", "%!PS", 0, "application/postscript",
         "application/x-gzpostscript"},
        {"document.pdf.xz", d::Compression::Xz, "application/x-xz", "%PDF", 0, "application/pdf",
         "application/x-xzpdf"},
        {"document.pdf.lz", d::Compression::Lzip, "application/x-lzip", "%PDF", 0, "application/pdf",
         "application/x-lzpdf"},
        {"words.txt.gz", d::Compression::Gzip, "application/gzip", "just", 0, "text/plain", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = readFile(kFixtures + c.file);
        ASSERT_FALSE(bytes.empty());
        // The compression is told from the content here and from the MIME type on the next line;
        // both ways must agree, and the reverse mapping must give back the main name.
        EXPECT_EQ(d::compressionOfData(d::bytesOf(bytes), bytes.size()), c.compression);
        EXPECT_EQ(d::compressionOfMimeType(c.mimeType), c.compression);
        EXPECT_EQ(d::mimeTypeOfCompression(c.compression), c.mimeType);
        const d::Decompressed out = d::decompressPrefix(c.compression, d::bytesOf(bytes), bytes.size());
        EXPECT_FALSE(out.damaged);
        // Compares just the length of the mark. Output shorter than innerAt makes compare throw
        // std::out_of_range, which the test framework reports as a failure.
        EXPECT_EQ(out.bytes.compare(c.innerAt, std::string(c.innerMagic).size(), c.innerMagic), 0);
        EXPECT_EQ(d::compressedKindOf(c.compression, c.inner), c.kind);
    }
    // The platform's aliases, in any letter case.
    EXPECT_EQ(d::compressionOfMimeType("application/x-gzip"), d::Compression::Gzip);
    // MIME types are compared without regard to case, and the platform's other names lead to the
    // same compression.
    EXPECT_EQ(d::compressionOfMimeType("Application/X-BZIP2"), d::Compression::Bzip2);
    // ZIP is an archive format with its own detector, not one of the stream compressions, so it
    // maps to None.
    EXPECT_EQ(d::compressionOfMimeType("application/zip"), d::Compression::None);
    EXPECT_EQ(d::compressedKindOf(d::Compression::Xz, "application/x-raw-disk-image"),
              "application/x-raw-disk-image-xz-compressed");
}

// The first 10 KB of a stream of zeros that would go on to 10 GB: the output
// stops at the cap, and a few bytes of it give at most kMaxExpansion each.
TEST(DetectCompressed, BombsCostTheirCap) {
    // Zeroing the structure leaves the allocator pointers null, which tells zlib to use its own
    // allocation functions; deflateInit2 reads them.
    z_stream stream{};
    // The 15 asks for the largest window and the added 16 for a gzip wrapper instead of a zlib
    // one. The wrapper is needed because the data is later decoded as Gzip.
    ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::string compressed(10 * 1024, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(&compressed[0]);
    stream.avail_out = static_cast<uInt>(compressed.size());
    // Compresses the same 1 MiB of zeros again and again until the 10 KiB of output are full.
    // Input left over in a round can be dropped, since the next round starts with identical bytes.
    while (stream.avail_out > 0) {
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(zeros.size());
        // Z_STREAM_ERROR alone counts as a failure; running out of output space is how this loop
        // is meant to end.
        ASSERT_NE(deflate(&stream, Z_NO_FLUSH), Z_STREAM_ERROR);
    }
    // The stream is released without having been finished with Z_FINISH, so the compressed bytes
    // have no end mark. That is why `ended` must be false further down.
    deflateEnd(&stream);
    const d::Decompressed all = d::decompressPrefix(d::Compression::Gzip, d::bytesOf(compressed), compressed.size(),
                                                    d::kDecompressedOutputLimit);
    // An exact size, not an upper bound: the stream has more to give, so the decoder must fill its
    // limit and stop right there.
    EXPECT_EQ(all.bytes.size(), d::kDecompressedOutputLimit);
    EXPECT_FALSE(all.ended);
    // Asks for 1 GiB, far more than is wanted back. The result must have the same size as before,
    // which shows that a caller can lower the limit but not raise it.
    const d::Decompressed asked =
        d::decompressPrefix(d::Compression::Gzip, d::bytesOf(compressed), compressed.size(), 1 << 30);
    EXPECT_EQ(asked.bytes.size(), d::kDecompressedOutputLimit) << "the cap is the library's, whatever asked";
    const d::Decompressed few =
        d::decompressPrefix(d::Compression::Gzip, d::bytesOf(compressed), 30, d::kDecompressedOutputLimit);
    // The second limit depends on the input: with 30 compressed bytes the output may reach 30
    // times kMaxExpansion at the most, however large the limit that was asked for.
    EXPECT_LE(few.bytes.size(), 30 * d::kMaxExpansion);
    // Called without a limit, the decoder applies its default. The sample expands to at least that
    // much, so the output size equals the default exactly.
    const std::string sample = readFile(kFixtures + "zeros.gz");
    EXPECT_EQ(d::decompressPrefix(d::Compression::Gzip, d::bytesOf(sample), sample.size()).bytes.size(),
              d::kDecompressedOutputDefault);
}

// A stream cut short gives what it gave; bytes of another kind give nothing.
TEST(DetectCompressed, TruncatedAndForeignStreams) {
    const std::string tar = readFile(kFixtures + "archive.tar.xz");
    for (d::Compression compression :
         {d::Compression::Gzip, d::Compression::Bzip2, d::Compression::Xz, d::Compression::Lzma, d::Compression::Zstd,
          d::Compression::Lz4, d::Compression::Lzip}) {
        const std::string garbage = "not a compressed stream at all, only words and more words";
        const d::Decompressed out = d::decompressPrefix(compression, d::bytesOf(garbage), garbage.size());
        // Some decoders may produce a few bytes before they notice that the input is foreign; the
        // .lzma format, for one, has no magic number to reject it by. Such output is acceptable if
        // it is flagged as damaged. The cast is there because a scoped enum does not print by
        // itself.
        EXPECT_TRUE(out.bytes.empty() || out.damaged) << static_cast<int>(compression);
        // A null pointer is accepted together with a length of zero, and gives no output.
        EXPECT_TRUE(d::decompressPrefix(compression, nullptr, 0).bytes.empty());
    }
    const std::string cut = readFile(kFixtures + "cut.tar.xz");
    const d::Decompressed partial = d::decompressPrefix(d::Compression::Xz, d::bytesOf(cut), cut.size());
    // `ended` tells a caller that the stream did not reach its end, while the bytes decoded up to
    // the cut are still delivered and usable, as the next check shows.
    EXPECT_FALSE(partial.ended);
    EXPECT_EQ(partial.bytes.compare(257, 5, "ustar"), 0);
    for (const char* name : {"archive.tar.gz", "archive.tar.bz2", "archive.tar.zst", "archive.tar.lz4"}) {
        const std::string whole = readFile(kFixtures + name);
        // Determined from the whole file, because the shortest cuts below leave too little to
        // recognise the compression by.
        const d::Compression compression = d::compressionOfData(d::bytesOf(whole), whole.size());
        // The three cuts are nothing at all, a few bytes of the header, and half of the stream.
        // None of them includes the end, so `ended` must stay false for each.
        for (std::size_t length : {std::size_t(0), std::size_t(5), whole.size() / 2}) {
            const d::Decompressed out = d::decompressPrefix(compression, d::bytesOf(whole), length);
            EXPECT_FALSE(out.ended) << name << " cut at " << length;
            EXPECT_LE(out.bytes.size(), 10240u);
        }
    }
}

// ZIP archives built to mislead: each still gets an answer (the container's
// at worst) from a bounded walk.
TEST(DetectZip, HostileArchives) {
    const std::string docx = readFile(kFixtures + "word.docx");
    const std::string kDocx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    // Local sizes that lie: the walk stops, the directory still tells.
    std::string lying = docx;
    // Bytes 18 to 21 of the first local header hold its compressed size, lowest byte first. With
    // the next line they become 0x7FFFFFFF, nearly 2 GiB, so stepping over the entry by this size
    // would land far outside the data.
    lying[18] = lying[19] = lying[20] = '\xFF';
    lying[21] = '\x7F';
    EXPECT_EQ(d::zipKind(d::ByteSource::ofBuffer(lying.data(), lying.size())), kDocx);
    // An end record claiming 65,535 entries and a directory of 4 GiB.
    std::string claiming = docx;
    // Searched from the back because the end record closes the archive, and the same four bytes
    // could turn up earlier inside compressed data.
    const std::size_t end = claiming.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    // Sets both 16-bit entry counts, at offsets 8 and 10 of the end record, to 65,535. The next
    // line sets the 32-bit directory size at offset 12 to 0xFFFFFFFF.
    claiming[end + 8] = claiming[end + 9] = claiming[end + 10] = claiming[end + 11] = '\xFF';
    claiming[end + 12] = claiming[end + 13] = claiming[end + 14] = claiming[end + 15] = '\xFF';
    d::ZipWalk walk;
    EXPECT_EQ(d::zipKind(d::ByteSource::ofBuffer(claiming.data(), claiming.size()), &walk), kDocx);
    // The local headers reached the directory: they named every entry, whatever it claims.
    EXPECT_TRUE(walk.listingComplete);
    FileSource claimingFile(claiming, 64);
    // The same archive, now with 64 bytes in memory, so the local headers cannot be followed to
    // the directory and the end record's claims matter. The claimed 65,535 entries are not there,
    // hence listingComplete is false. `walk` still holds true from the call before, so this also
    // shows that the call sets it anew.
    EXPECT_EQ(d::zipKind(claimingFile.source, &walk), kDocx);
    EXPECT_FALSE(walk.listingComplete);
    EXPECT_LE(claimingFile.reads, 3u);
    // Every directory entry's local header placed on the directory itself.
    std::string overlapping = docx;
    const std::size_t directory = overlapping.find("PK\x01\x02");
    // Goes through the directory entries by their signature; searching on from at + 4 steps over
    // the one just handled, or the loop would find it again for ever.
    for (std::size_t at = directory; at != std::string::npos; at = overlapping.find("PK\x01\x02", at + 4)) {
        // Offset 42 of a directory entry holds the position of its local header. The four bytes
        // copied are the first four of a size_t, which are its low 32 bits on a little-endian
        // machine.
        overlapping.replace(at + 42, 4, std::string(reinterpret_cast<const char*>(&directory), 4));
    }
    EXPECT_EQ(d::zipKind(d::ByteSource::ofBuffer(overlapping.data(), overlapping.size())), kDocx);
    // An end record alone, its directory said to start at itself.
    std::string alone("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2e\0\0\0\0\0\0\0\0\0", 22);
    // The record promises one entry in a directory of 46 bytes at offset 0, yet the data is just
    // these 22 bytes. The directory would have to overlap the end record, so nothing can be named.
    EXPECT_EQ(d::zipKind(d::ByteSource::ofBuffer(alone.data(), alone.size())), "");
    // Truncated anywhere, with and without its tail.
    for (std::size_t length = 0; length < docx.size(); length += 7) {
        const d::ByteSource cut = d::ByteSource::ofBuffer(docx.data(), length);
        const std::string_view kind = d::zipKind(cut);
        // A cut archive may lose its answer but must not get a different one.
        EXPECT_TRUE(kind.empty() || kind == kDocx) << length;
    }
}

// 65,535 entries (the most a plain end record counts) and a name of 64 KiB.
TEST(DetectZip, ManyEntriesAndLongNames) {
    // Local headers gather here while the matching directory entries gather in the second string,
    // which is appended once the last entry is in place.
    std::string archive;
    std::string directory;
    // ZIP stores numbers lowest byte first: 0x1234 is appended as 0x34, 0x12. add32 builds on this
    // by writing the low half before the high half.
    auto add16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto add32 = [&](std::string& s, std::uint32_t v) {
        add16(s, v & 0xFFFF);
        add16(s, v >> 16);
    };
    // Adds one empty entry: a local header of 30 bytes and a directory entry of 46 bytes, each
    // followed by the name. Sizes and checksums are zero because no data follows. The order of the
    // calls is the field order of the format, so none can be moved or left out.
    auto entry = [&](const std::string& name) {
        // Must be taken before anything is appended, as the directory entry has to point at the
        // start of this local header.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        archive += "PK\x03\x04";
        add16(archive, 10);
        add16(archive, 0);
        add16(archive, 0);
        add32(archive, 0);
        add32(archive, 0);
        add32(archive, 0);
        add32(archive, 0);
        // The length field has 16 bits, so a name can have at most 65,535 characters; the first
        // entry below uses exactly that.
        add16(archive, static_cast<unsigned>(name.size()));
        add16(archive, 0);
        archive += name;
        directory += "PK\x01\x02";
        add16(directory, 20);
        add16(directory, 10);
        for (int i = 0; i < 4; ++i) {
            add16(directory, 0);
        }
        add32(directory, 0);
        add32(directory, 0);
        add32(directory, 0);
        add16(directory, static_cast<unsigned>(name.size()));
        add16(directory, 0);
        add16(directory, 0);
        add16(directory, 0);
        add16(directory, 0);
        add32(directory, 0);
        add32(directory, offset);
        directory += name;
    };
    entry(std::string(65535, 'n'));
    // Starts at 1 because the long name was entry number one: 1 + 65,534 gives the 65,535 that the
    // end record states.
    for (unsigned i = 1; i < 65535; ++i) {
        entry("f" + std::to_string(i) + ".png");
    }
    // Taken before the directory is appended, while the archive's size is still the position at
    // which the directory will start.
    const std::uint32_t directoryAt = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    archive += "PK\x05\x06";
    // One 32-bit zero fills the two 16-bit disk numbers that open the end record.
    add32(archive, 0);
    add16(archive, 65535);
    add16(archive, 65535);
    add32(archive, static_cast<std::uint32_t>(directory.size()));
    add32(archive, directoryAt);
    add16(archive, 0);
    // Uses the default prefix of 65,536 bytes. The first entry takes 30 + 65,535 = 65,565 bytes,
    // so the prefix ends inside the first name and the local headers cannot be walked from memory.
    FileSource file(archive);
    d::ZipWalk walk;
    // Not every name was read, so the pictures do not make a comic book.
    EXPECT_EQ(d::zipKind(file.source, &walk), "");
    EXPECT_FALSE(walk.listingComplete);
    // A directory entry takes at least 46 bytes before its name, so a tail of kZipTailRead bytes
    // cannot hold more than this many. The number of entries looked at is thus bounded by the read
    // and not by the archive's claim.
    EXPECT_LE(walk.centralEntries, d::kZipTailRead / 46);
    EXPECT_LE(file.reads, 1u);
    // With the whole archive in memory the answer is the same.
    EXPECT_EQ(d::zipKind(d::ByteSource::ofBuffer(archive.data(), archive.size())), "");
}

// OLE2 files whose chains loop, run beyond the file or claim 2^31 FAT sectors.
TEST(DetectOle, HostileCompoundFiles) {
    const std::string doc = readFile(kFixtures + "word.doc");
    // Overwrites four bytes in place, lowest byte first as the format stores them. The string must
    // reach at least to at + 4, which the offsets used below do in word.doc.
    auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    // One forgery: four bytes at offset `at` are replaced by `value`, and the detector must then
    // give `expected`.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* expected;
    };
    // The header fills the first 512 bytes, so sector n starts at 512 * (n + 1): the FAT in sector
    // 0 at 512, the directory in sector 1 at 1024. FAT entries take 4 bytes and directory entries
    // 128. Hence 512 + 4 is the FAT entry of sector 1, and 512 * 2 + 128 is the directory's second
    // entry. Where the first directory sector can still be read the root gives Word away; where it
    // cannot, nothing is named.
    const Case cases[] = {
        // The FAT entry of the directory's sector (sector 1) pointing to itself.
        {"a directory chain that loops", 512 + 4, 1, "application/msword"},
        {"a directory beyond the file", 0x30, 0x7FFFFFF0, ""},
        {"a directory at a special sector number", 0x30, 0xFFFFFFFC, ""},
        {"2^31 FAT sectors", 0x2C, 0x80000000u, "application/msword"},
        {"a FAT sector beyond the file", 0x4C, 0x00FFFFFF, "application/msword"},
        // No streams to be seen, but the root's class still says Word.
        {"a root whose child is itself", 512 * 2 + 76, 0, "application/msword"},
        {"a Word stream starting beyond the file", 512 * 2 + 128 + 116, 0x7FFFFFF0, "application/msword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so the forgeries do not add up.
        std::string forged = doc;
        put32(forged, c.at, c.value);
        // Just the header is in memory; the FAT and the directory have to be fetched through
        // readAt, which makes the read count meaningful.
        FileSource file(forged, 512);
        d::OleWalk walk;
        EXPECT_EQ(d::oleKind(file.source, &walk), c.expected);
        EXPECT_LE(walk.directorySectors, d::kOleMaxDirectorySectors);
        // The limit is built from the detector's own constants and does not depend on the forged
        // values, so a claim of 2^31 sectors must not add to the work.
        EXPECT_LE(file.reads, 2 * d::kOleMaxDirectorySectors + d::kOleMaxDifatSectors + 2);
    }
    // A directory chain that needs the DIFAT, forged to loop on itself, with
    // 2^31 FAT sectors: at most kOleMaxDifatSectors reads of it.
    std::string deep = doc;
    // These four writes work together: a huge FAT sector count, a directory start so high that its
    // FAT entry is not listed in the header, a first DIFAT sector of 1 and a DIFAT sector count of
    // 0xFFFFFFFF. The detector is sent along the DIFAT chain with nothing in the file to end it
    // early.
    put32(deep, 0x2C, 0x80000000u);
    put32(deep, 0x30, 0x7FFFFF00u);
    put32(deep, 0x44, 1);
    put32(deep, 0x48, 0xFFFFFFFFu);
    FileSource file(deep, 512);
    EXPECT_EQ(d::oleKind(file.source), "");
    EXPECT_LE(file.reads, d::kOleMaxDifatSectors + 4);
    // Cut anywhere.
    for (std::size_t length = 0; length < doc.size(); length += 61) {
        // Steps of 61 bytes share no factor with the 512-byte sectors, so the cuts fall at ever
        // different places within a sector.
        const std::string_view kind = d::oleKind(d::ByteSource::ofBuffer(doc.data(), length));
        EXPECT_TRUE(kind.empty() || kind == "application/msword") << length;
    }
}

TEST(DetectJson, DeepNestingAndPrefixes) {
    // A parser that called itself once per bracket would need 100,000 nested calls here and could
    // run out of stack.
    const std::string deep(100000, '[');
    // The beginning of a document, as the first bytes of a file.
    EXPECT_EQ(d::jsonKind(d::ByteSource::ofPrefix(deep.data(), deep.size())), "application/json");
    // All of the data, and never closed.
    EXPECT_EQ(d::jsonKind(d::ByteSource::ofBuffer(deep.data(), deep.size())), "");
    // The same depth, now closed properly, must be accepted as whole data; the trailing newline
    // checks that white space after the document is allowed.
    const std::string closed = deep + std::string(100000, ']') + "\n";
    EXPECT_EQ(d::jsonKind(d::ByteSource::ofBuffer(closed.data(), closed.size())), "application/json");
    // The two expectations differ where the text merely stops too early: what is broken as a whole
    // document can still be the start of a good one.
    struct Case {
        const char* text;
        const char* whole;   // as all of the data
        const char* prefix;  // as the first bytes
    };
    // For example, {"a": tru is no document by itself but could go on as true, so it counts as a
    // prefix only. {"a": 01} is refused both ways, because no continuation can mend it. A lone
    // string or number is declined although JSON permits it. The last rows have a key that hints
    // at a finer type without the rest that the type needs, such as a Point without coordinates,
    // and stay application/json.
    const Case cases[] = {
        {"{\"a\": 1}", "application/json", "application/json"},
        {"\xEF\xBB\xBF[1, 2]", "application/json", "application/json"},
        {"{\"a\": 1} {\"b\": 2}", "", ""},
        {"{\"a\": tru", "", "application/json"},
        {"{\"a\": \"unterminated", "", "application/json"},
        {"{\"a\": 01}", "", ""},
        {"[-1.5e+3, 0.25, 2E-7, -0]", "application/json", "application/json"},
        {"[1.]", "", ""},
        {"[1e]", "", ""},
        {"[-]", "", ""},
        {"{\"a\": 1.", "", "application/json"},
        {"{\"a\": 2e-", "", "application/json"},
        {"{'a': 1}", "", ""},
        {"\"just a string\"", "", ""},
        {"12", "", ""},
        {"{\"a\": \"\x01\"}", "", ""},
        {"{\"a\": \"\\x\"}", "", ""},
        {"[{\"op\": \"add\", \"path\": \"/x\", \"value\": 1}]", "application/json-patch+json",
         "application/json-patch+json"},
        {"[{\"op\": \"sing\", \"path\": \"/x\"}]", "application/json", "application/json"},
        {"{\"type\": \"Point\"}", "application/json", "application/json"},
        {"{\"$schema\": \"https://example.com/mine\"}", "application/json", "application/json"},
        {"{\"a\": {\"asset\": {\"version\": \"2.0\"}}}", "application/json", "application/json"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(d::jsonKind(d::ByteSource::ofBuffer(text.data(), text.size())), c.whole) << text;
        EXPECT_EQ(d::jsonKind(d::ByteSource::ofPrefix(text.data(), text.size())), c.prefix) << text;
    }
}

// Each encoding against libmagic's name for the same bytes in a file.
TEST(DetectEncoding, AsLibmagicNamesIt) {
    // Samples with zero bytes inside are built with an explicit length, since a plain C string
    // would end at the first zero. When a sample is changed its length has to be changed with it.
    const std::pair<const char*, std::string> cases[] = {
        {"ascii", "plain words\n"},
        {"utf-8", "caf\xC3\xA9 \xE2\x82\xAC\n"},
        {"utf-8 with a byte order mark", "\xEF\xBB\xBFwords\n"},
        {"utf-8 cut in a sequence", "caf\xC3\xA9 and \xE2\x82"},
        {"utf-8 overlong", "a \xC0\xAF b\n"},
        {"utf-8 surrogate", "a \xED\xA0\x80 b\n"},
        {"utf-16le", std::string("\xFF\xFEh\0i\0\n\0", 8)},
        {"utf-16be", std::string("\xFE\xFF\0h\0i\0\n", 8)},
        {"utf-16le, lone surrogate halves", std::string("\xFF\xFEh\0\x00\xD8i\0\x00\xDC\n\0", 12)},
        {"utf-16le, a surrogate pair", std::string("\xFF\xFEh\0\x3D\xD8\x00\xDE\n\0", 10)},
        {"utf-16le, a lone low half", std::string("\xFF\xFEh\0\x00\xDC\n\0", 8)},
        {"utf-16le, a high half at the end", std::string("\xFF\xFEh\0\x3D\xD8", 6)},
        {"utf-16le with a control", std::string("\xFF\xFEh\0\x01\0\n\0", 8)},
        {"utf-32le", std::string("\xFF\xFE\0\0h\0\0\0\n\0\0\0", 12)},
        {"utf-32be", std::string("\0\0\xFE\xFF\0\0\0h\0\0\0\n", 12)},
        {"iso-8859-1", "caf\xE9\n"},
        {"unknown-8bit", "a \x81\x9F b\n"},
        {"ascii with NEL line ends", "one\x85two\x85"},
        {"iso-8859-1 with NEL", "caf\xE9\x85"},
        {"ebcdic", "\xC8\x85\x93\x93\x96\x40\xE6\x96\x99\x93\x84\x25"},
        {"binary", std::string("a\0b", 3)},
        {"control characters", "a\x01\x02 b\n"},
    };
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char directory[] = "/tmp/nalout-detect-encoding-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    // Asked once, before the loop. Without file(1) our own answers are still computed and checked
    // against the list of names.
    const bool compare = haveFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string_view ours = d::textEncoding(d::bytesOf(c.second), c.second.size());
        const std::vector<std::string_view> names = d::textEncodingsNamed();
        // Whatever textEncoding answers has to be listed by textEncodingsNamed, so a newly added
        // encoding must be entered in both places.
        EXPECT_NE(std::find(names.begin(), names.end(), ours), names.end());
        if (compare) {
            const std::string path = std::string(directory) + "/sample";
            // The stream is a temporary that is destroyed at the end of this statement, which
            // flushes and closes the file before file(1) opens it.
            std::ofstream(path, std::ios::binary) << c.second;
            EXPECT_EQ(ours, libmagic("--mime-encoding", path));
            // Removes the sample so that the directory is empty at the end; rmdir refuses a
            // directory that still has files in it.
            unlink(path.c_str());
        }
    }
    rmdir(directory);
    EXPECT_EQ(d::textEncoding(nullptr, 0), "binary");
    // Stands last so that the checks above have run on a machine without file(1) too.
    NALOUT_SKIP_UNLESS(compare, "file(1) (Debian: file) is missing");
}

// Text that only looks like a format is not named by its rule.
TEST(DetectTextFormats, OnlyExactRules) {
    // Near misses stand beside real hits. A call of project() counts for Meson with quoted
    // arguments but not with a bare word. The CMake command counts after comments or other
    // commands, but not inside prose. A unit file needs more than the bare [Unit] line, and one
    // unknown section rules it out. A rule with a recipe becomes a makefile through a variable
    // such as $(X).
    const std::pair<const char*, const char*> cases[] = {
        {"project(x)\n", ""},
        {"project('x', 'c')\n", "text/x-meson"},
        {"# comment\nCMAKE_MINIMUM_REQUIRED (VERSION 2.8)\n", "text/x-cmake"},
        {"cmake_minimum_required_is_a_word\n", ""},
        {"A code block:\n\n  cmake_minimum_required(VERSION 3.0)\n", ""},
        {"if(X)\n  set(Y 1)\nendif()\ncmake_minimum_required(VERSION 3.0)\n", "text/x-cmake"},
        {"[package]\nmain=rtl\n\nall: $(X)\n\techo x\n", ""},
        {"[Unit]\nDescription=x\n[Frobnicate]\nA=b\n", ""},
        {"[Service]\nExecStart=/bin/true\n", "text/x-systemd-unit"},
        {"[Unit]\n", ""},
        {"all:\n\techo hi\n", ""},
        {"all:\n\techo $(X)\n", "text/x-makefile"},
        {"case 1:\n\treturn $(x);\n}\n", ""},
        {"words\n-----BEGIN PGP MESSAGE-----\n", ""},
        {"  \n-----BEGIN PGP MESSAGE-----\n", "application/pgp-encrypted"},
        {"[Desktop Entry]\nName=x\n", "application/x-desktop"},
    };
    for (const auto& c : cases) {
        const std::string text = c.first;
        EXPECT_EQ(d::textFormat(d::ByteSource::ofBuffer(text.data(), text.size())), c.second) << text;
    }
}

TEST(DetectBinaries, ForgedHeaders) {
    // ELF: a shared object's program headers said to lie beyond the data.
    std::string elf = readFile("/proc/self/exe").substr(0, 4096);
    // The header of a 64-bit ELF file has 64 bytes, and the loop below writes to offsets 32 to 39,
    // so a shorter read must stop the test here.
    ASSERT_GE(elf.size(), 64u);
    EXPECT_EQ(d::elfKind(d::ByteSource::ofPrefix(elf.data(), elf.size())), "application/x-executable");
    std::string forged = elf;
    // These eight bytes are the header's offset of the program headers. All set to 0xFF, they
    // point far beyond any data, so the detector has to decide without those headers.
    for (int i = 32; i < 40; ++i) {
        forged[i] = '\xFF';
    }
    const std::string_view kind = d::elfKind(d::ByteSource::ofPrefix(forged.data(), forged.size()));
    // Either name is acceptable, since the headers that would tell a shared library from a
    // position-independent executable cannot be reached. What matters is that the detector still
    // gives an ELF kind.
    EXPECT_TRUE(kind == "application/x-sharedlib" || kind == "application/x-executable");
    // Twenty bytes, declared to be all of the data, do not hold a complete ELF header, so nothing
    // is named.
    EXPECT_EQ(d::elfKind(d::ByteSource::ofBuffer(elf.data(), 20)), "");
    // DER: lengths past the data, indefinite lengths, a certificate cut short.
    const std::string der = readFile(kFixtures + "certificate.der");
    // Tries every length short of the full one. As whole data a cut certificate must be refused,
    // because its outer length runs past the end; as a prefix it may be recognised once enough of
    // it is there, but not as something else.
    for (std::size_t length = 0; length < der.size(); ++length) {
        EXPECT_EQ(d::derKind(d::ByteSource::ofBuffer(der.data(), length)), "") << length;
        const std::string_view prefix = d::derKind(d::ByteSource::ofPrefix(der.data(), length));
        EXPECT_TRUE(prefix.empty() || prefix == "application/pkix-cert") << length;
    }
    // In 0x30 0x80 the second byte announces a length that is not stated, which BER permits and
    // DER does not.
    const std::string indefinite("\x30\x80\x30\x80\x30\x80\x30\x80\x30\x80", 10);
    EXPECT_EQ(d::derKind(d::ByteSource::ofPrefix(indefinite.data(), indefinite.size())), "");
    // 0x84 says that four length bytes follow, and these give 0xFFFFFFFF. Adding such a length to
    // a position must neither overflow nor lead outside the buffer.
    const std::string huge("\x30\x84\xFF\xFF\xFF\xFF\x02\x01\x03\x30\x84\xFF\xFF\xFF\xFF", 15);
    EXPECT_EQ(d::derKind(d::ByteSource::ofPrefix(huge.data(), huge.size())), "");
    // SQLite: a page size of 1 (65536) with cell pointers beyond the page.
    std::string database = readFile(kFixtures + "project.kexi");
    // The first page's own header starts at offset 100, after the file header, and has its cell
    // count at offset 3, highest byte first. The count becomes 0x7FFF = 32,767, and that many
    // 2-byte cell pointers need 65,534 bytes, more than even a page of 65,536 has left after the
    // headers.
    database[100 + 3] = '\x7F';
    database[100 + 4] = '\xFF';
    // No answer is pinned here; the call has to come back from the forged page.
    EXPECT_NO_FATAL_FAILURE(d::sqliteKind(d::ByteSource::ofBuffer(database.data(), database.size())));
    // The page size stands at offset 16, highest byte first, so 0 and 1 make the value 1, which
    // SQLite defines as 65,536. The second call below meets the forged cell count together with
    // this page size.
    database[16] = 0;
    database[17] = 1;
    EXPECT_NO_FATAL_FAILURE(d::sqliteKind(d::ByteSource::ofBuffer(database.data(), database.size())));
    // MBR: overlapping partitions.
    std::string disk = readFile(kFixtures + "disk-mbr.img");
    // The partition table starts at 446 with 16 bytes per entry, so 462 is the second entry, and
    // its first sector stands at offset 8, lowest byte first. The four bytes written give 0x1000 =
    // 4096, which places the second partition inside the first, and a table that contradicts
    // itself is not taken for a disk image.
    disk[462 + 8] = 0;
    disk[462 + 9] = 0x10;
    disk[462 + 10] = 0;
    disk[462 + 11] = 0;
    EXPECT_EQ(d::diskImageKind(d::ByteSource::ofBuffer(disk.data(), disk.size())), "");
}

// The machine's shared-mime-info package: its types, aliases and parents.
class PlatformTypes {
  public:
    // Reads the package file once and copies all it needs into the three containers. If the file
    // cannot be parsed the object stays empty, which loaded() reports, so a caller should ask that
    // first.
    explicit PlatformTypes(const char* path) {
        // The options keep the parser off the network and stop it from printing errors and
        // warnings of its own.
        xmlDocPtr document = xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (document == nullptr) {
            return;
        }
        for (xmlNodePtr type = xmlDocGetRootElement(document)->children; type != nullptr; type = type->next) {
            // The children of the root include the white space between elements as text nodes, and
            // these have to be skipped before the name is compared.
            if (type->type != XML_ELEMENT_NODE ||
                std::string(reinterpret_cast<const char*>(type->name)) != "mime-type") {
                continue;
            }
            const std::string name = attribute(type, "type");
            declared_.insert(name);
            for (xmlNodePtr child = type->children; child != nullptr; child = child->next) {
                if (child->type != XML_ELEMENT_NODE) {
                    continue;
                }
                const std::string element = reinterpret_cast<const char*>(child->name);
                if (element == "sub-class-of") {
                    // A type may declare several parents, so they are collected in a list. The
                    // names are kept as written and may be aliases; below() resolves them when it
                    // follows them.
                    parents_[name].push_back(attribute(child, "type"));
                } else if (element == "alias") {
                    // Maps from the alias to the declared name, the direction in which canonical()
                    // looks it up.
                    aliases_[attribute(child, "type")] = name;
                }
            }
        }
        // Can be freed here because attribute() returned copies; nothing kept by this object
        // points into the document.
        xmlFreeDoc(document);
    }

    bool loaded() const { return !declared_.empty(); }
    // Knows main names, not aliases, so a name that may be an alias has to go through canonical()
    // first.
    bool declared(const std::string& type) const { return declared_.count(type) != 0; }
    // True for parents written in the file; the implicit ones that below() adds do not count.
    bool hasParents(const std::string& type) const { return parents_.count(type) != 0; }

    // Whether `type` is `ancestor` or below it, through sub-class-of (aliases
    // resolved) and the implicit parents: text/plain for text/*, and
    // application/octet-stream for every other type.
    bool below(std::string type, const std::string& ancestor) const {
        // Types already visited. A type can be reached by several routes, and the set also ends
        // the walk if declarations should form a circle.
        std::set<std::string> seen;
        std::vector<std::string> work{canonical(type)};
        while (!work.empty()) {
            // A copy is needed, as pop_back destroys the element.
            const std::string current = work.back();
            work.pop_back();
            if (!seen.insert(current).second) {
                continue;
            }
            // Tested before the parents are added, so a type counts as below itself. Both sides
            // are in canonical form, which lets the ancestor be given by an alias.
            if (current == canonical(ancestor)) {
                return true;
            }
            const auto found = parents_.find(current);
            if (found != parents_.end()) {
                for (const std::string& parent : found->second) {
                    work.push_back(canonical(parent));
                }
            }
            if (current.rfind("text/", 0) == 0 && current != "text/plain") {
                work.push_back("text/plain");
            }
            // Added even for types with declared parents. Asking whether a type outside text/ lies
            // below application/octet-stream is therefore answered with yes in all cases, while a
            // text/ type does not get there by this rule.
            if (current.rfind("text/", 0) != 0 && current != "application/octet-stream") {
                work.push_back("application/octet-stream");
            }
        }
        return false;
    }

    // The name `type` stands for: the type an alias is of, else itself.
    std::string canonical(const std::string& type) const {
        // A single lookup is enough because an alias is stored with the name of the mime-type
        // element that contains it. An unknown name comes back unchanged.
        const auto found = aliases_.find(type);
        return found != aliases_.end() ? found->second : type;
    }

  private:
    static std::string attribute(xmlNodePtr node, const char* name) {
        xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
        // xmlGetProp returns memory that the caller must release, or null if the attribute is
        // missing, which becomes an empty string here. The text has to be copied before the
        // xmlFree below.
        std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }

    std::set<std::string> declared_;
    // Holds an entry only for types with at least one sub-class-of element; hasParents() relies on
    // that. Lookups must use find or count, as operator[] would add an empty entry.
    std::map<std::string, std::vector<std::string>> parents_;
    std::map<std::string, std::string> aliases_;
};

// Every MIME type a detector can name is a type the platform declares, under
// that name or as an alias (a newer platform renames a type and keeps the old
// name as an alias; detection then answers the new name), and a sub-class
// (directly or through others) of what the detector refines, except the few
// listed here with the reason, which the platform declares without that relation
// (README.md beside the detectors). Detection keeps a detector's answer only
// where the machine's platform relates it so.
TEST(DetectPlatformTypes, EveryNameIsDeclaredBelowWhatItRefines) {
    struct stat status;
    NALOUT_SKIP_UNLESS(stat(kFreedesktop, &status) == 0, "no freedesktop.org.xml here (Debian: shared-mime-info)");
    const PlatformTypes platform(kFreedesktop);
    // A file that exists but cannot be parsed is a failure, unlike a missing file, for which the
    // test is skipped above.
    ASSERT_TRUE(platform.loaded());
    // Types that may lack the relation, and why they are still a kind of what the bytes are.
    const std::map<std::string, std::string> exceptions = {
        {"application/vnd.ms-excel", "an OLE2 compound file; shared-mime-info 2.2 declares no parent"},
        {"application/vnd.ms-powerpoint", "an OLE2 compound file; shared-mime-info 2.2 declares no parent"},
        {"application/vnd.ms-powerpoint.addin.macroEnabled.12", "a ZIP (OOXML) package; declared without a parent"},
        {"application/x-sharedlib", "an ELF file, which the platform's rule names application/x-executable"},
        {"application/x-object", "an ELF file, which the platform's rule names application/x-executable"},
        {"application/x-core", "an ELF file, which the platform's rule names application/x-executable"},
    };
    // Types some releases declare without any parent, checked where the
    // machine's platform gives them one.
    const std::map<std::string, std::string> parentless = {
        {"application/geo+json", "JSON; below application/json in 2.2, some releases declare no parent"},
        {"application/pgp-encrypted", "ASCII armour; shared-mime-info 2.4 declares no parent"},
        {"application/pgp-keys", "ASCII armour; shared-mime-info 2.4 declares no parent"},
        {"application/pgp-signature", "ASCII armour; shared-mime-info 2.4 declares no parent"},
    };
    // One group of names with the type that all of them must be declared below.
    struct Detected {
        const char* detector;
        std::vector<std::string_view> names;
        std::string refines;
    };
    // The order matters: the fourth row, with an empty list, is filled in by index further down.
    // JSON names are thus tested twice, below text/plain here and below application/json there.
    std::vector<Detected> detectors = {
        {"zip", d::zipKindsNamed(), "application/zip"},
        {"ole", d::oleKindsNamed(), "application/x-ole-storage"},
        {"json", d::jsonKindsNamed(), "text/plain"},
        {"json kinds", {}, "application/json"},
        {"xml", d::xmlKindsNamed(), "application/xml"},
        {"text", d::textFormatsNamed(), "text/plain"},
        {"elf", d::elfKindsNamed(), "application/x-executable"},
        {"der", d::derKindsNamed(), "application/octet-stream"},
        {"rpm", d::rpmKindsNamed(), "application/x-rpm"},
        {"disk", d::diskImageKindsNamed(), "application/octet-stream"},
        {"sqlite", d::sqliteKindsNamed(), "application/vnd.sqlite3"},
    };
    for (std::string_view name : d::jsonKindsNamed()) {
        // application/json itself is left out, as this row is about the types that refine it.
        if (name != "application/json") {
            detectors[3].names.push_back(name);
        }
    }
    for (const d::CompressedKind& kind : d::compressedKinds()) {
        // A row for every compressed kind, since what it refines depends on its compression: a
        // gzipped tar must lie below the gzip type, an xz one below the xz type.
        detectors.push_back({"compressed", {kind.kind}, std::string(d::mimeTypeOfCompression(kind.compression))});
        EXPECT_TRUE(platform.declared(platform.canonical(kind.inner))) << kind.inner;
    }
    for (const Detected& detected : detectors) {
        // An empty name would mean that a compression has no MIME type, and the relation tests
        // that follow would be asking about nothing.
        EXPECT_FALSE(detected.refines.empty());
        for (std::string_view view : detected.names) {
            // Resolved first because declared() and hasParents() know main names only; the trace
            // still shows the name as the detector gives it.
            const std::string name = platform.canonical(std::string(view));
            SCOPED_TRACE(std::string(detected.detector) + ": " + std::string(view));
            EXPECT_TRUE(platform.declared(name)) << "not declared by the platform";
            // The relation is tested unless the type is excepted under its main name or the
            // detector's own. A type in `parentless` is let off only while this platform gives it
            // no parent; once it has one, the relation must hold.
            if (exceptions.count(name) == 0 && exceptions.count(std::string(view)) == 0 &&
                (parentless.count(name) == 0 || platform.hasParents(name))) {
                EXPECT_TRUE(platform.below(name, detected.refines)) << "not below " << detected.refines;
            }
        }
    }
    // The compressions themselves, which the rows above use as the types being refined. A
    // detector's finer answer can relate to them only if the platform declares them.
    for (std::string_view compression :
         {"application/gzip", "application/x-bzip", "application/x-xz", "application/x-lzma", "application/zstd",
          "application/x-lz4", "application/x-lzip"}) {
        EXPECT_TRUE(platform.declared(platform.canonical(std::string(compression)))) << compression;
    }
}

}  // namespace
