/* C interface of libnalotalvenutils. Plain C; usable from C and C++. */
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

#ifdef __cplusplus
}
#endif

#endif /* NALOUT_TYPE_GET_EXTS_H */
