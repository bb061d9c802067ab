// SPDX-License-Identifier: MIT
// Database: NALOUTTypeDatabase for Python, the one query engine, opened from the
// system's places and compiled database or from given sources. Detection and
// loading run without the GIL; a database is shared between threads as it is.
#include <pybind11/stl.h>

#include <NALOUTTypeMapping.h>

#include <cerrno>
#include <utility>

#include "Bindings.h"

namespace nalotalven_python {

using NALO::TALVEN::UTILS::NALOUTDatabaseStatus;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

using Cache = OpenArguments::Cache;

// The way to a database when no compiled file is to be used: the sources are read into a mapping,
// which lives only for this call, and the database is made from it. openDatabase() calls it with
// loadLock() held.
std::unique_ptr<const NALOUTTypeDatabase> linked(const std::vector<std::string>& sources,
                                                 const NALO::TALVEN::UTILS::NALOUTDiagnosticObserver& observer) {
    const NALOUTTypeMapping registry(sources, observer);
    return NALOUTTypeDatabase::of(registry);
}

// Turns the Python arguments into plain C++ values while the GIL is held, so that openDatabase()
// can run without it. Unpickling comes through here too, so what stateOf() writes must stay
// readable here.
OpenArguments openArguments(py::handle sources, py::handle cache) {
    OpenArguments arguments;
    // Left unset, `sources` means the system's sources. An empty iterable sets it to an empty
    // list, which is a different request: no sources.
    if (!sources.is_none()) {
        arguments.sources = sourcesArgument(sources);
    }
    if (cache.is_none()) {
        // The bool test has to come before the path branch, where pathArgument() would refuse True
        // and False with a TypeError.
        arguments.cache = Cache::Default;
    } else if (PyBool_Check(cache.ptr())) {
        // True is stored as Path with the system's path, so the `cache` property and a pickle
        // later show that path, not True. For False the path is filled in as well, but the code
        // that handles Cache::None does not read it.
        arguments.cache = cache.ptr() == Py_True ? Cache::Path : Cache::None;
        arguments.cachePath = NALOUTTypeDatabase::systemPath();
    } else {
        arguments.cache = Cache::Path;
        arguments.cachePath = pathArgument(cache, "cache");
    }
    return arguments;
}

// Opens the database and wraps it with its arguments, which are kept for the properties and for
// pickling. The arguments are moved only after openDatabase() has read them.
std::shared_ptr<DatabaseState> opened(OpenArguments arguments) {
    std::shared_ptr<const OpenedDatabase> database;
    {
        // The GIL goes before openDatabase() takes loadLock(). A thread that waited for that lock
        // with the GIL held would stop every Python thread until the other load ended.
        py::gil_scoped_release release;
        database = openDatabase(arguments);
    }
    return std::make_shared<DatabaseState>(std::move(arguments), std::move(database));
}

// A name argument: None for none.
std::string nameArgument(py::handle name) {
    return name.is_none() ? std::string() : pathArgument(name, "name");
}

// Gives the form the library calls take: null for the system's sources. The pointer leads into
// `arguments`, so it is good only while they live unchanged.
const std::vector<std::string>* sourcesOf(const OpenArguments& arguments) {
    return arguments.sources ? &*arguments.sources : nullptr;
}

py::object pathsOrNone(const std::optional<std::vector<std::string>>& paths) {
    // None and an empty list stay apart here, as they do in openArguments().
    if (!paths) {
        return py::none();
    }
    py::list list;
    for (const std::string& path : *paths) {
        list.append(pathText(path));
    }
    return std::move(list);
}

py::object cacheOf(const OpenArguments& arguments) {
    switch (arguments.cache) {
        case Cache::Default:
            return py::none();
        case Cache::None:
            return py::bool_(false);
        case Cache::Path:
            // Path leaves the switch to the return below, which is also what follows for a value
            // outside the enumeration.
            break;
    }
    return pathText(arguments.cachePath);
}

// The pickled form: how to open it again, with paths as the file system's bytes.
py::tuple stateOf(const DatabaseState& state) {
    // Only the arguments are read, not the open database, so get() is not called and a closed
    // database does not raise here.
    const OpenArguments& arguments = state.arguments;
    py::object sources = py::none();
    if (arguments.sources) {
        py::list list;
        for (const std::string& source : *arguments.sources) {
            // bytes go through pathArgument() unchanged when unpickled. A str would be encoded
            // again by the receiving process, whose file system encoding may differ.
            list.append(py::bytes(source));
        }
        sources = std::move(list);
    }
    // None stands for Cache::Default. A database opened with sources ["/a"] and cache=False
    // becomes ([b"/a"], False), and openArguments() turns that back into the same values.
    py::object cache = py::none();
    if (arguments.cache == Cache::None) {
        cache = py::bool_(false);
    } else if (arguments.cache == Cache::Path) {
        cache = py::bytes(arguments.cachePath);
    }
    return py::make_tuple(sources, cache);
}

// A file's detection, without the GIL (held by the caller): error is the errno
// of a file that could not be looked at or read, 0 otherwise.
NALOUTDetection detectFileWithoutGil(const OpenedDatabase& held, const std::string& path, int& error) {
    // Successful calls do not reset errno, so a value left from earlier work on this thread would
    // otherwise pass for this file's error.
    errno = 0;
    // errno is read right after this call, before the GIL is taken back, since taking it may
    // change errno. The encoding decides whether it counts: a missing file has an empty encoding
    // and gives ENOENT, while a file that was read gives 0 even if some step on the way set errno.
    NALOUTDetection detection = held.db->getDetectionForFile(path);
    // Only a file that could not be read has no encoding.
    error = detection.encoding.empty() ? errno : 0;
    return detection;
}

// For a single file: the GIL is back when this returns, so the caller may raise at once. A batch
// uses detectFileWithoutGil() instead, to give the GIL up once and not per file.
NALOUTDetection detectFile(const OpenedDatabase& held, const std::string& path, int& error) {
    py::gil_scoped_release release;
    return detectFileWithoutGil(held, path, error);
}

// The caller's DataView must live through the call, as it keeps the buffer in place while other
// Python threads run.
NALOUTDetection detectData(const OpenedDatabase& held, const std::string& name, const DataView& view) {
    py::gil_scoped_release release;
    return held.db->getDetectionForData(name, view.data(), view.size());
}

// The detection's own MIME type (None when it names none) and the encoding, as
// a tuple: what nalotalven.magic answers when asked for the encoding.
py::tuple mimeTypeAndEncoding(const NALOUTDetection& detection) {
    // Both values come from one detection, so they agree even if the file changes afterwards. An
    // empty MIME type becomes None; the encoding stays a str in any case.
    return py::make_tuple(textOrNone(detection.mimeType), text(detection.encoding));
}

const char* const kIdentifyDoc =
    "The type of the file at `path` (str, bytes or os.PathLike), from its name and first bytes in the checking "
    "order of the platform's MIME database: a Detection (a Type), or None when no stored type claims the "
    "answer. A symbolic link is followed; a directory, FIFO, device or socket is never opened and is of its "
    "kind's type (inode/directory, ...). OSError (FileNotFoundError, PermissionError, ...) when the file cannot "
    "be looked at or read. Runs without the GIL.";

}  // namespace

// Needs no GIL and touches no Python object. The database and its log are answered together, so
// that the `diagnostics` property can still read what is told after opening.
std::shared_ptr<const OpenedDatabase> openDatabase(const OpenArguments& arguments) {
    auto database = std::make_shared<OpenedDatabase>();
    database->log = std::make_shared<DiagnosticLog>();
    // The observer holds the log, which the database may still tell of damage found later.
    const std::shared_ptr<DiagnosticLog> log = database->log;
    // The log is captured by shared pointer, not by reference, because a copy of the observer may
    // outlive this function. Capturing `database` itself would make a cycle if its `db` kept the
    // observer, and neither would then be freed.
    const NALO::TALVEN::UTILS::NALOUTDiagnosticObserver observer = [log](const NALOUTDiagnostic& told) {
        log->add(told);
    };
    const std::vector<std::string>* sources = sourcesOf(arguments);
    // Held until the return, so loads run one at a time and the fork handlers wait for the whole
    // load, not just a part of it.
    const std::lock_guard<std::mutex> lock(loadLock());
    switch (arguments.cache) {
        case Cache::Default:
            // By default a compiled database is considered only for the system's own sources.
            // Given sources are read and linked directly, so an unrelated compiled file is not
            // consulted for them.
            if (sources == nullptr) {
                database->db = NALOUTTypeDatabase::openCached(nullptr, NALOUTTypeDatabase::systemPath(), observer);
            } else {
                database->db = linked(*sources, observer);
            }
            break;
        case Cache::None:
            // linked() needs a real list, so the system's sources are looked up here; openCached()
            // accepts null and is given it as it is.
            database->db = linked(sources == nullptr ? NALOUTTypeMapping::systemSources() : *sources, observer);
            break;
        case Cache::Path:
            database->db = NALOUTTypeDatabase::openCached(sources, arguments.cachePath, observer);
            break;
    }
    return database;
}

void bindDatabase(py::module_& module) {
    // The shared pointer holder lets a method receive its own object as a shared pointer. Methods
    // that give out Type objects pass it on, while those that answer plain values take a
    // reference.
    py::class_<DatabaseState, std::shared_ptr<DatabaseState>> database(
        module, "Database",
        "A type database: the platform's MIME types and the declared uniform types of some sources, linked "
        "into one hierarchy, answering every query. One database may be shared by any number of threads; "
        "detection runs without the GIL. A database is closed by close() or a with block; the Type objects "
        "it gave answer while it is open. It pickles as the way it was opened, and is opened again so where "
        "it is unpickled (another process, a worker).");

    database
        .def(py::init([](py::handle sources, py::handle cache) { return opened(openArguments(sources, cache)); }),
             py::arg("sources") = py::none(), py::arg("cache") = py::none(),
             "Database(sources=None, cache=None)\n\n"
             "sources: None for the system's sources (Database.system_sources()), or a path, or an iterable "
             "of paths, each a declaration file, a shared-mime-info package or a directory of them, read in "
             "order (a later declaration replaces an earlier one).\n"
             "cache: None (the default): the system's compiled database for the system sources when it is "
             "fresh, no compiled database for other sources; a path: the compiled database there when it is "
             "fresh for the sources; True: the system's compiled database, as for None; False: never a "
             "compiled database, always the sources.\n\n"
             "A source that fails to load is left out (complete is then False, and source_reports and "
             "diagnostics tell why); nothing is raised for it.")
        .def_static(
            "open_cached",
            [](py::handle sources, py::handle database) {
                // The cache mode is replaced just below. With the default mode, given sources
                // would not use a compiled database at all, which is the very thing asked for
                // here.
                OpenArguments arguments = openArguments(sources, py::none());
                arguments.cache = Cache::Path;
                // None means the system's path here, unlike the constructor's `cache`. A bool is
                // not accepted either: pathArgument() raises a TypeError for it.
                arguments.cachePath =
                    database.is_none() ? NALOUTTypeDatabase::systemPath() : pathArgument(database, "database");
                return opened(std::move(arguments));
            },
            py::arg("sources") = py::none(), py::arg("database") = py::none(),
            "The compiled database at `database` (None: the system's, Database.system_path()) when it is intact "
            "and fresh for `sources` (None: the system sources), else the sources read: never fails for a "
            "missing or stale database (diagnostics say why it was not used).")
        .def_static(
            "compile",
            [](py::handle sources, py::handle database) {
                // Stays unset for None, which is passed on as a null pointer below and means the
                // system's sources. The conversion needs the GIL, so it is done before the
                // release.
                std::optional<std::vector<std::string>> list;
                if (!sources.is_none()) {
                    list = sourcesArgument(sources);
                }
                const std::string path =
                    database.is_none() ? NALOUTTypeDatabase::systemPath() : pathArgument(database, "database");
                int result = 0;
                int error = 0;
                {
                    py::gil_scoped_release release;
                    // Declared after the GIL release, so it is destroyed first: the lock is free
                    // again before this thread waits for the GIL.
                    const std::lock_guard<std::mutex> lock(loadLock());
                    errno = 0;
                    result = NALOUTTypeDatabase::compile(list ? &*list : nullptr, path);
                    // Saved inside the block, because unlocking and taking the GIL back may
                    // overwrite errno.
                    error = errno;
                }
                // Three outcomes: a negative result raises with the saved errno, 0 answers True,
                // and a positive one answers False for a file written without some source.
                if (result < 0) {
                    // The exception's filename is the very object the caller passed, a
                    // pathlib.Path for example; only for None is it made from the system's path.
                    raiseOSError(error, database.is_none() ? py::object(pathText(path))
                                                           : py::reinterpret_borrow<py::object>(database));
                }
                return result == 0;
            },
            py::arg("sources") = py::none(), py::arg("database") = py::none(),
            "Compiles `sources` (None: the system sources) into the database file at `database` (None: the "
            "system's), written atomically. True when every source loaded, False when one was left out (the "
            "file holds what loaded). OSError when it cannot be written.")
        .def_static(
            "status",
            [](py::handle database, py::handle sources) {
                std::optional<std::vector<std::string>> list;
                if (!sources.is_none()) {
                    list = sourcesArgument(sources);
                }
                const std::string path =
                    database.is_none() ? NALOUTTypeDatabase::systemPath() : pathArgument(database, "database");
                // From here on only C++ values are used. The answer becomes a Python object after
                // the function returns, when the GIL is held again. loadLock() is not taken, so
                // this does not wait for a running load.
                py::gil_scoped_release release;
                return NALOUTTypeDatabase::status(path, list ? &*list : nullptr);
            },
            py::arg("database") = py::none(), py::arg("sources") = py::none(),
            "What the compiled database file at `database` (None: the system's) holds and whether it is fresh "
            "for `sources` (None: the system sources): a DatabaseStatus.")
        .def_static(
            "system_path", [] { return pathText(NALOUTTypeDatabase::systemPath()); },
            "Where the system's compiled database is (/var/cache/nalotalven/uttype.db).")
        .def_static(
            "system_sources", [] { return py::module_::import("nalotalven._nalotalven").attr("system_sources")(); },
            "The system's sources that exist, in reading order (nalotalven.system_sources()).");

    // What it holds and how it was opened.
    database
        .def_property_readonly(
            "complete", [](const DatabaseState& s) { return s.get()->db->isValid(); }, "True when every source loaded.")
        .def_property_readonly(
            "compiled", [](const DatabaseState& s) { return s.get()->db->isCompiled(); },
            "True while it answers from a compiled database file rather than from sources read as XML.")
        .def_property_readonly("closed", &DatabaseState::closed, "True once closed.")
        .def_property_readonly(
            "sources", [](const DatabaseState& s) { return pathsOrNone(s.arguments.sources); },
            "The sources it was opened with (a list of str), None for the system's.")
        .def_property_readonly(
            "cache", [](const DatabaseState& s) { return cacheOf(s.arguments); },
            "The cache it was opened with: None (the default), False (none) or the compiled database's path.")
        .def_property_readonly(
            "source_reports", [](const DatabaseState& s) { return s.get()->db->getSourceReports(); },
            "What its load read, file by file (a list of SourceReport); from a compiled database, what the "
            "compiling load read.")
        .def_property_readonly(
            "diagnostics", [](const DatabaseState& s) { return s.get()->log->copy(); },
            "Every Diagnostic it was told: why a compiled database was not used, the load's diagnostics, and "
            "damage found later (a list).")
        .def(
            "identifiers", [](const DatabaseState& s) { return textList(s.get()->db->getIdentifiers()); },
            "The identifiers of the stored types, ascending (a list of str).")
        .def("__len__", [](const DatabaseState& s) { return s.get()->db->getIdentifiers().size(); })
        .def("__contains__",
             [](const DatabaseState& s, py::handle id) {
                 // The type test comes first, so `5 in database` is False and not a TypeError, and
                 // it does not reach get(). A str does reach it, and raises ValueError on a closed
                 // database.
                 return PyUnicode_Check(id.ptr()) && s.get()->db->hasType(textArgument(id, "identifier"));
             })
        .def("__iter__",
             [](const std::shared_ptr<DatabaseState>& s) {
                 // The whole list is made first and then iterated, so the loop walks a fixed list.
                 return py::iter(typeList(s, s->get()->db->getIdentifiers()));
             })
        .def(
            "close", [](DatabaseState& s) { s.close(); },
            "Closes it: queries raise ValueError from then on, and its memory (or mapping) goes once queries "
            "running on other threads are done. Closing twice does nothing.")
        .def("__enter__", [](const std::shared_ptr<DatabaseState>& s) { return s; })
        .def("__exit__", [](DatabaseState& s, py::args) { s.close(); })
        .def("__repr__",
             [](const DatabaseState& s) {
                 // get() would throw for a closed database, and a repr should work in a debugger
                 // or a log at any time.
                 if (s.closed()) {
                     return py::str("<nalotalven.Database closed>");
                 }
                 // One pointer serves the three questions. A complete compiled database of 12
                 // types gives "<nalotalven.Database 12 types, compiled>"; one read from sources
                 // with one left out ends in "from sources, incomplete>".
                 const auto held = s.get();
                 return py::str("<nalotalven.Database {} types, {}{}>")
                     .format(held->db->getIdentifiers().size(), held->db->isCompiled() ? "compiled" : "from sources",
                             held->db->isValid() ? "" : ", incomplete");
             })
        .def(py::pickle([](const DatabaseState& s) { return stateOf(s); },
                        [](const py::tuple& state) {
                            // Checked before the items are indexed, since a pickle can hold a
                            // tuple of another size.
                            if (state.size() != 2) {
                                throw py::value_error("Database: a pickled state of 2 items expected");
                            }
                            // Unpickling is a full opening in the receiving process, under its own
                            // loadLock(). No types travel in the pickle, so the result depends on
                            // the files found there.
                            return opened(openArguments(state[0], state[1]));
                        }));

    // Queries by identifier and by name.
    database
        .def(
            "type",
            [](const std::shared_ptr<DatabaseState>& s, py::handle id) -> py::object {
                const std::string identifier = textArgument(id, "identifier");
                // An unknown identifier is answered with None here, while __getitem__ raises
                // KeyError for it, as `get` and indexing differ on a dict.
                if (!s->get()->db->hasType(identifier)) {
                    return py::none();
                }
                return typeObject(s, identifier);
            },
            py::arg("identifier"), "The stored type of `identifier` (exact, case-sensitive), or None.")
        .def("__getitem__",
             [](const std::shared_ptr<DatabaseState>& s, py::handle id) {
                 const std::string identifier = textArgument(id, "identifier");
                 if (!s->get()->db->hasType(identifier)) {
                     // KeyError carries the repr of the key, so quotes and escapes show in the
                     // message.
                     throw py::key_error(std::string(py::repr(id)));
                 }
                 return typeObject(s, identifier);
             })
        .def(
            "types_for_name",
            [](const std::shared_ptr<DatabaseState>& s, py::handle name) {
                // A file name is converted like a path, so bytes and os.PathLike are accepted as
                // well as str. Identifiers and MIME types go through textArgument(), which takes
                // str alone.
                const std::string n = pathArgument(name, "name");
                // The pointer from get() is a temporary that lives to the end of the full
                // expression, so the database cannot go away during the query. The GIL is kept, as
                // no file is read.
                return typeList(s, s->get()->db->getRankedTypesForFileName(n));
            },
            py::arg("name"),
            "The types of a file name (its base name counts), best first, the first being the one to use: the "
            "best-matching patterns of the platform (literal names, suffixes, globs, by weight) and the declared "
            "extensions. An empty list when none matches. Reads no file.")
        .def(
            "mime_type_for_name",
            [](const DatabaseState& s, py::handle name) {
                const std::string n = pathArgument(name, "name");
                return textOrNone(s.get()->db->getMimeTypeForFileName(n));
            },
            py::arg("name"),
            "The MIME type of a file name as the platform names it ('image/jpeg' for 'photo.JPG'), or None. "
            "Reads no file.")
        .def(
            "types_for_mime_type",
            [](const std::shared_ptr<DatabaseState>& s, py::handle mime) {
                const std::string m = textArgument(mime, "mime_type");
                return typeList(s, s->get()->db->getTypesForMimeType(m));
            },
            py::arg("mime_type"),
            "The types that declare a MIME type, compared as a Content-Type is (parameters, white space and "
            "ASCII case ignored), identifiers ascending.");

    // Detection by content.
    database
        .def(
            "identify",
            [](const std::shared_ptr<DatabaseState>& s, py::handle path) {
                const std::string p = pathArgument(path, "path");
                // Taken after the path is converted, because __fspath__ can run Python code that
                // closes the database. From here on `held` keeps it alive while another thread may
                // call close().
                const auto held = s->get();
                int error = 0;
                NALOUTDetection detection = detectFile(*held, p, error);
                if (error != 0) {
                    raiseOSError(error, path);
                }
                return detectionObject(s, std::move(detection));
            },
            py::arg("path"), kIdentifyDoc)
        .def(
            "identify_many",
            [](const std::shared_ptr<DatabaseState>& s, py::iterable paths, bool returnExceptions) {
                // The original objects are kept for the exceptions' filenames. They are owned, not
                // borrowed, since a generator may drop each item once it has given the next.
                std::vector<py::object> given;
                std::vector<std::string> converted;
                for (py::handle path : paths) {
                    // All paths are converted before the first file is looked at, so a wrong type
                    // raises TypeError with nothing detected, even with return_exceptions=True.
                    converted.push_back(pathArgument(path, "path"));
                    given.push_back(py::reinterpret_borrow<py::object>(path));
                }
                const auto held = s->get();
                // Both vectors get their full size here, so the loop without the GIL only fills
                // C++ slots and makes no Python object.
                std::vector<NALOUTDetection> detections(converted.size());
                std::vector<int> errors(converted.size(), 0);
                {
                    py::gil_scoped_release release;
                    // A failing file only sets its own slot in `errors`, and the loop goes on to
                    // the next.
                    for (std::size_t i = 0; i < converted.size(); ++i) {
                        detections[i] = detectFileWithoutGil(*held, converted[i], errors[i]);
                    }
                }
                py::list answers(converted.size());
                for (std::size_t i = 0; i < converted.size(); ++i) {
                    if (errors[i] == 0) {
                        answers[i] = detectionObject(s, std::move(detections[i]));
                        continue;
                    }
                    // For errors {0, ENOENT, EACCES} this raises FileNotFoundError for the second
                    // path, and the third error is not reported. With return_exceptions=True the
                    // list holds the first answer, a FileNotFoundError and a PermissionError.
                    if (!returnExceptions) {
                        raiseOSError(errors[i], given[i]);
                    }
                    // The exception is built by raising it and taking it back, which leaves the
                    // choice of the OSError subclass to Python.
                    errno = errors[i];
                    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, given[i].ptr());
                    PyObject* type = nullptr;
                    PyObject* value = nullptr;
                    PyObject* traceback = nullptr;
                    // Fetching clears the pending error, without which the next Python call would
                    // misbehave, and hands over three references. Normalizing then makes sure that
                    // `value` is an exception instance and not just its arguments.
                    PyErr_Fetch(&type, &value, &traceback);
                    PyErr_NormalizeException(&type, &value, &traceback);
                    Py_XDECREF(type);
                    Py_XDECREF(traceback);
                    // The list takes over the reference to the instance; those to the type and the
                    // traceback were dropped above.
                    answers[i] = py::reinterpret_steal<py::object>(value);
                }
                return answers;
            },
            py::arg("paths"), py::kw_only(), py::arg("return_exceptions") = false,
            "identify() of every path of an iterable, in one call that gives the GIL up once for all of them: a "
            "list of their answers, in order. A path that cannot be looked at or read raises its OSError "
            "(after all were tried), or with return_exceptions=True stands in the list as that OSError.")
        .def(
            "identify_bytes",
            [](const std::shared_ptr<DatabaseState>& s, py::handle data, py::handle name) {
                const std::string n = nameArgument(name);
                // Made and destroyed with the GIL held, as taking and releasing a buffer requires.
                // It stays in scope until the answer is built, so the bytes outlast the detection.
                const DataView view(data);
                const auto held = s->get();
                return detectionObject(s, detectData(*held, n, view));
            },
            py::arg("data"), py::arg("name") = py::none(),
            "The type of `data` (bytes, bytearray, memoryview or any buffer) named `name` (a file name whose "
            "base name counts; None for none), as identify() judges a file of those first bytes: a Detection "
            "(a Type), or None. Only the bytes a file's detection would read are looked at (64 KiB at most), "
            "however large the buffer. Runs without the GIL.")
        .def(
            "mime_type",
            [](const DatabaseState& s, py::handle path) {
                const std::string p = pathArgument(path, "path");
                const auto held = s.get();
                std::string mime;
                int error = 0;
                {
                    py::gil_scoped_release release;
                    // The same pattern as in compile(): clear errno, call, then save it before the
                    // GIL returns.
                    errno = 0;
                    mime = held->db->getMimeTypeForFile(p);
                    error = errno;
                }
                // There is no encoding to judge by here, so errno counts only when no MIME type
                // came back. An answer with errno set is still an answer, and an empty one with
                // errno 0 becomes None.
                if (mime.empty() && error != 0) {
                    raiseOSError(error, path);
                }
                return textOrNone(mime);
            },
            py::arg("path"),
            "The MIME type of the file at `path`, as the deciding rule or pattern of the platform names it "
            "('application/x-executable', 'inode/directory'), or None. OSError as for identify().")
        .def(
            "mime_type_for_bytes",
            [](const DatabaseState& s, py::handle data, py::handle name) {
                const std::string n = nameArgument(name);
                const DataView view(data);
                const auto held = s.get();
                std::string mime;
                {
                    // `mime` is declared outside this block so that it outlives it; turning it
                    // into a str has to wait until the GIL is back.
                    py::gil_scoped_release release;
                    mime = held->db->getMimeTypeForData(n, view.data(), view.size());
                }
                return textOrNone(mime);
            },
            py::arg("data"), py::arg("name") = py::none(),
            "The MIME type of `data` named `name`, as identify_bytes() judges it, or None.")
        // For nalotalven.magic's mime_encoding: the detection's MIME type and
        // encoding from one detection, also where no stored type claims it.
        .def(
            "_mime_type_and_encoding",
            [](const DatabaseState& s, py::handle path) {
                const std::string p = pathArgument(path, "path");
                const auto held = s.get();
                int error = 0;
                // The detection is used directly and not made into a Detection object, which would
                // be None where no stored type claims the file, and the encoding would be lost.
                const NALOUTDetection detection = detectFile(*held, p, error);
                if (error != 0) {
                    raiseOSError(error, path);
                }
                return mimeTypeAndEncoding(detection);
            },
            py::arg("path"),
            "(mime_type(path), the Detection's encoding) of one detection of the file, also where no stored "
            "type claims it: (None or str, str). OSError as for identify().")
        .def(
            "_mime_type_and_encoding_for_bytes",
            [](const DatabaseState& s, py::handle data, py::handle name) {
                const std::string n = nameArgument(name);
                const DataView view(data);
                const auto held = s.get();
                // No error is passed along, unlike for a file: the bytes are already in memory, so
                // there is no file to fail on.
                return mimeTypeAndEncoding(detectData(*held, n, view));
            },
            py::arg("data"), py::arg("name") = py::none(),
            "(mime_type_for_bytes(data, name), the Detection's encoding) of one detection of `data`, also "
            "where no stored type claims it.");
}

}  // namespace nalotalven_python
