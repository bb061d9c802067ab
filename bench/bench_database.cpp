// SPDX-License-Identifier: MIT
// Opening a type database and asking one file-name question, from the sources
// (read as XML) against through a compiled database of the same sources:
//   database/sources/shipped     the shipped file, read as XML
//   database/compiled/shipped    the same through its compiled database
//   database/sources/10000       a generated file of 10,000 types
//   database/compiled/10000      the same through its compiled database
// Each iteration opens, asks, closes, as a short-lived process would. syslog is
// a no-op here (support/QuietSyslog.cpp), so that the figures count reading, not
// the system log.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "DeclarationFileGenerator.h"
#include "NALOUTTypeDB.h"

namespace {

struct Fixture {
    std::string source;
    std::string database;
};

std::string scratch() {
    static const std::string dir = [] {
        char name[] = "/tmp/nalout-bench-db-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            throw std::runtime_error("no scratch directory");
        }
        return std::string(name);
    }();
    return dir;
}

Fixture compiled(const std::string& source, const std::string& name) {
    Fixture fixture{source, scratch() + "/" + name + ".db"};
    const char* sources[] = {fixture.source.c_str(), nullptr};
    if (NALOUTTypeDBCompile(sources, fixture.database.c_str()) < 0) {
        throw std::runtime_error("compile failed");
    }
    return fixture;
}

const Fixture& shipped() {
    static const Fixture fixture = compiled(NALOUT_SHIPPED_DATA_FILE, "shipped");
    return fixture;
}

const Fixture& generated() {
    static const Fixture fixture = [] {
        const std::string file = scratch() + "/10000.xml";
        nalout_bench::writeDeclarationFile(file, nalout_bench::Shape::Bushy, 10000);
        return compiled(file, "10000");
    }();
    return fixture;
}

void openAndAsk(benchmark::State& state, const Fixture& fixture, bool throughDatabase) {
    const char* sources[] = {fixture.source.c_str(), nullptr};
    for (auto _ : state) {
        NALOUTTypeDB* db =
            throughDatabase ? NALOUTTypeDBOpenCached(sources, fixture.database.c_str()) : NALOUTTypeDBOpen(sources);
        char* answer = NALOUTTypeDBGetTypesForFileName(db, "photo.jpeg");
        benchmark::DoNotOptimize(answer);
        std::free(answer);
        NALOUTTypeDBClose(db);
    }
}

void sourcesShipped(benchmark::State& state) {
    openAndAsk(state, shipped(), false);
}
void compiledShipped(benchmark::State& state) {
    openAndAsk(state, shipped(), true);
}
void sources10000(benchmark::State& state) {
    openAndAsk(state, generated(), false);
}
void compiled10000(benchmark::State& state) {
    openAndAsk(state, generated(), true);
}

}  // namespace

BENCHMARK(sourcesShipped)->Name("database/sources/shipped")->Unit(benchmark::kMicrosecond);
BENCHMARK(compiledShipped)->Name("database/compiled/shipped")->Unit(benchmark::kMicrosecond);
BENCHMARK(sources10000)->Name("database/sources/10000")->Unit(benchmark::kMicrosecond);
BENCHMARK(compiled10000)->Name("database/compiled/10000")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
