// SPDX-License-Identifier: MIT
// Arguments from Python and answers to it: paths and names as the file system's
// bytes, identifiers as UTF-8, buffers without a copy where they are contiguous,
// errno as OSError; and the lock every load takes.
#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "Bindings.h"

namespace nalotalven_python {

// The static is built on the first call, and C++ makes that first call safe between threads. The
// loads in Database.cpp wait for it with the GIL given up, so a long load does not stop other
// Python threads.
std::mutex& loadLock() {
    static std::mutex lock;
    return lock;
}

namespace {

// The forking thread waits here until a running load ends. Otherwise the child could inherit the
// mutex locked by a thread that does not exist in it, and its first load would wait forever.
void lockBeforeFork() {
    loadLock().lock();
}

// Runs in the parent and in the child; in both it is the thread that forked, and so locked, that
// unlocks.
void unlockAfterFork() {
    loadLock().unlock();
}

}  // namespace

void installForkHandlers() {
    // Registering twice would make one fork lock the same non-recursive mutex twice and hang, so
    // later calls must do nothing.
    static std::once_flag installed;
    std::call_once(installed, [] { pthread_atfork(lockBeforeFork, unlockAfterFork, unlockAfterFork); });
}

void DiagnosticLog::add(const NALOUTDiagnostic& told) noexcept {
    try {
        const std::lock_guard<std::mutex> held(lock);
        this->told.push_back(told);
    } catch (...) {
        // Out of memory: the diagnostic is lost, the load goes on (an observer must not throw).
    }
}

// Answers a snapshot: the caller walks it without the lock while querying threads go on appending.
std::vector<NALOUTDiagnostic> DiagnosticLog::copy() const {
    const std::lock_guard<std::mutex> held(lock);
    return told;
}

// The function holds a bare `this`, so the log must outlive every copy of it.
NALO::TALVEN::UTILS::NALOUTDiagnosticObserver DiagnosticLog::observer() {
    // The observer may be called on a querying thread, without the GIL: it only
    // appends under the log's own lock.
    return [this](const NALOUTDiagnostic& told) { add(told); };
}

// The answered pointer shares ownership: a query that holds it keeps its database alive through a
// close() on another thread. Nothing locks here; the callers in Database.cpp call it while they
// hold the GIL.
std::shared_ptr<const OpenedDatabase> DatabaseState::get() const {
    if (!opened) {
        throw py::value_error("I/O operation on closed nalotalven.Database");
    }
    return opened;
}

std::string pathArgument(py::handle value, const char* what) {
    PyObject* path = PyOS_FSPath(value.ptr());
    if (path == nullptr) {
        PyErr_Clear();
        throw py::type_error(std::string(what) + ": expected str, bytes or os.PathLike object, not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    py::object owned = py::reinterpret_steal<py::object>(path);
    // A str is encoded with the file system's encoding and error handler, which pathText() undoes;
    // bytes pass unchanged.
    if (PyUnicode_Check(path)) {
        PyObject* encoded = PyUnicode_EncodeFSDefault(path);
        if (encoded == nullptr) {
            throw py::error_already_set();
        }
        // The assignment drops the reference to the str, so `path` must not be used after it.
        owned = py::reinterpret_steal<py::object>(encoded);
    }
    char* bytes = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(owned.ptr(), &bytes, &size) != 0) {
        throw py::error_already_set();
    }
    std::string result(bytes, static_cast<std::size_t>(size));
    // b"a\0b" arrives here with size 3, but a C file call would stop at the null and open "a".
    if (result.find('\0') != std::string::npos) {
        throw py::value_error(std::string(what) + ": embedded null byte");
    }
    return result;
}

std::vector<std::string> sourcesArgument(py::handle value) {
    // A single path is tested first because str and bytes are iterable themselves: "/usr" would
    // become the four sources "/", "u", "s" and "r".
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
        PyObject_HasAttrString(value.ptr(), "__fspath__")) {
        return {pathArgument(value, "source")};
    }
    if (!py::isinstance<py::iterable>(value)) {
        throw py::type_error("sources: expected a path or an iterable of paths, not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    std::vector<std::string> sources;
    for (py::handle source : value) {
        sources.push_back(pathArgument(source, "source"));
    }
    return sources;
}

std::string textArgument(py::handle value, const char* what) {
    if (!PyUnicode_Check(value.ptr())) {
        throw py::type_error(std::string(what) + ": expected str, not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    Py_ssize_t size = 0;
    // The UTF-8 bytes belong to the str object, so they are copied and not freed.
    const char* bytes = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (bytes == nullptr) {
        throw py::error_already_set();  // UnicodeEncodeError (a ValueError) for a lone surrogate
    }
    return std::string(bytes, static_cast<std::size_t>(size));
}

py::str text(const std::string& value) {
    // A byte that is not UTF-8 does not raise: 0xFF becomes the lone surrogate U+DCFF.
    PyObject* decoded = PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "surrogateescape");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(decoded);
}

py::str pathText(const std::string& value) {
    PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(decoded);
}

py::object textOrNone(const std::string& value) {
    if (value.empty()) {
        return py::none();
    }
    return text(value);
}

py::list textList(const std::vector<std::string>& values) {
    py::list list(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        list[i] = text(values[i]);
    }
    return list;
}

DataView::DataView(py::handle value) {
    if (PyUnicode_Check(value.ptr()) || !PyObject_CheckBuffer(value.ptr())) {
        throw py::type_error("data: expected a bytes-like object (bytes, bytearray, memoryview or any buffer), not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    if (PyObject_GetBuffer(value.ptr(), &view, PyBUF_SIMPLE) == 0) {
        // While the view is held, a bytearray refuses to be resized, so the pointer stays good
        // when detection runs without the GIL.
        held = true;
        bytes = view.buf;
        length = static_cast<std::size_t>(view.len);
        return;
    }
    // Not contiguous (a strided memoryview, a numpy slice): its bytes in order.
    PyErr_Clear();
    if (PyObject_GetBuffer(value.ptr(), &view, PyBUF_FULL_RO) != 0) {
        throw py::error_already_set();
    }
    // Released on every way out, the copy failing included.
    struct Release {
        Py_buffer* view;
        ~Release() { PyBuffer_Release(view); }
    } release{&view};
    // `len` counts the bytes of the selected items, not the span they cover:
    // memoryview(b"abcdef")[::2] has length 3 and copies as "ace". `held` stays false, so the
    // destructor does not release this view a second time.
    copy.resize(static_cast<std::size_t>(view.len));
    if (PyBuffer_ToContiguous(&copy[0], &view, view.len, 'C') != 0) {
        throw py::error_already_set();
    }
    bytes = copy.data();
    length = copy.size();
}

DataView::~DataView() {
    if (held) {
        PyBuffer_Release(&view);
    }
}

void raiseOSError(int error, py::handle filename) {
    // Python picks the subclass from errno, ENOENT giving FileNotFoundError. The GIL must be held.
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename.ptr());
    throw py::error_already_set();
}

}  // namespace nalotalven_python
