/* SPDX-License-Identifier: MIT */
/* C interface of libnalotalvenutils for type databases opened from any declaration
 * files: open a database once, query it, close it. Plain C; usable from C and C++.
 *
 * Conventions of every function below:
 * - A string result is newly allocated; the caller owns it and releases it with
 *   free(). NULL stands for "none" (never an empty string), and also for a failure.
 * - On a failure that is not "none", errno tells which: ENOMEM when memory ran out,
 *   EINVAL when the database argument is NULL. A successful call, "none"
 *   included, leaves errno as it was, so test errno only after setting it to 0.
 * - No C++ exception ever leaves these functions.
 * - Identifiers match exactly and case-sensitively.
 *
 * Threads: any number of lookups may run at once on one database, from any
 * threads. NALOUTTypeDBClose must not overlap any other call on the same database.
 * Opening reads files with libxml2 and ends each read with libxml2's process-wide
 * clean-up, so an open must not overlap other libxml2 use in the process (another
 * open on another thread included).
 *
 * The functions of NALOUTTypeGetExts.h keep answering from the library's fixed
 * default file only; new programs are better served by a database opened here,
 * for example from NULL, the system sources. */
#ifndef NALOUT_TYPE_DB_H
#define NALOUT_TYPE_DB_H

#include <stddef.h>

#include "NALOUTExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open type database. Opaque. */
typedef struct NALOUTTypeDB NALOUTTypeDB;

/*
 * Opens a database from `sources`, a NULL-terminated array of paths read in order:
 * each a declaration file, or a directory whose regular files named "*.xml" or
 * "*.plist" (not starting with a dot) are read in ascending byte order of their
 * names. A declaration in a later file replaces an earlier one of the same
 * identifier; types conform across files. A file whose document element is
 * shared-mime-info's mime-info is read as a package of MIME types (see
 * NALOUTTypeMapping.h). sources NULL opens the system sources: the platform's MIME
 * packages, "/usr/share/mime/packages" then "/usr/local/share/mime/packages", when
 * they exist, then "/usr/nalo/share/nalotalven/uttype.xml", then, when it exists,
 * the directory "/usr/nalo/share/nalotalven/uttype.d", then, when it exists, the
 * local administrator's "/etc/nalotalven/uttype.d", read last. An array holding
 * only NULL opens an empty database.
 *
 * A file that cannot be read or is malformed is skipped, with the reason in syslog,
 * and the others are kept: the result is still a database (see
 * NALOUTTypeDBIsComplete). Returns NULL only when memory runs out (errno ENOMEM).
 * Release the database with NALOUTTypeDBClose.
 */
NALOUT_API NALOUTTypeDB* NALOUTTypeDBOpen(const char* const* sources);

/*
 * Opens a database as NALOUTTypeDBOpen does, answering from the compiled database
 * file `database` (NULL: the system database, "/var/cache/nalotalven/uttype.db")
 * when it is fresh for `sources` (NULL: the system sources), and otherwise reading
 * the sources. NALOUTTypeDBOpen(NULL) itself uses the system database when it is
 * fresh; NALOUTTypeDBOpen with sources of its own never uses a database. For the
 * system sources with the system database (both NULL), where that does not
 * answer, the user's own compiled database of the system sources is used while
 * fresh, and compiled when it is not, quietly (see NALOUTTypeDatabase::openCached:
 * $XDG_CACHE_HOME/nalotalven/, default ~/.cache/nalotalven/; off with
 * NALOUT_NO_USER_CACHE set).
 *
 * Fresh means: compiled (NALOUTTypeDBCompile) from exactly this source list, and
 * every file and directory the compilation looked at (each source, each
 * declaration file of a directory source, and, for the system sources, every
 * place of them, present or not) still has the identity recorded (device, inode,
 * type, size, modification and status change times to the nanosecond; a
 * directory's own times change when an entry is added or removed), and nothing
 * exists where nothing was. The file is mapped read-only and answered from in
 * place. Opening reads only its header: a file that is not a database, is
 * truncated or of another format version is never used. Every later read is
 * checked against its section's bounds, and each kilobyte block against its
 * checksum the first time it is read; damage found then makes the handle read the
 * sources and answer from them (logging as an open from them would). Every
 * answer of a database opened from a fresh compiled file equals the answer from
 * the sources, NALOUTTypeDBIsComplete included; a database opened that way logs
 * nothing (the sources are not read). The mapping lives until NALOUTTypeDBClose.
 *
 * Returns NULL only when memory runs out (errno ENOMEM).
 */
NALOUT_API NALOUTTypeDB* NALOUTTypeDBOpenCached(const char* const* sources, const char* database);

/*
 * Compiles `sources` (NULL: the system sources) into the database file `database`
 * (NULL: the system database, whose directory is created when missing). Reads the
 * sources as NALOUTTypeDBOpen does (same diagnostics), then writes the file
 * atomically: an unnamed temporary file (O_TMPFILE) in the same directory,
 * synced, linked into place and renamed over `database`, so that a reader sees
 * the old file or the new one, never part of one, and a failed compilation, or
 * a process killed at any point, leaves nothing behind (a named temporary file
 * where the file system refuses unnamed ones). Only a regular file or a symbolic
 * link (the link itself) is replaced; a directory, a device, a FIFO or a socket
 * at `database` is left as it is. Returns 0 when every source loaded, 1 when one
 * was skipped (the database holds what loaded, exactly as NALOUTTypeDBOpen
 * answers), -1 on failure with errno set (ENOMEM, EFBIG for a database beyond
 * 4 GiB, EISDIR for a directory at `database`, EEXIST for a device, a FIFO or a
 * socket there, or the error of creating, writing or renaming the file).
 */
NALOUT_API int NALOUTTypeDBCompile(const char* const* sources, const char* database);

/*
 * Checks the whole compiled database file that db answers from: every block not
 * yet read against its checksum, in one pass over the file (well under a
 * millisecond per megabyte), where opening and the queries check only the blocks
 * they read.
 * Returns 1 when the file is intact, and for a database that answers from its
 * sources (no file to check). Returns 0 when damage is found, now or by an
 * earlier query: from then on db answers from its sources, read then (logging as
 * an open from them would), and NALOUTTypeDBGetDiagnostics tells that the
 * database was damaged, then what the sources told. Also 0 when db is NULL
 * (errno EINVAL) or memory runs out (ENOMEM). May run while other threads look
 * types up in db.
 */
NALOUT_API int NALOUTTypeDBVerify(const NALOUTTypeDB* db);

/* Releases the database and everything it holds. NULL is ignored. */
NALOUT_API void NALOUTTypeDBClose(NALOUTTypeDB* db);

/* 1 when every source given to NALOUTTypeDBOpen was read and loaded, 0 when at
 * least one was skipped, or when db is NULL (errno EINVAL). */
NALOUT_API int NALOUTTypeDBIsComplete(const NALOUTTypeDB* db);

/*
 * Why a source failed, and everything else the opening of db was told: one line
 * per diagnostic, in the order they arose, each ending in a newline, in the form
 * compilers write theirs, "PATH:LINE: SEVERITY: MESSAGE" ("PATH: SEVERITY:
 * MESSAGE" without a line; SEVERITY is "error" or "warning"). They are the
 * library's own lines that syslog also receives (without their source-file
 * prefix), libxml2's messages about a file (at most 100 per file but the
 * library's lines, then one line saying how many more there were), notes such as
 * a file without declarations, and why a compiled database file was not used
 * (its path, then for instance "compiled type database is stale: ..."). A
 * database answering from a fresh compiled file read no source and has none;
 * one whose file is found damaged by a later query adds what reading the
 * sources then told.
 *
 * Returns a newly allocated copy, released with free(), as every string result;
 * it may run concurrently with lookups on the same database. NULL when there is
 * nothing to tell; also on failure (errno ENOMEM, EINVAL for a NULL db).
 */
NALOUT_API char* NALOUTTypeDBGetDiagnostics(const NALOUTTypeDB* db);

/*
 * The filename extensions of the type `id` and of every type that conforms to it,
 * directly or through others, as one string of words separated by single spaces:
 * the type's own extensions in declared order, then, for each type conforming to
 * it in ascending identifier order, that type's whole collection. An extension
 * reached through several conformance paths occurs once per path.
 *
 * NULL when id is NULL, when no type is stored under id, or when the collection is
 * empty; also on failure (errno ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetExts(const NALOUTTypeDB* db, const char* id);

/*
 * The description of the type `id`. NULL when id is NULL, when no type is stored
 * under id, or when its description is empty; also on failure (errno ENOMEM,
 * EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetDesc(const NALOUTTypeDB* db, const char* id);

/*
 * 1 when the type `id` conforms to the type `parent`: id is parent itself, or
 * names parent among the types it conforms to, directly or through other declared
 * types. parent need not be declared; an id that is not declared conforms to
 * nothing, not even to itself. 0 otherwise, when an argument is NULL, and on
 * failure (errno ENOMEM, EINVAL).
 */
NALOUT_API int NALOUTTypeDBConformsTo(const NALOUTTypeDB* db, const char* id, const char* parent);

/*
 * The identifiers of the stored types whose own filename extensions match the
 * extension of the file name `name`, ascending, each once, separated by single
 * spaces (as NALOUTTypeMapping::getTypesForFileName; the types a shared-mime-info
 * package added count by their "*.ext" patterns, its other patterns only in the
 * C++ ranked lookup, getRankedTypesForFileName). The extension is taken from the text after the last '/': the longest
 * text after a dot that some type declares ("tar.gz" before "gz"), ignoring the
 * case of ASCII letters; a dot that begins that text starts no extension
 * (".bashrc" has none), and a name that ends in a dot has none.
 *
 * NULL when name is NULL or no stored type matches; also on failure (errno
 * ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetTypesForFileName(const NALOUTTypeDB* db, const char* name);

/*
 * The types of the file name `name` ranked best first, the first being the one to
 * use, separated by single spaces: as NALOUTTypeMapping::getRankedTypesForFileName,
 * by the declared extensions and every pattern of the MIME packages read (literal
 * names such as "Makefile", "*.tar.gz", globs such as "*.so.[0-9]*"), only the
 * best-matching ones.
 *
 * NULL when name is NULL or no pattern matches; also on failure (errno ENOMEM,
 * EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetRankedTypesForFileName(const NALOUTTypeDB* db, const char* name);

/*
 * The MIME type of the file name `name`, as NALOUTTypeMapping::getMimeTypeForFileName
 * gives it: the MIME type of the best-ranked package pattern that matched for the
 * first ranked type ("image/x-portable-bitmap" for "test.pbm"), else that type's
 * preferred MIME type. What `xdg-mime query filetype` answers for a name.
 *
 * NULL when name is NULL, when no pattern matches, or when the type has no MIME
 * type; also on failure (errno ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetMimeTypeForFileName(const NALOUTTypeDB* db, const char* name);

/*
 * The own MIME types of the type `id` (public.mime-type of its tag
 * specifications), as declared, in order, separated by single spaces. A declared
 * value is copied as it is, so one that holds a space itself ("text/plain;
 * charset=utf-8") reads as more than one word.
 *
 * NULL when id is NULL, when no type is stored under id, or when it declares no
 * MIME type; also on failure (errno ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetMimeTypes(const NALOUTTypeDB* db, const char* id);

/*
 * The identifiers of the declared types that declare the MIME type `mimeType`,
 * ascending, each once, separated by single spaces. Parameters (from the first
 * ';' on), surrounding white space and the case of ASCII letters are ignored, in
 * the query and in the declared values alike: "Text/Plain; charset=utf-8" finds
 * the types declaring "text/plain". A value that is empty after that matches
 * nothing.
 *
 * NULL when mimeType is NULL or no declared type matches; also on failure (errno
 * ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetTypesForMimeType(const NALOUTTypeDB* db, const char* mimeType);

/*
 * The filename extensions of the type `id` and of every type that conforms to it,
 * each once: the words of NALOUTTypeDBGetExts(db, id) with every repeat after the
 * first occurrence left out, separated by single spaces. Its cost is linear in the
 * types reached, even where the full collection repeats a type's extensions once
 * per conformance path.
 *
 * NULL when id is NULL, when no type is stored under id, or when the set is empty;
 * also on failure (errno ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetExtSet(const NALOUTTypeDB* db, const char* id);

/*
 * What a file is, from its name and its first bytes, as
 * NALOUTTypeMapping::getTypesForData decides (the platform's checking order as
 * GIO applies it): the name's patterns first, and when they give no single type,
 * the MIME packages' magic rules by priority, then text/plain for text and
 * application/octet-stream for other data, refined below that by what the
 * content tells beyond the platform's rules. `name` is the file's name (only its base name counts; NULL or
 * "" for none: data alone decides); `data` holds `size` bytes (NULL with size 0
 * for none: the name decides when it gives one type, else the answer is
 * application/x-zerosize, as GIO guesses empty data). The types, best first,
 * separated by single spaces.
 *
 * NULL when no stored type claims the answer; also on failure (errno ENOMEM,
 * EINVAL, also for NULL data with a size).
 */
NALOUT_API char* NALOUTTypeDBGetTypesForData(const NALOUTTypeDB* db, const char* name, const void* data, size_t size);

/*
 * The MIME type of the same answer, as the deciding pattern or rule names it
 * ("image/png", "text/plain", "application/octet-stream", "application/x-zerosize").
 *
 * NULL only where the name decided for a type without a MIME type; also on
 * failure (errno ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetMimeTypeForData(const NALOUTTypeDB* db, const char* name, const void* data,
                                                size_t size);

/*
 * The types of the file at `path`, as NALOUTTypeMapping::getTypesForFile decides:
 * a symbolic link followed; a regular file opened read-only and non-blocking, and
 * only its first bytes read (as many as the longest magic rule looks at, 4 KiB at
 * least and 64 KiB at most), an empty one judged by its name alone, else as
 * text/plain; what is not a regular file never opened, and given the type of "inode/directory",
 * "inode/fifo", "inode/chardevice", "inode/blockdevice", "inode/socket", or
 * "inode/symlink" for a link that leads nowhere.
 *
 * NULL when path is NULL or no stored type claims the answer (errno as the caller
 * had it), when the file cannot be looked at or read (errno as stat, open or read
 * set it: ENOENT, EACCES, EIO, ...), and on failure (errno ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetTypesForFile(const NALOUTTypeDB* db, const char* path);

/*
 * The MIME type of the file at `path`, as NALOUTTypeDBGetMimeTypeForData names
 * it for its content, or the "inode/..." type of what is not a regular file.
 * NULL as NALOUTTypeDBGetTypesForFile.
 */
NALOUT_API char* NALOUTTypeDBGetMimeTypeForFile(const NALOUTTypeDB* db, const char* path);

/*
 * One detection of data, and what the calls above do not tell: whether it is
 * certain, and the character encoding of the bytes. The MIME type is returned
 * (as NALOUTTypeDBGetMimeTypeForData); where a pointer is not NULL, it receives:
 *   *types     the types, best first, separated by single spaces (as
 *              NALOUTTypeDBGetTypesForData), NULL for none; the caller frees it;
 *   *certain   1, or 0 where the platform's detection is not sure either (GIO's
 *              result_uncertain): a name of several types that nothing in the
 *              data settles, data that is no text and that no rule names, an
 *              empty file whose name does not settle it, the comparisons a
 *              detection may make spent before a rule matched;
 *   *encoding  the character encoding of the bytes as libmagic names it
 *              ("us-ascii", "utf-8", "utf-16le", "iso-8859-1", "unknown-8bit",
 *              "binary", ...); the caller frees it. Asking for it costs a pass
 *              over the bytes.
 *
 * On failure (errno ENOMEM, EINVAL) NULL, and *types and *encoding NULL,
 * *certain 0. The same, with errno as the caller had it, where
 * NALOUTTypeDBGetMimeTypeForData gives NULL (a type chosen by name that neither
 * claims a MIME type nor has a supertype that does): a NULL answer leaves
 * nothing to free.
 */
NALOUT_API char* NALOUTTypeDBDetectData(const NALOUTTypeDB* db, const char* name, const void* data, size_t size,
                                        char** types, int* certain, char** encoding);

/*
 * The same for the file at `path`, as NALOUTTypeDBGetMimeTypeForFile detects it
 * ("binary" the encoding of what is not a regular file and of an empty one).
 * NULL, the out-parameters as on failure, where NALOUTTypeDBGetMimeTypeForFile
 * gives NULL, with errno as it sets it.
 */
NALOUT_API char* NALOUTTypeDBDetectFile(const NALOUTTypeDB* db, const char* path, char** types, int* certain,
                                        char** encoding);

/*
 * The description of the type `id` in the first of `languages` it has a
 * translation for (the MIME packages' translated comments): a colon-separated list
 * of locale names as the environment variable LANGUAGE holds them ("de_AT:de:fr",
 * "pt_BR.UTF-8"), each tried as language_TERRITORY@modifier, language_TERRITORY,
 * language@modifier and language; "C" or "POSIX" asks for the untranslated
 * description. languages NULL takes them from the environment as GLib does: the
 * LANGUAGE list, then the first of LC_ALL, LC_MESSAGES and LANG that is set.
 * Without a translation for any, the untranslated description
 * (NALOUTTypeDBGetDesc's).
 *
 * NULL when id is NULL, when no type is stored under id, or when the description
 * is empty; also on failure (errno ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetDescForLanguages(const NALOUTTypeDB* db, const char* id, const char* languages);

/*
 * The icon name of the type `id` for a file manager ("image-png"), and its
 * generic icon name ("image-x-generic"): the MIME packages' `icon` and
 * `generic-icon` of its first MIME type, else by the platform's rule (the MIME
 * type with '/' written '-'; the media type followed by "-x-generic").
 *
 * NULL when id is NULL, when no type is stored under id, or when it has no MIME
 * type; also on failure (errno ENOMEM, EINVAL).
 */
NALOUT_API char* NALOUTTypeDBGetIconName(const NALOUTTypeDB* db, const char* id);
NALOUT_API char* NALOUTTypeDBGetGenericIconName(const NALOUTTypeDB* db, const char* id);

#ifdef __cplusplus
}
#endif

#endif /* NALOUT_TYPE_DB_H */
