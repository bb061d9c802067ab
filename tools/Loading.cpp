// SPDX-License-Identifier: MIT
#include "Loading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <new>
#include <system_error>

#include "Commands.h"

namespace uttype {
namespace {

using Origin = NALOUTDiagnostic::Origin;
using Code = NALOUTDiagnostic::Code;

// compare cuts its count to the length of text, so a text shorter than prefix compares unequal
// rather than failing.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size test must come first: for a text shorter than suffix the subtraction would wrap round
// to a huge position and compare would throw std::out_of_range.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Lines joined with single spaces, without the white space around each break.
std::string oneLine(const std::string& text) {
    // A text without a line break comes back untouched, including any white space at its ends.
    if (text.find('\n') == std::string::npos) {
        return text;
    }
    std::string line;
    std::size_t start = 0;
    // The last piece ends at text.size(), which sets start one past it and ends the loop; a
    // trailing newline only adds one empty piece.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r')) {
            ++first;
        }
        while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r')) {
            --last;
        }
        // Blank lines add nothing, so no double space arises: "a \n\n  b" becomes "a b".
        if (last > first) {
            // The first line keeps its leading white space, as a message written
            // on one line would.
            line += (line.empty() ? text.substr(start, last - start) : " " + text.substr(first, last - first));
        }
        start = end + 1;
    }
    return line;
}

// The undeclared parent's log line says "Warning:" after the severity and names
// the type in parentheses; said plainly for people instead.
std::string plainMessage(const NALOUTDiagnostic& diagnostic) {
    // Without a subject there is no type to name, so the message stays as it came.
    if (diagnostic.code == Code::UndeclaredParent && !diagnostic.subject.empty()) {
        return "conforms to " + diagnostic.subject + ", which no source declares";
    }
    return diagnostic.message;
}

}  // namespace

void showOnStandardError(const NALOUTDiagnostic& diagnostic, LoadEcho echo) {
    const bool isBinaryNote = diagnostic.code == Code::BinaryPropertyList;
    // The binary property list note is the one lint note let through. Logged lines pass only for
    // Located, since with BesideTheLog the log has already echoed them. LoadEcho::None is not
    // tested here and would still print some diagnostics, so callers check for it before calling.
    if ((diagnostic.origin == Origin::Lint && !isBinaryNote) ||
        (diagnostic.origin == Origin::Logged && echo != LoadEcho::Located)) {
        return;
    }
    std::cerr << kProgram << ": " << locatedText(diagnostic);
    if (isBinaryNote) {
        // libxml2 only says "Start tag expected": say what the file is, and what
        // turns it into one the library reads.
        std::cerr << " (plistutil -i " << diagnostic.path << " -o FILE.xml converts it)";
    }
    std::cerr << '\n';
}

namespace {

// The entries of a directory but "." and ".."; 0 when it cannot be listed.
std::size_t entriesOf(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            ++count;
        }
    }
    closedir(listing);
    return count;
}

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// examined does not.
bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether the report is of the source itself or of a file in it.
bool reportsOn(const NALOUTSourceReport& report, const std::string& source) {
    // The closing slash keeps neighbours apart: the source "/etc/types" must not claim a report on
    // "/etc/types-old/a.xml".
    const std::string inside = endsWith(source, "/") ? source : source + "/";
    return report.path == source || startsWith(report.path, inside);
}

// A directory source that gave no file at all reads nothing, silently: empty,
// or its files named otherwise than *.xml and *.plist (a typo, the wrong
// directory). Warned about, as check's lint notes are.
std::vector<NALOUTDiagnostic> sourceWarnings(const NALO::TALVEN::UTILS::NALOUTTypeMapping& registry,
                                             const std::vector<std::string>& sources, const SourceNames& names) {
    std::vector<NALOUTDiagnostic> warnings;
    if (names.system) {
        return warnings;
    }
    const auto& reports = registry.getSourceReports();
    for (const std::string& source : sources) {
        // Only directories can silently give nothing here; a source that is a file, or does not
        // exist, is left to the reports of the load.
        if (!isDirectory(source)) {
            continue;
        }
        // The load's reports decide, not a listing of the directory. A file that failed to load
        // still counts as given, and so does a report on the directory itself, so neither gets a
        // second message here.
        bool gaveAFile = false;
        for (const NALOUTSourceReport& report : reports) {
            gaveAFile = gaveAFile || reportsOn(report, source);
        }
        if (gaveAFile) {
            continue;
        }
        NALOUTDiagnostic warning;
        warning.origin = Origin::Lint;
        warning.priority = LOG_WARNING;
        warning.code = Code::NoDeclarations;
        warning.path = names.shown(source);
        const std::size_t others = entriesOf(source);
        warning.message = others == 0 ? "empty directory: no declaration file read"
                                      : "no *.xml or *.plist file in this directory (" + std::to_string(others) +
                                            (others == 1 ? " entry" : " entries") +
                                            " with other names): no declaration file read";
        warnings.push_back(std::move(warning));
    }
    return warnings;
}

}  // namespace

std::string SourceNames::shown(const std::string& path) const {
    // The test for an empty temporaryCopy matters: without it a diagnostic with no path would
    // equal the empty name and be shown as standard input.
    return !temporaryCopy.empty() && path == temporaryCopy ? std::string(kStandardInputName) : path;
}

std::string SourceNames::shownInText(std::string text) const {
    // An empty search string matches at every position, so without this return the loop below
    // would insert the name without end.
    if (temporaryCopy.empty()) {
        return text;
    }
    const std::string name = kStandardInputName;
    for (std::size_t at = text.find(temporaryCopy); at != std::string::npos;
         at = text.find(temporaryCopy, at + name.size())) {
        // The next search starts behind the inserted name, so replaced text is never searched
        // again.
        text.replace(at, temporaryCopy.size(), name);
    }
    return text;
}

LoadedRegistry loadRegistry(const std::vector<std::string>& sources, const SourceNames& names, LoadEcho echo) {
    LoadedRegistry loaded;
    // The observer must not throw: a failure to keep a diagnostic is carried out
    // of the load instead.
    bool exhausted = false;
    // Names are replaced before anything is shown or kept, so standard error and the stored
    // diagnostics agree and neither mentions the temporary copy.
    auto observe = [&loaded, &exhausted, &names, echo](const NALOUTDiagnostic& diagnostic) {
        try {
            NALOUTDiagnostic named = diagnostic;
            named.path = names.shown(diagnostic.path);
            named.message = names.shownInText(diagnostic.message);
            if (echo != LoadEcho::None) {
                showOnStandardError(named, echo);
            }
            loaded.diagnostics.push_back(std::move(named));
        } catch (const std::bad_alloc&) {
            // Only remembered here; the diagnostics are then incomplete, and the check after the
            // constructor turns that into the exception the caller expects.
            exhausted = true;
        }
    };
    loaded.registry = std::make_unique<const NALOUTTypeMapping>(sources, observe);
    if (exhausted) {
        throw std::bad_alloc();
    }
    // These are written directly rather than through showOnStandardError, which drops notes of
    // lint origin such as these. They are added after the load's own diagnostics, an order that
    // LoadedRegistry promises.
    for (NALOUTDiagnostic& warning : sourceWarnings(*loaded.registry, sources, names)) {
        if (echo != LoadEcho::None) {
            std::cerr << kProgram << ": " << locatedText(warning) << '\n';
        }
        loaded.diagnostics.push_back(std::move(warning));
    }
    return loaded;
}

Loaded load(const LoadPlan& plan) {
    using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
    Loaded loaded;
    const bool system = plan.named.empty();
    loaded.sources = system ? NALOUTTypeMapping::systemSources() : plan.named;
    if (plan.answersFrom == AnswersFrom::ItsOwnLoad) {
        return loaded;
    }
    const bool standardInputRead = !plan.names.temporaryCopy.empty();
    const bool cacheNamed = !plan.cache.empty();
    if (plan.answersFrom == AnswersFrom::Engine && standardInputRead && cacheNamed && !plan.quiet) {
        std::cerr << kProgram << ": " << plan.cache
                  << ": warning: a compiled type database is not used with --file -: standard input is read "
                     "afresh\n";
    }
    if (plan.answersFrom == AnswersFrom::Engine && !standardInputRead && (cacheNamed || system)) {
        // Also told, should a query find the database damaged, what reading the
        // sources then tells.
        const LoadEcho echo = plan.echo;
        const bool quiet = plan.quiet;
        const auto sayWhy = [cacheNamed, echo, quiet](const NALOUTDiagnostic& diagnostic) {
            if (diagnostic.origin != Origin::Database) {
                if (echo != LoadEcho::None) {
                    showOnStandardError(diagnostic, echo);
                }
            } else if (cacheNamed && !quiet) {
                std::cerr << kProgram << ": " << locatedText(diagnostic) << "; reading the sources\n";
            }
        };
        // The system's sources without --cache: the system database when it
        // answers, else the library's per-user one (read and compiled now when
        // it does not answer either), as any program opening them gets.
        loaded.types = system && !cacheNamed
                           ? NALOUTTypeDatabase::openCached(nullptr, NALOUTTypeDatabase::systemPath(), sayWhy)
                           : NALOUTTypeDatabase::open(cacheNamed ? plan.cache : NALOUTTypeDatabase::systemPath(),
                                                      system ? nullptr : &plan.named, sayWhy);
        if (loaded.types) {
            loaded.reports = loaded.types->getSourceReports();
            return loaded;
        }
    }
    LoadedRegistry read = loadRegistry(loaded.sources, plan.names, plan.echo);
    loaded.diagnostics = std::move(read.diagnostics);
    loaded.reports = read.registry->getSourceReports();
    if (plan.answersFrom == AnswersFrom::Engine) {
        // The registry linked into the table that the queries walk.
        loaded.types = NALOUTTypeDatabase::of(*read.registry);
    } else {
        loaded.registry = std::move(read.registry);
    }
    return loaded;
}

bool checkDefaultFile(const Loaded& loaded, const SourceNames& names, bool quiet) {
    if (!names.system) {
        return true;
    }
    const std::string defaultFile = NALOUTTypeMapping::systemSourcePlaces()[kDefaultFilePlace];
    // A default file that was read but failed to load is not missing; its own diagnostics tell of
    // it. Only a report with read set counts as present.
    const bool missing =
        std::none_of(loaded.reports.begin(), loaded.reports.end(),
                     [&](const NALOUTSourceReport& report) { return report.read && report.path == defaultFile; });
    if (!missing) {
        return true;
    }
    constexpr char kWhereDeclarationsComeFrom[] =
        "install the nalotalven-data package, or name a file with --file (in the source tree: --file "
        "data/uttype.xml)";
    const bool anyLoaded = std::any_of(loaded.reports.begin(), loaded.reports.end(),
                                       [](const NALOUTSourceReport& report) { return report.loaded; });
    // This message ignores quiet, because the caller gets false and the user would otherwise see
    // no reason.
    if (!anyLoaded) {
        // Not an unknown type: there is nothing to know types from.
        std::cerr << kProgram << ": no type declarations to answer from: " << defaultFile << " is not there; "
                  << kWhereDeclarationsComeFrom << "\n";
        return false;
    }
    if (!quiet) {
        // The platform's MIME packages loaded, but none of the declared types
        // (public.image, public.jpeg, ...) that the answers are usually about.
        std::cerr << kProgram << ": warning: " << defaultFile
                  << " is not there: answering from the other system sources alone; " << kWhereDeclarationsComeFrom
                  << "\n";
    }
    return true;
}

// Both flags can be set at once, when one file loads and another fails; with no reports at all
// both stay false.
SourcesOutcome outcomeOf(const std::vector<NALOUTSourceReport>& reports, const std::vector<std::string>& named) {
    SourcesOutcome outcome;
    for (const NALOUTSourceReport& report : reports) {
        outcome.anyLoaded = outcome.anyLoaded || report.loaded;
        outcome.anyFailed = outcome.anyFailed || !report.loaded;
    }
    for (const std::string& source : named) {
        for (const NALOUTSourceReport& report : reports) {
            // Only a report on the named source itself matters here. A broken file inside a named
            // directory sets anyFailed above but does not make the directory unusable.
            if (report.path != source || report.loaded) {
                continue;
            }
            if (!report.read) {
                // Missing, or a directory that cannot be listed.
                outcome.namedUnusable = true;
            } else {
                // Read and failed: malformed, or it could not be opened at all.
                const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                // The open is only a probe: a malformed file opens and leaves namedUnusable false,
                // while one without read permission sets it. O_NONBLOCK keeps the probe from
                // waiting on a FIFO that has no writer.
                if (fd < 0) {
                    outcome.namedUnusable = true;
                } else {
                    close(fd);
                }
            }
        }
    }
    return outcome;
}

std::string locatedText(const NALOUTDiagnostic& diagnostic) {
    std::string text = diagnostic.path.empty() ? std::string(kProgram) : diagnostic.path;
    if (diagnostic.line > 0) {
        text += ":" + std::to_string(diagnostic.line);
    }
    return text + ": " + severityOf(diagnostic) + ": " + oneLine(plainMessage(diagnostic));
}

StandardInputCopy::StandardInputCopy() {
    // Closed, its number would go to the copy itself.
    if (fcntl(STDIN_FILENO, F_GETFD) < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot read standard input");
    }
    const char* directory = std::getenv("TMPDIR");
    std::string templ = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") +
                        "/nalotalven-uttype-stdin.XXXXXX";
    const int fd = mkstemp(&templ[0]);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make a copy of standard input");
    }
    copyPath = templ;
    char buffer[65536];
    for (;;) {
        const ssize_t n = readRetrying(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            const int error = errno;
            close(fd);
            unlink(copyPath.c_str());
            throw std::system_error(error, std::generic_category(), "cannot read standard input");
        }
        const int error = NALO::TALVEN::UTILS::detail::writeAll(fd, buffer, static_cast<std::size_t>(n));
        if (error != 0) {
            close(fd);
            unlink(copyPath.c_str());
            throw std::system_error(error, std::generic_category(), "cannot make a copy of standard input");
        }
    }
    if (close(fd) != 0) {
        const int error = errno;
        unlink(copyPath.c_str());
        throw std::system_error(error, std::generic_category(), "cannot make a copy of standard input");
    }
}

// The result of unlink is ignored, so a file that is already gone does no harm. Whoever uses
// path() must finish reading before this object goes.
StandardInputCopy::~StandardInputCopy() {
    unlink(copyPath.c_str());
}

}  // namespace uttype
