// SPDX-License-Identifier: MIT
// What the tool's commands share: what a command works on, its exit statuses, and
// the run functions the command table in nalotalven-uttype.cpp names.
#ifndef NALOTALVEN_UTTYPE_COMMANDS_H
#define NALOTALVEN_UTTYPE_COMMANDS_H

#include <string>
#include <vector>

#include "NALOUTTypeMapping.h"

namespace uttype {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;

constexpr char kProgram[] = "nalotalven-uttype";

// As grep has them: a script can tell a negative answer from trouble.
constexpr int kExitOk = 0;       // success, a yes, a clean file
constexpr int kExitNo = 1;       // a negative answer (unknown type, no type, no conformance, warnings)
constexpr int kExitTrouble = 2;  // usage error, failed load (queries), write error

// What a command works on: the loaded registry, the path it was read from (as
// shown), the operands after the command's name, and the output form asked for.
struct Invocation {
    const NALOUTTypeMapping& registry;
    const std::string& path;
    const std::vector<std::string>& operands;
    bool json;
};

bool isKnownType(const NALOUTTypeMapping& registry, const std::string& id);
void reportUnknownType(const std::string& id);

// QueryCommands.cpp
int runExts(const Invocation& call);
int runDesc(const Invocation& call);
int runConforms(const Invocation& call);
int runTypeOf(const Invocation& call);
int runInspect(const Invocation& call);
// ListCommand.cpp
int runList(const Invocation& call);
// CheckCommand.cpp
int runCheck(const Invocation& call);

}  // namespace uttype

#endif
