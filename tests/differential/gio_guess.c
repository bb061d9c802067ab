// SPDX-License-Identifier: MIT
// GIO's guess for each case read from standard input, one per line:
//
//   ID TAB NAME TAB DATA
//
// NAME and DATA in hexadecimal (NAME "-" for no name at all, which GIO is given as
// NULL). For each it prints what g_content_type_guess(name, data, size, &uncertain)
// answers, under whatever XDG_DATA_HOME and XDG_DATA_DIRS the caller set, and
// beside it what it answers from the name alone (data NULL; "-" without a name)
// and from the data alone (name NULL):
//
//   ID TAB MIME TAB UNCERTAIN TAB BY-NAME TAB UNCERTAIN TAB BY-DATA TAB UNCERTAIN
//
// (each UNCERTAIN 0 or 1).
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int hexValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes the hexadecimal text [from, to) in place at `from`; its length, or -1.
static long decode(char* from, const char* to) {
    if ((to - from) % 2 != 0) {
        return -1;
    }
    long n = 0;
    for (const char* p = from; p < to; p += 2) {
        if (hexValue(p[0]) < 0 || hexValue(p[1]) < 0) {
            return -1;
        }
        from[n++] = (char)(hexValue(p[0]) * 16 + hexValue(p[1]));
    }
    return n;
}

int main(void) {
    char* line = NULL;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, stdin)) > 0) {
        if (line[length - 1] == '\n') {
            line[--length] = '\0';
        }
        char* name = strchr(line, '\t');
        char* data = name == NULL ? NULL : strchr(name + 1, '\t');
        if (data == NULL) {
            fprintf(stderr, "gio_guess: malformed line: %s\n", line);
            return 2;
        }
        *name++ = '\0';
        *data++ = '\0';
        const int named = strcmp(name, "-") != 0;
        const long nameLength = named ? decode(name, name + strlen(name)) : 0;
        const long size = decode(data, data + strlen(data));
        if (nameLength < 0 || size < 0) {
            fprintf(stderr, "gio_guess: bad hexadecimal in case %s\n", line);
            return 2;
        }
        if (named) {
            name[nameLength] = '\0';
        }
        gboolean uncertain = FALSE;
        gchar* type = g_content_type_guess(named ? name : NULL, (const guchar*)data, (gsize)size, &uncertain);
        gboolean nameUncertain = FALSE;
        gchar* byName = named ? g_content_type_guess(name, NULL, 0, &nameUncertain) : NULL;
        gboolean dataUncertain = FALSE;
        gchar* byData = g_content_type_guess(NULL, (const guchar*)data, (gsize)size, &dataUncertain);
        printf("%s\t%s\t%d\t%s\t%d\t%s\t%d\n", line, type != NULL ? type : "", uncertain ? 1 : 0,
               byName != NULL ? byName : "-", nameUncertain ? 1 : 0, byData != NULL ? byData : "",
               dataUncertain ? 1 : 0);
        g_free(type);
        g_free(byName);
        g_free(byData);
    }
    free(line);
    return fflush(stdout) == 0 ? 0 : 1;
}
