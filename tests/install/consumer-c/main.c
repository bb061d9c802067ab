/* SPDX-License-Identifier: MIT */
/* A C program built against an installed libnalotalvenutils through pkg-config. It is
 * compiled as strict C99, so the C header must stay plain C.
 *
 * Without arguments it prints the version of the headers. The process-wide registry
 * reads the fixed default declaration file, which need not exist where this runs; a
 * null identifier is answered with NULL either way.
 *
 * With TYPE arguments it then prints, for each, a line: TYPE, a tab, its extension
 * collection from the library's default file (NALOUTTypeGetExts), a tab, and that
 * from the system's sources, the default file and the drop-in directory
 * (NALOUTTypeDBOpen(NULL)); "-" where there is none. */
#include <NALOUTTypeDB.h>
#include <NALOUTTypeGetExts.h>
#include <NALOUTVersion.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    char* exts = NALOUTTypeGetExts(NULL);
    NALOUTTypeDB* db = NULL;
    int i;
    if (exts != NULL) {
        fprintf(stderr, "NALOUTTypeGetExts(NULL) returned \"%s\"\n", exts);
        free(exts);
        return 1;
    }
    printf("%s\n", NALOUT_VERSION_STRING);
    if (argc > 1) {
        db = NALOUTTypeDBOpen(NULL);
        if (db == NULL) {
            fprintf(stderr, "NALOUTTypeDBOpen(NULL) failed\n");
            return 1;
        }
    }
    for (i = 1; i < argc; ++i) {
        char* fromDefault = NALOUTTypeGetExts(argv[i]);
        char* fromSystem = NALOUTTypeDBGetExts(db, argv[i]);
        printf("%s\t%s\t%s\n", argv[i], fromDefault ? fromDefault : "-", fromSystem ? fromSystem : "-");
        free(fromDefault);
        free(fromSystem);
    }
    NALOUTTypeDBClose(db);
    return 0;
}
