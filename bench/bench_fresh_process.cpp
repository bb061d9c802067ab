// SPDX-License-Identifier: MIT
// What one file-name question costs a fresh process, start to exit: the wall
// time from posix_spawn to waitpid of a small child program, for
//   links the library          fresh_child_uttype none: loads the library, exits
//   opens the sources, asks    NALOUTTypeDBOpen(sources), the types of "photo.jpeg"
//   opens the database, asks   NALOUTTypeDBOpenCached(sources, database) through a
//                              database compiled from those sources, the same
//   links GIO                  fresh_child_gio none: loads GIO, exits
//   asks GIO                   g_content_type_guess("photo.jpeg", NULL, 0, NULL)
// (the GIO rows only where GIO's headers were found at build time) at systems of
// 220 types (the shipped file alone) and of 10,000 and 100,000 types (the shipped
// file and one directory of generated application files, support/ShippedSystem.h).
//
//   bench_fresh_process [--sizes=N,...] [--scale=F] [--keep=DIR]
//
// --sizes: the systems, by number of types (220 or less: the shipped file alone;
// default 220,10000,100000). --scale: more (or fewer) runs than the default, about
// 300 of each fast process and 20 s of opening the sources per system. --keep:
// write the systems and their databases into DIR (created) and leave them there,
// to look at or to time by hand; otherwise they go into a temporary directory.
//
// All processes of one system run in the same rounds, in a shuffled order, so
// that what else the machine does hits them alike; every child checks its answer
// and any failure ends the program. Prints Markdown tables. The source files and
// the database are in the page cache (each process runs twice before the timing).
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeclarationFileGenerator.h"
#include "NALOUTTypeDB.h"
#include "ShippedSystem.h"

// Runs small child programs against declaration systems of several sizes and turns their wall
// times into tables. Options give the sizes, the scale and the directory; for each size one step
// writes the sources, compiles the database, works out the expected answer, then spawns every
// child in shuffled rounds and collects the times per row. Nothing is summarised until all sizes
// are done, so a failing child ends the program before the tables are printed. The printing step
// finds most rows by position, which ties it to the order in which the rows were added. The
// children inherit this environment.
extern char** environ;

namespace {

// The child command lines carry the expected answer but not this name, so the children must ask
// about the same name by themselves.
constexpr const char* kFileName = "photo.jpeg";
constexpr const char* kGioAnswer = "image/jpeg";

// An empty keep means a temporary directory; sizes are type counts, where 220 or less selects the
// shipped file alone.
struct Options {
    std::vector<std::size_t> sizes{220, 10000, 100000};
    double scale = 1.0;
    std::string keep;
};

// One kind of child process with its full command line. The times hold only the runs of the
// shuffled rounds, not the warm-up runs.
struct Row {
    std::string name;
    std::vector<std::string> argv;
    // A fast row is scheduled several times per round instead, so that it gathers enough runs
    // without repeating the slow one as often.
    bool slow = false;  // opens the sources: run once per round
    std::vector<double> ms;
};

struct Summary {
    std::size_t runs = 0;
    double mean = 0, median = 0, p10 = 0, p90 = 0, min = 0, max = 0, stdev = 0;
};

double elapsedMs(const timespec& from, const timespec& to) {
    // The nanosecond difference may be negative, and the seconds make up for it: from 1.9 s to 2.1
    // s gives 1000 - 800 = 200 ms.
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

// One fresh process: its wall time in milliseconds. Throws when it fails.
double runOnce(const std::vector<std::string>& args) {
    // posix_spawn wants a null-terminated array of mutable pointers. They point into args, which
    // outlives the child's start, so nothing is copied.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    timespec start{}, end{};
    // The clock starts after the argument array is built, so that only spawning, running and
    // reaping the child are counted.
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program. It
    // returns the error number instead of setting errno.
    const int error = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    }
    int status = 0;
    // A signal may interrupt the wait while the child still runs; only that case is retried, and
    // the time goes on counting.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    // A child killed by a signal or leaving with any nonzero status gives no time: its run throws,
    // with the whole command line in the message so that it can be repeated by hand.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& arg : args) {
            command += (command.empty() ? "" : " ") + arg;
        }
        throw std::runtime_error("this process failed (status " + std::to_string(status) + "): " + command);
    }
    return elapsedMs(start, end);
}

// Takes its own copy because it sorts, which leaves the row's times in the order they were run. No
// times give a summary of zeros.
Summary summarise(std::vector<double> ms) {
    Summary s;
    s.runs = ms.size();
    if (ms.empty()) {
        return s;
    }
    std::sort(ms.begin(), ms.end());
    // Picks an existing value by truncating q times the count, without interpolation: of 3 values,
    // p10 takes index 0 and p90 index 2 (2.7 truncated). The min keeps the index inside the array.
    const auto rank = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    // An even count has no middle value, so the two around the middle are averaged.
    s.median = ms.size() % 2 == 1 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    s.p10 = rank(0.1);
    s.p90 = rank(0.9);
    s.min = ms.front();
    s.max = ms.back();
    double sum = 0;
    for (double v : ms) {
        sum += v;
    }
    s.mean = sum / static_cast<double>(ms.size());
    double squares = 0;
    for (double v : ms) {
        squares += (v - s.mean) * (v - s.mean);
    }
    // The sample deviation divides by one less than the count, so a single run is given 0 rather
    // than a division by zero.
    s.stdev = ms.size() > 1 ? std::sqrt(squares / static_cast<double>(ms.size() - 1)) : 0;
    return s;
}

// A file that cannot be examined counts as 0 bytes and does not stop the measurement.
std::uintmax_t fileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

std::string withThousands(std::uintmax_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so that an inserted comma never shifts the positions still to come:
    // 1234567 becomes 1234,567 and then 1,234,567. Stopping at 3 keeps 100000 from getting a
    // leading comma.
    for (std::size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, ",");
    }
    return digits;
}

std::string formatMs(double ms) {
    char text[32];
    // Fewer decimals for larger values: 123.4 prints as 123, 12.34 as 12.3 and 1.234 as 1.23.
    // Negative differences fall through to two decimals.
    std::snprintf(text, sizeof text, ms >= 100 ? "%.0f" : ms >= 10 ? "%.1f" : "%.2f", ms);
    return text;
}

std::string formatRatio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio >= 10 ? "%.0fx" : "%.2fx", ratio);
    return text;
}

std::vector<std::size_t> parseSizes(const std::string& list) {
    std::vector<std::size_t> sizes;
    std::size_t at = 0;
    // The test includes the end of the list, so that an empty list or a trailing comma yields an
    // empty item and is rejected below. After the last item, at is one past the end and the loop
    // stops.
    while (at <= list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        char* end = nullptr;
        const unsigned long long n = std::strtoull(item.c_str(), &end, 10);
        // Rejects an item with anything after its digits, such as 10k, as well as zero.
        if (item.empty() || *end != '\0' || n == 0) {
            throw std::invalid_argument("bad size \"" + item + "\"");
        }
        sizes.push_back(static_cast<std::size_t>(n));
        at = comma + 1;
    }
    return sizes;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--sizes=", 0) == 0) {
            options.sizes = parseSizes(arg.substr(8));
        } else if (arg.rfind("--scale=", 0) == 0) {
            char* end = nullptr;
            options.scale = std::strtod(arg.c_str() + 8, &end);
            // Written as a negation so that NaN is rejected along with zero and negative values;
            // the first test catches an empty value.
            if (end == arg.c_str() + 8 || *end != '\0' || !(options.scale > 0)) {
                throw std::invalid_argument("bad scale");
            }
        } else if (arg.rfind("--keep=", 0) == 0 && arg.size() > 7) {
            // An empty directory name does not get here but is reported as an unknown argument,
            // since empty already stands for the temporary directory.
            options.keep = arg.substr(7);
        } else {
            throw std::invalid_argument("unknown argument " + arg);
        }
    }
    return options;
}

// The CPUs this process may run on, which the children inherit; "all" when there are as many as
// are online.
std::string cpuList() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return "?";
    }
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
        }
    }
    return CPU_COUNT(&set) == static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) ? "all" : list;
}

// The results for one system. The files counted are the generated application files, without the
// shipped one, so 0 marks the shipped file alone.
struct Measured {
    std::size_t types = 0;
    std::size_t files = 0;
    std::uintmax_t sourceBytes = 0;
    std::uintmax_t databaseBytes = 0;
    std::size_t rounds = 0;
    std::vector<Row> rows;
};

Measured measure(std::size_t size, const std::string& dir, const Options& options) {
    const std::string shipped = NALOUT_SHIPPED_DATA_FILE;
    const std::string tag = size <= 220 ? "shipped" : std::to_string(size);
    // A size of 0 asks for no application files, so all sizes up to 220 measure the same system
    // under the same tag.
    const nalout_bench::GeneratedSystem system =
        nalout_bench::writeShippedSystem(shipped, dir + "/uttype-" + tag + ".d", size <= 220 ? 0 : size);
    const std::string database = dir + "/uttype-" + tag + ".db";

    std::vector<const char*> sources;
    for (const std::string& source : system.sources) {
        sources.push_back(source.c_str());
    }
    sources.push_back(nullptr);
    if (NALOUTTypeDBCompile(sources.data(), database.c_str()) != 0) {
        throw std::runtime_error("cannot compile " + database);
    }
    // The answer from the sources is the reference for both ways of opening, so a database that
    // answered differently would fail its child.
    std::string expected;
    {
        NALOUTTypeDB* db = NALOUTTypeDBOpen(sources.data());
        char* answer = NALOUTTypeDBGetTypesForFileName(db, kFileName);
        if (answer == nullptr) {
            throw std::runtime_error("no type for the file name");
        }
        expected = answer;
        std::free(answer);
        NALOUTTypeDBClose(db);
    }

    Measured m;
    m.types = system.types;
    m.files = system.files;
    m.sourceBytes = fileBytes(shipped) + system.applicationBytes;
    m.databaseBytes = fileBytes(database);

    const std::string uttype = NALOUT_FRESH_CHILD_UTTYPE;
    // The expected answer comes right after the mode; the database, where there is one, precedes
    // the sources, which take up the rest of the line.
    std::vector<std::string> fromSources{uttype, "sources", expected};
    std::vector<std::string> throughDatabase{uttype, "database", expected, database};
    fromSources.insert(fromSources.end(), system.sources.begin(), system.sources.end());
    throughDatabase.insert(throughDatabase.end(), system.sources.begin(), system.sources.end());
    // Printing relies on this order: 0 is the library's baseline, 1 the sources, 2 the database,
    // then 3 and 4 for GIO if built in.
    m.rows.push_back({"links the library, exits", {uttype, "none"}, false, {}});
    m.rows.push_back({"opens the sources, asks", fromSources, true, {}});
    m.rows.push_back({"opens the compiled database, asks", throughDatabase, false, {}});
#ifdef NALOUT_FRESH_CHILD_GIO
    const std::string gio = NALOUT_FRESH_CHILD_GIO;
    m.rows.push_back({"links GIO, exits", {gio, "none"}, false, {}});
    m.rows.push_back({"asks GIO", {gio, kGioAnswer}, false, {}});
#endif

    // Warm the page cache and the loader; time the sources once to plan the rounds.
    double sourcesMs = 0;
    for (int i = 0; i < 2; ++i) {
        for (Row& row : m.rows) {
            const double ms = runOnce(row.argv);
            if (row.slow) {
                // The second pass overwrites the first, so the plan rests on a run with warm
                // caches.
                sourcesMs = ms;
            }
        }
    }
    const double fastRuns = 300 * options.scale;
    // About 20 s of the slow process, but at least 3 rounds and no more than the fast runs wanted.
    // At scale 1 and 500 ms that is 40 rounds; at 10 ms the 2000 is cut to 300. The inner max
    // keeps the upper bound from falling below 3, which clamp does not allow.
    m.rounds = static_cast<std::size_t>(
        std::clamp(20000 * options.scale / std::max(sourcesMs, 0.01), 3.0, std::max(3.0, fastRuns)));
    // Rounded up so that the fast rows reach their target: 300 runs over 40 rounds make 8 per
    // round, 320 in all.
    const std::size_t weight = static_cast<std::size_t>(std::ceil(fastRuns / static_cast<double>(m.rounds)));

    // Holds row indices, with a fast row repeated by its weight: with weight 8 and both GIO rows,
    // 4 * 8 + 1 = 33 entries.
    std::vector<std::size_t> schedule;
    for (std::size_t r = 0; r < m.rows.size(); ++r) {
        schedule.insert(schedule.end(), m.rows[r].slow ? 1 : weight, r);
    }
    // Seeded by the size, so the order can be repeated as long as the rounds and the weight come
    // out the same.
    std::mt19937 random(static_cast<unsigned>(size));
    for (std::size_t round = 0; round < m.rounds; ++round) {
        std::shuffle(schedule.begin(), schedule.end(), random);
        for (std::size_t r : schedule) {
            m.rows[r].ms.push_back(runOnce(m.rows[r].argv));
        }
    }
    return m;
}

void print(const std::vector<Measured>& all) {
    std::printf("| system | types | application files | source bytes | database bytes | rounds |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const Measured& m : all) {
        std::printf("| %s | %s | %s | %s | %s | %zu |\n", m.files == 0 ? "shipped file" : "shipped file + directory",
                    withThousands(m.types).c_str(), withThousands(m.files).c_str(),
                    withThousands(m.sourceBytes).c_str(), withThousands(m.databaseBytes).c_str(), m.rounds);
    }
    std::printf("\n");

    std::printf(
        "| types | process | runs | mean, ms | median, ms | p10-p90, ms | stdev, ms | median - library's, ms | "
        "/ library's | / GIO's |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Measured& m : all) {
        // The median of the child that only loads the library; the differences and ratios below
        // are taken against it.
        const double library = summarise(m.rows[0].ms).median;
        // Stays 0 when there is no GIO row, which prints a dash instead of dividing by zero.
        double gioMedian = 0;
        for (const Row& row : m.rows) {
            if (row.name == "asks GIO") {
                gioMedian = summarise(row.ms).median;
            }
        }
        for (const Row& row : m.rows) {
            const Summary s = summarise(row.ms);
            std::printf("| %s | %s | %zu | %s | %s | %s-%s | %s | %s | %s | %s |\n", withThousands(m.types).c_str(),
                        row.name.c_str(), s.runs, formatMs(s.mean).c_str(), formatMs(s.median).c_str(),
                        formatMs(s.p10).c_str(), formatMs(s.p90).c_str(), formatMs(s.stdev).c_str(),
                        formatMs(s.median - library).c_str(), formatRatio(s.median / library).c_str(),
                        gioMedian > 0 ? formatRatio(s.median / gioMedian).c_str() : "-");
        }
    }
    std::printf("\n");

    std::printf("| types | sources / database | database / GIO | database - library's, ms | GIO - GIO linked, ms |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (const Measured& m : all) {
        const double library = summarise(m.rows[0].ms).median;
        const double sources = summarise(m.rows[1].ms).median;
        const double database = summarise(m.rows[2].ms).median;
        std::string vsGio = "-", gioWork = "-";
        // Five rows mean that both GIO rows were built in; with three, the indices 3 and 4 do not
        // exist.
        if (m.rows.size() == 5) {
            const double gioLinked = summarise(m.rows[3].ms).median;
            const double gio = summarise(m.rows[4].ms).median;
            vsGio = formatRatio(database / gio);
            gioWork = formatMs(gio - gioLinked);
        }
        std::printf("| %s | %s | %s | %s | %s |\n", withThousands(m.types).c_str(),
                    formatRatio(sources / database).c_str(), vsGio.c_str(), formatMs(database - library).c_str(),
                    gioWork.c_str());
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parseOptions(argc, argv);
        // Declared out here so that the directory lasts until the measuring and printing are over,
        // and is created only when no directory was given.
        std::optional<nalout_bench::TempDir> temporary;
        std::string dir = options.keep;
        if (dir.empty()) {
            temporary.emplace();
            dir = temporary->path();
        } else if (!std::filesystem::create_directory(dir)) {
            throw std::runtime_error(dir + " exists");
        }

        utsname machine{};
        uname(&machine);
        char date[32];
        const std::time_t now = std::time(nullptr);
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
        std::printf(
            "Fresh processes asking the types of \"%s\": wall time from posix_spawn to waitpid, %s, Linux %s, "
            "CPUs %s.%s\n\n",
            kFileName, date, machine.release, cpuList().c_str(),
#ifdef NALOUT_FRESH_CHILD_GIO
            ""
#else
            " GIO's headers were not found at build time: no GIO rows."
#endif
        );
        // Shows the heading before the long measurement starts, even when the output is buffered.
        std::fflush(stdout);

        std::vector<Measured> all;
        for (std::size_t size : options.sizes) {
            all.push_back(measure(size, dir, options));
            // Progress goes to stderr, so that redirected output holds only the report.
            std::fprintf(stderr, "%s: %zu types measured\n", argv[0], all.back().types);
        }
        print(all);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
