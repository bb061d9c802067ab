// SPDX-License-Identifier: MIT
// check: a linter for declaration files. Every diagnostic of the load, located as
// compilers write theirs, then what each file gave, then a total.
#include <cstddef>
#include <iostream>
#include <string>

#include "Commands.h"
#include "JsonOutput.h"
#include "Loading.h"

namespace uttype {
namespace {

using NALO::TALVEN::UTILS::NALOUTSourceReport;

std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// The message of a diagnostic as its located line ends: on one line, said as
// the line says it.
std::string messageOf(const NALOUTDiagnostic& diagnostic) {
    const std::string located = locatedText(diagnostic);
    std::string head = diagnostic.path.empty() ? std::string(kProgram) : diagnostic.path;
    if (diagnostic.line > 0) {
        head += ":" + std::to_string(diagnostic.line);
    }
    head += std::string(": ") + severityOf(diagnostic) + ": ";
    return located.compare(0, head.size(), head) == 0 ? located.substr(head.size()) : located;
}

Json diagnosticEntry(const NALOUTDiagnostic& diagnostic) {
    return {{"path", diagnostic.path.empty() ? Json(nullptr) : Json(diagnostic.path)},
            {"line", diagnostic.line > 0 ? Json(diagnostic.line) : Json(nullptr)},
            {"severity", severityOf(diagnostic)},
            {"message", messageOf(diagnostic)}};
}

const char* stateOf(const NALOUTSourceReport& report) {
    return report.loaded ? "loaded" : report.read ? "failed to load" : "skipped";
}

}  // namespace

// Clean means nothing at all to say: no diagnostic (an error, a warning, a lint
// note) and every source loaded. As JSON, one document with the same in three
// keys: "diagnostics", "files" and "total".
int runCheck(const Invocation& call) {
    std::size_t errors = 0;
    Json diagnostics = Json::array();
    for (const NALOUTDiagnostic& diagnostic : call.diagnostics) {
        if (call.json) {
            diagnostics.push_back(diagnosticEntry(diagnostic));
        } else {
            std::cout << locatedText(diagnostic) << '\n';
        }
        if (isError(diagnostic)) {
            ++errors;
        }
    }
    const std::size_t warnings = call.diagnostics.size() - errors;

    const auto& reports = call.registry->getSourceReports();
    std::size_t loaded = 0;
    std::size_t failed = 0;
    Json files = Json::array();
    for (const NALOUTSourceReport& report : reports) {
        if (report.loaded) {
            ++loaded;
        } else if (report.read) {
            ++failed;
        }
        const std::string path = call.names.shown(report.path);
        if (call.json) {
            files.push_back({{"path", path}, {"state", stateOf(report)}, {"declarations", report.declarations}});
        } else if (report.loaded) {
            std::cout << path << ": loaded, " << counted(report.declarations, "declaration", "declarations") << '\n';
        } else {
            std::cout << path << ": " << stateOf(report) << '\n';
        }
    }
    const std::size_t skipped = reports.size() - loaded - failed;
    const std::size_t types = call.registry->getTypes().size();
    if (call.json) {
        printJson({{"diagnostics", std::move(diagnostics)},
                   {"files", std::move(files)},
                   {"total",
                    {{"files", reports.size()},
                     {"loaded", loaded},
                     {"failedToLoad", failed},
                     {"skipped", skipped},
                     {"types", types},
                     {"errors", errors},
                     {"warnings", warnings}}}});
    } else {
        std::cout << "total: " << counted(reports.size(), "file", "files") << ", " << loaded << " loaded, " << failed
                  << " failed to load, " << skipped << " skipped; " << counted(types, "type", "types") << "; "
                  << counted(errors, "error", "errors") << ", " << counted(warnings, "warning", "warnings") << '\n';
    }
    return call.diagnostics.empty() && call.registry->isValid() ? kExitOk : kExitNo;
}

}  // namespace uttype
