// SPDX-License-Identifier: MIT
// What each content detector costs per file, from bytes in memory, and the tail
// read of a ZIP archive on disk; beside libmagic's magic_buffer on the same
// bytes where it does the same work (opening ZIP and OLE2 containers, JSON,
// ELF, the text encoding), when built with libmagic-dev.
//
// The samples are tests/data/detect's, the running program itself (ELF), and
// an archive of 2,000 entries written at start-up into a temporary file (its
// central directory is 110 KB, most of the tail read).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef NALOUT_HAVE_LIBMAGIC
#include <magic.h>
#endif

#include "detect/NALOUTByteSource.h"
#include "detect/NALOUTCompressedStream.h"
#include "detect/NALOUTDerKinds.h"
#include "detect/NALOUTElfKinds.h"
#include "detect/NALOUTJsonKinds.h"
#include "detect/NALOUTOleContainer.h"
#include "detect/NALOUTSqliteKinds.h"
#include "detect/NALOUTTextEncoding.h"
#include "detect/NALOUTTextFormats.h"
#include "detect/NALOUTXmlKinds.h"
#include "detect/NALOUTZipContainer.h"

namespace d = NALO::TALVEN::UTILS::detail;

namespace {

// Reads the whole file and cuts it afterwards, so the limit bounds the result and not the reading.
// A file that cannot be opened gives an empty string; the default limit is the largest size_t,
// which no size exceeds, so nothing is cut.
std::string readFile(const std::string& path, std::size_t limit = std::string::npos) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string all = bytes.str();
    return limit < all.size() ? all.substr(0, limit) : all;
}

std::string sample(const char* name) {
    return readFile(std::string(NALOUT_TEST_DATA_DIR "/detect/") + name);
}

// An archive of 2,000 stored entries of 512 bytes, the JAR manifest last.
std::string bigArchive() {
    // Both parts grow in the same loop: archive takes the local headers with their data, directory
    // the central records, which have to come after all the entries and are joined on at the end.
    std::string archive, directory;
    // ZIP numbers are little-endian: 2000, which is 0x07D0, is written as D0 07. put32 writes the
    // low half first for the same reason.
    auto put16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    for (unsigned i = 0; i < 2000; ++i) {
        // With the manifest as the last of the 2,000 names, a reader of the directory has to go
        // through all the records before it meets the one that tells a JAR.
        const std::string name =
            i + 1 == 2000 ? "META-INF/MANIFEST.MF" : "org/example/pkg/Class" + std::to_string(i) + ".class";
        const std::string data(512, 'x');
        // Taken before the header is appended, because the central record must point at the start
        // of it. The first entry is 30 bytes of header, 28 of name and 512 of data, so the second
        // one starts at 570.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        archive += "PK\x03\x04";
        put16(archive, 10), put16(archive, 0), put16(archive, 0), put16(archive, 0), put16(archive, 0);
        put32(archive, 0), put32(archive, 512), put32(archive, 512);
        put16(archive, static_cast<unsigned>(name.size())), put16(archive, 0);
        archive += name + data;
        // Each central record is 46 fixed bytes and the name. The number and the width of the
        // fields written below must keep to that, or a reader loses its place from the second
        // record on.
        directory += "PK\x01\x02";
        put16(directory, 20), put16(directory, 10);
        for (int k = 0; k < 4; ++k) {
            put16(directory, 0);
        }
        put32(directory, 0), put32(directory, 512), put32(directory, 512);
        put16(directory, static_cast<unsigned>(name.size()));
        for (int k = 0; k < 4; ++k) {
            put16(directory, 0);
        }
        put32(directory, 0), put32(directory, offset);
        directory += name;
    }
    // The end record needs the position where the directory starts, so the size is taken before
    // the directory is appended. It is over 1 MB, far past the first 64 KiB.
    const std::uint32_t at = static_cast<std::uint32_t>(archive.size());
    archive += directory + "PK\x05\x06";
    // The first 32-bit zero covers two 16-bit disk numbers. The entry count is written twice, for
    // this disk and in total, and the last zero says that no comment follows, so the record is 22
    // bytes long.
    put32(archive, 0), put16(archive, 2000), put16(archive, 2000);
    put32(archive, static_cast<std::uint32_t>(directory.size())), put32(archive, at), put16(archive, 0);
    return archive;
}

// A file on disk: its first 64 KiB read once, the rest through pread.
struct DiskFile {
    int fd = -1;
    std::vector<unsigned char> head = std::vector<unsigned char>(64 * 1024);
    d::ByteSource source;
    explicit DiskFile(const std::string& path) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status;
        fstat(fd, &status);
        const ssize_t got = pread(fd, head.data(), head.size(), 0);
        // A failed read is passed on as a prefix of length 0, since the negative result would
        // become a huge size.
        source = d::ByteSource::ofPrefix(head.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
        source.totalSize = static_cast<std::uint64_t>(status.st_size);
        // The callback captures the number itself and not this object. The descriptor is closed by
        // the destructor, so the source must not be read through after the DiskFile is gone.
        const int descriptor = fd;
        source.readAt = [descriptor](std::uint64_t offset, unsigned char* buffer, std::size_t length) {
            // End of file and a failed read both come back as 0 bytes; the caller of readAt cannot
            // tell them apart.
            const ssize_t n = pread(descriptor, buffer, length, static_cast<off_t>(offset));
            return n > 0 ? static_cast<std::size_t>(n) : std::size_t(0);
        };
    }
    ~DiskFile() { close(fd); }
};

// Written once, removed at exit.
struct TemporaryArchive {
    std::string path;
    TemporaryArchive() {
        char name[] = "/tmp/nalout-bench-detect-XXXXXX";
        const int fd = mkstemp(name);
        const std::string bytes = bigArchive();
        // A single write has to take all the bytes. A short one ends the program too, because a
        // cut archive would lack the end record and the benchmark would measure something else.
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            std::perror("temporary archive");
            std::exit(1);
        }
        close(fd);
        path = name;
    }
    ~TemporaryArchive() { unlink(path.c_str()); }
};

// A static inside the function is made at the first call, so a run whose filter leaves out the
// disk benchmark writes no file. Further calls of that benchmark reuse the same archive.
const std::string& temporaryArchive() {
    static const TemporaryArchive archive;
    return archive.path;
}

// Detects once outside the timing and gives up if the answer is empty, so that a missing sample or
// an early refusal does not show up as a very fast detector. The string belongs to the caller and
// outlives the loop, as the source is built on its buffer.
template <typename Detect>
void detectBuffer(benchmark::State& state, const std::string& bytes, Detect detect) {
    const d::ByteSource source = d::ByteSource::ofBuffer(bytes.data(), bytes.size());
    if (detect(source).empty()) {
        state.SkipWithError("the detector named nothing");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(detect(source));
    }
}

void zipFirstEntries(benchmark::State& state) {
    detectBuffer(state, sample("word.docx"), [](const d::ByteSource& s) { return d::zipKind(s); });
}
// Here the source is given the whole archive as one buffer, while the next benchmark gives the
// same bytes as a prefix with a callback; the two figures show what going through the callback
// costs.
void zipDirectoryInMemory(benchmark::State& state) {
    detectBuffer(state, bigArchive(), [](const d::ByteSource& s) { return d::zipKind(s); });
}
// The same archive as a file's first 64 KiB and its tail, both in memory.
void zipTailInMemory(benchmark::State& state) {
    const std::string bytes = bigArchive();
    d::ByteSource source = d::ByteSource::ofPrefix(bytes.data(), 64 * 1024);
    // The prefix alone does not tell how long the file is. The total size says where the end lies,
    // and readAt fetches bytes from there.
    source.totalSize = bytes.size();
    source.readAt = [&bytes](std::uint64_t offset, unsigned char* buffer, std::size_t length) {
        // The offset is checked first because the subtraction is unsigned and would wrap past the
        // end. With 1,000 bytes, a request for 200 at offset 900 copies 100.
        const std::size_t n = offset >= bytes.size() ? 0 : std::min<std::size_t>(length, bytes.size() - offset);
        std::copy(bytes.data() + offset, bytes.data() + offset + n, buffer);
        return n;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(d::zipKind(source));
    }
}
void zipTailReadFromDisk(benchmark::State& state) {
    DiskFile file(temporaryArchive());
    d::ZipWalk walk;
    // This call outside the timing both checks the answer and fills the walk, whose counts become
    // the counters. After SkipWithError the loop below runs no iteration, so no return is needed.
    // The check has also just read the tail, so the timed reads normally come from the page cache
    // and not from the disk.
    if (d::zipKind(file.source, &walk) != "application/x-java-archive") {
        state.SkipWithError("not told from the tail");
    }
    state.counters["reads"] = walk.reads;
    state.counters["entries"] = walk.centralEntries;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d::zipKind(file.source));
    }
}
void oleDirectory(benchmark::State& state) {
    detectBuffer(state, sample("word-template.dot"), [](const d::ByteSource& s) { return d::oleKind(s); });
}
void jsonNotebook(benchmark::State& state) {
    detectBuffer(state, sample("notebook.ipynb"), d::jsonKind);
}
void jsonLarge(benchmark::State& state) {
    std::string text = "{\"type\": \"FeatureCollection\", \"features\": [";
    while (text.size() < 60000) {
        text +=
            "{\"type\": \"Feature\", \"properties\": {\"name\": \"a place\"}, \"geometry\": "
            "{\"type\": \"Point\", \"coordinates\": [12.5, 41.9]}},";
    }
    // Each feature ends in a comma, and the last one is overwritten with the bracket that closes
    // the array, which keeps the text valid JSON. The loop stops within one feature of 60,000
    // bytes, so the text stays under 64 KiB.
    text.back() = ']';
    text += "}";
    detectBuffer(state, text, d::jsonKind);
}
void xmlRoot(benchmark::State& state) {
    detectBuffer(state, sample("flat.fodt"), d::xmlKind);
}
void textFormats(benchmark::State& state) {
    detectBuffer(state, sample("Makefile"), d::textFormat);
}
void elfExecutable(benchmark::State& state) {
    // Only the first 64 KiB are handed over, as a buffer and not as the prefix of a longer file.
    // libmagicElf gets the same bytes.
    detectBuffer(state, readFile("/proc/self/exe", 64 * 1024), d::elfKind);
}
void derCertificate(benchmark::State& state) {
    detectBuffer(state, sample("certificate.der"), d::derKind);
}
void sqliteSchema(benchmark::State& state) {
    detectBuffer(state, sample("many-tables.kexi"), d::sqliteKind);
}
std::string utf8Text() {
    std::string text;
    while (text.size() < 64 * 1024) {
        text += "Grüße aus Köln, café und crème brûlée.\n";
    }
    // The cut goes by bytes and not by characters. A line is 46 bytes, and 65,536 is 1,424 lines
    // and 32 bytes, which ends after the first of the two bytes of the è in crème. The encoding
    // benchmarks therefore also meet a character cut off at the end.
    return text.substr(0, 64 * 1024);
}
void encodingUtf8(benchmark::State& state) {
    const std::string text = utf8Text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(d::textEncoding(d::bytesOf(text), text.size()));
    }
}
void decompress(benchmark::State& state, const char* file) {
    const std::string bytes = sample(file);
    // The compression is found once, before the loop, so the figure is that of decompressing
    // alone.
    const d::Compression compression = d::compressionOfData(d::bytesOf(bytes), bytes.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(d::decompressPrefix(compression, d::bytesOf(bytes), bytes.size()));
    }
}
void decompressBomb(benchmark::State& state) {
    decompress(state, "zeros.gz");
}

#ifdef NALOUT_HAVE_LIBMAGIC
void libmagicBuffer(benchmark::State& state, const std::string& bytes, int flags) {
    magic_t cookie = magic_open(flags);
    // Loading the database takes place before the loop, so it is not part of the time per call.
    if (cookie == nullptr || magic_load(cookie, nullptr) != 0) {
        state.SkipWithError("libmagic did not load its database");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(magic_buffer(cookie, bytes.data(), bytes.size()));
    }
    // The label shows libmagic's answer beside its figure, so it can be seen whether it told as
    // much as the detector. The string belongs to the cookie, so it has to be used before
    // magic_close.
    state.SetLabel(magic_buffer(cookie, bytes.data(), bytes.size()));
    magic_close(cookie);
}
void libmagicZip(benchmark::State& state) {
    libmagicBuffer(state, sample("word.docx"), MAGIC_MIME_TYPE);
}
void libmagicZipDirectory(benchmark::State& state) {
    libmagicBuffer(state, bigArchive(), MAGIC_MIME_TYPE);
}
void libmagicOle(benchmark::State& state) {
    libmagicBuffer(state, sample("word-template.dot"), MAGIC_MIME_TYPE);
}
void libmagicJson(benchmark::State& state) {
    libmagicBuffer(state, sample("notebook.ipynb"), MAGIC_MIME_TYPE);
}
void libmagicElf(benchmark::State& state) {
    libmagicBuffer(state, readFile("/proc/self/exe", 64 * 1024), MAGIC_MIME_TYPE);
}
void libmagicEncoding(benchmark::State& state) {
    libmagicBuffer(state, utf8Text(), MAGIC_MIME_ENCODING);
}
void libmagicGzip(benchmark::State& state) {
    // MAGIC_COMPRESS makes libmagic look inside the compressed data. It then types what it finds,
    // so this does more work than decompress/gzip does on the same file.
    libmagicBuffer(state, sample("archive.tar.gz"), MAGIC_MIME_TYPE | MAGIC_COMPRESS);
}
#endif

}  // namespace

BENCHMARK(zipFirstEntries);
BENCHMARK(zipDirectoryInMemory);
BENCHMARK(zipTailInMemory);
BENCHMARK(zipTailReadFromDisk);
BENCHMARK(oleDirectory);
BENCHMARK(jsonNotebook);
BENCHMARK(jsonLarge);
BENCHMARK(xmlRoot);
BENCHMARK(textFormats);
BENCHMARK(elfExecutable);
BENCHMARK(derCertificate);
BENCHMARK(sqliteSchema);
BENCHMARK(encodingUtf8);
// The second argument becomes part of the benchmark's name, as in decompress/gzip, and the third
// is passed on as the sample file.
BENCHMARK_CAPTURE(decompress, gzip, "archive.tar.gz");
BENCHMARK_CAPTURE(decompress, bzip2, "archive.tar.bz2");
BENCHMARK_CAPTURE(decompress, xz, "archive.tar.xz");
BENCHMARK_CAPTURE(decompress, lzma, "archive.tar.lzma");
BENCHMARK_CAPTURE(decompress, zstd, "archive.tar.zst");
BENCHMARK_CAPTURE(decompress, lz4, "archive.tar.lz4");
BENCHMARK_CAPTURE(decompress, lzip, "archive.tar.lz");
BENCHMARK(decompressBomb);
#ifdef NALOUT_HAVE_LIBMAGIC
BENCHMARK(libmagicZip);
BENCHMARK(libmagicZipDirectory);
BENCHMARK(libmagicOle);
BENCHMARK(libmagicJson);
BENCHMARK(libmagicElf);
BENCHMARK(libmagicEncoding);
BENCHMARK(libmagicGzip);
#endif

BENCHMARK_MAIN();
