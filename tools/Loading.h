// SPDX-License-Identifier: MIT
// Where the tool's registry comes from, and what it adds when a file fails to load.
#ifndef NALOTALVEN_UTTYPE_LOADING_H
#define NALOTALVEN_UTTYPE_LOADING_H

#include <memory>
#include <optional>
#include <string>

#include "NALOUTTypeMapping.h"

namespace uttype {

struct LoadedRegistry {
    std::unique_ptr<const NALO::TALVEN::UTILS::NALOUTTypeMapping> registry;
    std::string path;  // as shown in messages
};

// The registry of `file`, or without one that of the library's default file.
LoadedRegistry loadRegistry(const std::optional<std::string>& file);

// Says on standard error what the library's own lines leave unsaid about a file
// that did not load: a binary property list is not XML at all.
void explainFailedLoad(const std::string& path);

}  // namespace uttype

#endif
