// SPDX-License-Identifier: MIT
// Detection on generated MIME packages against GIO's, at scale: for each seed, a
// package of generated types is compiled by update-mime-database beside the
// machine's freedesktop.org.xml, and every generated case (name and bytes) is typed
// by g_content_type_guess and by getMimeTypeForData over the same packages
// (tests/differential). Reports the agreement (the same MIME type string) over all
// cases, over those GIO is sure of, and per seed; the differences grouped by what
// the two answer and what the case aimed at, most frequent first, each with an
// example; and how the known differences of the test suite's list stand.
//
// Usage:
//   bench_differential [--seeds=N] [--first-seed=N] [--seed-list=N,N...] [--types=N] [--cases=N] [--all] [--list-known]
//   [--keep=DIR] bench_differential --package=FILE... [--declarations=FILE...] --cases-from=FILE [--keep=DIR]
//   bench_differential --print-package [--first-seed=N] [--types=N]
// (defaults: seeds 1 to 20, 60 types a seed, 12 cases a type, and the text test's
// probes). Each difference is put down to the feature whose variant of the
// packages makes it vanish (explainDifferences). --all prints every difference and
// the library's diagnostics on the packages; --list-known prints the differences
// as lines of the test suite's list of known differences. The second form compares the cases of
// FILE (one a line: NAME, a tab, the data as C escapes such as \n, \t, \xNN, \\;
// NAME "-" for none) over the packages given (and declaration files, which the
// library reads after them and GIO never sees), for experiments by hand. The third
// writes the first seed's package to standard output. Reports figures; it passes
// or fails nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Differential.h"

using namespace nalout_differential;

namespace {

double percent(std::size_t part, std::size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(std::max<std::size_t>(1, whole));
}

int hexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// The C escapes of an experiment's data: \n \t \r \f \v \b \0 \\ \xNN.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'x' && i + 2 < text.size() + 1 && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            static const std::string kFrom = "ntrfvb0";
            static const std::string kTo("\n\t\r\f\v\b\0", 7);
            const std::size_t at = kFrom.find(c);
            out += at == std::string::npos ? c : kTo[at];
        }
    }
    return out;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string valueOf(const std::string& arg, const char* option) {
    const std::string prefix = std::string(option) + "=";
    return arg.rfind(prefix, 0) == 0 ? arg.substr(prefix.size()) : std::string();
}

int experiment(const std::vector<std::string>& packagePaths, const std::string& casesPath, const Tools& tools) {
    std::vector<PackageFile> packages;
    for (std::size_t i = 0; i < packagePaths.size(); ++i) {
        packages.push_back(PackageFile{"experiment-" + std::to_string(i) + ".xml", readAll(packagePaths[i])});
    }
    std::vector<Case> cases;
    std::istringstream lines(readAll(casesPath));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) {
            continue;
        }
        Case c;
        c.id = "e" + std::to_string(cases.size());
        c.named = line.substr(0, tab) != "-";
        c.name = c.named ? unescaped(line.substr(0, tab)) : std::string();
        c.data = unescaped(line.substr(tab + 1));
        c.aim = "experiment";
        cases.push_back(std::move(c));
    }
    const Outcome result = run(packages, {}, cases, tools);
    if (!result.ran) {
        std::fprintf(stderr, "bench_differential: %s\n", result.failure.c_str());
        return 1;
    }
    std::fputs(result.compileLog.c_str(), stdout);
    for (const std::string& diagnostic : result.libraryDiagnostics) {
        std::printf("library: %s\n", diagnostic.c_str());
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Answer& a = result.answers[i];
        std::printf("%s %s\n", a.agrees ? "same" : "DIFF", describe(cases[i], a).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned seeds = 20;
    unsigned firstSeed = 1;
    GeneratorSizes sizes;
    sizes.types = 60;
    sizes.casesPerType = 12;
    bool all = false;
    bool printPackage = false;
    bool listKnown = false;
    Tools tools;
    tools.gioGuess = NALOUT_GIO_GUESS;
    std::vector<unsigned> seedList;
    std::vector<std::string> packagePaths;
    std::string casesPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!valueOf(arg, "--seeds").empty()) {
            seeds = static_cast<unsigned>(std::strtoul(valueOf(arg, "--seeds").c_str(), nullptr, 10));
        } else if (!valueOf(arg, "--seed-list").empty()) {
            std::istringstream list(valueOf(arg, "--seed-list"));
            for (std::string seed; std::getline(list, seed, ',');) {
                seedList.push_back(static_cast<unsigned>(std::strtoul(seed.c_str(), nullptr, 10)));
            }
        } else if (!valueOf(arg, "--first-seed").empty()) {
            firstSeed = static_cast<unsigned>(std::strtoul(valueOf(arg, "--first-seed").c_str(), nullptr, 10));
        } else if (!valueOf(arg, "--types").empty()) {
            sizes.types = static_cast<unsigned>(std::strtoul(valueOf(arg, "--types").c_str(), nullptr, 10));
        } else if (!valueOf(arg, "--cases").empty()) {
            sizes.casesPerType = static_cast<unsigned>(std::strtoul(valueOf(arg, "--cases").c_str(), nullptr, 10));
        } else if (!valueOf(arg, "--keep").empty()) {
            tools.keepIn = valueOf(arg, "--keep");
        } else if (!valueOf(arg, "--package").empty()) {
            packagePaths.push_back(valueOf(arg, "--package"));
        } else if (!valueOf(arg, "--declarations").empty()) {
            tools.declarations.push_back(valueOf(arg, "--declarations"));
        } else if (!valueOf(arg, "--cases-from").empty()) {
            casesPath = valueOf(arg, "--cases-from");
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--list-known") {
            listKnown = true;
        } else if (arg == "--print-package") {
            printPackage = true;
        } else {
            std::fprintf(stderr, "bench_differential: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (printPackage) {
        std::fputs(generate(firstSeed, sizes).packages.front().text.c_str(), stdout);
        return 0;
    }
    if (!casesPath.empty()) {
        return experiment(packagePaths, casesPath, tools);
    }
    std::string error;
    const KnownDifferences known = readKnownDifferences(NALOUT_KNOWN_DIFFERENCES, error);
    if (!error.empty()) {
        std::fprintf(stderr, "bench_differential: %s\n", error.c_str());
    }

    std::size_t total = 0;
    std::size_t same = 0;
    std::size_t sure = 0;
    std::size_t sameWhereSure = 0;
    std::size_t sameCertainty = 0;
    std::vector<std::string> certaintyDiffers;
    std::map<std::string, std::size_t> byKind;
    std::map<std::string, std::string> kindExample;
    std::map<std::string, std::size_t> groups;  // kind, then what each side answered
    std::vector<std::string> everyDifference;
    std::vector<std::string> perSeed;
    std::vector<std::string> knownLines;
    if (seedList.empty()) {
        for (unsigned seed = firstSeed; seed < firstSeed + seeds; ++seed) {
            seedList.push_back(seed);
        }
    }
    for (const unsigned seed : seedList) {
        const Generated generated = generate(seed, sizes);
        const Outcome result = run(generated, tools);
        std::string failure = result.failure;
        const std::vector<Difference> differences =
            result.ran ? explainDifferences(seed, sizes, generated, result, tools, failure) : std::vector<Difference>();
        if (!failure.empty()) {
            std::fprintf(stderr, "bench_differential: seed %u: %s\n", seed, failure.c_str());
            return 1;
        }
        for (const Answer& a : result.answers) {
            ++total;
            sure += a.gioUncertain ? 0 : 1;
            same += a.agrees ? 1 : 0;
            sameWhereSure += a.agrees && !a.gioUncertain ? 1 : 0;
            sameCertainty += a.agrees && a.oursUncertain == a.gioUncertain ? 1 : 0;
        }
        for (std::size_t i = 0; i < result.answers.size(); ++i) {
            const Answer& a = result.answers[i];
            if (a.agrees && a.oursUncertain != a.gioUncertain && certaintyDiffers.size() < 20) {
                certaintyDiffers.push_back(describe(generated.cases[i], a) +
                                           (a.oursUncertain ? " (here uncertain)" : " (here certain)"));
            }
        }
        for (const Difference& difference : differences) {
            const Case& c = generated.cases[difference.index];
            const Answer& a = result.answers[difference.index];
            const auto generic = [](const std::string& mime) {
                return mime.find("/x-dt") != std::string::npos ? mime.substr(0, mime.find('/')) + "/x-dt*" : mime;
            };
            ++byKind[difference.kind];
            kindExample.emplace(difference.kind, describe(c, a));
            ++groups[difference.kind + ": " + stepOf(a) + "; GIO " + generic(a.gio) +
                     (a.gioUncertain ? " (uncertain)" : "") + ", here " + generic(a.ours)];
            knownLines.push_back(difference.kind + " " + c.id);
            if (all) {
                everyDifference.push_back(difference.kind + ": " + describe(c, a));
            }
        }
        char line[160];
        std::snprintf(line, sizeof line,
                      "  seed %3u: %5zu cases, %5zu differ (%.2f %% the same), %zu library diagnostics", seed,
                      generated.cases.size(), differences.size(),
                      100.0 - percent(differences.size(), generated.cases.size()), result.libraryDiagnostics.size());
        perSeed.emplace_back(line);
        if (all) {
            for (const std::string& diagnostic : result.libraryDiagnostics) {
                perSeed.push_back("      library: " + diagnostic);
            }
        }
    }
    std::printf("%zu seeds from %u, %u types and %u cases a type each, with the text test's probes\n", seedList.size(),
                seedList.front(), sizes.types, sizes.casesPerType);
    std::printf("the same MIME type string: %zu of %zu cases (%.2f %%)\n", same, total, percent(same, total));
    std::printf("where GIO is certain: %zu of %zu (%.2f %%); GIO uncertain on %zu\n", sameWhereSure, sure,
                percent(sameWhereSure, sure), total - sure);
    std::printf("the same answer, certain or not as GIO is: %zu of %zu (%.2f %%)\n", sameCertainty, total,
                percent(sameCertainty, total));
    for (const std::string& line : certaintyDiffers) {
        std::printf("  not as certain: %s\n", line.c_str());
    }
    for (const std::string& line : perSeed) {
        std::printf("%s\n", line.c_str());
    }
    std::vector<std::pair<std::size_t, std::string>> sorted;
    for (const auto& kind : byKind) {
        sorted.emplace_back(kind.second, kind.first);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::printf("\ndifferences by the feature they come from, most frequent first:\n");
    for (const auto& kind : sorted) {
        std::printf("  %6zu (%.2f %%)  %s\n          e.g. %s\n", kind.first, percent(kind.first, total),
                    kind.second.c_str(), kindExample.at(kind.second).c_str());
    }
    std::printf("\nin detail (\"data\": the data alone is typed differently):\n");
    for (const auto& group : groups) {
        std::printf("  %6zu  %s\n", group.second, group.first.c_str());
    }
    if (all) {
        std::printf("\nevery difference:\n");
        for (const std::string& line : everyDifference) {
            std::printf("  %s\n", line.c_str());
        }
    }
    std::printf("\nthe test suite's list of known differences: %zu entries\n", known.classOf.size());
    if (listKnown) {
        std::printf("\nas lines of a list of known differences:\nplatform-package-bytes %llu\n",
                    fileBytes(tools.platformPackage));
        for (const std::string& line : knownLines) {
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}
