// SPDX-License-Identifier: MIT
// Detection by content measured against the platform's own: the regular files of
// this machine under /usr/bin, /usr/lib, /usr/share and /etc (every one, or a
// sample drawn with a fixed seed), each typed by its base name and its first bytes
// by g_content_type_guess and by getMimeTypeForData. Reports
// - agreement: the same MIME type string, and the same type once GIO folds
//   aliases, on how many files (and on those GIO is certain of, its
//   result_uncertain false), and the differences grouped by what the two say,
//   most frequent first, each with an example;
// - speed in one process, from bytes already in memory, per file: this library
//   through the registry and through a compiled database, beside GIO's
//   g_content_type_guess and libmagic's magic_buffer (MAGIC_MIME_TYPE) on the same
//   buffers, best of 5 passes;
// - a fresh process asked about one file: `nalotalven-uttype identify --mime`
//   (through a compiled database given with --cache, and reading the sources),
//   beside `gio info -a standard::content-type` and `file --mime-type`, median of
//   the runs.
//
// Usage: bench_content [--sample=N] [--runs=N] [DECLARATION-FILE]
// (defaults: a sample of 20,000 files, 100 runs of each process, the shipped
// declaration file). Reports figures; it passes or fails nothing.
#include <fcntl.h>
#include <ftw.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef NALOUT_HAVE_LIBMAGIC
#include <magic.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"

// Measures how far two type detectors agree on the files of one machine, and what each costs. The
// walk fills a list of paths, the list is cut to a repeatable sample, and the head of each file is
// read once; the comparisons and the in-process timings then work on those buffers and touch no
// disk for the samples. The comparison runs twice, with the base name and without it, and each
// difference becomes a text key that is counted and given an example path. The timings need a
// database compiled into a temporary directory, which has to stay there until the separate
// processes at the end have used it.
extern char** environ;

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

// As many first bytes as either side looks at on this machine (the platform's
// longest magic rule reads 18,730; this library reads at most 64 KiB).
constexpr std::size_t kLooked = 64 * 1024;

// nftw passes its callback no pointer of the caller's, so the list to fill is reached through this
// global. It must point at a live vector before the walk starts.
std::vector<std::string>* found = nullptr;

// With FTW_PHYS, symbolic links are reported as such and not followed, so a file reached through
// links is not counted again. FTW_F alone also covers devices, sockets and pipes, hence the check
// of the mode. Returning 0 lets the walk go on; another value would stop it.
int collect(const char* path, const struct stat* status, int kind, struct FTW*) {
    if (kind == FTW_F && S_ISREG(status->st_mode)) {
        found->emplace_back(path);
    }
    return 0;
}

struct Sample {
    std::string path;
    std::string name;  // the base name
    std::string head;  // the first bytes
};

// Returns false only when the file cannot be opened. An empty file, or one whose first read fails,
// gives true with an empty head and stays in the sample.
bool readHead(const std::string& path, std::string& head) {
    // O_NONBLOCK keeps the open from hanging if the path has become a pipe since the walk, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    head.resize(kLooked);
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped until the
    // buffer is full. End of file and an error both end it, and what came before is kept.
    while (got < head.size()) {
        const ssize_t n = pread(descriptor, &head[got], head.size() - got, static_cast<off_t>(got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(descriptor);
    head.resize(got);
    // All heads stay in memory together. With the full 64 KiB of capacity kept for each, 20,000
    // samples would take about 1.3 GB however small the files are.
    head.shrink_to_fit();
    return true;
}

// GIO hands over a newly allocated string, which is copied and then freed here. A null answer
// becomes an empty string, so callers test for empty. The uncertain flag is optional, and the
// timed calls leave it out.
std::string gioGuess(const Sample& sample, gboolean* uncertain = nullptr) {
    gchar* type = g_content_type_guess(sample.name.c_str(), reinterpret_cast<const guchar*>(sample.head.data()),
                                       sample.head.size(), uncertain);
    std::string result = type != nullptr ? type : "";
    g_free(type);
    return result;
}

// A whole of 0 is divided as 1, so an empty group prints 0.00 and not a NaN; 1 of 8 gives 12.5.
double percent(std::size_t part, std::size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(std::max<std::size_t>(1, whole));
}

// The best of 5 passes over every sample, in ns per file.
template <typename Detect>
double nanosecondsPerFile(const std::vector<Sample>& samples, Detect detect) {
    // The first pass sets this whatever its time, so the initial 0 is never taken for a fastest
    // pass.
    double best = 0;
    std::size_t answered = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const Sample& sample : samples) {
            // Summing the answers makes each result count for something, so the compiler cannot
            // drop the calls being timed. The sum also tells a detector that answered nothing in
            // all five passes from a fast one.
            answered += detect(sample) ? 1 : 0;
        }
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                          static_cast<double>(samples.size());
        best = pass == 0 || ns < best ? ns : best;
    }
    if (answered == 0) {
        std::printf("(nothing answered)\n");
    }
    return best;
}

// The median wall time of running argv to its end, its output discarded.
double millisecondsPerRun(const std::vector<std::string>& argv, int runs) {
    // posix_spawnp wants an array of char pointers ended by a null one. The pointers lead into the
    // strings of argv, which the caller keeps alive for all the runs, and the cast only fits the
    // signature, since the strings are not written to.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    // One set of file actions serves every run and is destroyed on each way out of the function.
    // Both output streams go to /dev/null, so the cost of a terminal does not enter the times.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<double> times;
    for (int run = 0; run < runs + 2; ++run) {
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Exit codes 0 and 1 count as a run. A signal or a higher code, such as the 127 that
        // stands for a command that could not be executed, gives -1, which the caller prints as
        // not run.
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        if (run >= 2) {  // the first two warm the page cache
            // The clock is read after waitpid, so a time covers creating the process, its
            // start-up, its work and its end.
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::sort(times.begin(), times.end());
    // With an even count this is the upper of the two middle values: for 100 runs it is index 50,
    // the 51st smallest.
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t sampleSize = 20000;
    int runs = 100;
    std::string declarations = NALOUT_SHIPPED_DATA_FILE;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The offsets 9 and 7 below are the lengths of the two prefixes. A sample of 0, which is
        // also what strtoul makes of text without a number, means every file. An argument with
        // neither prefix names the declaration file, and the last one given wins.
        if (arg.rfind("--sample=", 0) == 0) {
            sampleSize = std::strtoul(arg.c_str() + 9, nullptr, 10);
        } else if (arg.rfind("--runs=", 0) == 0) {
            runs = std::atoi(arg.c_str() + 7);
        } else {
            declarations = arg;
        }
    }
    // The same list, in the same order, goes to the registry, to the compiled database and to the
    // command line of the tool, so all of them answer from the same declarations.
    const std::vector<std::string> sources{"/usr/share/mime/packages", declarations};

    std::vector<std::string> paths;
    found = &paths;
    for (const char* root : {"/usr/bin", "/usr/lib", "/usr/share", "/etc"}) {
        nftw(root, collect, 64, FTW_PHYS);
    }
    // The walk yields paths in directory order, which can differ between machines and over time.
    // Sorting first makes the seeded shuffle start from a fixed order, so the same set of files
    // gives the same sample again with the same standard library.
    std::sort(paths.begin(), paths.end());
    const std::size_t everyFile = paths.size();
    if (sampleSize != 0 && sampleSize < paths.size()) {
        std::mt19937 random(1);
        std::shuffle(paths.begin(), paths.end(), random);
        paths.resize(sampleSize);
        // Back in path order after the shuffle, so that the first file met for a difference, the
        // one kept as its example, is the lowest path of the sample.
        std::sort(paths.begin(), paths.end());
    }
    std::vector<Sample> samples;
    for (const std::string& path : paths) {
        Sample sample;
        sample.path = path;
        // The walk starts from absolute roots, so a slash is always found: for /usr/bin/ls it is
        // at index 8, and the name is what starts at 9.
        sample.name = path.substr(path.rfind('/') + 1);
        // A file that cannot be opened is left out, so the samples can be fewer than the paths;
        // the report gives both numbers, and the percentages are of the samples.
        if (readHead(path, sample.head)) {
            samples.push_back(std::move(sample));
        }
    }

    const NALOUTTypeMapping registry(sources);
    std::size_t sameString = 0;
    std::size_t sameType = 0;
    std::size_t empty = 0;
    std::size_t uncertain = 0;
    std::size_t sameWhereCertain = 0;
    std::size_t sameCertainty = 0;
    std::size_t below = 0;
    std::map<std::string, std::size_t> differ;
    std::map<std::string, std::size_t> refined;
    std::map<std::string, std::size_t> certaintyDiffers;
    // Shared by all the groups. emplace keeps the first path stored under a key, and each key
    // counted in one of the maps is entered here too, which is why the at() calls of the reports
    // find their entry.
    std::map<std::string, std::string> example;
    for (const Sample& sample : samples) {
        gboolean gioUncertain = FALSE;
        const std::string gio = gioGuess(sample, &gioUncertain);
        uncertain += gioUncertain ? 1 : 0;
        const NALO::TALVEN::UTILS::NALOUTDetection detection =
            registry.getDetectionForData(sample.name, sample.head.data(), sample.head.size());
        const std::string& ours = detection.mimeType;
        empty += sample.head.empty() ? 1 : 0;
        if (ours == gio) {
            ++sameString;
            ++sameType;
            // Counted only where GIO is certain, to match the denominator used in the report, the
            // samples less the uncertain ones.
            sameWhereCertain += gioUncertain ? 0 : 1;
            // gioUncertain is an int, and the negation turns it into a bool that can be compared
            // with the flag of the detection. Certainty is compared only where the strings are
            // equal.
            if (detection.certain == !gioUncertain) {
                ++sameCertainty;
            } else {
                const std::string key =
                    gio + (gioUncertain ? ": GIO uncertain, here certain" : ": GIO certain, here not");
                ++certaintyDiffers[key];
                example.emplace(key, sample.path);
            }
            continue;
        }
        // A type below GIO's answer, as GIO itself relates them: what content tells
        // beyond the platform's rules (a document in a ZIP container, JSON text).
        if (!ours.empty() && g_content_type_is_a(ours.c_str(), gio.c_str()) &&
            !(gio == "application/octet-stream" && ours == "text/plain")) {
            // An empty answer does not count as a refinement, nor does text/plain where GIO says
            // application/octet-stream: both go on to the differences, whatever relation GIO sees
            // between the types.
            ++below;
            const std::string key = gio + " -> " + ours;
            ++refined[key];
            example.emplace(key, sample.path);
            continue;
        }
        const bool equal = g_content_type_equals(ours.c_str(), gio.c_str());
        sameType += equal ? 1 : 0;
        const std::string key = std::string(equal ? "(alias) " : "") + "GIO " + gio +
                                (gioUncertain ? " (uncertain)" : "") + ", here " + ours;
        ++differ[key];
        example.emplace(key, sample.path);
    }
    std::printf(
        "%zu regular files under /usr/bin, /usr/lib, /usr/share and /etc; %zu sampled (seed 1), %zu read "
        "(%zu of them empty)\n",
        everyFile, paths.size(), samples.size(), empty);
    std::printf("the same MIME type string: %zu (%.2f %%); the same type, aliases folded by GIO: %zu (%.2f %%)\n",
                sameString, percent(sameString, samples.size()), sameType, percent(sameType, samples.size()));
    std::printf(
        "GIO uncertain (result_uncertain) on %zu; the same string on %zu of the %zu it is certain of (%.2f %%)\n",
        uncertain, sameWhereCertain, samples.size() - uncertain, percent(sameWhereCertain, samples.size() - uncertain));
    std::printf("the same string and certain or not as GIO is: %zu (%.2f %%)\n", sameCertainty,
                percent(sameCertainty, samples.size()));
    std::printf("GIO's or a type below it (g_content_type_is_a): %zu (%.2f %%), %zu of them below\n",
                sameString + below, percent(sameString + below, samples.size()), below);
    std::vector<std::pair<std::size_t, std::string>> byKind;
    for (const auto& r : refined) {
        byKind.emplace_back(r.second, r.first);
    }
    // Sorting through reverse iterators puts the largest pair first. Equal counts are ordered by
    // key, backwards: (3, a), (7, b), (3, c) come out as 7 b, 3 c, 3 a.
    std::sort(byKind.rbegin(), byKind.rend());
    std::printf("\nbelow GIO's answer, by kind, most frequent first:\n");
    for (const auto& k : byKind) {
        std::printf("  %6zu  %s  e.g. %s\n", k.first, k.second.c_str(), example.at(k.second).c_str());
    }
    // By the bytes alone, as an upload or a stream has them: where the content
    // detectors come in most.
    std::size_t bytesSame = 0;
    std::size_t bytesBelow = 0;
    std::map<std::string, std::size_t> bytesRefined;
    std::map<std::string, std::size_t> bytesDiffer;
    for (const Sample& sample : samples) {
        Sample unnamed = sample;
        unnamed.name.clear();
        // A null file name leaves GIO only the bytes to go by. The result is owned here and freed
        // below, as in gioGuess, which cannot be used since it always passes a name.
        gchar* guessed = g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(sample.head.data()),
                                              sample.head.size(), nullptr);
        const std::string gio = guessed != nullptr ? guessed : "";
        g_free(guessed);
        const std::string ours = registry.getMimeTypeForData(std::string(), sample.head.data(), sample.head.size());
        if (ours == gio) {
            ++bytesSame;
        } else if (!ours.empty() && g_content_type_is_a(ours.c_str(), gio.c_str()) &&
                   !(gio == "application/octet-stream" && ours == "text/plain")) {
            ++bytesBelow;
            const std::string key = gio + " -> " + ours;
            ++bytesRefined[key];
            example.emplace(key, sample.path);
        } else {
            const std::string key = "GIO " + gio + ", here " + ours;
            ++bytesDiffer[key];
            example.emplace(key, sample.path);
        }
    }
    std::printf(
        "\nby the bytes alone: the same MIME type string %zu (%.2f %%); GIO's or below it %zu (%.2f %%), "
        "%zu of them below\n",
        bytesSame, percent(bytesSame, samples.size()), bytesSame + bytesBelow,
        percent(bytesSame + bytesBelow, samples.size()), bytesBelow);
    // One loop prints both groups. The address of the map, not its content, tells which heading to
    // print, so a group without entries still gets the right one.
    for (const auto* group : {&bytesRefined, &bytesDiffer}) {
        std::vector<std::pair<std::size_t, std::string>> ordered;
        for (const auto& entry : *group) {
            ordered.emplace_back(entry.second, entry.first);
        }
        std::sort(ordered.rbegin(), ordered.rend());
        std::printf(group == &bytesRefined ? "  below GIO's answer, by kind:\n" : "  otherwise:\n");
        // Only the 40 most frequent entries are printed; the totals above still cover them all.
        for (std::size_t i = 0; i < ordered.size() && i < 40; ++i) {
            std::printf("    %6zu  %s  e.g. %s\n", ordered[i].first, ordered[i].second.c_str(),
                        example.at(ordered[i].second).c_str());
        }
    }
    std::vector<std::pair<std::size_t, std::string>> byCertainty;
    for (const auto& c : certaintyDiffers) {
        byCertainty.emplace_back(c.second, c.first);
    }
    std::sort(byCertainty.rbegin(), byCertainty.rend());
    std::printf("\nthe same string, but not as certain as GIO is, most frequent first:\n");
    for (std::size_t i = 0; i < byCertainty.size() && i < 20; ++i) {
        std::printf("  %6zu  %s  e.g. %s\n", byCertainty[i].first, byCertainty[i].second.c_str(),
                    example.at(byCertainty[i].second).c_str());
    }
    std::vector<std::pair<std::size_t, std::string>> sorted;
    for (const auto& d : differ) {
        sorted.emplace_back(d.second, d.first);
    }
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("\ndifferences, most frequent first:\n");
    for (std::size_t i = 0; i < sorted.size() && i < 40; ++i) {
        std::printf("  %6zu  %s  e.g. %s\n", sorted[i].first, sorted[i].second.c_str(),
                    example.at(sorted[i].second).c_str());
    }

    // Speed, from the bytes in memory.
    char directory[] = "/tmp/nalout-content-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string database = std::string(directory) + "/uttype.db";
    if (NALOUTTypeDatabase::compile(&sources, database) < 0) {
        std::perror("compile");
        return 1;
    }
    // Opened with the very list it was compiled from; a null result ends the program here, as the
    // timings and the cached process run below depend on this database.
    const std::unique_ptr<NALOUTTypeDatabase> compiled = NALOUTTypeDatabase::open(database, &sources);
    if (!compiled) {
        std::printf("the compiled database is not fresh\n");
        return 1;
    }
    registry.getMimeTypeForData("warm.up", "", 0);
    // Measured before the others, because report divides by it. GIO's own line therefore reads
    // 1.00, and a detector that takes 500 ns where GIO takes 2,000 reads 0.25.
    const double gio = nanosecondsPerFile(samples, [](const Sample& sample) { return !gioGuess(sample).empty(); });
    const auto report = [&](const char* what, double ns) {
        std::printf("  %-52s %9.1f ns  %6.2f x GIO's time\n", what, ns, ns / gio);
    };
    std::printf("\nper file, from its first bytes in memory, best of 5 passes over the %zu files:\n", samples.size());
    report("g_content_type_guess (GIO, name and bytes)", gio);
    report("getMimeTypeForData, registry", nanosecondsPerFile(samples, [&](const Sample& sample) {
               return !registry.getMimeTypeForData(sample.name, sample.head.data(), sample.head.size()).empty();
           }));
    report("getMimeTypeForData, compiled database", nanosecondsPerFile(samples, [&](const Sample& sample) {
               return !compiled->getMimeTypeForData(sample.name, sample.head.data(), sample.head.size()).empty();
           }));
    report("getTypesForData, compiled database", nanosecondsPerFile(samples, [&](const Sample& sample) {
               return !compiled->getTypesForData(sample.name, sample.head.data(), sample.head.size()).empty();
           }));
    report("getMimeTypeForData without the name, compiled database", nanosecondsPerFile(samples, [&](const Sample& s) {
               return !compiled->getMimeTypeForData(std::string(), s.head.data(), s.head.size()).empty();
           }));
#ifdef NALOUT_HAVE_LIBMAGIC
    magic_t cookie = magic_open(MAGIC_MIME_TYPE);
    // A null path loads libmagic's default database. This happens once, before the timing, so that
    // only magic_buffer is measured.
    if (cookie != nullptr && magic_load(cookie, nullptr) == 0) {
        report("magic_buffer (libmagic, MAGIC_MIME_TYPE, bytes only)",
               nanosecondsPerFile(samples, [&](const Sample& s) {
                   return magic_buffer(cookie, s.head.data(), s.head.size()) != nullptr;
               }));
    }
    // Apart from the condition above, since a cookie that was opened but could not load its
    // database still has to be closed.
    if (cookie != nullptr) {
        magic_close(cookie);
    }
#endif

    // A fresh process asked about one file.
    const std::string file = "/usr/share/doc/shared-mime-info/README.md";
    std::printf("\na fresh process asked about %s, median of %d runs:\n", file.c_str(), runs);
    const auto process = [&](const char* what, const std::vector<std::string>& command) {
        const double ms = millisecondsPerRun(command, runs);
        if (ms < 0) {
            std::printf("  %-60s (could not be run)\n", what);
        } else {
            std::printf("  %-60s %7.2f ms\n", what, ms);
        }
    };
    // The part shared by both commands: the program, then one --file option for each source.
    std::vector<std::string> tool{NALOUT_TOOL};
    for (const std::string& source : sources) {
        tool.insert(tool.end(), {"--file", source});
    }
    // The copy must be made before the subcommand is appended to tool, because --cache goes
    // between the sources and identify. Up to here the two commands are the same, so the
    // difference in time is that of the cache option.
    std::vector<std::string> cached = tool;
    cached.insert(cached.end(), {"--cache", database, "identify", "--mime", file});
    tool.insert(tool.end(), {"identify", "--mime", file});
    process("nalotalven-uttype identify --mime, compiled database", cached);
    process("nalotalven-uttype identify --mime, reading the sources", tool);
    process("gio info -a standard::content-type", {"gio", "info", "-a", "standard::content-type", file});
    process("file --mime-type", {"file", "--mime-type", file});
    // Only after the last process, since the cached command opens this file in each run. rmdir
    // removes only an empty directory, so the file has to go first.
    unlink(database.c_str());
    rmdir(directory);
    return 0;
}
