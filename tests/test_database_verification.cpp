// SPDX-License-Identifier: MIT
// Checking a compiled database whole: status reports a file damaged anywhere as
// damaged (one byte flipped in any block), quickStatus only what opening reads;
// verify() and NALOUTTypeDBVerify find damage no query has read yet and turn the
// database to its sources, as a query finding it does, while other threads ask.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "NALOUTTypeDB.h"
#include "NALOUTTypeDatabase.h"
#include "SyslogCapture.h"
#include "TestPaths.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTDatabaseStatus;
using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;

constexpr std::size_t kBlock = 1024;
constexpr char kDamaged[] = "compiled type database is damaged, or not one this version reads";

struct TempDir {
    TempDir() {
        char name[] = "/tmp/nalout-verify-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ignored;  // a directory left behind under /tmp fails no test
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::vector<std::string> kSources = {std::string(NALOUT_SOURCE_DIR) + "/data/uttype.xml"};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The shipped file compiled, and its bytes.
struct Compiled {
    TempDir dir;
    std::string database = dir.path + "/types.db";
    std::string bytes;
    Compiled() {
        nalout_test::SyslogCapture log;
        EXPECT_EQ(NALOUTTypeDatabase::compile(&kSources, database), 0);
        bytes = readFile(database);
    }
    // A new file holding the bytes with the byte at `at` flipped (every bit).
    std::string flipped(std::size_t at, const std::string& name) const {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(~damaged[at]);
        const std::string path = dir.path + "/" + name;
        writeFile(path, damaged);
        return path;
    }
};

// One byte flipped in every block, at a different place in each: status calls
// each file damaged, without the rest of what it tells; the quick status, which
// reads what opening reads, calls most of them fresh.
TEST(DatabaseVerification, StatusFindsAFlipInEveryBlock) {
    const Compiled compiled;
    ASSERT_GT(compiled.bytes.size(), 20 * kBlock);
    const NALOUTDatabaseStatus intact = NALOUTTypeDatabase::status(compiled.database, &kSources);
    EXPECT_TRUE(intact.fresh) << intact.reason;
    EXPECT_TRUE(intact.readable);
    std::size_t quickFresh = 0;
    const std::size_t blocks = (compiled.bytes.size() + kBlock - 1) / kBlock;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t at = std::min(compiled.bytes.size() - 1, block * kBlock + (block * 37) % kBlock);
        SCOPED_TRACE("byte " + std::to_string(at));
        const std::string damaged = compiled.flipped(at, "damaged.db");
        const NALOUTDatabaseStatus status = NALOUTTypeDatabase::status(damaged, &kSources);
        EXPECT_FALSE(status.fresh);
        EXPECT_EQ(status.code, NALOUTDiagnostic::Code::DatabaseDamaged);
        EXPECT_EQ(status.reason, kDamaged);
        EXPECT_FALSE(status.readable);
        const NALOUTDatabaseStatus quick = NALOUTTypeDatabase::quickStatus(damaged, &kSources);
        if (quick.fresh) {
            ++quickFresh;
            EXPECT_EQ(quick.types, intact.types);
        } else {
            EXPECT_EQ(quick.code, NALOUTDiagnostic::Code::DatabaseDamaged);
        }
    }
    EXPECT_GT(quickFresh, blocks / 2) << "the quick status reads only what opening reads";
    // The quick status of the intact file tells what the whole one does.
    const NALOUTDatabaseStatus quick = NALOUTTypeDatabase::quickStatus(compiled.database, &kSources);
    EXPECT_TRUE(quick.fresh);
    EXPECT_EQ(quick.sources, intact.sources);
    EXPECT_EQ(quick.size, intact.size);
}

// A byte that neither opening nor the queries below read: in the description of
// public.python-script, whose block nothing else they ask for shares.
std::size_t unread(const std::string& bytes) {
    const std::size_t at = bytes.find("Python script");
    EXPECT_NE(at, std::string::npos);
    EXPECT_GT(at, kBlock) << "beyond the first block, which opening checks";
    return at;
}

// verify() on a database whose damage no query has read: false, the observer told
// once, and from then on the answers are the sources', while other threads
// query throughout; an intact file and a table in memory verify.
TEST(DatabaseVerification, VerifyFindsDamageAndTurnsToTheSources) {
    const Compiled compiled;
    nalout_test::SyslogCapture log;
    const std::unique_ptr<NALOUTTypeDatabase> intact = NALOUTTypeDatabase::open(compiled.database, &kSources);
    ASSERT_NE(intact, nullptr);
    EXPECT_TRUE(intact->verify());
    EXPECT_TRUE(intact->isCompiled());
    EXPECT_TRUE(NALOUTTypeDatabase::openCached(&kSources, compiled.dir.path + "/none.db")->verify())
        << "a table in memory";

    const std::string damaged = compiled.flipped(unread(compiled.bytes), "damaged.db");
    std::vector<NALOUTDiagnostic::Code> told;
    const std::unique_ptr<NALOUTTypeDatabase> database = NALOUTTypeDatabase::open(
        damaged, &kSources, [&told](const NALOUTDiagnostic& diagnostic) { told.push_back(diagnostic.code); });
    ASSERT_NE(database, nullptr) << "opening does not read the damage";
    EXPECT_EQ(database->getTypesForFileName("photo.jpg"), std::vector<std::string>{"public.jpeg"});
    EXPECT_TRUE(database->isCompiled());
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i) {
        askers.emplace_back([&database, &done, &wrong] {
            while (!done) {
                if (database->getTypeDesc("public.jpeg") != "JPEG image") {
                    ++wrong;
                }
            }
        });
    }
    EXPECT_FALSE(database->verify());
    EXPECT_FALSE(database->verify()) << "still damaged";
    done = true;
    for (std::thread& asker : askers) {
        asker.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(told, std::vector<NALOUTDiagnostic::Code>{NALOUTDiagnostic::Code::DatabaseDamaged}) << "told once";
    EXPECT_FALSE(database->isCompiled()) << "answers from the sources";
    EXPECT_EQ(database->getTypeExts("public.image"), intact->getTypeExts("public.image"));
}

std::string takeText(char* text) {
    const std::string copy = text != nullptr ? text : "(null)";
    std::free(text);
    return copy;
}

// The same through the C handle: 1 for an intact file and for sources read, 0
// for a damaged file (its diagnostics telling so, then answering from the
// sources), 0 with EINVAL for NULL.
TEST(DatabaseVerification, TheHandleVerifies) {
    const Compiled compiled;
    const char* sources[] = {kSources[0].c_str(), nullptr};
    nalout_test::SyslogCapture log;
    NALOUTTypeDB* intact = NALOUTTypeDBOpenCached(sources, compiled.database.c_str());
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBVerify(intact), 1);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(takeText(NALOUTTypeDBGetDiagnostics(intact)), "(null)");
    NALOUTTypeDB* read = NALOUTTypeDBOpen(sources);
    EXPECT_EQ(NALOUTTypeDBVerify(read), 1);

    const std::string damaged = compiled.flipped(unread(compiled.bytes), "damaged.db");
    NALOUTTypeDB* db = NALOUTTypeDBOpenCached(sources, damaged.c_str());
    EXPECT_EQ(takeText(NALOUTTypeDBGetDiagnostics(db)), "(null)") << "opening does not read the damage";
    errno = 0;
    EXPECT_EQ(NALOUTTypeDBVerify(db), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(takeText(NALOUTTypeDBGetDiagnostics(db)), damaged + ": warning: " + kDamaged + "\n");
    EXPECT_EQ(takeText(NALOUTTypeDBGetExts(db, "public.image")), takeText(NALOUTTypeDBGetExts(read, "public.image")));
    EXPECT_EQ(NALOUTTypeDBVerify(db), 0);

    errno = 0;
    EXPECT_EQ(NALOUTTypeDBVerify(nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
    NALOUTTypeDBClose(db);
    NALOUTTypeDBClose(read);
    NALOUTTypeDBClose(intact);
}

}  // namespace
