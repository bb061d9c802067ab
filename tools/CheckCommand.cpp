// SPDX-License-Identifier: MIT
// check: whether a declaration file loads, and its conformances to undeclared types.
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"

namespace uttype {

// The diagnostics of a load appear on standard error as the library logs them.
// The verdict comes from the registry itself: a failed load leaves it invalid, and
// linking warns exactly once for each conformed-to identifier that is not stored.
int runCheck(const Invocation& call) {
    if (!call.registry.isValid()) {
        std::cout << "failed: " << call.path << '\n';
        return kExitNo;
    }
    const auto& types = call.registry.getTypes();
    std::vector<std::string> warnings;
    for (const auto& entry : types) {
        for (const std::string& parent : entry.second.getConformTo()) {
            if (types.count(parent) == 0) {
                warnings.push_back(entry.first + " conforms to undeclared type " + parent);
            }
        }
    }
    std::cout << "loaded: " << call.path << '\n'
              << "types: " << types.size() << '\n'
              << "warnings: " << warnings.size() << '\n';
    for (const std::string& warning : warnings) {
        std::cout << "warning: " << warning << '\n';
    }
    return warnings.empty() ? kExitOk : kExitNo;
}

}  // namespace uttype
