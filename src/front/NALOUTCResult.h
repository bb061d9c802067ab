// SPDX-License-Identifier: MIT
// How the C functions hand their answers back: a malloc'ed copy the caller frees,
// or null for an empty answer. The process-wide functions and the C handle differ
// only in what a failed copy does (they log it, or report ENOMEM), so they share
// the copy and decide that themselves.
#ifndef NALOUT_C_RESULT_H
#define NALOUT_C_RESULT_H

#include <string>
#include <vector>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// Null for an empty answer, else a copy the caller frees with free(). Throws
// std::bad_alloc when the copy cannot be made.
char* callerCopyOf(const std::string& answer);

// The words joined by single spaces.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_C_RESULT_H
