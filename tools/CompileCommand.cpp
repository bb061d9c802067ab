// SPDX-License-Identifier: MIT
// compile: the sources into a database file, read once by the library's compiler,
// which tells this command's observer that reading's diagnostics.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "Commands.h"

namespace uttype {

int runCompile(const Invocation& call) {
    const std::string output = call.output.empty() ? NALOUTTypeDatabase::systemPath() : call.output;
    const LoadEcho echo = call.echo;
    const auto show = [echo](const NALOUTDiagnostic& diagnostic) {
        if (echo != LoadEcho::None) {
            showOnStandardError(diagnostic, echo);
        }
    };
    // The system's sources as the system's: a database that the library's own
    // open of the system sources recognises.
    errno = 0;
    const int result = NALOUTTypeDatabase::compile(call.names.system ? nullptr : &call.sources, output, show);
    if (result < 0) {
        const int error = errno;
        std::cerr << kProgram << ": compile: " << output << ": " << std::strerror(error) << '\n';
        errno = 0;
        return kExitTrouble;
    }
    errno = 0;
    return result == 0 ? kExitOk : kExitNo;
}

}  // namespace uttype
