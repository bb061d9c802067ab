// SPDX-License-Identifier: MIT
// Where a command's types come from (a fresh compiled database, or the sources
// read), and what loading them told: the located diagnostics of every source,
// their form on standard error, and what the load means for a query's exit
// status.
#ifndef NALOTALVEN_UTTYPE_LOADING_H
#define NALOTALVEN_UTTYPE_LOADING_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "NALOUTDiagnostic.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"
#include "base/NALOUTDiagnosticText.h"
#include "base/NALOUTRetrying.h"

namespace uttype {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTSourceReport;

// The places of the system's sources in NALOUTTypeMapping::systemSourcePlaces(),
// whose order the library documents.
enum SystemPlace : std::size_t { kPackagePlace, kLocalPackagePlace, kDefaultFilePlace, kDropInPlace, kLocalPlace };

// The name standard input goes by in diagnostics and in check's file lines when
// it is read as a source ("--file -").
constexpr char kStandardInputName[] = "<stdin>";

// A source as the tool names it to people: the library reads standard input from
// a temporary copy, whose name means nothing to them.
struct SourceNames {
    std::string temporaryCopy;  // of standard input; empty when it is not read
    // The system's sources rather than those named with --file: their directories
    // may well be empty (no package has installed a file yet), which is no
    // mistake to warn about.
    bool system = false;

    // path, or kStandardInputName for the copy.
    std::string shown(const std::string& path) const;
    // text with every occurrence of the copy's name replaced by kStandardInputName.
    std::string shownInText(std::string text) const;
};

struct LoadedRegistry {
    std::unique_ptr<const NALO::TALVEN::UTILS::NALOUTTypeMapping> registry;
    // Every diagnostic of the load, in the order it arose, its paths as people
    // know them (see SourceNames); then the tool's own warnings about the sources
    // (a directory source without declaration files).
    std::vector<NALOUTDiagnostic> diagnostics;
};

// What loading writes to standard error.
enum class LoadEcho {
    // Every diagnostic of the load that a query's user needs, located as check
    // prints it, one line each: the library's own lines, libxml2's errors and
    // warnings, the hint for a binary property list, and the tool's warnings
    // about the sources. The replacement and empty-file notes are check's alone.
    Located,
    // As Located, but without the library's own lines, which the log, opened
    // with LOG_PERROR, echoes itself (--syslog).
    BesideTheLog,
    // Nothing: the caller prints the diagnostics itself, or was asked to be quiet.
    None,
};

// A query's line on standard error for a diagnostic of a load, as echo has it
// (Located or BesideTheLog), or nothing for the notes that only check reports.
void showOnStandardError(const NALOUTDiagnostic& diagnostic, LoadEcho echo);

// The registry of `sources`, read in order (files and directories of them).
// Throws std::bad_alloc when memory runs out, also while collecting diagnostics.
LoadedRegistry loadRegistry(const std::vector<std::string>& sources, const SourceNames& names, LoadEcho echo);

// What a command answers from.
enum class AnswersFrom {
    // The query engine: a fresh compiled database (the one --cache names, or
    // without --file the system's), else the sources read and linked into the
    // same table.
    Engine,
    // The records of the sources read (check, inspect).
    Records,
    // Nothing the tool loads: the command reads the sources itself (compile).
    ItsOwnLoad,
};

// What a command asks to be loaded, from its table entry and the options given.
struct LoadPlan {
    AnswersFrom answersFrom;
    std::vector<std::string> named;  // the --file sources, standard input as its copy; empty: the system's
    const SourceNames& names;
    std::string cache;  // --cache, or empty
    LoadEcho echo;
    bool quiet;
};

struct Loaded {
    std::unique_ptr<const NALO::TALVEN::UTILS::NALOUTTypeDatabase> types;    // AnswersFrom::Engine
    std::unique_ptr<const NALO::TALVEN::UTILS::NALOUTTypeMapping> registry;  // AnswersFrom::Records
    std::vector<NALOUTDiagnostic> diagnostics;  // as LoadedRegistry's (none when a database answers)
    std::vector<NALOUTSourceReport> reports;    // what each source gave (none for ItsOwnLoad)
    std::vector<std::string> sources;           // as read: the system's resolved
};

// Loads what the plan asks for. Why a database named with --cache is not used is
// said on standard error (unless quiet); the system's may simply not be compiled
// yet. Throws std::bad_alloc.
Loaded load(const LoadPlan& plan);

// For a query over the system sources: false (after saying so) when the default
// declaration file is missing and nothing loaded; a warning when it is missing
// and the platform's packages loaded (unless quiet).
bool checkDefaultFile(const Loaded& loaded, const SourceNames& names, bool quiet);

// What the sources gave, for the exit status of a query.
struct SourcesOutcome {
    bool anyLoaded = false;      // at least one file was read and kept
    bool anyFailed = false;      // a file failed to load, or a source or entry was skipped
    bool namedUnusable = false;  // a --file source does not exist or cannot be opened
};

// `reports` are the load's source reports; `named` the sources given with --file
// (empty for the system's sources).
SourcesOutcome outcomeOf(const std::vector<NALOUTSourceReport>& reports, const std::vector<std::string>& named);

using NALO::TALVEN::UTILS::detail::isError;
using NALO::TALVEN::UTILS::detail::severityOf;

// The diagnostic as compilers write theirs, so that editors jump to it:
// "PATH:LINE: SEVERITY: MESSAGE", or "PATH: SEVERITY: MESSAGE" without a line
// (and the program's name for PATH when the diagnostic names no file). Always
// one line: a message of several lines (libxml2 writes some) is joined with
// single spaces.
std::string locatedText(const NALOUTDiagnostic& diagnostic);

// Standard input read whole into a temporary file, for the library to read as
// a declaration file; the file is removed when this goes. Throws
// std::system_error when standard input cannot be read or the copy not written.
class StandardInputCopy {
  public:
    StandardInputCopy();
    ~StandardInputCopy();
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    const std::string& path() const { return copyPath; }

  private:
    std::string copyPath;
};

using NALO::TALVEN::UTILS::detail::readFully;
using NALO::TALVEN::UTILS::detail::readRetrying;

}  // namespace uttype

#endif
