// SPDX-License-Identifier: MIT
// compile: the sources into a database file, through the library's compiler.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "Commands.h"
#include "NALOUTTypeDB.h"

namespace uttype {

int runCompile(const Invocation& call) {
    std::vector<const char*> sources;
    for (const std::string& source : call.sources) {
        sources.push_back(source.c_str());
    }
    sources.push_back(nullptr);
    // The system's sources as the system's: a database that the library's own
    // open of the system sources recognises.
    const char* const* list = call.names.system ? nullptr : sources.data();
    const char* output = call.output.empty() ? nullptr : call.output.c_str();
    errno = 0;
    const int result = NALOUTTypeDBCompile(list, output);
    if (result < 0) {
        const int error = errno;
        std::cerr << kProgram << ": compile: " << (output != nullptr ? output : NALOUT_SYSTEM_DATABASE) << ": "
                  << std::strerror(error) << '\n';
        errno = 0;
        return kExitTrouble;
    }
    errno = 0;
    return result == 0 ? kExitOk : kExitNo;
}

}  // namespace uttype
