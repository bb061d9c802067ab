// SPDX-License-Identifier: MIT
// Registry benchmarks on generated declaration files of 1,000, 10,000 and 100,000
// types in three shapes (see DeclarationFileGenerator.h):
//   construct/registry/...   NALOUTTypeMapping(path), destruction not timed
//   construct/libxml2/...    xmlReadFile + xmlFreeDoc + xmlCleanupParser of the same file
//   exts/getTypeExts/...     the root's extension collection, output bytes per second
//   exts/memcpy/...          a plain memcpy of a result of the same size
//   entry/...                NALOUTTypeGetExts against getTypeExts on the same registry
//
// NALOUTTypeGetExts always reads /usr/nalo/share/nalotalven/uttype.xml. When that
// file exists (bench/run.sh provides one in a private mount namespace) the entry
// benchmarks use it, on its root and on a leaf type; otherwise they measure the
// failed, empty process-wide registry against an empty registry.
#include <libxml/parser.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeclarationFileGenerator.h"
#include "MemcpyBaseline.h"
#include "NALOUTTypeGetExts.h"
#include "NALOUTTypeMapping.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_bench::GeneratedFile;
using nalout_bench::label;

constexpr char kDefaultPath[] = "/usr/nalo/share/nalotalven/uttype.xml";
void countInput(benchmark::State& state, const GeneratedFile& file) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.fileBytes));
    state.counters["types"] = static_cast<double>(file.types);
    state.counters["per_type"] = benchmark::Counter(
        static_cast<double>(file.types), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void constructRegistry(benchmark::State& state, const GeneratedFile& file) {
    std::optional<NALOUTTypeMapping> registry;
    for (auto _ : state) {
        registry.emplace(file.path);
        benchmark::DoNotOptimize(&*registry);
        state.PauseTiming();
        if (!registry->isValid() || registry->getTypes().size() != file.types) {
            state.SkipWithError("the generated file did not load completely");
            break;
        }
        registry.reset();
        state.ResumeTiming();
    }
    countInput(state, file);
}

void parseWithLibxml2(benchmark::State& state, const GeneratedFile& file) {
    for (auto _ : state) {
        xmlDocPtr document = xmlReadFile(file.path.c_str(), nullptr, 0);
        benchmark::DoNotOptimize(document);
        if (document == nullptr) {
            state.SkipWithError("libxml2 could not read the generated file");
            break;
        }
        xmlFreeDoc(document);
        xmlCleanupParser();
    }
    countInput(state, file);
}

// The registry of the most recently measured file, kept between the runs that
// Google Benchmark makes of one benchmark.
const NALOUTTypeMapping& loaded(const GeneratedFile& file) {
    static std::string path;
    static std::unique_ptr<NALOUTTypeMapping> registry;
    if (path != file.path) {
        registry.reset();
        registry = std::make_unique<NALOUTTypeMapping>(file.path);
        path = file.path;
    }
    return *registry;
}

void rootExtensions(benchmark::State& state, const GeneratedFile& file) {
    const NALOUTTypeMapping& registry = loaded(file);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string exts = registry.getTypeExts(file.rootId);
        bytes = exts.size();
        benchmark::DoNotOptimize(exts.data());
    }
    // Check the collection against what the generator wrote, word for word count.
    const std::string exts = registry.getTypeExts(file.rootId);
    const std::uint64_t words = exts.empty() ? 0 : 1 + std::count(exts.begin(), exts.end(), ' ');
    if (words != file.rootWords) {
        state.SkipWithError("the root's collection does not hold the expected number of words");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["words"] = static_cast<double>(words);
    state.counters["result_bytes"] = static_cast<double>(bytes);
}

void copyResultSize(benchmark::State& state, const GeneratedFile& file) {
    const std::size_t bytes = loaded(file).getTypeExts(file.rootId).size();
    nalout_bench::copyBytes(state, bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["result_bytes"] = static_cast<double>(bytes);
}

void cEntry(benchmark::State& state, const std::string& id) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        char* exts = NALOUTTypeGetExts(id.c_str());
        benchmark::DoNotOptimize(exts);
        bytes = exts == nullptr ? 0 : std::strlen(exts);
        std::free(exts);
    }
    state.counters["result_bytes"] = static_cast<double>(bytes);
}

void classEntry(benchmark::State& state, const NALOUTTypeMapping* registry, const std::string& id) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string exts = registry->getTypeExts(id);
        bytes = exts.size();
        benchmark::DoNotOptimize(exts.data());
    }
    state.counters["result_bytes"] = static_cast<double>(bytes);
}

// The entry benchmarks. The registry behind getTypeExts is built from the same
// file as the process-wide one; it lives until the process ends.
void registerEntryBenchmarks() {
    // Builds the process-wide registry before anything is timed.
    std::free(NALOUTTypeGetExts(nullptr));

    if (access(kDefaultPath, R_OK) != 0) {
        const auto* empty = new NALOUTTypeMapping(kDefaultPath);
        const std::string id = "public.data";
        benchmark::RegisterBenchmark("entry/NALOUTTypeGetExts/failed", cEntry, id);
        benchmark::RegisterBenchmark("entry/getTypeExts/failed", classEntry, empty, id);
        return;
    }

    const auto* registry = new NALOUTTypeMapping();
    // The root: the type with the longest collection. The leaf: the shortest
    // non-empty one, the first in key order among equals.
    std::string root;
    std::string leaf;
    std::size_t rootBytes = 0;
    std::size_t leafBytes = 0;
    for (const auto& entry : registry->getTypes()) {
        const std::size_t bytes = entry.second.getExts().size();
        if (bytes > rootBytes) {
            root = entry.first;
            rootBytes = bytes;
        }
        if (bytes != 0 && (leafBytes == 0 || bytes < leafBytes)) {
            leaf = entry.first;
            leafBytes = bytes;
        }
    }
    for (const std::string& id : {root, leaf}) {
        const char* which = id == root ? "root" : "leaf";
        benchmark::RegisterBenchmark((std::string("entry/NALOUTTypeGetExts/") + which).c_str(), cEntry, id);
        benchmark::RegisterBenchmark((std::string("entry/getTypeExts/") + which).c_str(), classEntry, registry, id);
    }
    benchmark::AddCustomContext("entry_root", root);
    benchmark::AddCustomContext("entry_leaf", leaf);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }

    nalout_bench::TempDir dir;
    const std::vector<GeneratedFile> files = nalout_bench::writeDeclarationFiles(dir.path(), nalout_bench::allShapes());

    for (const GeneratedFile& file : files) {
        benchmark::RegisterBenchmark(("construct/registry/" + label(file)).c_str(), constructRegistry, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("construct/libxml2/" + label(file)).c_str(), parseWithLibxml2, file)
            ->Unit(benchmark::kMillisecond);
    }
    for (const GeneratedFile& file : files) {
        benchmark::RegisterBenchmark(("exts/getTypeExts/" + label(file)).c_str(), rootExtensions, file)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("exts/memcpy/" + label(file)).c_str(), copyResultSize, file)
            ->Unit(benchmark::kMicrosecond);
    }
    registerEntryBenchmarks();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
