/* SPDX-License-Identifier: MIT */
/* A C program built against an installed libnalotalvenutils through pkg-config. It is
 * compiled as strict C99, so the C header must stay plain C.
 *
 * The process-wide registry reads the fixed default declaration file, which need not
 * exist where this runs; a null identifier is answered with NULL either way. */
#include <NALOUTTypeGetExts.h>
#include <NALOUTVersion.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    char* exts = NALOUTTypeGetExts(NULL);
    if (exts != NULL) {
        fprintf(stderr, "NALOUTTypeGetExts(NULL) returned \"%s\"\n", exts);
        free(exts);
        return 1;
    }
    printf("%s\n", NALOUT_VERSION_STRING);
    return 0;
}
