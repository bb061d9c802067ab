// SPDX-License-Identifier: MIT
// A compiled database against the sources it was compiled from, in one process.
//
// Opening and asking one file-name question, as a short-lived process would (each
// iteration opens, asks the types of "photo.jpeg", closes):
//   database/sources/SIZE     NALOUTTypeDBOpen(sources), read as XML
//   database/compiled/SIZE    NALOUTTypeDBOpenCached(sources, database), fresh
// Opening only (NALOUTTypeDBOpenCached and NALOUTTypeDBClose, no question), to see
// whether opening grows with the types:
//   database/open-only/SIZE
//   database/open-only/one-file/TYPES   the same types in one generated file
// SIZE is "shipped" (the shipped file alone, 220 types), or 10000 and 100000: the
// shipped file and one directory of generated application files of 20 to 40 types
// each, that many types in all (support/ShippedSystem.h). The one-file systems
// are bushy generated files of as many types: one file to check for freshness
// instead of hundreds, so the difference is what the files cost.
//
// The extension collection of a generated hierarchy's root (public.item), per
// shape and size (support/DeclarationFileGenerator.h), output bytes per second:
//   exts/compiled/SHAPE/TYPES         NALOUTTypeDBGetExts through the compiled database
//   exts/sources/SHAPE/TYPES          NALOUTTypeDBGetExts on a database read from the file
//   exts/registry/SHAPE/TYPES         NALOUTTypeMapping::getTypeExts, the registry read
//                                     from the file (bench_registry's exts/getTypeExts)
//   exts/memcpy-answer/SHAPE/TYPES    memcpy of as many bytes as the answer
//   exts/memcpy-database/SHAPE/TYPES  memcpy of as many bytes as the database file
// (the memcpy rates count the bytes copied). The three collections are checked to
// give the same answer, with the generator's count of words.
//
// syslog is a no-op here (support/QuietSyslog.cpp), so that the figures count
// reading, not the system log.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeclarationFileGenerator.h"
#include "MemcpyBaseline.h"
#include "NALOUTTypeDB.h"
#include "NALOUTTypeMapping.h"
#include "ShippedSystem.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_bench::GeneratedFile;
using nalout_bench::Shape;

const std::string& scratch() {
    static const nalout_bench::TempDir dir;
    return dir.path();
}

std::uintmax_t fileBytes(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return static_cast<std::uintmax_t>(st.st_size);
}

// Sources and the database compiled from them.
struct Fixture {
    std::vector<std::string> sources;
    std::vector<const char*> list;  // sources as a NULL-terminated array
    std::string database;
    std::size_t types = 0;
    std::size_t files = 0;  // declaration files

    Fixture(std::vector<std::string> given, const std::string& name, std::size_t typeCount, std::size_t fileCount)
        : sources(std::move(given)), database(scratch() + "/" + name + ".db"), types(typeCount), files(fileCount) {
        for (const std::string& source : sources) {
            list.push_back(source.c_str());
        }
        list.push_back(nullptr);
        if (NALOUTTypeDBCompile(list.data(), database.c_str()) != 0) {
            throw std::runtime_error("cannot compile " + database);
        }
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
};

// 0: the shipped file alone; otherwise the shipped file and application files.
const Fixture& shippedSystem(std::size_t types) {
    static std::map<std::size_t, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture>& fixture = made[types];
    if (!fixture) {
        const std::string name = types == 0 ? "shipped" : "system-" + std::to_string(types);
        const nalout_bench::GeneratedSystem generated =
            nalout_bench::writeShippedSystem(NALOUT_SHIPPED_DATA_FILE, scratch() + "/" + name + ".d", types);
        fixture = std::make_unique<Fixture>(generated.sources, name, generated.types, generated.files + 1);
    }
    return *fixture;
}

const Fixture& oneFile(std::size_t types) {
    static std::map<std::size_t, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture>& fixture = made[types];
    if (!fixture) {
        const std::string name = "bushy-" + std::to_string(types);
        const std::string file = scratch() + "/" + name + ".xml";
        nalout_bench::writeDeclarationFile(file, Shape::Bushy, types);
        fixture = std::make_unique<Fixture>(std::vector<std::string>{file}, name, types, 1);
    }
    return *fixture;
}

void counters(benchmark::State& state, const Fixture& fixture) {
    state.counters["types"] = static_cast<double>(fixture.types);
    state.counters["declaration_files"] = static_cast<double>(fixture.files);
    state.counters["database_bytes"] = static_cast<double>(fileBytes(fixture.database));
}

void openAndAsk(benchmark::State& state, const Fixture& fixture, bool throughDatabase) {
    for (auto _ : state) {
        NALOUTTypeDB* db = throughDatabase ? NALOUTTypeDBOpenCached(fixture.list.data(), fixture.database.c_str())
                                           : NALOUTTypeDBOpen(fixture.list.data());
        char* answer = NALOUTTypeDBGetTypesForFileName(db, "photo.jpeg");
        benchmark::DoNotOptimize(answer);
        const bool found = answer != nullptr;
        std::free(answer);
        NALOUTTypeDBClose(db);
        if (!found) {
            state.SkipWithError("no type for photo.jpeg");
            break;
        }
    }
    counters(state, fixture);
}

void openOnly(benchmark::State& state, const Fixture& fixture) {
    for (auto _ : state) {
        NALOUTTypeDB* db = NALOUTTypeDBOpenCached(fixture.list.data(), fixture.database.c_str());
        benchmark::DoNotOptimize(db);
        NALOUTTypeDBClose(db);
    }
    counters(state, fixture);
}

// The root collection's fixture: a generated file, its compiled database, and
// the database and the registry read from the file. One at a time, since the
// benchmarks of one file run together.
struct Hierarchy {
    GeneratedFile file;
    std::unique_ptr<Fixture> fixture;
    NALOUTTypeDB* compiled = nullptr;
    NALOUTTypeDB* fromSources = nullptr;
    std::unique_ptr<NALOUTTypeMapping> registry;
    std::size_t answerBytes = 0;
    std::uintmax_t databaseBytes = 0;
    bool agree = false;

    Hierarchy(Shape shape, std::size_t types) {
        const std::string name = std::string(nalout_bench::shapeName(shape)) + "-" + std::to_string(types);
        file = nalout_bench::writeDeclarationFile(scratch() + "/" + name + ".xml", shape, types);
        fixture = std::make_unique<Fixture>(std::vector<std::string>{file.path}, name, types, 1);
        compiled = NALOUTTypeDBOpenCached(fixture->list.data(), fixture->database.c_str());
        fromSources = NALOUTTypeDBOpen(fixture->list.data());
        registry = std::make_unique<NALOUTTypeMapping>(file.path);
        databaseBytes = fileBytes(fixture->database);

        char* a = NALOUTTypeDBGetExts(compiled, file.rootId.c_str());
        char* b = NALOUTTypeDBGetExts(fromSources, file.rootId.c_str());
        const std::string c = registry->getTypeExts(file.rootId);
        const std::uint64_t words = c.empty() ? 0 : 1 + std::count(c.begin(), c.end(), ' ');
        agree = a != nullptr && b != nullptr && c == a && c == b && words == file.rootWords;
        answerBytes = c.size();
        std::free(a);
        std::free(b);
    }
    ~Hierarchy() {
        NALOUTTypeDBClose(compiled);
        NALOUTTypeDBClose(fromSources);
    }
    Hierarchy(const Hierarchy&) = delete;
    Hierarchy& operator=(const Hierarchy&) = delete;
};

const Hierarchy& hierarchy(Shape shape, std::size_t types) {
    static std::unique_ptr<Hierarchy> current;
    if (!current || current->file.shape != shape || current->file.types != types) {
        current.reset();
        current = std::make_unique<Hierarchy>(shape, types);
    }
    return *current;
}

enum class Collect { Compiled, Sources, Registry, MemcpyAnswer, MemcpyDatabase };

void rootExtensions(benchmark::State& state, Shape shape, std::size_t types, Collect how) {
    const Hierarchy& h = hierarchy(shape, types);
    if (!h.agree) {
        state.SkipWithError("the root's collections disagree or miss the expected number of words");
        return;
    }
    std::size_t bytes = 0;
    if (how == Collect::Compiled || how == Collect::Sources) {
        const NALOUTTypeDB* db = how == Collect::Compiled ? h.compiled : h.fromSources;
        for (auto _ : state) {
            char* exts = NALOUTTypeDBGetExts(db, h.file.rootId.c_str());
            benchmark::DoNotOptimize(exts);
            std::free(exts);
        }
        bytes = h.answerBytes;
    } else if (how == Collect::Registry) {
        for (auto _ : state) {
            const std::string exts = h.registry->getTypeExts(h.file.rootId);
            benchmark::DoNotOptimize(exts.data());
        }
        bytes = h.answerBytes;
    } else {
        bytes = how == Collect::MemcpyAnswer ? h.answerBytes : static_cast<std::size_t>(h.databaseBytes);
        nalout_bench::copyBytes(state, bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["answer_bytes"] = static_cast<double>(h.answerBytes);
    state.counters["database_bytes"] = static_cast<double>(h.databaseBytes);
    state.counters["words"] = static_cast<double>(h.file.rootWords);
}

std::string sizeName(std::size_t types) {
    return types == 0 ? "shipped" : std::to_string(types);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const std::vector<std::size_t> sizes{0, 10000, 100000};
    for (std::size_t types : sizes) {
        const std::string size = sizeName(types);
        benchmark::RegisterBenchmark(("database/sources/" + size).c_str(), [types](benchmark::State& state) {
            openAndAsk(state, shippedSystem(types), false);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("database/compiled/" + size).c_str(), [types](benchmark::State& state) {
            openAndAsk(state, shippedSystem(types), true);
        })->Unit(benchmark::kMicrosecond);
    }
    for (std::size_t types : sizes) {
        benchmark::RegisterBenchmark(("database/open-only/" + sizeName(types)).c_str(), [types](
                                                                                            benchmark::State& state) {
            openOnly(state, shippedSystem(types));
        })->Unit(benchmark::kMicrosecond);
    }
    for (std::size_t types : {std::size_t{10000}, std::size_t{100000}}) {
        benchmark::RegisterBenchmark(("database/open-only/one-file/" + std::to_string(types)).c_str(),
                                     [types](benchmark::State& state) { openOnly(state, oneFile(types)); })
            ->Unit(benchmark::kMicrosecond);
    }
    const std::pair<Collect, const char*> ways[] = {{Collect::Compiled, "compiled"},
                                                    {Collect::Sources, "sources"},
                                                    {Collect::Registry, "registry"},
                                                    {Collect::MemcpyAnswer, "memcpy-answer"},
                                                    {Collect::MemcpyDatabase, "memcpy-database"}};
    for (Shape shape : nalout_bench::allShapes()) {
        for (std::size_t types : nalout_bench::benchmarkCounts()) {
            for (const auto& way : ways) {
                const std::string name = std::string("exts/") + way.second + "/" + nalout_bench::shapeName(shape) +
                                         "/" + std::to_string(types);
                const Collect how = way.first;
                benchmark::RegisterBenchmark(name.c_str(), [shape, types, how](benchmark::State& state) {
                    rootExtensions(state, shape, types, how);
                })->Unit(benchmark::kMicrosecond);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
