/* SPDX-License-Identifier: MIT */
/* A fresh process of bench_fresh_process, linked against the library:
 *
 *   fresh_child_uttype none
 *   fresh_child_uttype sources EXPECTED SOURCE...
 *   fresh_child_uttype database EXPECTED DATABASE SOURCE...
 *
 * "none" exits at once (what linking the library costs a process); "sources"
 * opens SOURCE... with NALOUTTypeDBOpen, "database" with NALOUTTypeDBOpenCached
 * through DATABASE; both then ask the types of the file name "photo.jpeg" once and
 * exit 0 when the answer is EXPECTED, 1 otherwise. 2: bad arguments. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "NALOUTTypeDB.h"

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "none") == 0) {
        /* Referenced, not called, so that the library is linked and loaded. */
        NALOUTTypeDB* (*volatile open)(const char* const*) = NALOUTTypeDBOpen;
        (void)open;
        return 0;
    }
    const int cached = argc >= 5 && strcmp(argv[1], "database") == 0;
    if (!cached && !(argc >= 4 && strcmp(argv[1], "sources") == 0)) {
        fprintf(stderr, "usage: %s none | sources EXPECTED SOURCE... | database EXPECTED DATABASE SOURCE...\n",
                argv[0]);
        return 2;
    }
    /* argv ends with NULL, so its tail is a source list as the library takes it. */
    const char* const* sources = (const char* const*)(argv + (cached ? 4 : 3));
    NALOUTTypeDB* db = cached ? NALOUTTypeDBOpenCached(sources, argv[3]) : NALOUTTypeDBOpen(sources);
    char* answer = NALOUTTypeDBGetTypesForFileName(db, "photo.jpeg");
    const int right = answer != NULL && strcmp(answer, argv[2]) == 0;
    if (!right) {
        fprintf(stderr, "%s: photo.jpeg: expected \"%s\", got \"%s\"\n", argv[0], argv[2],
                answer != NULL ? answer : "(none)");
    }
    free(answer);
    NALOUTTypeDBClose(db);
    return right ? 0 : 1;
}
