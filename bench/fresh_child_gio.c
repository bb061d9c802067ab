/* SPDX-License-Identifier: MIT */
/* A fresh process of bench_fresh_process, linked against GIO:
 *
 *   fresh_child_gio none
 *   fresh_child_gio EXPECTED
 *
 * "none" exits at once (what linking GIO costs a process); otherwise asks GIO the
 * content type of the file name "photo.jpeg" (by name, no data) once and exits 0
 * when the answer is EXPECTED, 1 otherwise. 2: bad arguments. */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s none | EXPECTED\n", argv[0]);
        return 2;
    }
    if (strcmp(argv[1], "none") == 0) {
        /* Referenced, not called, so that GIO is linked and loaded. */
        gchar* (*volatile guess)(const gchar*, const guchar*, gsize, gboolean*) = g_content_type_guess;
        (void)guess;
        return 0;
    }
    gchar* answer = g_content_type_guess("photo.jpeg", NULL, 0, NULL);
    const int right = answer != NULL && strcmp(answer, argv[1]) == 0;
    if (!right) {
        fprintf(stderr, "%s: photo.jpeg: expected \"%s\", got \"%s\"\n", argv[0], argv[1],
                answer != NULL ? answer : "(none)");
    }
    g_free(answer);
    return right ? 0 : 1;
}
