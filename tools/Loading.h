// SPDX-License-Identifier: MIT
// Where the tool's registry comes from, and what loading it told: the located
// diagnostics of every source, and their form on standard error.
#ifndef NALOTALVEN_UTTYPE_LOADING_H
#define NALOTALVEN_UTTYPE_LOADING_H

#include <memory>
#include <string>
#include <vector>

#include "NALOUTDiagnostic.h"
#include "NALOUTTypeMapping.h"

namespace uttype {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;

struct LoadedRegistry {
    std::unique_ptr<const NALO::TALVEN::UTILS::NALOUTTypeMapping> registry;
    // Every diagnostic of the load, in the order it arose.
    std::vector<NALOUTDiagnostic> diagnostics;
};

// What loading adds to standard error beside the library's own log lines (which
// the log, opened with LOG_PERROR, echoes by itself).
enum class LoadEcho {
    // libxml2's parse errors and the hint for a binary property list: the
    // diagnostics that would otherwise reach nobody.
    Explanations,
    // Nothing: the caller prints the diagnostics itself, or was asked to be quiet.
    None,
};

// The registry of `sources`, read in order (files and directories of them).
// Throws std::bad_alloc when memory runs out, also while collecting diagnostics.
LoadedRegistry loadRegistry(const std::vector<std::string>& sources, LoadEcho echo);

// Whether the diagnostic is an error (LOG_ERR and worse) rather than a warning.
bool isError(const NALOUTDiagnostic& diagnostic);

// "error" for LOG_ERR and worse, "warning" for everything milder.
const char* severityOf(const NALOUTDiagnostic& diagnostic);

// The diagnostic as compilers write theirs, so that editors jump to it:
// "PATH:LINE: SEVERITY: MESSAGE", or "PATH: SEVERITY: MESSAGE" without a line
// (and the program's name for PATH when the diagnostic names no file).
std::string locatedText(const NALOUTDiagnostic& diagnostic);

}  // namespace uttype

#endif
