// SPDX-License-Identifier: MIT
// The type registry, its declaration file reader, and the property-list node
// navigation functions the reader walks libxml2's tree with.
#ifndef NALOUT_TYPE_MAPPING_H
#define NALOUT_TYPE_MAPPING_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NALOUTDetection.h"
#include "NALOUTDiagnostic.h"
#include "NALOUTExport.h"
#include "NALOUTType.h"

// libxml2's node type, declared here so that callers need not see libxml2's headers.
extern "C" {
struct _xmlNode;
typedef struct _xmlNode xmlNode;
}

namespace NALO {
namespace TALVEN {
namespace UTILS {

// Orders identifiers byte by byte as unsigned bytes, a prefix before the longer
// key it begins; no case folding, no locale. (std::string's own ordering is exactly
// that, since char_traits<char> compares as unsigned char.)
using NALOUTTypeMap = std::map<std::string, NALOUTType>;

// ---------------------------------------------------------------------------
// The registry. Constructing one reads the type declaration file and links every
// type under the types it conforms to. It ends either loaded (isValid() true) or,
// when the file is missing or malformed, empty with isValid() false; the failure
// is logged and never reported otherwise. After construction it is only read, so
// its const members may be called from any number of threads at once.
//
// Limits by design: reading a file ends with libxml2's process-wide parser
// clean-up, so no construction may overlap other libxml2 use in the process
// (another registry's construction on another thread included). A type reachable
// through several conformance paths repeats its extensions once per path, so a
// collection grows with the number of paths, which can rise exponentially with
// the depth of a hierarchy (a type naming its parent twice, stacked); it is built
// in full. Out of memory, a construction lets std::bad_alloc pass and keeps
// nothing; when libxml2 runs out of memory while reading, the load fails as for a
// file that is not well-formed ("failed to parse xml").
//
// Diagnostics go to syslog (LOG_ERR, conformance to an undeclared type LOG_INFO),
// each starting "NALOUTTypeMapping.cpp:<line> ". The library never opens the log.
// The only exception any member lets through is std::bad_alloc.
// ---------------------------------------------------------------------------
class NALOUT_API NALOUTTypeMapping {
  public:
    // -----------------------------------------------------------------------
    // Construction
    // -----------------------------------------------------------------------

    // Reads "/usr/nalo/share/nalotalven/uttype.xml". The path is fixed; no
    // environment variable changes it.
    NALOUTTypeMapping();
    // Reads the file at path (a copy is kept; the empty path fails like a
    // missing file). A shared-mime-info package (see below) is read as such.
    explicit NALOUTTypeMapping(const std::string& path);

    // Reads every declaration file of `sources`, in order, into one registry, then
    // links once, so that types link across files. A source is a file, or a
    // directory whose regular files named "*.xml" or "*.plist" (not starting with
    // a dot; not recursive) are read in ascending byte order of their names. Each
    // file is read by the same reader, with the reader's diagnostics, as the path
    // constructor reads its file (a file that fails ends with the skip line below,
    // not with the path constructor's load failure line). A declaration in a later
    // file replaces an earlier declaration of the same identifier wholesale, as
    // within one file.
    //
    // A file that fails to load contributes nothing, not even the declarations it
    // held before its fault; the others are kept. A missing source, a directory that
    // cannot be read, or a directory entry with such a name that is not a regular
    // file is skipped the same way, and so is a source that is neither a regular
    // file nor a directory nor a pipe (a FIFO, a device, a socket: reason "not a
    // regular file or a directory (a FIFO)"), which is looked at and never opened,
    // so that no path makes a load wait or act; a pipe (a shell's <(...),
    // /dev/stdin) is read. Each skip logs one line at LOG_ERR after the
    // reader's own lines: "NALOUTTypeSources.cpp:<line> skipped type declaration
    // source <path>: <reason>". isValid() is true when every source loaded (no
    // sources at all: true, and empty); getSourceReports() tells file by file.
    //
    // observer, when given, receives every diagnostic of the load (see
    // NALOUTDiagnostic), logged or not, with its file and line; of one file's
    // diagnostics other than the logged lines, the first 100 and then one note
    // of how many more there were (Code::DiagnosticsOmitted). Syslog receives the
    // library's own lines with or without an observer. libxml2's messages about a
    // file never reach standard error or the program's own libxml2 handlers: they
    // go to the observer, or without one to syslog ("NALOUTParserMessages.cpp:<line>
    // libxml2: PATH:LINE: MESSAGE"), 100 per file and then one line of how many
    // more.
    //
    // A file whose document element is `mime-info` in the namespace
    // "http://www.freedesktop.org/standards/shared-mime-info" is a package of the
    // platform's MIME database (shared-mime-info), read by its own reader; every
    // other file goes to the declaration file reader. Each MIME type of the
    // packages becomes a type once every file has been read: a MIME type a declared
    // type claims (lists it, or one of its aliases, among its MIME types, compared
    // as getTypesForMimeType compares) is that type, whose declaration is kept as it
    // is; any other is stored under "org.freedesktop.mime.<media>.<subtype>" (bytes
    // other than a-z, 0-9, '-' and, in the subtype, '.' written "_XX" in upper-case
    // hexadecimal), with the package's untranslated comment as description, its
    // MIME type and aliases as MIME types, its "*.ext" patterns as extensions, and
    // conformance to its sub-class-of parents, or, without any, to a root (text/*:
    // text/plain's type; image/, audio/, video/, font/: public.image, public.audio,
    // public.movie, public.font; inode/directory: public.folder; otherwise
    // application/octet-stream's type, else public.data; a root not stored is left
    // out). Packages merge as shared-mime-info merges them. Their patterns answer
    // getRankedTypesForFileName. A package's faults reach the observer only
    // (NALOUTDiagnostic::Origin::MimeInfo); one that cannot be read is skipped with
    // the skip line above, like a declaration file that fails to load.
    //
    // Pass a std::vector: a braced list of strings can also initialise the path
    // constructor's std::string, and is ambiguous.
    explicit NALOUTTypeMapping(const std::vector<std::string>& sources,
                               const NALOUTDiagnosticObserver& observer = NALOUTDiagnosticObserver());

    // The sources of the system's type database, for the constructor above: first
    // the platform's MIME package directories, "/usr/share/mime/packages" then
    // "/usr/local/share/mime/packages", each when it exists (the lowest
    // precedence); then the default declaration file; then, when it exists, the
    // drop-in directory beside it, "/usr/nalo/share/nalotalven/uttype.d", where
    // packages install their own declaration files; then, when it exists, the
    // local administrator's directory "/etc/nalotalven/uttype.d", read last so
    // that its declarations override all others. Fixed paths: no environment
    // variable changes them.
    static std::vector<std::string> systemSources();

    // Every place of the system's sources, in the order systemSources() reads
    // them, whether it exists or not: the two MIME package directories, the default
    // declaration file, the drop-in directory and the local administrator's
    // directory.
    static std::vector<std::string> systemSourcePlaces();

    // Records link to one another inside the map, so a copy would point into its
    // source: copying is not offered. Moving keeps the map's nodes, and the links,
    // in place; a registry moved from holds no type and finds nothing.
    NALOUTTypeMapping(const NALOUTTypeMapping&) = delete;
    NALOUTTypeMapping& operator=(const NALOUTTypeMapping&) = delete;
    NALOUTTypeMapping(NALOUTTypeMapping&&) noexcept;
    NALOUTTypeMapping& operator=(NALOUTTypeMapping&&) noexcept;
    ~NALOUTTypeMapping();

    // -----------------------------------------------------------------------
    // What the load gave
    // -----------------------------------------------------------------------

    // True when the file was read and linked; for a registry built from several
    // sources, when every source loaded.
    bool isValid() const;
    // One report per declaration file read, or source skipped, in reading order.
    // The path constructors give one report, for their file.
    const std::vector<NALOUTSourceReport>& getSourceReports() const;
    // Every stored type, keyed by identifier.
    const NALOUTTypeMap& getTypes() const;

    // -----------------------------------------------------------------------
    // Lookups by identifier. Every query below only reads the registry and may
    // run on any number of threads at once. Identifiers match exactly and
    // case-sensitively; an id that is not stored has no description, no MIME
    // type, no extension, no supertype and an empty extension set.
    //
    // The description and the extension collection are read from the records.
    // Every other query answers from the records linked into a compiled table
    // (the one engine NALOUTTypeDatabase.h also answers with), which the first
    // such query builds: once, even when many threads ask at the same time; one
    // that runs out of memory leaves nothing, and the next builds it. A member
    // that changes the records (parse(), parseContentTypeNode(), init(),
    // linkUTTypeChildren()) drops the table, and the next such query builds it
    // again from the records as they then are.
    // -----------------------------------------------------------------------

    // The description of the type stored under id (exact, case-sensitive match);
    // the empty string when none is stored or its description is empty.
    std::string getTypeDesc(const std::string& id) const;
    // The extension collection (NALOUTType::getExts) of the type stored under id:
    // its own extensions, then those of every type linked beneath it, children in
    // ascending identifier order; the empty string when none is stored.
    std::string getTypeExts(const std::string& id) const;

    // The own MIME types of the type stored under id (public.mime-type of its tag
    // specifications), as declared: in order, repeats kept, text unchanged.
    std::vector<std::string> getTypeMimeTypes(const std::string& id) const;
    // The first of them that is not empty; the empty string when there is none.
    std::string getPreferredMimeType(const std::string& id) const;
    // The first non-empty own filename extension of the type stored under id (not
    // its children's); the empty string when there is none.
    std::string getPreferredExtension(const std::string& id) const;

    // -----------------------------------------------------------------------
    // Lookups by tag: the types of a file name or of a MIME type
    // -----------------------------------------------------------------------

    // The identifiers of the stored types whose own extensions (not their
    // children's) match the extension of the file name, ascending, each once. The
    // types derived from MIME types count with their "*.ext" extensions;
    // getRankedTypesForFileName also weighs every pattern of the packages.
    //
    // The file name's base name is the text after its last '/'. Every '.' in the
    // base name other than its first character starts a candidate extension, the
    // text after that dot up to the end; the candidates are tried longest first and
    // the first one that some type declares wins. So "backup.tar.gz" gives the
    // types declaring "tar.gz" if any, else those declaring "gz"; ".bashrc" has no
    // extension, ".profile.bak" has "bak", "..jpg" has "jpg". A base name that is
    // empty ("dir.d/") or ends in a dot ("a.b.", "...") gives no type. Matching
    // ignores the case of ASCII letters only; other bytes compare exactly. A
    // declared extension is taken as it is, a leading dot included: ".jpg" matches
    // the candidate ".jpg", which "x..jpg" yields; a declared empty extension never
    // matches.
    std::vector<std::string> getTypesForFileName(const std::string& name) const;

    // The types of a file name ranked best first, the first being the one to use:
    // the types of the best-matching patterns, where the patterns are the stored
    // types' own extensions (matched as getTypesForFileName matches them, weight 50)
    // and the file-name patterns of the shared-mime-info packages read (literal
    // names such as "Makefile", "*.ext" and "*.tar.gz", other globs such as
    // "README*" or "*.so.[0-9]*", matched against the base name as fnmatch does,
    // ignoring the case of ASCII letters unless the pattern is case-sensitive).
    //
    // Best means: a literal name before any pattern, then the higher weight, then the
    // longer pattern; only the matches equal to the best on those three are given.
    // Among them: a case-sensitive pattern before a case-folded one; a declared
    // type's own extension (from a declaration file) before a package's pattern;
    // declared extensions by identifier ascending; packages' patterns from a later
    // source first, then in the order they were read (the order in which the
    // platform's globs2 lists equal patterns, and GIO answers with the first);
    // each type once. For a registry read from declaration files only this is
    // getTypesForFileName's answer, in the same order. Cost: one backward pass
    // over the name's last bytes and a few hashed probes, then the few patterns
    // that are neither literal names nor "*SUFFIX" (after a look for the text each
    // needs), in time linear in the name however many stars they hold.
    std::vector<std::string> getRankedTypesForFileName(const std::string& name) const;

    // The MIME type of a file name, as a program comparing MIME types as strings
    // wants it: among the best matches of the first type getRankedTypesForFileName
    // gives, the MIME type of the first that came from a MIME package (as the
    // package names it: "image/x-portable-bitmap" for "test.pbm" even where a
    // declared type claims it); without one, that type's preferred MIME type
    // (getPreferredMimeType). Empty when no pattern matches, or the type has no
    // MIME type.
    std::string getMimeTypeForFileName(const std::string& name) const;

    // The identifiers of the stored types that declare mimeType among their own
    // MIME types, ascending, each once. Both the query and the declared values are
    // compared without what follows a ';' (parameters: "text/plain; charset=utf-8"
    // is "text/plain"), without surrounding white space, and ignoring the case of
    // ASCII letters; a value that is empty after that never matches.
    //
    std::vector<std::string> getTypesForMimeType(const std::string& mimeType) const;

    // -----------------------------------------------------------------------
    // Detection by content: what a file is, from its name and first bytes
    // -----------------------------------------------------------------------

    // The types of data named fileName (its base name counts; empty for none),
    // best first, each once, in the checking order of the platform's MIME
    // database as GIO's g_content_type_guess applies it:
    // - the name first: when its best patterns give one MIME type, that is the
    //   answer, whatever the data holds. Best as GIO ranks them for detection: the
    //   literal names; else the longest suffixes that ignore case (declared
    //   extensions among them) and, when those give fewer than two MIME types, the
    //   longest that the name matches as written; else the globs; of every weight,
    //   the higher weight first. So "x.py" is of two types (weights 60 and 50)
    //   here, where getRankedTypesForFileName gives one. A declared extension that
    //   no MIME package has a pattern for is only a hint, weighed as the weakest,
    //   which the data settles. A name ending in '/' is a directory's
    //   (inode/directory, not certain), as GIO has it;
    // - otherwise the data: the first magic rule of the MIME packages that matches
    //   (the higher priority first, then by MIME type; priority 0 never, as in
    //   GIO), else text/plain for data that is text by GLib's test (no byte below
    //   0x20 but tab, line feed and carriage return among its first 128, or no
    //   control byte but those, backspace and form feed in all of it) and
    //   application/octet-stream for the rest. Under a name, data that only its
    //   content makes a desktop entry is text/plain instead (a desktop entry runs
    //   programs, and must not hide under another name);
    // - with several types from the name: a magic rule of priority 80 or more
    //   wins; else the first of the name's types that is the data's type or
    //   conforms to it (every text/* type to text/plain): "graph.dot" holding text
    //   is a Graphviz graph, not a Word template; else the name's first. Of
    //   hints alone, the data wins where a rule or the text test names it and no
    //   hint is of it. The name's other types follow the answer;
    // - where the data decided, what it holds beyond the platform's rules refines
    //   the answer to a type below it: the root-XML rule of an XML document's
    //   element (which GIO does not read), the document in a ZIP or OLE2 container, the
    //   compressed kind of what a compressed stream holds, the kinds of JSON, XML
    //   and text an exact rule names, an ELF file's kind, and others (see the
    //   README's list).
    // A MIME type that a declared type claims gives that type; a type chosen by
    // name that claims none answers with the MIME type of its nearest supertype
    // that does. Empty data, where the name does not settle it, is
    // application/x-zerosize (as GIO guesses it). Only the bytes that a file's
    // detection would read count (getTypesForFile): a rule that would look past
    // them does not match. A detection makes at most 2^24 byte comparisons, however
    // costly the rules are made (as many again over what a compressed stream
    // decompresses to); the rules after that do not match (the platform's need
    // some 500,000 at most). Empty when no stored type claims the answer (a
    // registry of declaration files alone knows no magic, and may lack text/plain's
    // type).
    std::vector<std::string> getTypesForData(const std::string& fileName, const void* data, std::size_t size) const;
    // The MIME type of the same answer, as the deciding pattern or rule names it:
    // the magic rule's, the root-XML rule's, the name's (its best match from a
    // package for the type chosen), or "text/plain", "application/octet-stream",
    // "application/x-zerosize". Never empty except where the name decided for a
    // type that neither claims a MIME type nor conforms to one that does.
    std::string getMimeTypeForData(const std::string& fileName, const void* data, std::size_t size) const;

    // The same for the file at path, following a symbolic link. A regular file is
    // opened read-only and non-blocking, and only as many of its first bytes are
    // read as the longest magic rule looks at (at least 4 KiB, at most 64 KiB,
    // whatever the file's size); an empty one (as files of /proc look) is judged
    // by its name alone (its first type), else as text/plain, and never read. What
    // is not a regular file is never opened for reading (the path is resolved
    // once, with O_PATH, and only a regular file is opened through that) and gets
    // the platform's MIME type of its kind: "inode/directory",
    // "inode/fifo", "inode/chardevice", "inode/blockdevice", "inode/socket", and
    // "inode/symlink" for a link that leads nowhere. When the file cannot be
    // looked at or read, the answer is empty and errno tells why (as stat, open
    // or read set it); otherwise errno is left as it was.
    std::vector<std::string> getTypesForFile(const std::string& path) const;
    std::string getMimeTypeForFile(const std::string& path) const;

    // The same detections at once, with whether they are sure (as GIO's
    // result_uncertain tells it) and the bytes' character encoding (see
    // NALOUTDetection). For a file that cannot be looked at or read, the types and
    // the MIME type are empty and errno tells why, as above.
    NALOUTDetection getDetectionForData(const std::string& fileName, const void* data, std::size_t size) const;
    NALOUTDetection getDetectionForFile(const std::string& path) const;

    // -----------------------------------------------------------------------
    // How a type is shown: translated descriptions and icon names
    // -----------------------------------------------------------------------

    // The description of the type stored under id in the first of `languages`
    // that it has a translation for, from the MIME packages' translated comments
    // (a declared type has those of the first MIME type it claims that has any).
    // Each language is a locale name as gettext reads one ("de", "pt_BR",
    // "sr@latin", "de_DE.UTF-8"): tried as language_TERRITORY@modifier,
    // language_TERRITORY, language@modifier, then language; "C" or "POSIX" asks
    // for the untranslated description, and so does a list none serves. Empty for
    // an id that is not stored. getTypeDesc's answer is always the untranslated one.
    std::string getTypeDescForLanguages(const std::string& id, const std::vector<std::string>& languages) const;
    // The caller's languages in gettext's order, as GLib takes them
    // (g_get_language_names): the entries of the colon-separated LANGUAGE, then the
    // first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, whether or
    // not such a locale is installed. (LANGUAGE counts under a C locale too, as in
    // GLib; gettext itself would then ignore it.)
    static std::vector<std::string> environmentLanguages();
    // The icon names of the type stored under id, for a file manager: the MIME
    // packages' `icon` and `generic-icon` for its first MIME type, else by the
    // platform's rule ("image/svg+xml": "image-svg+xml" and "image-x-generic").
    // Empty for a type without a MIME type, or an id that is not stored.
    std::string getIconName(const std::string& id) const;
    std::string getGenericIconName(const std::string& id) const;

    // -----------------------------------------------------------------------
    // The conformance hierarchy
    // -----------------------------------------------------------------------

    // True when the type stored under id is parent itself, or names parent in its
    // conformance list, or names a stored type that conforms to parent in the same
    // sense (following the conformance lists of stored records, however deep).
    // parent itself need not be stored: a declared conformance to an undeclared
    // type counts. An id that is not stored conforms to nothing, not even to
    // itself. Cycles in the conformance lists are harmless; each stored type is
    // visited at most once, without recursion.
    bool conformsTo(const std::string& id, const std::string& parent) const;

    // Every identifier the type stored under id conforms to: the identifiers of its
    // conformance list, then theirs for those that are stored, and so on, breadth
    // first, each once, in the order the lists give them. Identifiers that are not
    // stored are included but lead no further. id itself is never among them, even
    // when a cycle leads back to it. Each stored type is visited at most once, so
    // this is conformsTo's reach: conformsTo(id, s) holds for every s given.
    std::vector<std::string> getSupertypes(const std::string& id) const;
    // The identifiers of the stored types that name id in their conformance lists
    // (directly, not through others; for a stored id, the records linked beneath
    // it), ascending, each once. id need not be stored; a type that names itself is
    // among its own subtypes.
    std::vector<std::string> getSubtypes(const std::string& id) const;

    // The words of getTypeExts(id) (split at single spaces, empty words dropped),
    // each once, where it first occurs. Built without the collection: each type
    // linked beneath id is visited once, in getTypeExts' order, so the cost is
    // linear in the types reached and their extensions even where the collection
    // grows with the number of conformance paths.
    std::vector<std::string> getTypeExtSet(const std::string& id) const;

    // -----------------------------------------------------------------------
    // The interactive inspector
    // -----------------------------------------------------------------------

    // Interactive inspector: prints "input some UTType: " once, then answers each
    // whitespace-separated word read from standard input with a five-line summary
    // of the stored type, or "Can't find type with id = <word>". Returns at end of
    // input. Writes only standard output, flushing every line.
    void testProg() const;

    // -----------------------------------------------------------------------
    // The reader's own steps: the loading sequence, linking, and reading a file
    // and its parts. The constructors run them; they are public because the first
    // release exported them and programs built against it may call them, so their
    // symbols and behaviour stay. New code has no need of them.
    // -----------------------------------------------------------------------

    // The loading sequence both path constructors run: parse, then link; on failure
    // it logs "some error occured while parsing type plist", clears the valid flag
    // and empties the map. It is no reload: on a registry already failed it always
    // takes the failure branch. A registry built from several sources has no path
    // of its own, so init() on it fails like a missing file.
    void init();

    // Appends every stored record to the children of each stored type named in its
    // conformance list, walking the map in key order. An undeclared name logs
    // "Warning: some type does not exist (<name>)" at LOG_INFO. Always returns 0.
    // The constructors run it once; running it again duplicates every link.
    int linkUTTypeChildren();

    // Reads the declaration file at path into the map (adding to what it holds).
    // Returns 0 when the whole document was read, -1 at the first structural error,
    // after logging why; declarations read before the error stay stored.
    int parse(const std::string& path);
    // Reads one declaration dict and stores it under its identifier, replacing an
    // earlier record of that identifier. Returns 0, or -1 (logged, nothing stored)
    // when the node is null or is not a well-formed declaration.
    int parseContentTypeNode(const xmlNode* node);
    // Appends the identifiers of a UTTypeConformsTo value (a string or an array of
    // texts) to record. Returns 0, or -1 after logging; values read before the fault
    // stay in record. A null node gives -1 and "NULL tag spec node".
    int parseConformToNode(NALOUTType& record, const xmlNode* node);
    // Appends the public.filename-extension values of a UTTypeTagSpecification dict
    // to record. Returns 0, or -1 after logging; values read before the fault stay.
    // A null node gives -1 and "NULL tag spec node".
    int parseTagSpecNode(NALOUTType& record, const xmlNode* node);

    // What the registry keeps on the heap beside its records: the rest of what its
    // load gave, and the table its queries answer from. The library's own:
    // incomplete here, and of no use to callers.
    struct State;

  private:
    bool valid;
    std::string path;
    NALOUTTypeMap types;

    // Held on the heap so that the registry stays movable. Null only in a registry
    // that has been moved from.
    std::unique_ptr<State> state;

    std::vector<NALOUTSourceReport> sourceReports;

    // Unused: keeps the size and layout of the first release, whose objects
    // programs built against it allocate themselves.
    void* reserved = nullptr;
};

// ---------------------------------------------------------------------------
// Node navigation: the reader's helpers for walking libxml2's tree, public since
// the first release for the same reason as the reader's steps above. They only
// read nodes: no allocation, no copy, no logging. Returned pointers point into the
// node's document and live until it is freed.
// ---------------------------------------------------------------------------

// True when node is not null, has a name, and that name equals name byte for byte.
// name must not be null. The node's kind is not looked at.
NALOUT_API bool checkNodeName(const xmlNode* node, const char* name);

// The content of the node's first direct text child, uncopied and untrimmed; null
// for a null node or a node without a text child (a CDATA section is not text).
NALOUT_API const char* getText(const xmlNode* node);

// The node itself if it is an element, else the first element among its following
// siblings, else null.
NALOUT_API const xmlNode* findValueNode(const xmlNode* node);

// The first element among the node's following siblings (never the node itself),
// or null.
NALOUT_API const xmlNode* findNextValueNode(const xmlNode* node);

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_TYPE_MAPPING_H
