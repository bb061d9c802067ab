// SPDX-License-Identifier: MIT
// Sets environment variables for a test and puts back what was there before, at
// the end of the scope.
#ifndef NALOUT_TEST_SCOPED_ENVIRONMENT_H
#define NALOUT_TEST_SCOPED_ENVIRONMENT_H

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nalout_test {

class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // The first value kept of each variable is the one it had before.
        for (auto kept = saved.rbegin(); kept != saved.rend(); ++kept) {
            put(kept->first, kept->second ? kept->second->c_str() : nullptr);
        }
    }

    // Sets name to value, or unsets it for null.
    void set(const std::string& name, const char* value) {
        const char* before = getenv(name.c_str());
        saved.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
        put(name, value);
    }

  private:
    static void put(const std::string& name, const char* value) {
        if (value != nullptr) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace nalout_test

#endif
