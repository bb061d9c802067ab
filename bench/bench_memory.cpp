// Memory of a loaded registry, one fresh process per measurement so that no earlier
// load shapes the heap:
//   bench_memory                        generates the files, measures each, prints a table
//   bench_memory registry|libxml2 FILE  measures one load of FILE (used by the above)
//
// Figures come from the process itself: resident set and its peak from
// /proc/self/status (VmRSS, VmHWM; the peak is reset through /proc/self/clear_refs
// just before the load where the kernel allows it), and the bytes the C heap has
// handed out from mallinfo2(). "libxml2" holds the parsed document of the same file
// alive at the point of measurement, which is the peak of the parser's own work.
#include <libxml/parser.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

// Prints: types heap_before heap_after rss_before_kib rss_after_kib hwm_kib peak_reset
int measureOne(const std::string& mode, const char* path) {
    // libxml2's own one-time set-up happens before the baseline.
    xmlInitParser();
    const bool reset = resetPeak();
    const Sample before = sample();
    std::size_t types = 0;
    Sample after;
    if (mode == "registry") {
        const NALO::TALVEN::UTILS::NALOUTTypeMapping registry{std::string(path)};
        types = registry.getTypes().size();
        after = sample();
    } else if (mode == "libxml2") {
        xmlDocPtr document = xmlReadFile(path, nullptr, 0);
        after = sample();
        types = document != nullptr ? 1 : 0;
        xmlFreeDoc(document);
        xmlCleanupParser();
    } else {
        return 2;
    }
    std::printf("%zu %zu %zu %ld %ld %ld %d\n", types, before.heapBytes, after.heapBytes, before.rssKiB, after.rssKiB,
                after.hwmKiB, reset ? 1 : 0);
    return 0;
}

bool runChild(const std::string& mode, const std::string& path, std::size_t out[7]) {
    const std::string command = "'/proc/" + std::to_string(getpid()) + "/exe' " + mode + " '" + path + "'";
    std::FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return false;
    }
    int fields = 0;
    for (int i = 0; i < 7; ++i) {
        fields += std::fscanf(child, "%zu", &out[i]);
    }
    return pclose(child) == 0 && fields == 7;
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
        "| shape | types | file MiB | heap after load, B/type | resident after load, B/type | peak during load, "
        "B/type | libxml2 document peak, B/type | peak vs. libxml2 |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    bool peakReset = true;
    for (nalout_bench::Shape shape : nalout_bench::allShapes()) {
        for (std::size_t count : {1000, 10000, 100000}) {
            const std::string path = dir.path() + "/" + nalout_bench::shapeName(shape) + ".xml";
            const nalout_bench::GeneratedFile file = nalout_bench::writeDeclarationFile(path, shape, count);
            std::size_t registry[7];
            std::size_t parser[7];
            if (!runChild("registry", path, registry) || !runChild("libxml2", path, parser) || registry[0] != count) {
                std::fprintf(stderr, "measuring %s failed\n", path.c_str());
                return 1;
            }
            peakReset = peakReset && registry[6] == 1 && parser[6] == 1;
            const double n = static_cast<double>(count);
            const double heap = (static_cast<double>(registry[2]) - static_cast<double>(registry[1])) / n;
            const double resident = (static_cast<double>(registry[4]) - static_cast<double>(registry[3])) * 1024 / n;
            const double peak = (static_cast<double>(registry[5]) - static_cast<double>(registry[3])) * 1024 / n;
            const double parserPeak = (static_cast<double>(parser[5]) - static_cast<double>(parser[3])) * 1024 / n;
            std::printf("| %s | %zu | %.1f | %.0f | %.0f | %.0f | %.0f | %.2fx |\n", nalout_bench::shapeName(shape),
                        count, static_cast<double>(file.fileBytes) / (1024.0 * 1024.0), heap, resident, peak,
                        parserPeak, peak / parserPeak);
            std::fflush(stdout);
        }
    }
    if (!peakReset) {
        std::printf("\n(the kernel refused to reset the peak: peaks count from process start)\n");
    }
    return 0;
}
