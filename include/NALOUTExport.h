/* SPDX-License-Identifier: MIT */
/* Symbol visibility for libnalotalvenutils. The library is built with hidden
 * visibility; NALOUT_API marks the declarations that form its public ABI. */
#ifndef NALOUT_EXPORT_H
#define NALOUT_EXPORT_H

#if defined(NALOUT_BUILDING_LIBRARY)
#define NALOUT_API __attribute__((visibility("default")))
/* A member of an exported class that only the library itself calls. */
#define NALOUT_LOCAL __attribute__((visibility("hidden")))
#else
#define NALOUT_API
#define NALOUT_LOCAL
#endif

#endif /* NALOUT_EXPORT_H */
