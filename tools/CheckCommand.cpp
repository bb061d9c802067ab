// SPDX-License-Identifier: MIT
// check: a linter for declaration files. Every diagnostic of the load, located as
// compilers write theirs, then what each file gave, then a total.
#include <cstddef>
#include <iostream>
#include <string>

#include "Commands.h"
#include "Loading.h"

namespace uttype {
namespace {

using NALO::TALVEN::UTILS::NALOUTSourceReport;

std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

// Clean means nothing at all to say: no diagnostic (an error, a warning, a lint
// note) and every source loaded.
int runCheck(const Invocation& call) {
    std::size_t errors = 0;
    for (const NALOUTDiagnostic& diagnostic : call.diagnostics) {
        std::cout << locatedText(diagnostic) << '\n';
        if (isError(diagnostic)) {
            ++errors;
        }
    }
    const std::size_t warnings = call.diagnostics.size() - errors;

    const auto& reports = call.registry->getSourceReports();
    std::size_t loaded = 0;
    std::size_t failed = 0;
    for (const NALOUTSourceReport& report : reports) {
        std::cout << call.names.shown(report.path) << ": ";
        if (report.loaded) {
            ++loaded;
            std::cout << "loaded, " << counted(report.declarations, "declaration", "declarations") << '\n';
        } else if (report.read) {
            ++failed;
            std::cout << "failed to load\n";
        } else {
            std::cout << "skipped\n";
        }
    }
    const std::size_t skipped = reports.size() - loaded - failed;
    std::cout << "total: " << counted(reports.size(), "file", "files") << ", " << loaded << " loaded, " << failed
              << " failed to load, " << skipped << " skipped; "
              << counted(call.registry->getTypes().size(), "type", "types") << "; "
              << counted(errors, "error", "errors") << ", " << counted(warnings, "warning", "warnings") << '\n';
    return call.diagnostics.empty() && call.registry->isValid() ? kExitOk : kExitNo;
}

}  // namespace uttype
