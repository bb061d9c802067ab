// SPDX-License-Identifier: MIT
// What the tool's commands share: what a command works on, its exit statuses, and
// the run functions the command table in nalotalven-uttype.cpp names.
#ifndef NALOTALVEN_UTTYPE_COMMANDS_H
#define NALOTALVEN_UTTYPE_COMMANDS_H

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "Loading.h"
#include "NALOUTDiagnostic.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"

namespace uttype {

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

constexpr char kProgram[] = "nalotalven-uttype";

// As grep has them: a script can tell a negative answer from trouble.
constexpr int kExitOk = 0;  // success, a yes, a clean file
constexpr int kExitNo = 1;  // a negative answer (unknown type, no type, no conformance, diagnostics)
// usage error, a --file source missing or unreadable or no source loaded
// (queries; with --strict any source not loaded), write error
constexpr int kExitTrouble = 2;

// tree's depth without --depth: every level.
constexpr std::size_t kEveryLevel = std::numeric_limits<std::size_t>::max();

// What a command works on: for the queries, the types to answer from (a compiled
// database, or the registry read from the sources linked into the same table;
// null for the other commands), the registry read from the sources (null when a
// compiled database answers; check and inspect always have it), what
// loading told (every diagnostic, in order), the names its sources go by, the
// operands after the command's name, and the options that shape its answer (each
// taken only by the commands it applies to).
struct Invocation {
    const NALOUTTypeDatabase* types;
    const NALOUTTypeMapping* registry;
    const std::vector<NALOUTDiagnostic>& diagnostics;
    const SourceNames& names;
    const std::vector<std::string>& operands;
    bool json;
    bool unique;                              // exts: the extension set instead of the collection
    std::size_t depth;                        // tree: levels below TYPE, kEveryLevel for all
    bool mime;                                // type-of: the preferred MIME type instead of the types
    const std::vector<std::string>& sources;  // as read, the system's resolved
    const std::string& output;                // compile: the database to write; empty for the system's
    LoadEcho echo;                            // compile: how its load's diagnostics are shown
    // desc: the languages of the descriptions (--lang, else the environment's).
    const std::vector<std::string>& languages;
    const std::string& cache;  // status: the database to describe; empty for the system's
};

void reportUnknownType(const std::string& id);
// The non-empty own extensions of the type stored under id (not its children's),
// separated by single spaces; empty for an id that is not stored.
std::string ownExtensions(const NALOUTTypeDatabase& types, const std::string& id);

// QueryCommands.cpp
// Appends to names each name of the list at path ("-": standard input), ended by
// `end` (a newline or NUL; the last name may lack it). Throws std::system_error
// when the list cannot be opened or read.
void readNameList(const std::string& path, char end, std::vector<std::string>& names);
int runExts(const Invocation& call);
int runDesc(const Invocation& call);
int runConforms(const Invocation& call);
int runTypeOf(const Invocation& call);
int runInspect(const Invocation& call);
int runMime(const Invocation& call);
int runTypeOfMime(const Invocation& call);
// TreeCommand.cpp
int runTree(const Invocation& call);
// GraphCommand.cpp
int runGraph(const Invocation& call);
// ListCommand.cpp
int runList(const Invocation& call);
// CheckCommand.cpp
int runCheck(const Invocation& call);
// CompileCommand.cpp
int runCompile(const Invocation& call);
// IdentifyCommand.cpp
int runIdentify(const Invocation& call);
// StatusCommand.cpp
int runStatus(const Invocation& call);

}  // namespace uttype

#endif
