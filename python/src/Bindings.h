// SPDX-License-Identifier: MIT
// What the binding sources of the module nalotalven._nalotalven share: a database
// as Python holds it (closable, shared by the Type objects it hands out), the
// conversions of Python arguments (paths, names, identifiers, buffers) and of
// answers (text, lists of types), and the one lock every load takes.
#ifndef NALOTALVEN_PYTHON_BINDINGS_H
#define NALOTALVEN_PYTHON_BINDINGS_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <NALOUTDetection.h>
#include <NALOUTDiagnostic.h>
#include <NALOUTTypeDatabase.h>

namespace nalotalven_python {

namespace py = pybind11;
using NALO::TALVEN::UTILS::NALOUTDetection;
using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeDatabase;

// Every diagnostic a database's observer was told: while it opened, and later,
// should damage turn it to its sources on a querying thread (without the GIL).
class DiagnosticLog {
  public:
    void add(const NALOUTDiagnostic& told) noexcept;
    std::vector<NALOUTDiagnostic> copy() const;
    // The observer to open with: it keeps the log alive as long as the database.
    NALO::TALVEN::UTILS::NALOUTDiagnosticObserver observer();

  private:
    mutable std::mutex lock;
    std::vector<NALOUTDiagnostic> told;
};

// How a database was opened, so that another process (a pickle's receiver, a
// worker) opens it the same way. Paths are kept as the file system's bytes.
struct OpenArguments {
    enum class Cache {
        Default,  // the system database for the system sources, none for others
        None,     // never a compiled database: always the sources
        Path,     // the compiled database at cachePath when it is fresh
    };
    std::optional<std::vector<std::string>> sources;  // none: the system sources
    Cache cache = Cache::Default;
    std::string cachePath;
};

struct OpenedDatabase {
    std::shared_ptr<DiagnosticLog> log;
    std::unique_ptr<const NALOUTTypeDatabase> db;
};

// A Database object's state. The opened database is replaced only with the GIL
// held (close), and each query takes its own reference with the GIL held before
// releasing it, so that closing while other threads query is safe: they finish
// on the database they started with, which goes once the last of them is done.
class DatabaseState {
  public:
    DatabaseState(OpenArguments arguments, std::shared_ptr<const OpenedDatabase> opened)
        : arguments(std::move(arguments)), opened(std::move(opened)) {}

    // The open database; ValueError once closed. Call with the GIL held.
    std::shared_ptr<const OpenedDatabase> get() const;
    bool closed() const { return opened == nullptr; }
    void close() { opened.reset(); }

    const OpenArguments arguments;

  private:
    std::shared_ptr<const OpenedDatabase> opened;
};

// Opens as the arguments say, with the load lock held and without the GIL.
std::shared_ptr<const OpenedDatabase> openDatabase(const OpenArguments& arguments);

// Every construction of a registry ends with libxml2's process-wide clean-up, so
// loads must not overlap: the module takes this lock around each one (opening a
// database, compiling, reading sources). Held across fork() by the forking
// thread, so that a child never inherits it locked by a thread it does not have.
std::mutex& loadLock();
void installForkHandlers();

// A path or a file name, as the file system's bytes: str (encoded as os.fsencode
// does), bytes or os.PathLike. TypeError for any other object, ValueError for an
// embedded NUL byte (as Python's own file functions say).
std::string pathArgument(py::handle value, const char* what);
// A list of sources: one path, or an iterable of paths.
std::vector<std::string> sourcesArgument(py::handle value);
// An identifier or a MIME type: str only (TypeError otherwise); UTF-8.
std::string textArgument(py::handle value, const char* what);

// Text from the library as str: UTF-8, any byte that is not kept as os.fsdecode
// keeps it (surrogateescape), so no answer ever fails to convert.
py::str text(const std::string& value);
// The file system's bytes of a path as os.fsdecode gives them.
py::str pathText(const std::string& value);
py::object textOrNone(const std::string& value);
py::list textList(const std::vector<std::string>& values);

// The bytes of any object with the buffer protocol (bytes, bytearray,
// memoryview, array, mmap, numpy arrays ...), held while the view lives; a
// non-contiguous buffer is copied. TypeError for anything else (str included).
class DataView {
  public:
    explicit DataView(py::handle value);
    DataView(const DataView&) = delete;
    DataView& operator=(const DataView&) = delete;
    ~DataView();
    const void* data() const { return bytes; }
    std::size_t size() const { return length; }

  private:
    Py_buffer view{};
    bool held = false;
    std::string copy;
    const void* bytes = nullptr;
    std::size_t length = 0;
};

// Raises OSError (its subclass for the errno: FileNotFoundError, PermissionError,
// ...) with errno, its text and the filename.
[[noreturn]] void raiseOSError(int error, py::handle filename);

// A Type object of the database, and lists of them.
py::object typeObject(const std::shared_ptr<DatabaseState>& database, const std::string& id);
py::list typeList(const std::shared_ptr<DatabaseState>& database, const std::vector<std::string>& ids);
// A Detection object of a detection's answer: its first type, with all of them,
// its certainty and encoding; None when no stored type claims it.
py::object detectionObject(const std::shared_ptr<DatabaseState>& database, NALOUTDetection detection);

// The binding of each class, one source each.
void bindDiagnostics(py::module_& module);
void bindType(py::module_& module);
void bindDatabase(py::module_& module);
void bindSources(py::module_& module);

}  // namespace nalotalven_python

#endif  // NALOTALVEN_PYTHON_BINDINGS_H
