// SPDX-License-Identifier: MIT
// Starts several threads at the same moment, for tests of first-use races.
#ifndef NALOUT_TEST_RUN_TOGETHER_H
#define NALOUT_TEST_RUN_TOGETHER_H

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace nalout_test {

// Runs body(0) .. body(threadCount - 1) on threads of their own, released together
// once all have started, and returns when all have finished.
inline void runTogether(int threadCount, const std::function<void(int)>& body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threadCount) {
                std::this_thread::yield();
            }
            body(t);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace nalout_test

#endif
