// SPDX-License-Identifier: MIT
// Located diagnostics of a load: what a registry built from several sources tells
// an observer about each declaration file it reads, with the file and input line.
#ifndef NALOUT_DIAGNOSTIC_H
#define NALOUT_DIAGNOSTIC_H

#include <cstddef>
#include <functional>
#include <string>

#include "NALOUTExport.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

// One diagnostic of a load, as an observer receives it.
struct NALOUTDiagnostic {
    enum class Origin {
        // A line the library also sent to syslog: `logged` holds it exactly.
        Logged,
        // An error or warning of libxml2's parser (the file is not well-formed XML,
        // cannot be read, ...); never sent to syslog by the library.
        Parser,
        // Something the reader accepts silently but is almost certainly a mistake
        // (a file without declarations, a declaration without an identifier, a
        // declaration that replaces an earlier one); never sent to syslog.
        Lint,
        // A fault in a shared-mime-info package, found by its reader; never sent
        // to syslog (a package that cannot be read still ends with the skip line).
        MimeInfo,
        // Why a compiled type database was not used (NALOUTTypeDatabase.h): `path` is
        // the database; never sent to syslog.
        Database,
    };

    // Which diagnostic it is, for callers that decide by it: the message is for
    // people and may be reworded, the code stays. New codes may be added.
    enum class Code {
        // The reader's faults, each logged at LOG_ERR with the text given.
        XmlNotRead,                   // "failed to parse xml": missing, unreadable, not well-formed
        RootNotPlist,                 // "expect plist as root"
        PlistNotDict,                 // "expect dict in plist"
        KeyExpected,                  // "expect key but ... found", "expecting KEY but ... found"
        KeyWithoutText,               // "can't extract key", "failed to extract key"
        KeyWithoutValue,              // "can't find value for key: ..."
        DeclarationListNotArray,      // "expect array in exported/imported type declaration ..."
        DeclarationNotRead,           // "error parsing content type node"
        DeclarationNotDict,           // "expect content type declaration being DICT ..."
        IdentifierNotString,          // "expect id being string"
        DescriptionNotString,         // "expect description being string"
        ValueMissing,                 // "NULL tag spec node"
        ConformanceNotStringOrArray,  // "expect conformTo field being ..."
        TagSpecificationNotDict,      // "expect tag spec being DICT ..."
        ExtensionNotStringOrArray,    // "expec filename extension being string or string array"
        ItemWithoutText,              // "can't extract text", "cannot extract text"
        LoadFailed,                   // "some error occured while parsing type plist" (path constructors)
        // Linking, at LOG_INFO: "Warning: some type does not exist (...)".
        UndeclaredParent,
        // A source or file skipped, at LOG_ERR: "skipped type declaration source
        // PATH: REASON", one code per reason.
        SourceFailedToLoad,  // read, and kept out whole ("failed to load")
        // a directory entry that is not a regular file, or a source that is
        // neither a regular file, a directory nor a pipe (a FIFO, a device, a socket)
        SourceNotRegularFile,
        SourceUnreadable,  // missing or unreadable: the reason is the system's error text
        // Lint notes, never logged.
        NoDeclarations,                // a file without type declarations
        DeclarationWithoutIdentifier,  // stored under the empty identifier
        DeclarationReplaced,           // replaces an earlier declaration of its identifier
        BinaryPropertyList,            // only the XML form of a property list can be read
        // An error or warning of libxml2's parser; never logged by the library.
        ParserMessage,
        // The shared-mime-info reader's faults (Origin::MimeInfo), never logged.
        // error: the package is not well-formed XML, or libxml2 ran out of memory
        // reading it (as XmlNotRead for a declaration file); the file is skipped
        MimeInfoNotWellFormed,
        MimeTypeWithoutType,   // error: a mime-type without a valid "media/subtype"; that element is skipped
        MimeInfoValueMissing,  // warning: a glob, alias, sub-class-of or icon without its attribute; ignored
        GlobAttributeInvalid,  // warning: a weight not 0 to 100, a case-sensitive not true or false
        // Why a compiled database was not used (Origin::Database).
        DatabaseUnreadable,  // info: missing, not a regular file, cannot be opened or mapped
        DatabaseDamaged,     // warning: truncated, corrupted, of another version, or not a database
        DatabaseStale,       // info: compiled from other sources, or something it looked at changed
        // A note (Origin::Lint) after the first 100 diagnostics about one file that
        // are not logged lines: how many more there were, which were not told.
        DiagnosticsOmitted,
        // More of the shared-mime-info reader's faults (Origin::MimeInfo).
        // warning: a malformed match (unknown type; missing or bad offset, value or
        // mask; an offset beyond 2^32 - 1): its top-level match, with everything
        // nested in it, is skipped; the line is the malformed match's
        MagicRuleInvalid,
        MagicPriorityInvalid,  // warning: a magic priority not 0 to 100; 50 is used
        RootXmlInvalid,        // warning: a root-XML without namespaceURI or localName; ignored
        // A lint note (Origin::Lint), never logged: the text of an element the
        // reader reads (a key, an identifier, a description, an item) is split by
        // a comment, a CDATA section, an entity reference or a processing
        // instruction, and only its first text is read; the line is the element's.
        TextSplit,
    };

    Origin origin = Origin::Logged;
    // A syslog priority: LOG_ERR for errors, LOG_WARNING for parser warnings and
    // lint notes, LOG_INFO for a conformance to a type that no source declares.
    int priority = 0;
    // The declaration file concerned, as its source named it (a file in a
    // directory source: the directory, '/', the file name); empty when none.
    std::string path;
    // The input line of the element concerned (for a conformance to an undeclared
    // type, the line of the entry that names it); 0 where there is no element.
    // libxml2 records element lines up to 65535; later ones read as 65535.
    long line = 0;
    // The text: for a logged diagnostic the logged line without its
    // "<source file>:<line> " prefix and final newline.
    std::string message;
    // Logged only: the line exactly as syslog received it.
    std::string logged;
    Code code = Code::XmlNotRead;
    // What the diagnostic names, for a program to show in its own words: for
    // UndeclaredParent, the identifier no source declares; empty for the others.
    std::string subject;
};

// Called once per diagnostic, in the order they arise, on the constructing thread.
// It must not throw; it may do anything else but construct a registry.
using NALOUTDiagnosticObserver = std::function<void(const NALOUTDiagnostic&)>;

// What a registry read from one declaration file.
struct NALOUTSourceReport {
    // The file, as its source named it (see NALOUTDiagnostic::path); for a source
    // that could not be read at all (missing, an unreadable directory, an entry
    // that is not a regular file), that source's path.
    std::string path;
    // True when the file was read to its end and its declarations kept.
    bool loaded = false;
    // The declarations read and kept from the file (a repeated identifier counts
    // each time); 0 when it did not load.
    std::size_t declarations = 0;
    // True when the reader read the file (it may still have failed to load); false
    // for a source or directory entry skipped before any reading.
    bool read = false;
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DIAGNOSTIC_H
