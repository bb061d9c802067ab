// SPDX-License-Identifier: MIT
// A registry from many sources against the same types in one file:
//   sources/many-files        the shipped file, then a directory of 500 application
//                             files of 20 to 40 types each (about 15,000 types)
//   sources/one-file          one file holding the same declarations, as one source
//   sources/one-file-path     the same file through the path constructor
//   sources/each-file-alone   every one of the 501 files loaded by itself, one
//                             after the other: the sum of the single loads
// Application types conform to shipped types and to types of their own file, as
// the document types of real applications do. Alone, an application file warns
// once per conformance to a shipped type; syslog is a no-op in this program (support/QuietSyslog.cpp), so
// that the sum of the single loads counts reading, not the system log.
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeclarationFileGenerator.h"
#include "NALOUTTypeMapping.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;

constexpr std::size_t kApplications = 500;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The declarations of one application: `count` types, each conforming to a
// shipped type and, after the first, often to an earlier type of its own.
std::string applicationDeclarations(std::size_t app, std::size_t count, const std::vector<std::string>& baseIds,
                                    std::mt19937& random) {
    std::ostringstream out;
    for (std::size_t t = 0; t < count; ++t) {
        const std::string id = "com.example.app" + std::to_string(app) + ".type" + std::to_string(t);
        out << "\t\t<dict>\n"
            << "\t\t\t<key>UTTypeIdentifier</key>\n\t\t\t<string>" << id << "</string>\n"
            << "\t\t\t<key>UTTypeDescription</key>\n\t\t\t<string>Document " << t << " of application " << app
            << "</string>\n"
            << "\t\t\t<key>UTTypeConformsTo</key>\n\t\t\t<array>\n"
            << "\t\t\t\t<string>" << baseIds[random() % baseIds.size()] << "</string>\n";
        if (t > 0 && random() % 2 == 0) {
            out << "\t\t\t\t<string>com.example.app" << app << ".type" << random() % t << "</string>\n";
        }
        out << "\t\t\t</array>\n"
            << "\t\t\t<key>UTTypeTagSpecification</key>\n\t\t\t<dict>\n"
            << "\t\t\t\t<key>public.filename-extension</key>\n\t\t\t\t<array>\n"
            << "\t\t\t\t\t<string>a" << app << "x" << t << "</string>\n"
            << "\t\t\t\t\t<string>a" << app << "y" << t << "</string>\n"
            << "\t\t\t\t</array>\n"
            << "\t\t\t\t<key>public.mime-type</key>\n\t\t\t\t<string>application/x-app" << app << "-" << t
            << "</string>\n"
            << "\t\t\t</dict>\n"
            << "\t\t</dict>\n";
    }
    return out.str();
}

std::string plist(const std::string& declarations) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>UTExportedTypeDeclarations</key>\n\t<array>\n" +
           declarations + "\t</array>\n</dict>\n</plist>\n";
}

// The declarations between the first declaration list's <array> and </array>.
std::string declarationsOf(const std::string& file) {
    const std::size_t open = file.find("<array>", file.find("UTExportedTypeDeclarations"));
    const std::size_t close = file.rfind("</array>");
    if (open == std::string::npos || close == std::string::npos) {
        throw std::runtime_error("unexpected layout of the shipped file");
    }
    return file.substr(open + 7, close - open - 7);
}

struct Corpus {
    std::vector<std::string> sources;  // the shipped file and the directory
    std::vector<std::string> files;    // every file, in reading order
    std::string oneFile;
    std::size_t types = 0;
};

Corpus writeCorpus(const std::string& dir) {
    Corpus corpus;
    const std::string shipped = NALOUT_SHIPPED_DATA_FILE;
    const NALOUTTypeMapping base(shipped);
    std::vector<std::string> baseIds;
    for (const auto& entry : base.getTypes()) {
        baseIds.push_back(entry.first);
    }
    std::string all = declarationsOf(readFile(shipped));
    const std::string dropIn = dir + "/uttype.d";
    if (std::system(("mkdir -p '" + dropIn + "'").c_str()) != 0) {
        throw std::runtime_error("cannot make " + dropIn);
    }
    corpus.sources = {shipped, dropIn};
    corpus.files.push_back(shipped);
    corpus.types = base.getTypes().size();
    std::mt19937 random(42);
    for (std::size_t app = 0; app < kApplications; ++app) {
        const std::size_t count = 20 + random() % 21;
        const std::string declarations = applicationDeclarations(app, count, baseIds, random);
        char name[32];
        std::snprintf(name, sizeof name, "/app%03zu.plist", app);
        writeFile(dropIn + name, plist(declarations));
        corpus.files.push_back(dropIn + name);
        all += declarations;
        corpus.types += count;
    }
    corpus.oneFile = dir + "/all-in-one.xml";
    writeFile(corpus.oneFile, plist(all));
    return corpus;
}

template <typename Build>
void construct(benchmark::State& state, const Corpus& corpus, Build build) {
    std::optional<NALOUTTypeMapping> registry;
    for (auto _ : state) {
        build(registry);
        benchmark::DoNotOptimize(&*registry);
        state.PauseTiming();
        if (!registry->isValid() || registry->getTypes().size() != corpus.types) {
            state.SkipWithError("the corpus did not load completely");
            break;
        }
        registry.reset();
        state.ResumeTiming();
    }
    state.counters["types"] = static_cast<double>(corpus.types);
    state.counters["files"] = static_cast<double>(corpus.files.size());
}

void eachFileAlone(benchmark::State& state, const Corpus& corpus) {
    std::size_t types = 0;
    for (auto _ : state) {
        types = 0;
        for (const std::string& file : corpus.files) {
            const NALOUTTypeMapping registry(file);
            types += registry.getTypes().size();
        }
    }
    if (types != corpus.types) {
        state.SkipWithError("the files did not load completely");
    }
    state.counters["types"] = static_cast<double>(types);
    state.counters["files"] = static_cast<double>(corpus.files.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    nalout_bench::TempDir dir;
    const Corpus corpus = writeCorpus(dir.path());

    benchmark::RegisterBenchmark("sources/many-files", [&corpus](benchmark::State& state) {
        construct(state, corpus, [&](std::optional<NALOUTTypeMapping>& r) { r.emplace(corpus.sources); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sources/one-file", [&corpus](benchmark::State& state) {
        construct(state, corpus,
                  [&](std::optional<NALOUTTypeMapping>& r) { r.emplace(std::vector<std::string>{corpus.oneFile}); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sources/one-file-path", [&corpus](benchmark::State& state) {
        construct(state, corpus, [&](std::optional<NALOUTTypeMapping>& r) { r.emplace(corpus.oneFile); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sources/each-file-alone", [&corpus](benchmark::State& state) {
        eachFileAlone(state, corpus);
    })->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
