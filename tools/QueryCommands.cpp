// SPDX-License-Identifier: MIT
// The query commands: exts, desc, conforms, type-of, and the library's inspector.
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"

namespace uttype {

bool isKnownType(const NALOUTTypeMapping& registry, const std::string& id) {
    return registry.getTypes().count(id) != 0;
}

void reportUnknownType(const std::string& id) {
    std::cerr << kProgram << ": unknown type: " << id << '\n';
}

namespace {

// Answers each TYPE operand with what `lookup` gives. As text, one line per known
// type; an unknown type is reported on standard error and gets no line. As JSON,
// {"types":[...]} with one entry per operand, in order: {"id", "known", key}, the
// answer (converted by toJson) only for a known type.
template <typename Lookup, typename ToJson>
int answerEachType(const Invocation& call, const char* key, Lookup lookup, ToJson toJson) {
    int status = kExitOk;
    Json entries = Json::array();
    for (const std::string& id : call.operands) {
        const bool known = isKnownType(call.registry, id);
        if (!known) {
            reportUnknownType(id);
            status = kExitNo;
        }
        if (call.json) {
            Json entry = {{"id", id}, {"known", known}};
            if (known) {
                entry[key] = toJson(lookup(id));
            }
            entries.push_back(std::move(entry));
        } else if (known) {
            std::cout << lookup(id) << '\n';
        }
    }
    if (call.json) {
        printJson({{"types", std::move(entries)}});
    }
    return status;
}

}  // namespace

int runExts(const Invocation& call) {
    return answerEachType(
        call, "exts", [&call](const std::string& id) { return call.registry.getTypeExts(id); }, collectionWords);
}

int runDesc(const Invocation& call) {
    return answerEachType(
        call, "description", [&call](const std::string& id) { return call.registry.getTypeDesc(id); },
        [](const std::string& description) { return description; });
}

// The answer is the exit status: 0 when TYPE conforms to PARENT (is PARENT, or
// reaches it through declared conformances), 1 when not. An undeclared TYPE is
// trouble, not a no: a script asking about a misspelt type must not take it for
// an answer.
int runConforms(const Invocation& call) {
    const std::string& id = call.operands[0];
    const std::string& parent = call.operands[1];
    if (!isKnownType(call.registry, id)) {
        reportUnknownType(id);
        return kExitTrouble;
    }
    const bool conforms = call.registry.conformsTo(id, parent);
    if (call.json) {
        printJson({{"type", id}, {"parent", parent}, {"conforms", conforms}});
    }
    return conforms ? kExitOk : kExitNo;
}

// One line per file name: the name, a tab, and the identifiers of the types its
// extension belongs to, ascending, separated by single spaces (none: nothing after
// the tab, and exit 1). As JSON, {"files":[{"name", "types"}, ...]}.
int runTypeOf(const Invocation& call) {
    int status = kExitOk;
    Json files = Json::array();
    for (const std::string& name : call.operands) {
        const std::vector<std::string> ids = call.registry.getTypesForFileName(name);
        if (ids.empty()) {
            status = kExitNo;
        }
        if (call.json) {
            files.push_back({{"name", name}, {"types", ids}});
            continue;
        }
        std::cout << name << '\t';
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::cout << (i == 0 ? "" : " ") << ids[i];
        }
        std::cout << '\n';
    }
    if (call.json) {
        printJson({{"files", std::move(files)}});
    }
    return status;
}

int runInspect(const Invocation& call) {
    call.registry.testProg();
    return kExitOk;
}

}  // namespace uttype
