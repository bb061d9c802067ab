// SPDX-License-Identifier: MIT
#include "Loading.h"

#include <syslog.h>

#include <iostream>
#include <new>

#include "Commands.h"

namespace uttype {
namespace {

using Origin = NALOUTDiagnostic::Origin;

void explainOnStandardError(const NALOUTDiagnostic& diagnostic) {
    if (diagnostic.origin == Origin::Parser) {
        std::cerr << kProgram << ": " << locatedText(diagnostic) << '\n';
    } else if (diagnostic.code == NALOUTDiagnostic::Code::BinaryPropertyList) {
        // libxml2 only says "Start tag expected": say what the file is, and what
        // turns it into one the library reads.
        std::cerr << kProgram << ": " << locatedText(diagnostic) << " (plistutil -i " << diagnostic.path
                  << " -o FILE.xml converts it)\n";
    }
}

}  // namespace

LoadedRegistry loadRegistry(const std::vector<std::string>& sources, LoadEcho echo) {
    LoadedRegistry loaded;
    // The observer must not throw: a failure to keep a diagnostic is carried out
    // of the load instead.
    bool exhausted = false;
    auto observe = [&loaded, &exhausted, echo](const NALOUTDiagnostic& diagnostic) {
        try {
            if (echo == LoadEcho::Explanations) {
                explainOnStandardError(diagnostic);
            }
            loaded.diagnostics.push_back(diagnostic);
        } catch (const std::bad_alloc&) {
            exhausted = true;
        }
    };
    loaded.registry = std::make_unique<const NALOUTTypeMapping>(sources, observe);
    if (exhausted) {
        throw std::bad_alloc();
    }
    return loaded;
}

bool isError(const NALOUTDiagnostic& diagnostic) {
    return diagnostic.priority <= LOG_ERR;
}

const char* severityOf(const NALOUTDiagnostic& diagnostic) {
    return isError(diagnostic) ? "error" : "warning";
}

std::string locatedText(const NALOUTDiagnostic& diagnostic) {
    std::string text = diagnostic.path.empty() ? std::string(kProgram) : diagnostic.path;
    if (diagnostic.line > 0) {
        text += ":" + std::to_string(diagnostic.line);
    }
    return text + ": " + severityOf(diagnostic) + ": " + diagnostic.message;
}

}  // namespace uttype
