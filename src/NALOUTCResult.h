// SPDX-License-Identifier: MIT
// How the C functions hand their answers back: a strdup'ed copy the caller frees,
// or null for an empty answer.
#ifndef NALOUT_C_RESULT_H
#define NALOUT_C_RESULT_H

#include <string>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Null for an empty answer, else a strdup'ed copy; a failed copy logs "failed to
// alloc memory" and gives null (errno ENOMEM, from strdup).
char* duplicateOrNull(const std::string& answer);

// The words joined by single spaces.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_C_RESULT_H
