// SPDX-License-Identifier: MIT
// Builds a lazily made index exactly once, even when many threads ask at the same
// time, and lets a build that runs out of memory be tried again by the next call.
// (std::call_once is not used: an exception leaving it can leave the flag stuck
// where pthread_once does not expect unwinding, as under ThreadSanitizer, and
// every later call then waits for ever.)
#ifndef NALOUT_BUILD_ONCE_H
#define NALOUT_BUILD_ONCE_H

#include <atomic>
#include <mutex>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

class BuildOnce {
  public:
    // Runs build() unless a run has completed; callers return only once one has.
    // An exception from build() passes on and leaves it not done. build() should
    // publish its result only at its end (build aside, then swap in), so that a
    // failed run leaves nothing half made.
    template <typename Build>
    void run(Build build) {
        if (done.load(std::memory_order_acquire)) {
            return;
        }
        std::lock_guard<std::mutex> lock(building);
        if (done.load(std::memory_order_relaxed)) {
            return;
        }
        build();
        done.store(true, std::memory_order_release);
    }

    // Makes the next run() build again. Only while nothing else uses the object.
    void reset() { done.store(false, std::memory_order_relaxed); }

  private:
    std::mutex building;
    std::atomic<bool> done{false};
};

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_BUILD_ONCE_H
