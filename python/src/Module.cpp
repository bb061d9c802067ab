// SPDX-License-Identifier: MIT
// The extension module nalotalven._nalotalven: the classes of the type database
// for Python. The package nalotalven re-exports them and adds the layers written
// in Python (nalotalven.magic, nalotalven.mimetypes).
#include "Bindings.h"

PYBIND11_MODULE(_nalotalven, module) {
    module.doc() =
        "The type database of libnalotalvenutils: uniform types and the platform's MIME types in one "
        "hierarchy, detection by name and by content. Use it through the package nalotalven.";
    nalotalven_python::installForkHandlers();
    nalotalven_python::bindDiagnostics(module);
    nalotalven_python::bindType(module);
    nalotalven_python::bindDatabase(module);
    nalotalven_python::bindSources(module);
}
