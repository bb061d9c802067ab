// SPDX-License-Identifier: MIT
// Benchmarks of the registry's queries on the shipped declaration file (220 types,
// "shipped/220") and on generated declaration files of 1,000, 10,000 and 100,000
// types (see DeclarationFileGenerator.h):
//   index/firstUse/...        the first getTypesForFileName of a fresh registry, which
//                             builds the extension index (construction not timed)
//   fileName/hit/...          a later query whose extension some type declares
//   fileName/manyDots/...     the same extension behind several dotted parts
//   fileName/miss/...         an extension no type declares
//   conformsTo/leafToRoot/... the type generated last against the root: a walk up
//                             the whole hierarchy (every type, for the chain shape)
//   conformsTo/rootToLeaf/... the root against that type: false after one look
//   mimeIndex/firstUse/...    the first getTypesForMimeType of a fresh registry, which
//                             builds the MIME index (construction not timed)
//   mimeType/hit/...          a later query of a MIME type some type declares
//   mimeType/parameters/...   the same in other case, with parameters and spaces
//   mimeType/miss/...         a MIME type no type declares
//   root/getTypeExts/...      the root's extension collection, every path (also on
//                             the DAG shape, whose collections repeat)
//   root/getTypeExtSet/...    the root's extension set, every type once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DeclarationFileGenerator.h"
#include "NALOUTTypeMapping.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using nalout_bench::GeneratedFile;
using nalout_bench::label;

// A query that a fresh registry answers first, building an index.
using FirstQuery = std::vector<std::string> (*)(const NALOUTTypeMapping&);

void firstUse(benchmark::State& state, const GeneratedFile& file, FirstQuery firstQuery) {
    std::optional<NALOUTTypeMapping> registry;
    for (auto _ : state) {
        state.PauseTiming();
        registry.emplace(file.path);
        if (!registry->isValid()) {
            state.SkipWithError("the generated file did not load");
            break;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(firstQuery(*registry));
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
        registry->getTypesForMimeType("warm/up");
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

void mimeType(benchmark::State& state, const GeneratedFile& file, const std::string& query, bool expectHit) {
    const NALOUTTypeMapping& registry = loaded(file);
    if (registry.getTypesForMimeType(query).empty() == expectHit) {
        state.SkipWithError("the query did not answer as expected");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.getTypesForMimeType(query));
    }
}

// Asks for the root's collection or set and counts its words.
using WordCount = std::size_t (*)(const NALOUTTypeMapping&, const std::string&);

void rootExtensions(benchmark::State& state, const GeneratedFile& file, WordCount query) {
    const NALOUTTypeMapping& registry = loaded(file);
    std::size_t words = 0;
    for (auto _ : state) {
        words = query(registry, file.rootId);
    }
    state.counters["words"] = static_cast<double>(words);
}

std::size_t collectionWords(const NALOUTTypeMapping& registry, const std::string& id) {
    const std::string exts = registry.getTypeExts(id);
    benchmark::DoNotOptimize(exts.data());
    return exts.empty() ? 0 : static_cast<std::size_t>(std::count(exts.begin(), exts.end(), ' ')) + 1;
}

std::size_t setWords(const NALOUTTypeMapping& registry, const std::string& id) {
    const std::vector<std::string> set = registry.getTypeExtSet(id);
    benchmark::DoNotOptimize(set.data());
    return set.size();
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
        benchmark::RegisterBenchmark(
            ("index/firstUse/" + label(file)).c_str(), firstUse, file,
            FirstQuery([](const NALOUTTypeMapping& r) { return r.getTypesForFileName("x.x-none"); }))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("mimeIndex/firstUse/" + label(file)).c_str(), firstUse, file,
            FirstQuery([](const NALOUTTypeMapping& r) { return r.getTypesForMimeType("x/none"); }))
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

        // The generator gives every third type a MIME type; the last such one.
        std::string declared;
        for (std::size_t i = file.types; declared.empty() && i-- > 0;) {
            const auto& mimeTypes = probe.getTypes().at(nalout_bench::typeId(i)).getMimeTypes();
            if (!mimeTypes.empty()) {
                declared = mimeTypes.front();
            }
        }
        std::string shouted = declared;
        std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        benchmark::RegisterBenchmark(("mimeType/hit/" + label(file)).c_str(), mimeType, file, declared, true);
        benchmark::RegisterBenchmark(("mimeType/parameters/" + label(file)).c_str(), mimeType, file,
                                     "  " + shouted + "; charset=utf-8; q=0.9", true);
        benchmark::RegisterBenchmark(("mimeType/miss/" + label(file)).c_str(), mimeType, file, "application/x-none",
                                     false);
    }
    // The shipped file: real names, a real hierarchy.
    GeneratedFile shipped;
    shipped.path = NALOUT_SHIPPED_DATA_FILE;
    shipped.rootId = "public.item";
    shipped.types = NALOUTTypeMapping(shipped.path).getTypes().size();
    const std::string shippedLabel = "shipped/" + std::to_string(shipped.types);
    benchmark::RegisterBenchmark(("fileName/hit/" + shippedLabel).c_str(), fileName, shipped, "photo.jpg", true);
    benchmark::RegisterBenchmark(("fileName/manyDots/" + shippedLabel).c_str(), fileName, shipped,
                                 "/home/a.b/my.holiday.2024.final.jpg", true);
    benchmark::RegisterBenchmark(("fileName/miss/" + shippedLabel).c_str(), fileName, shipped, "photo.x-none", false);
    benchmark::RegisterBenchmark(("conformsTo/leafToRoot/" + shippedLabel).c_str(), conforms, shipped, "public.jpeg",
                                 "public.item", true);
    benchmark::RegisterBenchmark(("conformsTo/rootToLeaf/" + shippedLabel).c_str(), conforms, shipped, "public.item",
                                 "public.jpeg", false);
    benchmark::RegisterBenchmark(("mimeType/hit/" + shippedLabel).c_str(), mimeType, shipped, "image/jpeg", true);
    benchmark::RegisterBenchmark(("mimeType/parameters/" + shippedLabel).c_str(), mimeType, shipped,
                                 "  IMAGE/JPEG; charset=utf-8; q=0.9", true);
    benchmark::RegisterBenchmark(("mimeType/miss/" + shippedLabel).c_str(), mimeType, shipped, "application/x-none",
                                 false);
    benchmark::RegisterBenchmark(("root/getTypeExts/" + shippedLabel).c_str(), rootExtensions, shipped,
                                 WordCount(collectionWords))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("root/getTypeExtSet/" + shippedLabel).c_str(), rootExtensions, shipped,
                                 WordCount(setWords))
        ->Unit(benchmark::kMicrosecond);

    // The DAG shape reaches some types through several paths, so its collections repeat.
    std::vector<GeneratedFile> withDag = files;
    for (GeneratedFile& dag : nalout_bench::writeDeclarationFiles(dir.path(), {nalout_bench::Shape::Dag})) {
        withDag.push_back(std::move(dag));
    }
    for (const GeneratedFile& file : withDag) {
        benchmark::RegisterBenchmark(("root/getTypeExts/" + label(file)).c_str(), rootExtensions, file,
                                     WordCount(collectionWords))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("root/getTypeExtSet/" + label(file)).c_str(), rootExtensions, file,
                                     WordCount(setWords))
            ->Unit(benchmark::kMicrosecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
