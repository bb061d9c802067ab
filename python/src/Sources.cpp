// SPDX-License-Identifier: MIT
// The registry's sources for Python (NALOUTTypeMapping's static members): the
// system's source list and places, the environment's languages; and reading
// sources for their report alone, as `nalotalven-uttype check` does.
#include <pybind11/stl.h>

#include <NALOUTTypeMapping.h>
#include <NALOUTVersion.h>

#include "Bindings.h"

namespace nalotalven_python {

using NALO::TALVEN::UTILS::NALOUTSourceReport;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

// Converts each entry with pathText() and keeps the order, which matters to callers because it is
// the reading order; an empty vector gives an empty list.
py::list pathList(const std::vector<std::string>& paths) {
    py::list list;
    for (const std::string& path : paths) {
        list.append(pathText(path));
    }
    return list;
}

}  // namespace

void bindSources(py::module_& module) {
    // The macro is fixed when this module is compiled, so it tells the version of the header built
    // against.
    module.attr("LIBRARY_VERSION") = NALOUT_VERSION_STRING;
    module.def(
        "system_sources", [] { return pathList(NALOUTTypeMapping::systemSources()); },
        "The sources of the system's type database, in reading order, those that exist: the platform's MIME "
        "package directories, the default declaration file, the drop-in directory, the local administrator's "
        "directory.");
    module.def(
        "system_source_places", [] { return pathList(NALOUTTypeMapping::systemSourcePlaces()); },
        "Every place of the system's sources, in reading order, whether it exists or not.");
    module.def(
        "environment_languages", [] { return textList(NALOUTTypeMapping::environmentLanguages()); },
        "The caller's languages in gettext's order, as GLib takes them: LANGUAGE's entries, then the first of "
        "LC_ALL, LC_MESSAGES and LANG that is set.");
    module.def(
        "check",
        [](py::handle sources) {
            // Python objects are read here, while the GIL is still held; the load below works on
            // plain strings.
            const std::vector<std::string> list =
                sources.is_none() ? NALOUTTypeMapping::systemSources() : sourcesArgument(sources);
            DiagnosticLog log;
            std::vector<NALOUTSourceReport> reports;
            {
                // The GIL is given up before waiting for the load lock, so a waiting thread does
                // not stop the others. At the block's end the registry goes first, then the lock,
                // then the GIL comes back. Nothing in the block may touch a Python object.
                py::gil_scoped_release release;
                const std::lock_guard<std::mutex> lock(loadLock());
                const NALOUTTypeMapping registry(list, log.observer());
                // Copied out because the registry ends with the block, while the reports are
                // converted after it, under the GIL.
                reports = registry.getSourceReports();
            }
            return py::make_tuple(py::cast(reports), py::cast(log.copy()));
        },
        py::arg("sources") = py::none(),
        "Reads `sources` (a path or an iterable of paths; None: the system sources) as a Database would, for "
        "what the load tells alone: (reports, diagnostics), a list of SourceReport, file by file, and every "
        "Diagnostic, as `nalotalven-uttype check` prints them.");
}

}  // namespace nalotalven_python
