// SPDX-License-Identifier: MIT
// status: what a compiled database holds, and whether it answers for the sources
// (the system's, or those given with --file) and is intact, from the library's
// own checks (every block of the file, or with --quick only what opening checks).
#include <iostream>
#include <string>

#include "Commands.h"
#include "JsonOutput.h"

namespace uttype {

// As lines "KEY: VALUE": database, fresh (yes or no), why (when not fresh), then,
// for a database this version reads, compiled from (the system sources or the
// sources given), one source line per source, size in bytes, types, complete (yes
// or no: every source loaded when it was compiled). As JSON, one object with the
// same in fixed keys (null for what an unreadable file does not tell). 0 when
// fresh, 1 when not.
int runStatus(const Invocation& call) {
    using NALO::TALVEN::UTILS::NALOUTDatabaseStatus;
    const std::string database = call.cache.empty() ? NALOUTTypeDatabase::systemPath() : call.cache;
    const std::vector<std::string>* sources = call.names.system ? nullptr : &call.sources;
    // Every block checked against its checksum, unless --quick.
    const NALOUTDatabaseStatus status =
        call.quick ? NALOUTTypeDatabase::quickStatus(database, sources) : NALOUTTypeDatabase::status(database, sources);
    const auto yesNo = [](bool value) { return value ? "yes" : "no"; };
    if (call.json) {
        Json sources = Json::array();
        for (const std::string& source : status.sources) {
            sources.push_back(source);
        }
        const auto known = [&status](const Json& value) { return status.readable ? value : Json(nullptr); };
        printJson({{"database", status.path},
                   {"fresh", status.fresh},
                   {"why", status.fresh ? Json(nullptr) : Json(status.reason)},
                   {"systemSources", known(status.systemSources)},
                   {"sources", known(sources)},
                   {"size", known(status.size)},
                   {"types", known(status.types)},
                   {"complete", known(status.complete)}});
    } else {
        std::cout << "database: " << status.path << '\n' << "fresh: " << yesNo(status.fresh) << '\n';
        if (!status.fresh) {
            std::cout << "why: " << status.reason << '\n';
        }
        if (status.readable) {
            std::cout << "compiled from: " << (status.systemSources ? "the system sources" : "the sources given")
                      << '\n';
            for (const std::string& source : status.sources) {
                std::cout << "source: " << source << '\n';
            }
            std::cout << "size: " << status.size << '\n'
                      << "types: " << status.types << '\n'
                      << "complete: " << yesNo(status.complete) << '\n';
        }
    }
    return status.fresh ? kExitOk : kExitNo;
}

}  // namespace uttype
