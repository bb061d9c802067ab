// SPDX-License-Identifier: MIT
// The platform's MIME database read as types, measured against GIO over the file
// names of this machine: every name under /usr, /etc, /opt and /var/lib is typed by
// name by g_content_type_guess and here. Reports how many of the names GIO answers
// are answered here (coverage); how often the two agree where both answer, by type
// (the first type getRankedTypesForFileName gives claims GIO's MIME type, aliases
// folded through GIO) and strictly (getMimeTypeForFileName's string is GIO's,
// what a program comparing with a .desktop file's MimeType= list sees); the most
// frequent differences; what reading the packages costs; and the cost per name of
// the ranked lookup and the MIME type of a name, through the registry and through
// a compiled database, beside g_content_type_guess, best of 5 passes over every
// name.
//
// Usage: bench_mime_corpus [DECLARATION-FILE] (default: the shipped one). Reports
// figures; it passes or fails nothing.
#include <ftw.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

// The nftw callback takes no user argument, so collect reaches its map through this pointer. main
// must point it at a live map before the first walk, since collect dereferences it unchecked. Each
// key is a bare file name, each value the number of paths that carry it.
std::unordered_map<std::string, std::size_t>* corpus = nullptr;

// Counts one path under its last component, which starts at where->base. The three directory kinds
// are skipped; everything else counts, including symbolic links, which FTW_PHYS reports under
// their own names.
int collect(const char* path, const struct stat*, int kind, struct FTW* where) {
    if (kind != FTW_D && kind != FTW_DNR && kind != FTW_DP) {
        ++(*corpus)[std::string(path + where->base)];
    }
    // Any value other than 0 would end the walk early.
    return 0;
}

// Passing null data with length 0 makes GIO judge by the name alone. The returned string belongs
// to the caller, so it is copied before g_free; a null result becomes an empty string, which main
// counts as no answer.
std::string guessByName(const std::string& name) {
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    std::string result = type != nullptr ? type : "";
    g_free(type);
    return result;
}

// Brings a MIME type to the form GIO itself would answer with, so that an alias and its canonical
// name compare equal. A type for which GIO returns null is kept as it came.
std::string folded(const std::string& mimeType) {
    gchar* type = g_content_type_from_mime_type(mimeType.c_str());
    std::string result = type != nullptr ? type : mimeType;
    g_free(type);
    return result;
}

// Builds a fresh registry in every run, because a used one would already have its index. Teardown
// falls outside the measurement, as the time is taken before the registry leaves scope. runs must
// be at least 1; with 11, the median is element 5 of the sorted times.
double millisecondsToLoad(const std::vector<std::string>& sources, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const NALOUTTypeMapping registry(sources);
        // The first ranked lookup builds the file-name index: part of the cost of use.
        registry.getRankedTypesForFileName("x.txt");
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Gives the grouping key for the difference lists: "archive.tar.gz" yields ".gz", while "README"
// and ".bashrc" yield the whole name, since a leading dot alone starts no extension.
std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(dot);
}

// Holds the counts for one way of weighing names. bothStrings is counted apart from bothAnswered:
// it rests on getMimeTypeForFileName, not on the ranked types, so the two shares have different
// denominators.
struct Tally {
    std::size_t names = 0;
    std::size_t gioAnswered = 0;
    std::size_t oursAnswered = 0;
    std::size_t bothAnswered = 0;
    std::size_t agree = 0;
    std::size_t onlyOurs = 0;
    std::size_t bothStrings = 0;  // both give a MIME type string
    std::size_t sameString = 0;
};

// The floor of 1 on the divisor makes 0 of 0 print as 0.00 % instead of dividing by zero.
double percent(std::size_t part, std::size_t whole) {
    return 100.0 * static_cast<double>(part) / static_cast<double>(std::max<std::size_t>(1, whole));
}

void print(const char* what, const Tally& t) {
    std::printf(
        "%s: %zu names; GIO answers %zu, this library %zu; of GIO's answered, answered here %zu (%.2f %%); "
        "both answer %zu, the same type %zu (%.2f %%); answered here only %zu; "
        "the same MIME type string %zu of %zu (%.2f %%)\n",
        what, t.names, t.gioAnswered, t.oursAnswered, t.bothAnswered, percent(t.bothAnswered, t.gioAnswered),
        t.bothAnswered, t.agree, percent(t.agree, t.bothAnswered), t.onlyOurs, t.sameString, t.bothStrings,
        percent(t.sameString, t.bothStrings));
}

// The best of 5 passes over every name, in ns per name.
template <typename Lookup>
double nanosecondsPerName(const std::vector<std::string>& names, Lookup lookup) {
    // The fastest pass is kept because interruptions and cold caches only add time. The pass == 0
    // test lets the first result replace this starting 0, which no later time could undercut.
    double best = 0;
    for (int pass = 0; pass < 5; ++pass) {
        std::size_t answered = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& name : names) {
            answered += lookup(name) ? 1 : 0;
        }
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                          static_cast<double>(names.size());
        best = pass == 0 || ns < best ? ns : best;
        // Reading the count here also keeps the lookup results in use, so the timed loop has an
        // observable effect.
        if (answered == 0) {
            std::printf("(nothing answered)\n");
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string declarations = argc > 1 ? argv[1] : NALOUT_SHIPPED_DATA_FILE;
    const std::vector<std::string> sources{"/usr/share/mime/packages", declarations};

    std::unordered_map<std::string, std::size_t> names;
    corpus = &names;
    for (const char* root : {"/usr", "/etc", "/opt", "/var/lib"}) {
        // At most 64 directories are held open at once. FTW_PHYS leaves symbolic links unfollowed,
        // so a linked tree is not counted again through its link and a link cycle cannot trap the
        // walk.
        nftw(root, collect, 64, FTW_PHYS);
    }

    const NALOUTTypeMapping registry(sources);
    Tally distinct;
    Tally paths;
    std::map<std::string, std::size_t> missed;
    std::map<std::string, std::size_t> differ;
    std::map<std::string, std::string> differExample;
    std::map<std::string, std::size_t> differStrings;
    std::map<std::string, std::string> differStringExample;
    for (const auto& entry : names) {
        const std::string& name = entry.first;
        const std::string gio = guessByName(name);
        // GIO gives application/octet-stream to names it does not recognise, so that reply counts
        // as no answer.
        const bool gioAnswers = !gio.empty() && gio != "application/octet-stream";
        const std::vector<std::string> ranked = registry.getRankedTypesForFileName(name);
        const bool oursAnswers = !ranked.empty();
        bool agree = false;
        std::string ours;
        if (oursAnswers) {
            ours = ranked.front();
            // Only the first ranked type is judged, and one match among its MIME types is enough.
            // A type without MIME types therefore counts as a disagreement whenever GIO answers.
            for (const std::string& mimeType : registry.getTypeMimeTypes(ranked.front())) {
                agree = agree || folded(mimeType) == gio;
            }
        }
        const std::string mimeType = registry.getMimeTypeForFileName(name);
        const bool bothStrings = gioAnswers && !mimeType.empty();
        const bool sameString = bothStrings && mimeType == gio;
        if (bothStrings && !sameString) {
            // Names with the same extension and the same pair of answers share one key and so one
            // line of the report. emplace keeps the first name met as the example.
            const std::string key = extensionOf(name) + ": GIO " + gio + ", here " + mimeType;
            ++differStrings[key];
            differStringExample.emplace(key, name);
        }
        for (Tally* t : {&distinct, &paths}) {
            // A name found on 40 paths adds 1 to each matching count in distinct and 40 in paths.
            const std::size_t weight = t == &paths ? entry.second : 1;
            t->bothStrings += bothStrings ? weight : 0;
            t->sameString += sameString ? weight : 0;
            t->names += weight;
            t->gioAnswered += gioAnswers ? weight : 0;
            t->oursAnswered += oursAnswers ? weight : 0;
            t->bothAnswered += gioAnswers && oursAnswers ? weight : 0;
            t->agree += gioAnswers && oursAnswers && agree ? weight : 0;
            t->onlyOurs += !gioAnswers && oursAnswers ? weight : 0;
        }
        // These lists count distinct names, unweighted by paths. Names GIO leaves unanswered enter
        // neither list; they show up only in onlyOurs.
        if (gioAnswers && !oursAnswers) {
            ++missed[extensionOf(name) + " (" + gio + ")"];
        } else if (gioAnswers && !agree) {
            // Here the right-hand side is the identifier of the first ranked type, whereas
            // differStrings shows a MIME type.
            const std::string key = extensionOf(name) + ": GIO " + gio + ", here " + ours;
            ++differ[key];
            differExample.emplace(key, name);
        }
    }
    print("distinct file names", distinct);
    print("paths", paths);

    auto top = [](const std::map<std::string, std::size_t>& counts, const char* title,
                  const std::map<std::string, std::string>* examples) {
        std::vector<std::pair<std::size_t, std::string>> sorted;
        for (const auto& c : counts) {
            sorted.emplace_back(c.second, c.first);
        }
        // With the count first in each pair, sorting through reverse iterators puts the largest
        // count on top; equal counts come in descending order of their text.
        std::sort(sorted.rbegin(), sorted.rend());
        std::printf("\n%s (distinct names, most frequent first):\n", title);
        for (std::size_t i = 0; i < sorted.size() && i < 25; ++i) {
            std::printf("  %6zu  %s", sorted[i].first, sorted[i].second.c_str());
            if (examples != nullptr) {
                // at() requires an example for every key, which holds because each counter and its
                // example map are filled together.
                std::printf("  e.g. %s", examples->at(sorted[i].second).c_str());
            }
            std::printf("\n");
        }
    };
    top(missed, "answered by GIO only", nullptr);
    top(differ, "answered with another type", &differExample);
    top(differStrings, "answered with another MIME type string", &differStringExample);

    std::printf("\nload, median of 11 (construction and the first ranked lookup):\n");
    std::printf("  /usr/share/mime/packages alone: %.1f ms\n", millisecondsToLoad({"/usr/share/mime/packages"}, 11));
    std::printf("  packages and declarations:      %.1f ms\n", millisecondsToLoad(sources, 11));
    std::printf("  declarations alone:             %.1f ms\n", millisecondsToLoad({declarations}, 11));
    std::printf("  types: %zu\n", registry.getTypes().size());

    // The lookups themselves, over the whole corpus (tables already built).
    std::vector<std::string> all;
    // Copying the names into a vector gives every lookup the same order and keeps hash map
    // traversal out of the timings.
    for (const auto& entry : names) {
        all.push_back(entry.first);
    }
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char directory[] = "/tmp/nalout-corpus-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string database = std::string(directory) + "/uttype.db";
    if (NALOUTTypeDatabase::compile(&sources, database) < 0) {
        std::perror("compile");
        return 1;
    }
    const std::unique_ptr<NALOUTTypeDatabase> compiled = NALOUTTypeDatabase::open(database, &sources);
    // The file goes first because rmdir removes only an empty directory. Both go before the check
    // below, so a failed open leaves nothing behind either.
    unlink(database.c_str());
    rmdir(directory);
    if (!compiled) {
        std::printf("the compiled database is not fresh\n");
        return 1;
    }
    registry.getRankedTypesForFileName("warm.up");
    // Measured before the others because report divides by it. Allocating and freeing GIO's string
    // is part of the time, just as the lookups below include building and destroying their
    // results.
    const double gio = nanosecondsPerName(all, [](const std::string& name) {
        gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
        const bool answered = type != nullptr;
        g_free(type);
        return answered;
    });
    const auto report = [&](const char* what, double ns) {
        // A lookup of 300 ns against 1200 ns for GIO prints 0.25; values below 1 are faster than
        // GIO.
        std::printf("  %-55s %7.1f ns  %5.2f x GIO's time\n", what, ns, ns / gio);
    };
    std::printf("\nper name, best of 5 passes over the %zu names:\n", all.size());
    report("g_content_type_guess (GIO, by name)", gio);
    report("getRankedTypesForFileName, registry", nanosecondsPerName(all, [&](const std::string& name) {
               return !registry.getRankedTypesForFileName(name).empty();
           }));
    report("getRankedTypesForFileName, compiled database", nanosecondsPerName(all, [&](const std::string& name) {
               return !compiled->getRankedTypesForFileName(name).empty();
           }));
    report("getMimeTypeForFileName, registry", nanosecondsPerName(all, [&](const std::string& name) {
               return !registry.getMimeTypeForFileName(name).empty();
           }));
    report("getMimeTypeForFileName, compiled database", nanosecondsPerName(all, [&](const std::string& name) {
               return !compiled->getMimeTypeForFileName(name).empty();
           }));
    report("getTypesForFileName (extensions alone), registry", nanosecondsPerName(all, [&](const std::string& name) {
               return !registry.getTypesForFileName(name).empty();
           }));
    return 0;
}
