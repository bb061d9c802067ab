// SPDX-License-Identifier: MIT
// Memory of a loaded registry, one fresh process per measurement so that no earlier
// load shapes the heap:
//   bench_memory                        generates the files, measures each, prints a table
//   bench_memory registry|libxml2 FILE  measures one load of FILE (used by the above)
//
// Figures come from the process itself: resident set and its peak from
// /proc/self/status (VmRSS, VmHWM; the peak is reset through /proc/self/clear_refs
// just before the load where the kernel allows it), and the bytes the C heap has
// handed out from mallinfo2(); "resident after malloc_trim" shows how much of the
// resident set is freed heap that glibc keeps, not live data. Cold load times are
// one load in a fresh process, page faults of the new heap included, median of 5.
// "libxml2" holds the parsed document of the same file alive at the point of
// measurement, which is the peak of the parser's own work.
#include <libxml/parser.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DeclarationFileGenerator.h"
#include "NALOUTTypeMapping.h"

namespace {

struct Sample {
    long rssKiB = 0;
    long hwmKiB = 0;
    std::size_t heapBytes = 0;
};

long statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(status, line)) {
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
        }
    }
    return -1;
}

Sample sample() {
    Sample s;
    s.rssKiB = statusField("VmRSS");
    s.hwmKiB = statusField("VmHWM");
    const struct mallinfo2 info = mallinfo2();
    s.heapBytes = info.uordblks + info.hblkhd;
    return s;
}

bool resetPeak() {
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && written;
}

double secondsSince(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kFields = 9;

// Prints: types heap_before heap_after rss_before_kib rss_after_kib hwm_kib
// peak_reset rss_after_trim_kib load_microseconds
int measureOne(const std::string& mode, const char* path) {
    // libxml2's own one-time set-up happens before the baseline.
    xmlInitParser();
    const bool reset = resetPeak();
    const Sample before = sample();
    std::size_t types = 0;
    Sample after;
    long trimmedKiB = 0;
    double seconds = 0;
    if (mode == "registry") {
        const auto start = std::chrono::steady_clock::now();
        const NALO::TALVEN::UTILS::NALOUTTypeMapping registry{std::string(path)};
        seconds = secondsSince(start);
        types = registry.getTypes().size();
        after = sample();
        malloc_trim(0);
        trimmedKiB = statusField("VmRSS");
    } else if (mode == "libxml2") {
        const auto start = std::chrono::steady_clock::now();
        xmlDocPtr document = xmlReadFile(path, nullptr, 0);
        const double reading = secondsSince(start);
        after = sample();
        types = document != nullptr ? 1 : 0;
        const auto freeing = std::chrono::steady_clock::now();
        xmlFreeDoc(document);
        xmlCleanupParser();
        seconds = reading + secondsSince(freeing);
        malloc_trim(0);
        trimmedKiB = statusField("VmRSS");
    } else {
        return 2;
    }
    std::printf("%zu %zu %zu %ld %ld %ld %d %ld %.0f\n", types, before.heapBytes, after.heapBytes, before.rssKiB,
                after.rssKiB, after.hwmKiB, reset ? 1 : 0, trimmedKiB, seconds * 1e6);
    return 0;
}

bool runChild(const std::string& mode, const std::string& path, std::size_t out[kFields]) {
    const std::string command = "'/proc/" + std::to_string(getpid()) + "/exe' " + mode + " '" + path + "'";
    std::FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return false;
    }
    int fields = 0;
    for (int i = 0; i < kFields; ++i) {
        fields += std::fscanf(child, "%zu", &out[i]);
    }
    return pclose(child) == 0 && fields == kFields;
}

constexpr int kRuns = 5;

std::size_t median(std::vector<std::size_t> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        return measureOne(argv[1], argv[2]);
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [registry|libxml2 FILE]\n", argv[0]);
        return 2;
    }

    nalout_bench::TempDir dir;
    std::printf(
        "| shape | types | file MiB | heap in use after load, B/type | resident after load, B/type | resident after "
        "malloc_trim, B/type | peak during load, B/type | libxml2 document peak, B/type | peak vs. libxml2 | cold "
        "load, "
        "ms | libxml2 cold, ms | cold ratio |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    bool peakReset = true;
    for (nalout_bench::Shape shape : nalout_bench::allShapes()) {
        for (std::size_t count : {1000, 10000, 100000}) {
            const std::string path = dir.path() + "/" + nalout_bench::shapeName(shape) + ".xml";
            const nalout_bench::GeneratedFile file = nalout_bench::writeDeclarationFile(path, shape, count);
            // Memory figures are the same every time; load times are the median of
            // kRuns fresh processes.
            std::size_t registry[kFields];
            std::size_t parser[kFields];
            std::vector<std::size_t> registryTimes;
            std::vector<std::size_t> parserTimes;
            for (int run = 0; run < kRuns; ++run) {
                if (!runChild("registry", path, registry) || !runChild("libxml2", path, parser) ||
                    registry[0] != count) {
                    std::fprintf(stderr, "measuring %s failed\n", path.c_str());
                    return 1;
                }
                registryTimes.push_back(registry[8]);
                parserTimes.push_back(parser[8]);
            }
            registry[8] = median(registryTimes);
            parser[8] = median(parserTimes);
            peakReset = peakReset && registry[6] == 1 && parser[6] == 1;
            const double n = static_cast<double>(count);
            auto perType = [n](std::size_t to, std::size_t from, double unit) {
                return (static_cast<double>(to) - static_cast<double>(from)) * unit / n;
            };
            const double heap = perType(registry[2], registry[1], 1);
            const double resident = perType(registry[4], registry[3], 1024);
            const double trimmed = perType(registry[7], registry[3], 1024);
            const double peak = perType(registry[5], registry[3], 1024);
            const double parserPeak = perType(parser[5], parser[3], 1024);
            const double coldMs = static_cast<double>(registry[8]) / 1000;
            const double parserColdMs = static_cast<double>(parser[8]) / 1000;
            std::printf("| %s | %zu | %.1f | %.0f | %.0f | %.0f | %.0f | %.0f | %.2fx | %.1f | %.1f | %.2fx |\n",
                        nalout_bench::shapeName(shape), count, static_cast<double>(file.fileBytes) / (1024.0 * 1024.0),
                        heap, resident, trimmed, peak, parserPeak, peak / parserPeak, coldMs, parserColdMs,
                        coldMs / parserColdMs);
            std::fflush(stdout);
        }
    }
    if (!peakReset) {
        std::printf("\n(the kernel refused to reset the peak: peaks count from process start)\n");
    }
    return 0;
}
