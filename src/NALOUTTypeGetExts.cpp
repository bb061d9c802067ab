#include "NALOUTTypeGetExts.h"

#include <syslog.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "NALOUTTypeMapping.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;

// The process-wide registry: built once, on first use, and never freed or rebuilt.
std::atomic<NALOUTTypeMapping*> processRegistry{nullptr};
std::mutex processRegistryCreation;

// Double-checked so that later calls cost one atomic load. A constructor that
// throws leaves the pointer null, and the next call builds it again.
const NALOUTTypeMapping& sharedRegistry() {
    NALOUTTypeMapping* registry = processRegistry.load(std::memory_order_acquire);
    if (registry == nullptr) {
        std::lock_guard<std::mutex> lock(processRegistryCreation);
        registry = processRegistry.load(std::memory_order_relaxed);
        if (registry == nullptr) {
            registry = new NALOUTTypeMapping();
            processRegistry.store(registry, std::memory_order_release);
        }
    }
    return *registry;
}

}  // namespace

extern "C" char* NALOUTTypeGetExts(const char* id) {
    const NALOUTTypeMapping& registry = sharedRegistry();
    if (id == nullptr) {
        return nullptr;
    }
    const std::string exts = registry.getTypeExts(id);
    if (exts.empty()) {
        return nullptr;
    }
    char* copy = strdup(exts.c_str());
    if (copy == nullptr) {
        syslog(LOG_ERR, "failed to alloc memory\n");
    }
    return copy;
}
