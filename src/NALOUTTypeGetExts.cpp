// SPDX-License-Identifier: MIT
#include "NALOUTTypeGetExts.h"

#include <syslog.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "NALOUTCResult.h"
#include "NALOUTTypeMapping.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using NALO::TALVEN::UTILS::detail::duplicateOrNull;
using NALO::TALVEN::UTILS::detail::joinWords;

// The process-wide registry: built once, on first use, and never freed or rebuilt.
std::atomic<NALOUTTypeMapping*> processRegistry{nullptr};
// Held while the registry is built, so that two first callers do not both construct one. Once the
// pointer is set, callers no longer take it.
std::mutex processRegistryCreation;

// Double-checked so that later calls cost one atomic load. A constructor that
// throws leaves the pointer null, and the next call builds it again.
const NALOUTTypeMapping& sharedRegistry() {
    // Acquire pairs with the release store below: a caller that sees the pointer also sees the
    // finished object behind it.
    NALOUTTypeMapping* registry = processRegistry.load(std::memory_order_acquire);
    if (registry == nullptr) {
        std::lock_guard<std::mutex> lock(processRegistryCreation);
        // Another thread may have built it while this one waited for the lock. The mutex already
        // orders the two, so a relaxed load is enough.
        registry = processRegistry.load(std::memory_order_relaxed);
        if (registry == nullptr) {
            registry = new NALOUTTypeMapping();
            // Published only after the constructor has returned, so no other thread sees a
            // half-built registry.
            processRegistry.store(registry, std::memory_order_release);
        }
    }
    return *registry;
}

}  // namespace

// The answer is a strdup copy that the caller releases with free. The registry is fetched before
// the null check, so even a null id triggers the load on a first call.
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
    // An empty list becomes an empty string and so a null answer.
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

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Null stands for two cases, an empty answer and a failed allocation; only the second is logged.
char* duplicateOrNull(const std::string& answer) {
    if (answer.empty()) {
        return nullptr;
    }
    char* copy = strdup(answer.c_str());
    if (copy == nullptr) {
        syslog(LOG_ERR, "failed to alloc memory\n");
    }
    return copy;
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The separator goes before every word but the first: "a" and "b" give "a b", with no
        // trailing space.
        if (i != 0) {
            joined += ' ';
        }
        joined += words[i];
    }
    return joined;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
