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
