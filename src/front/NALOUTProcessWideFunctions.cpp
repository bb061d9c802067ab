// SPDX-License-Identifier: MIT
// The process-wide C functions: one registry of the default declaration file per
// process, built by the first call.
#include "NALOUTTypeGetExts.h"

#include <syslog.h>

#include <cerrno>
#include <new>
#include <string>

#include "NALOUTTypeMapping.h"
#include "base/NALOUTBuildOnce.h"
#include "front/NALOUTCResult.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using NALO::TALVEN::UTILS::detail::BuildOnce;
using NALO::TALVEN::UTILS::detail::callerCopyOf;
using NALO::TALVEN::UTILS::detail::joinWords;

// The process-wide registry: built once, on first use, and never freed or rebuilt.
// A constructor that throws (out of memory) passes its exception to the caller and
// leaves it unbuilt, and the next call builds it again; later calls cost one
// atomic load.
BuildOnce processRegistryBuilt;
const NALOUTTypeMapping* processRegistry = nullptr;

const NALOUTTypeMapping& sharedRegistry() {
    processRegistryBuilt.run([] { processRegistry = new NALOUTTypeMapping(); });
    return *processRegistry;
}

// Null for an empty answer, else the caller's copy; a failed copy is logged and
// gives null (errno ENOMEM).
char* duplicateOrNull(const std::string& answer) {
    try {
        return callerCopyOf(answer);
    } catch (const std::bad_alloc&) {
        syslog(LOG_ERR, "failed to alloc memory\n");
        errno = ENOMEM;
        return nullptr;
    }
}

}  // namespace

extern "C" char* NALOUTTypeGetExts(const char* id) {
    const NALOUTTypeMapping& registry = sharedRegistry();
    if (id == nullptr) {
        return nullptr;
    }
    return duplicateOrNull(registry.getTypeExts(id));
}

extern "C" int NALOUTTypeConformsTo(const char* id, const char* parent) {
    const NALOUTTypeMapping& registry = sharedRegistry();
    if (id == nullptr || parent == nullptr) {
        return 0;
    }
    return registry.conformsTo(id, parent) ? 1 : 0;
}

extern "C" char* NALOUTTypeGetTypesForFileName(const char* name) {
    const NALOUTTypeMapping& registry = sharedRegistry();
    if (name == nullptr) {
        return nullptr;
    }
    return duplicateOrNull(joinWords(registry.getTypesForFileName(name)));
}

extern "C" char* NALOUTTypeGetMimeTypes(const char* id) {
    const NALOUTTypeMapping& registry = sharedRegistry();
    if (id == nullptr) {
        return nullptr;
    }
    return duplicateOrNull(joinWords(registry.getTypeMimeTypes(id)));
}

extern "C" char* NALOUTTypeGetTypesForMimeType(const char* mimeType) {
    const NALOUTTypeMapping& registry = sharedRegistry();
    if (mimeType == nullptr) {
        return nullptr;
    }
    return duplicateOrNull(joinWords(registry.getTypesForMimeType(mimeType)));
}

extern "C" char* NALOUTTypeGetExtSet(const char* id) {
    const NALOUTTypeMapping& registry = sharedRegistry();
    if (id == nullptr) {
        return nullptr;
    }
    return duplicateOrNull(joinWords(registry.getTypeExtSet(id)));
}
