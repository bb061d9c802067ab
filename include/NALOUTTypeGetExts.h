/* SPDX-License-Identifier: MIT */
/* C interface of libnalotalvenutils. Plain C; usable from C and C++.
 *
 * Every function here answers from one process-wide registry of the library's
 * fixed default file. Out of memory: a failed copy of the answer gives NULL (and
 * "failed to alloc memory" in syslog); any other allocation failure, while the
 * registry, an index or the answer is built, passes out as std::bad_alloc, as it
 * does from the C++ interface. A C program cannot catch it: programs that must
 * never see an exception use the database handle of NALOUTTypeDB.h. */
#ifndef NALOUT_TYPE_GET_EXTS_H
#define NALOUT_TYPE_GET_EXTS_H

#include "NALOUTExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The filename extensions of the type `id` and of every type that conforms to it,
 * directly or through others, as one newly allocated string of words separated by
 * single spaces, in the order NALOUTTypeMapping::getTypeExts gives them. The caller
 * owns the result and releases it with free().
 *
 * Returns NULL when id is NULL, when no type is stored under id (matching is exact
 * and case-sensitive), when the collection is empty (never an empty string), or
 * when the copy cannot be allocated ("failed to alloc memory" goes to syslog).
 *
 * Answers come from one process-wide registry, built on the first call from
 * "/usr/nalo/share/nalotalven/uttype.xml" and kept, never reloaded, until the
 * process ends; a file that failed to load makes every call return NULL. The first
 * call may come from several threads at once: exactly one builds the registry and
 * the others wait for it, so no start-up call is needed. If building it runs out of
 * memory, that call fails (from C++, std::bad_alloc) and the next call tries again.
 * Later calls only read the registry and are safe from any number of threads.
 */
NALOUT_API char* NALOUTTypeGetExts(const char* id);

/*
 * 1 when the type `id` conforms to the type `parent`, else 0, as
 * NALOUTTypeMapping::conformsTo answers it: id is parent itself, or names parent
 * among the types it conforms to, directly or through other declared types.
 * Matching is exact and case-sensitive; an id that is not declared conforms to
 * nothing, not even to itself. Returns 0 when either argument is NULL.
 *
 * Answers from the same process-wide registry as NALOUTTypeGetExts, built on the
 * first call of any of these functions; the same thread-safety holds.
 */
NALOUT_API int NALOUTTypeConformsTo(const char* id, const char* parent);

/*
 * The identifiers of the declared types whose own filename extensions match the
 * extension of the file name `name`, as NALOUTTypeMapping::getTypesForFileName
 * finds them: ascending, each once, as one newly allocated string of identifiers
 * separated by single spaces. The caller owns the result and releases it with
 * free().
 *
 * The extension is taken from the text after the last '/': the longest text after
 * a dot that some type declares ("tar.gz" before "gz"), ignoring the case of ASCII
 * letters. A dot that begins that text starts no extension (".bashrc" has none),
 * and a name that ends in a dot has none.
 *
 * Returns NULL when name is NULL, when no declared type matches (never an empty
 * string), or when the copy cannot be allocated ("failed to alloc memory" goes to
 * syslog). Answers from the same process-wide registry as NALOUTTypeGetExts.
 */
NALOUT_API char* NALOUTTypeGetTypesForFileName(const char* name);

/*
 * The own MIME types of the type `id`, as NALOUTTypeMapping::getTypeMimeTypes
 * gives them (as declared, in order), as one newly allocated string of values
 * separated by single spaces. The caller owns the result and releases it with
 * free(). A declared value is copied as it is, so one that holds a space itself
 * (" text/plain", "text/plain; charset=utf-8") reads as more than one word.
 *
 * Returns NULL when id is NULL, when no type is stored under id (matching is exact
 * and case-sensitive), when it declares no MIME type, or when the copy cannot be
 * allocated ("failed to alloc memory" goes to syslog). Answers from the same
 * process-wide registry as NALOUTTypeGetExts.
 */
NALOUT_API char* NALOUTTypeGetMimeTypes(const char* id);

/*
 * The identifiers of the declared types that declare the MIME type `mimeType`, as
 * NALOUTTypeMapping::getTypesForMimeType finds them: ascending, each once, as one
 * newly allocated string of identifiers separated by single spaces. The caller
 * owns the result and releases it with free(). Parameters (from the first ';' on),
 * surrounding white space and the case of ASCII letters are ignored, in the query
 * and in the declared values alike: "Text/Plain; charset=utf-8" finds the types
 * declaring "text/plain".
 *
 * Returns NULL when mimeType is NULL, when no declared type matches (never an
 * empty string), or when the copy cannot be allocated ("failed to alloc memory"
 * goes to syslog). Answers from the same process-wide registry as
 * NALOUTTypeGetExts.
 */
NALOUT_API char* NALOUTTypeGetTypesForMimeType(const char* mimeType);

/*
 * The filename extensions of the type `id` and of every type that conforms to it,
 * each once: the words of NALOUTTypeGetExts(id) with every repeat after the first
 * occurrence left out, as one newly allocated string of words separated by single
 * spaces (NALOUTTypeMapping::getTypeExtSet). The caller owns the result and
 * releases it with free(). Its cost is linear in the types reached, even where the
 * full collection repeats a type's extensions once per conformance path.
 *
 * Returns NULL when id is NULL, when no type is stored under id, when the set is
 * empty, or when the copy cannot be allocated ("failed to alloc memory" goes to
 * syslog). Answers from the same process-wide registry as NALOUTTypeGetExts.
 */
NALOUT_API char* NALOUTTypeGetExtSet(const char* id);

#ifdef __cplusplus
}
#endif

#endif /* NALOUT_TYPE_GET_EXTS_H */
