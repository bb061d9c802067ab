// SPDX-License-Identifier: MIT
// Benchmarks of the two registry queries on generated declaration files of 1,000,
// 10,000 and 100,000 types (see DeclarationFileGenerator.h):
//   index/firstUse/...        the first getTypesForFileName of a fresh registry, which
//                             builds the extension index (construction not timed)
//   fileName/hit/...          a later query whose extension some type declares
//   fileName/manyDots/...     the same extension behind several dotted parts
//   fileName/miss/...         an extension no type declares
//   conformsTo/leafToRoot/... the type generated last against the root: a walk up
//                             the whole hierarchy (every type, for the chain shape)
//   conformsTo/rootToLeaf/... the root against that type: false after one look
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeclarationFileGenerator.h"
#include "NALOUTTypeMapping.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_bench::GeneratedFile;
using nalout_bench::label;

void firstUse(benchmark::State& state, const GeneratedFile& file) {
    std::optional<NALOUTTypeMapping> registry;
    for (auto _ : state) {
        state.PauseTiming();
        registry.emplace(file.path);
        if (!registry->isValid()) {
            state.SkipWithError("the generated file did not load");
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(registry->getTypesForFileName("x.x-none"));
    }
    state.counters["types"] = static_cast<double>(file.types);
    state.counters["per_type"] = benchmark::Counter(
        static_cast<double>(file.types), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The registry of the most recently measured file, kept between runs, its index built.
const NALOUTTypeMapping& loaded(const GeneratedFile& file) {
    static std::string path;
    static std::unique_ptr<NALOUTTypeMapping> registry;
    if (path != file.path) {
        registry.reset();
        registry = std::make_unique<NALOUTTypeMapping>(file.path);
        registry->getTypesForFileName("warm.up");
        path = file.path;
    }
    return *registry;
}

void fileName(benchmark::State& state, const GeneratedFile& file, const std::string& name, bool expectHit) {
    const NALOUTTypeMapping& registry = loaded(file);
    if (registry.getTypesForFileName(name).empty() == expectHit) {
        state.SkipWithError("the query did not answer as expected");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.getTypesForFileName(name));
    }
}

void conforms(benchmark::State& state, const GeneratedFile& file, const std::string& id, const std::string& parent,
              bool expected) {
    const NALOUTTypeMapping& registry = loaded(file);
    if (registry.conformsTo(id, parent) != expected) {
        state.SkipWithError("conformsTo did not answer as expected");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.conformsTo(id, parent));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }

    nalout_bench::TempDir dir;
    const std::vector<GeneratedFile> files =
        nalout_bench::writeDeclarationFiles(dir.path(), {nalout_bench::Shape::Bushy, nalout_bench::Shape::Chain});

    for (const GeneratedFile& file : files) {
        benchmark::RegisterBenchmark(("index/firstUse/" + label(file)).c_str(), firstUse, file)
            ->Unit(benchmark::kMillisecond);
    }
    for (const GeneratedFile& file : files) {
        const std::string last = nalout_bench::typeId(file.types - 1);
        // The generator gives every type an own extension, the first one bare.
        const NALOUTTypeMapping probe(file.path);
        const std::string ext = probe.getTypes().at(last).getOwnExts().front();
        benchmark::RegisterBenchmark(("fileName/hit/" + label(file)).c_str(), fileName, file, "photo." + ext, true);
        benchmark::RegisterBenchmark(("fileName/manyDots/" + label(file)).c_str(), fileName, file,
                                     "/home/a.b/my.holiday.2024.final." + ext, true);
        benchmark::RegisterBenchmark(("fileName/miss/" + label(file)).c_str(), fileName, file, "photo.x-none", false);
        benchmark::RegisterBenchmark(("conformsTo/leafToRoot/" + label(file)).c_str(), conforms, file, last,
                                     file.rootId, true)
            ->Unit(file.shape == nalout_bench::Shape::Chain ? benchmark::kMicrosecond : benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("conformsTo/rootToLeaf/" + label(file)).c_str(), conforms, file, file.rootId,
                                     last, false);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
