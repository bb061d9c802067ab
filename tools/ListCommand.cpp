// SPDX-License-Identifier: MIT
// list: every stored identifier, for people and for shell completion.
#include <iostream>

#include "Commands.h"
#include "JsonOutput.h"

namespace uttype {

// One identifier per line, ascending (the registry's byte order), or with
// --print0 each ended by a NUL byte; as JSON, {"types":[ID, ...]}.
int runList(const Invocation& call) {
    Json ids = Json::array();
    for (const std::string& id : call.types->getIdentifiers()) {
        if (call.json) {
            ids.push_back(id);
        } else {
            std::cout << id << (call.print0 ? '\0' : '\n');
        }
    }
    if (call.json) {
        printJson({{"types", std::move(ids)}});
    }
    return kExitOk;
}

}  // namespace uttype
