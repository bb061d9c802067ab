// SPDX-License-Identifier: MIT
// What every test process starts with, before main: no per-user compiled
// database of the system sources (NALOUT_NO_USER_CACHE), so that no test writes
// into the home of whoever runs it and every run of the system sources reads
// them, whatever ran before. The tests of that database turn it back on, in a
// home of their own.
#include <stdlib.h>

namespace {

const bool kWithoutUserCache = setenv("NALOUT_NO_USER_CACHE", "1", 1) == 0;

}  // namespace
