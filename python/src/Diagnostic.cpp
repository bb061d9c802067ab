// SPDX-License-Identifier: MIT
// What a load tells, for Python: Diagnostic (NALOUTDiagnostic), SourceReport
// (NALOUTSourceReport) and DatabaseStatus (NALOUTDatabaseStatus), read-only
// values with their fields as attributes.
#include <syslog.h>

#include "Bindings.h"

namespace nalotalven_python {

using NALO::TALVEN::UTILS::NALOUTDatabaseStatus;
using NALO::TALVEN::UTILS::NALOUTSourceReport;

namespace {

using Code = NALOUTDiagnostic::Code;
using Origin = NALOUTDiagnostic::Origin;

// A code by its name in NALOUTDiagnostic.h; one added later and not known here
// reads "Code(N)".
std::string codeName(Code code) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // one that lacks a case here. A value that matches no case leaves the switch and reaches the
    // return below it, so the function returns a string for such a value too.
    switch (code) {
        case Code::XmlNotRead:
            return "XmlNotRead";
        case Code::RootNotPlist:
            return "RootNotPlist";
        case Code::PlistNotDict:
            return "PlistNotDict";
        case Code::KeyExpected:
            return "KeyExpected";
        case Code::KeyWithoutText:
            return "KeyWithoutText";
        case Code::KeyWithoutValue:
            return "KeyWithoutValue";
        case Code::DeclarationListNotArray:
            return "DeclarationListNotArray";
        case Code::DeclarationNotRead:
            return "DeclarationNotRead";
        case Code::DeclarationNotDict:
            return "DeclarationNotDict";
        case Code::IdentifierNotString:
            return "IdentifierNotString";
        case Code::DescriptionNotString:
            return "DescriptionNotString";
        case Code::ValueMissing:
            return "ValueMissing";
        case Code::ConformanceNotStringOrArray:
            return "ConformanceNotStringOrArray";
        case Code::TagSpecificationNotDict:
            return "TagSpecificationNotDict";
        case Code::ExtensionNotStringOrArray:
            return "ExtensionNotStringOrArray";
        case Code::ItemWithoutText:
            return "ItemWithoutText";
        case Code::LoadFailed:
            return "LoadFailed";
        case Code::UndeclaredParent:
            return "UndeclaredParent";
        case Code::SourceFailedToLoad:
            return "SourceFailedToLoad";
        case Code::SourceNotRegularFile:
            return "SourceNotRegularFile";
        case Code::SourceUnreadable:
            return "SourceUnreadable";
        case Code::NoDeclarations:
            return "NoDeclarations";
        case Code::DeclarationWithoutIdentifier:
            return "DeclarationWithoutIdentifier";
        case Code::DeclarationReplaced:
            return "DeclarationReplaced";
        case Code::BinaryPropertyList:
            return "BinaryPropertyList";
        case Code::ParserMessage:
            return "ParserMessage";
        case Code::MimeInfoNotWellFormed:
            return "MimeInfoNotWellFormed";
        case Code::MimeTypeWithoutType:
            return "MimeTypeWithoutType";
        case Code::MimeInfoValueMissing:
            return "MimeInfoValueMissing";
        case Code::GlobAttributeInvalid:
            return "GlobAttributeInvalid";
        // DatabaseStatus.code goes through this function as well as Diagnostic.code, so a spelling
        // changed in any of these cases changes what both Python classes show, and breaks Python
        // code that compares against the old name.
        case Code::DatabaseUnreadable:
            return "DatabaseUnreadable";
        case Code::DatabaseDamaged:
            return "DatabaseDamaged";
        case Code::DatabaseStale:
            return "DatabaseStale";
        case Code::DiagnosticsOmitted:
            return "DiagnosticsOmitted";
        case Code::MagicRuleInvalid:
            return "MagicRuleInvalid";
        case Code::MagicPriorityInvalid:
            return "MagicPriorityInvalid";
        case Code::RootXmlInvalid:
            return "RootXmlInvalid";
        case Code::TextSplit:
            return "TextSplit";
    }
    // The cast to int picks one overload of to_string, whatever integer type lies under the enum.
    // A value of 200 without a case would give "Code(200)", so the number still reaches the Python
    // side.
    return "Code(" + std::to_string(static_cast<int>(code)) + ")";
}

// Gives the lower-case words Python code compares the origin attribute with. They are not the
// enumerators' own spellings: MimeInfo becomes "mime-info", with a hyphen, so a new case needs its
// word chosen here and added to the attribute's docstring below.
std::string originName(Origin origin) {
    switch (origin) {
        case Origin::Logged:
            return "logged";
        case Origin::Parser:
            return "parser";
        case Origin::Lint:
            return "lint";
        case Origin::MimeInfo:
            return "mime-info";
        case Origin::Database:
            return "database";
    }
    // Reached by a value without a case above, as in codeName(). The small "origin" keeps to the
    // lower case of the other answers: a value of 40 without a case would read "origin(40)".
    return "origin(" + std::to_string(static_cast<int>(origin)) + ")";
}

// "error" at LOG_ERR and above, "warning" at LOG_WARNING and LOG_NOTICE, "info" below.
const char* severityOf(const NALOUTDiagnostic& diagnostic) {
    // Syslog numbers its priorities downwards, the gravest being 0, so "at most LOG_ERR" means "at
    // least as grave as an error". LOG_CRIT (2) and LOG_ERR (3) both give "error"; turning the
    // comparison round would call debug lines errors.
    if (diagnostic.priority <= LOG_ERR) {
        return "error";
    }
    // Only priorities above LOG_ERR get here. LOG_WARNING (4) and LOG_NOTICE (5) give "warning",
    // LOG_INFO (6) and LOG_DEBUG (7) give "info". The returned pointers are to string literals, so
    // they stay valid for as long as the program runs and nobody frees them.
    return diagnostic.priority <= LOG_NOTICE ? "warning" : "info";
}

// "PATH:LINE: SEVERITY: MESSAGE", as compilers write theirs ("PATH: ..." without a
// line, no path at all without a file).
py::str locatedLine(const NALOUTDiagnostic& diagnostic) {
    std::string line;
    if (!diagnostic.path.empty()) {
        line = diagnostic.path + ":";
        // The line number is looked at only inside the path's branch, so a diagnostic without a
        // path shows no number even if it has one. Zero means no line, and a negative number would
        // be left out in the same way.
        if (diagnostic.line > 0) {
            line += std::to_string(diagnostic.line) + ":";
        }
        // One space closes the prefix in both forms, after "a.xml:" as after "a.xml:12:". It
        // belongs inside the path's branch, otherwise a line without a path would begin with a
        // blank.
        line += " ";
    }
    // The severity is made a std::string first because severityOf() returns a const char*, and two
    // C strings cannot be joined with +.
    line += std::string(severityOf(diagnostic)) + ": " + diagnostic.message;
    // A path may itself contain a colon, so the finished line cannot be cut back into its parts
    // with certainty. Code that needs the parts should read the path, line and message attributes.
    return text(line);
}

}  // namespace

// Registers the three result classes with the module. This must have happened before check() in
// Sources.cpp is called from Python: pybind11 can turn a C++ object into a Python one only when
// its class is registered, and otherwise the call ends in a TypeError.
void bindDiagnostics(py::module_& module) {
    // No constructor is bound, so Python code cannot make a Diagnostic itself, and the attributes
    // have no setters, so assigning to one raises AttributeError. Each getter runs again at every
    // access and converts the field then; nothing is cached.
    py::class_<NALOUTDiagnostic>(module, "Diagnostic",
                                 "One diagnostic of a load (or of a compiled database not used), with the file "
                                 "and input line it concerns. str() gives it as PATH:LINE: SEVERITY: MESSAGE.")
        .def_property_readonly(
            "origin", [](const NALOUTDiagnostic& d) { return originName(d.origin); },
            "Where it comes from: 'logged' (a line the library also sent to syslog), 'parser' (libxml2), "
            "'lint', 'mime-info' (a shared-mime-info package's fault) or 'database' (why a compiled "
            "database was not used).")
        .def_property_readonly(
            "code", [](const NALOUTDiagnostic& d) { return codeName(d.code); },
            "Which diagnostic it is, by name ('XmlNotRead', 'DatabaseStale', ...): the message may be "
            "reworded, the code stays.")
        .def_property_readonly(
            "priority", [](const NALOUTDiagnostic& d) { return d.priority; },
            "Its syslog priority (syslog.LOG_ERR, LOG_WARNING, LOG_INFO).")
        .def_property_readonly(
            "severity", [](const NALOUTDiagnostic& d) { return severityOf(d); },
            "'error', 'warning' or 'info', from the priority.")
        .def_property_readonly(
            "path", [](const NALOUTDiagnostic& d) { return pathText(d.path); },
            "The file concerned, as its source named it; '' when none.")
        .def_property_readonly(
            "line", [](const NALOUTDiagnostic& d) { return d.line; },
            "The input line of the element concerned; 0 where there is none.")
        .def_property_readonly(
            "message", [](const NALOUTDiagnostic& d) { return text(d.message); }, "The text, for people.")
        .def_property_readonly(
            "logged", [](const NALOUTDiagnostic& d) { return textOrNone(d.logged); },
            "For a logged diagnostic, the line exactly as syslog received it; None for the others.")
        .def_property_readonly(
            "subject", [](const NALOUTDiagnostic& d) { return textOrNone(d.subject); },
            "What it names: for 'UndeclaredParent' the identifier no source declares; None for the others.")
        .def("__str__", &locatedLine)
        .def("__repr__", [](const NALOUTDiagnostic& d) {
            // The format call is Python's own str.format. The !r puts the located line in quotes
            // and escapes line breaks, so a message of several lines still gives a one-line repr,
            // such as <nalotalven.Diagnostic XmlNotRead 'a.xml:12: error: m'>.
            return py::str("<nalotalven.Diagnostic {} {!r}>").format(codeName(d.code), locatedLine(d));
        });

    py::class_<NALOUTSourceReport>(module, "SourceReport", "What a load read of one declaration file or package.")
        .def_property_readonly(
            "path", [](const NALOUTSourceReport& r) { return pathText(r.path); },
            "The file, as its source named it (a directory's file: the directory, '/', its name).")
        .def_property_readonly(
            "loaded", [](const NALOUTSourceReport& r) { return r.loaded; },
            "True when it was read to its end and its declarations kept.")
        .def_property_readonly(
            "declarations", [](const NALOUTSourceReport& r) { return r.declarations; },
            "The declarations read and kept from it (0 when it did not load).")
        .def_property_readonly(
            "read", [](const NALOUTSourceReport& r) { return r.read; },
            "False for a source skipped before any reading (missing, not a regular file).")
        .def("__repr__", [](const NALOUTSourceReport& r) {
            // Gives, for instance, <nalotalven.SourceReport '/a/b.xml' loaded=True
            // declarations=3>. The read flag is not part of the text, so the attribute has to be
            // asked to tell a source that was skipped from one that was read and failed.
            return py::str("<nalotalven.SourceReport {!r} loaded={} declarations={}>")
                .format(pathText(r.path), r.loaded, r.declarations);
        });

    py::class_<NALOUTDatabaseStatus>(module, "DatabaseStatus",
                                     "What a compiled database file holds, and whether it answers for some sources "
                                     "(Database.status).")
        .def_property_readonly(
            "path", [](const NALOUTDatabaseStatus& s) { return pathText(s.path); }, "The file, as given.")
        .def_property_readonly(
            "fresh", [](const NALOUTDatabaseStatus& s) { return s.fresh; },
            "True when it answers for the sources asked about: what opening it would use.")
        .def_property_readonly(
            "reason", [](const NALOUTDatabaseStatus& s) { return textOrNone(s.reason); },
            "Why it is not fresh; None when it is.")
        .def_property_readonly(
            "code",
            [](const NALOUTDatabaseStatus& s) -> py::object {
                // The fresh flag decides, since an enum field holds some value even when there is
                // nothing to report. Both branches are wrapped in py::object because the
                // conditional operator needs one common type, which py::none and py::str do not
                // have.
                return s.fresh ? py::object(py::none()) : py::object(py::str(codeName(s.code)));
            },
            "Why not, as a code ('DatabaseUnreadable', 'DatabaseDamaged', 'DatabaseStale'); None when fresh.")
        .def_property_readonly(
            "readable", [](const NALOUTDatabaseStatus& s) { return s.readable; },
            "True when it is a database this version reads (fresh or stale): the rest is known.")
        .def_property_readonly(
            "size", [](const NALOUTDatabaseStatus& s) { return s.size; }, "Its size in bytes.")
        .def_property_readonly(
            "types", [](const NALOUTDatabaseStatus& s) { return s.types; }, "The number of types it holds.")
        .def_property_readonly(
            "complete", [](const NALOUTDatabaseStatus& s) { return s.complete; },
            "True when every source loaded when it was compiled.")
        .def_property_readonly(
            "system_sources", [](const NALOUTDatabaseStatus& s) { return s.systemSources; },
            "True when it was compiled from the system sources.")
        .def_property_readonly(
            "sources",
            [](const NALOUTDatabaseStatus& s) {
                // A new list is built at every access, in the stored order, so Python code that
                // changes it does not change the status. Each entry goes through pathText(), the
                // same conversion the path attribute uses.
                py::list list;
                for (const std::string& source : s.sources) {
                    list.append(pathText(source));
                }
                return list;
            },
            "The source list it was compiled from, each made absolute.")
        .def("__repr__", [](const NALOUTDatabaseStatus& s) {
            // Only the path and the fresh flag are shown, for instance <nalotalven.DatabaseStatus
            // '/a/types.db' fresh=False>; the reason has to be read from its own attribute.
            return py::str("<nalotalven.DatabaseStatus {!r} fresh={}>").format(pathText(s.path), s.fresh);
        });
}

}  // namespace nalotalven_python
