// SPDX-License-Identifier: MIT
// The systems the database benchmarks measure: the shipped declaration file alone
// (its 220 types), or the shipped file and a directory of generated application
// files (writeApplicationSystem) holding a chosen number of types in all.
#ifndef NALOUT_BENCH_SHIPPED_SYSTEM_H
#define NALOUT_BENCH_SHIPPED_SYSTEM_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeclarationFileGenerator.h"
#include "NALOUTTypeMapping.h"

namespace nalout_bench {

// The shipped file's identifiers, read by the library.
inline std::vector<std::string> shippedIds(const std::string& shipped) {
    const NALO::TALVEN::UTILS::NALOUTTypeMapping base(shipped);
    if (!base.isValid() || base.getTypes().empty()) {
        throw std::runtime_error("cannot read " + shipped);
    }
    std::vector<std::string> ids;
    for (const auto& entry : base.getTypes()) {
        ids.push_back(entry.first);
    }
    return ids;
}

// types 0: the shipped file alone. Otherwise the shipped file and the directory
// dir of application files, `types` types in all.
inline GeneratedSystem writeShippedSystem(const std::string& shipped, const std::string& dir, std::size_t types) {
    const std::vector<std::string> ids = shippedIds(shipped);
    if (types == 0) {
        GeneratedSystem alone;
        alone.sources = {shipped};
        alone.types = ids.size();
        return alone;
    }
    return writeApplicationSystem(shipped, ids, dir, types);
}

}  // namespace nalout_bench

#endif  // NALOUT_BENCH_SHIPPED_SYSTEM_H
