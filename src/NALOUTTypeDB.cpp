// SPDX-License-Identifier: MIT
// The C handle: a registry read from any sources, behind an opaque pointer.
#include "NALOUTTypeDB.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "NALOUTCResult.h"
#include "NALOUTTypeMapping.h"

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using NALO::TALVEN::UTILS::detail::callerCopyOf;
using NALO::TALVEN::UTILS::detail::joinWords;

struct NALOUTTypeDB {
    NALOUTTypeMapping registry;
};

namespace {

// Runs a lookup for C: no exception leaves it; errno is left as the caller had it,
// except EINVAL for a null database and ENOMEM when memory runs out (the only
// failure the library lets through).
template <typename Result, typename Lookup>
Result answer(const NALOUTTypeDB* db, Result none, Lookup lookup) noexcept {
    if (db == nullptr) {
        errno = EINVAL;
        return none;
    }
    const int callersErrno = errno;
    try {
        Result result = lookup(db->registry);
        errno = callersErrno;
        return result;
    } catch (...) {
        errno = ENOMEM;
        return none;
    }
}

}  // namespace

extern "C" NALOUTTypeDB* NALOUTTypeDBOpen(const char* const* sources) {
    // Looking at the sources sets errno on the way (stat, readdir).
    const int callersErrno = errno;
    try {
        std::vector<std::string> paths;
        if (sources == nullptr) {
            paths = NALOUTTypeMapping::systemSources();
        } else {
            for (const char* const* source = sources; *source != nullptr; ++source) {
                paths.emplace_back(*source);
            }
        }
        NALOUTTypeDB* db = new NALOUTTypeDB{NALOUTTypeMapping(paths)};
        errno = callersErrno;
        return db;
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

extern "C" void NALOUTTypeDBClose(NALOUTTypeDB* db) {
    delete db;
}

extern "C" int NALOUTTypeDBIsComplete(const NALOUTTypeDB* db) {
    return answer<int>(db, 0, [](const NALOUTTypeMapping& registry) { return registry.isValid() ? 1 : 0; });
}

extern "C" char* NALOUTTypeDBGetExts(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const NALOUTTypeMapping& registry) {
        return id == nullptr ? nullptr : callerCopyOf(registry.getTypeExts(id));
    });
}

extern "C" char* NALOUTTypeDBGetDesc(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const NALOUTTypeMapping& registry) {
        return id == nullptr ? nullptr : callerCopyOf(registry.getTypeDesc(id));
    });
}

extern "C" int NALOUTTypeDBConformsTo(const NALOUTTypeDB* db, const char* id, const char* parent) {
    return answer<int>(db, 0, [id, parent](const NALOUTTypeMapping& registry) {
        return id != nullptr && parent != nullptr && registry.conformsTo(id, parent) ? 1 : 0;
    });
}

extern "C" char* NALOUTTypeDBGetTypesForFileName(const NALOUTTypeDB* db, const char* name) {
    return answer<char*>(db, nullptr, [name](const NALOUTTypeMapping& registry) {
        return name == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypesForFileName(name)));
    });
}

extern "C" char* NALOUTTypeDBGetMimeTypes(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const NALOUTTypeMapping& registry) {
        return id == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypeMimeTypes(id)));
    });
}

extern "C" char* NALOUTTypeDBGetTypesForMimeType(const NALOUTTypeDB* db, const char* mimeType) {
    return answer<char*>(db, nullptr, [mimeType](const NALOUTTypeMapping& registry) {
        return mimeType == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypesForMimeType(mimeType)));
    });
}

extern "C" char* NALOUTTypeDBGetExtSet(const NALOUTTypeDB* db, const char* id) {
    return answer<char*>(db, nullptr, [id](const NALOUTTypeMapping& registry) {
        return id == nullptr ? nullptr : callerCopyOf(joinWords(registry.getTypeExtSet(id)));
    });
}
