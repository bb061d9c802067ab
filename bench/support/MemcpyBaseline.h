// SPDX-License-Identifier: MIT
// The floor a collection is measured against: copying as many bytes as it
// gives, from one buffer to another.
#ifndef NALOUT_BENCH_MEMCPY_BASELINE_H
#define NALOUT_BENCH_MEMCPY_BASELINE_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace nalout_bench {

inline void copyBytes(benchmark::State& state, std::size_t bytes) {
    std::vector<char> source(bytes, 'x');
    std::vector<char> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
}

}  // namespace nalout_bench

#endif
