// SPDX-License-Identifier: MIT
// What the tool's commands share: what a command works on, its exit statuses, and
// the run functions the command table in nalotalven-uttype.cpp names.
#ifndef NALOTALVEN_UTTYPE_COMMANDS_H
#define NALOTALVEN_UTTYPE_COMMANDS_H

#include <cstddef>
#include <limits>
#include <stdexcept>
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
    // type-of, identify, list: a NUL byte ends each name and each answer instead
    // of the tab and the newline (--print0).
    bool print0;
    // The operands from this index on came from a --files-from list: names of
    // files, never identify's '-' for standard input.
    std::size_t listedFrom;
    // identify: each FILE's character encoding instead of its types, or with
    // mime after its MIME type (--encoding).
    bool encoding;
    // status: only what opening checks (--quick), not every block of the file.
    bool quick;
};

void reportUnknownType(const std::string& id);
// One answer of type-of or identify: the name, a tab, the answer and a newline, or
// with --print0 each of the two ended by a NUL byte.
void printRecord(const Invocation& call, const std::string& name, const std::string& answer);
// The non-empty own extensions of the type stored under id (not its children's),
// in order; none for an id that is not stored.
std::vector<std::string> ownExtensionList(const NALOUTTypeDatabase& types, const std::string& id);
// The same separated by single spaces.
std::string ownExtensions(const NALOUTTypeDatabase& types, const std::string& id);

// A --files-from list that is not read: what stands at its path is neither a
// regular file nor a pipe (a directory, a device, a socket). what() says what it is.
class NameListRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// QueryCommands.cpp
// Appends to names each name of the list at path ("-": standard input), ended by
// `end` (a newline or NUL; the last name may lack it). A list named by its path is
// a regular file or a FIFO (a shell's <(...) included): it is opened without
// blocking, so a FIFO that no writer holds reads as an empty list instead of
// waiting for one, and anything else is refused unopened, or if it changed
// between the look and the open, unread. Throws std::system_error when the list
// cannot be opened or read, NameListRefused for what is not a list.
void readNameList(const std::string& path, char end, std::vector<std::string>& names);
int runExts(const Invocation& call);
int runDesc(const Invocation& call);
int runConforms(const Invocation& call);
int runTypeOf(const Invocation& call);
int runInspect(const Invocation& call);
int runMime(const Invocation& call);
int runIcon(const Invocation& call);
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
