// SPDX-License-Identifier: MIT
// Type: one uniform type of a database, by identifier, answering from that
// database; and Detection, the Type a detection by content found, with the
// rest of its answer.
#include <pybind11/stl.h>

#include <algorithm>
#include <utility>

#include "Bindings.h"

namespace nalotalven_python {

namespace {

// A Type is a small handle: the shared state of its database and an identifier. It stores no
// answers, so each attribute asks the database anew, and it keeps the state object alive for as
// long as the Type itself lives.
struct PyType {
    std::shared_ptr<DatabaseState> database;
    std::string id;
};

// What identify() and identify_bytes() answer: the Type to use, with the rest of
// the detection's answer as attributes, so that it stays the Type it is.
struct PyDetection : PyType {
    // The list includes the type to use as its first entry, and the inherited id must equal that
    // entry. Both places that fill a PyDetection, detectionObject() and the unpickling below, set
    // id from types.front().
    std::vector<std::string> types;
    bool certain = true;
    std::string encoding;
};

// The reference returned points into the object that hold owns. The caller has to keep hold alive
// for as long as it uses the reference, which is why hold is a parameter and not a local here.
const NALOUTTypeDatabase& databaseOf(const PyType& type, std::shared_ptr<const OpenedDatabase>& hold) {
    hold = type.database->get();
    return *hold->db;
}

// Runs one query with the opened database held for its whole length. The plain auto return type
// drops references, so a string or vector comes back as a value that stays valid after hold is
// released.
template <class Query>
auto ask(const PyType& type, Query&& query) {
    std::shared_ptr<const OpenedDatabase> hold;
    const NALOUTTypeDatabase& db = databaseOf(type, hold);
    return query(db);
}

std::vector<std::string> languagesArgument(py::handle value) {
    if (value.is_none()) {
        return NALO::TALVEN::UTILS::NALOUTTypeMapping::environmentLanguages();
    }
    // This test must come before the one for iterables, because a str is iterable too: "de" would
    // otherwise be read as the two languages "d" and "e".
    if (PyUnicode_Check(value.ptr())) {
        // "de:fr", as LANGUAGE lists them.
        std::vector<std::string> languages;
        const std::string list = textArgument(value, "languages");
        std::size_t start = 0;
        // With "de::fr", of length 6, the first round takes "de" and sets start to 3; the second
        // finds an empty piece and skips it; the third takes "fr" and sets start to 7, which ends
        // the loop. An empty str gives an empty list of languages.
        while (start <= list.size()) {
            // find() returns npos, the largest size_t, when no colon is left; min() turns that
            // into the end of the string, so the last piece needs no code of its own.
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start) {
                languages.push_back(list.substr(start, end - start));
            }
            start = end + 1;
        }
        return languages;
    }
    // Raised here so that the message names the argument and the accepted forms, instead of the
    // interpreter's general "not iterable" text.
    if (!py::isinstance<py::iterable>(value)) {
        throw py::type_error("languages: expected str, an iterable of str, or None");
    }
    std::vector<std::string> languages;
    for (py::handle language : value) {
        // Entries of an iterable are not split at colons: ["de:fr"] passes on the single entry
        // "de:fr".
        languages.push_back(textArgument(language, "languages"));
    }
    return languages;
}

// The database of a pickled state: TypeError for any other object.
std::shared_ptr<DatabaseState> databaseOfState(py::handle value, const char* what) {
    // Checked before the cast, because a failed pybind11 cast would surface in Python as a
    // RuntimeError that does not say which class was being unpickled.
    if (!py::isinstance<DatabaseState>(value)) {
        throw py::type_error(std::string(what) +
                             ": a pickled state whose first item is a nalotalven.Database expected");
    }
    // The pointer is shared with the Python Database object, so the restored Type uses that same
    // state and not a copy of it.
    return value.cast<std::shared_ptr<DatabaseState>>();
}

std::string otherIdentifier(py::handle other) {
    // A Detection passes this test too, being registered as a subclass of Type. Only the
    // identifier is taken; the other type's database plays no part, and the question is answered
    // by the database of the type asked.
    if (py::isinstance<PyType>(other)) {
        return other.cast<const PyType&>().id;
    }
    if (!PyUnicode_Check(other.ptr())) {
        throw py::type_error("conforms_to: expected a nalotalven.Type or an identifier (str)");
    }
    return textArgument(other, "conforms_to");
}

}  // namespace

// The identifier is not looked up, so a Type can be made for one the database does not declare;
// supertypes relies on this.
py::object typeObject(const std::shared_ptr<DatabaseState>& database, const std::string& id) {
    return py::cast(PyType{database, id});
}

py::list typeList(const std::shared_ptr<DatabaseState>& database, const std::vector<std::string>& ids) {
    // The list is created at its full length with its slots still unset, so the loop has to fill
    // every index before the list is handed out.
    py::list list(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        list[i] = typeObject(database, ids[i]);
    }
    return list;
}

py::object detectionObject(const std::shared_ptr<DatabaseState>& database, NALOUTDetection detection) {
    // An answer without types becomes None. The test also guards front() below, which must not be
    // called on an empty vector.
    if (detection.types.empty()) {
        return py::none();
    }
    PyDetection answer;
    answer.database = database;
    // The identifier has to be copied before the next line moves the vector away; after the move
    // its contents can no longer be relied on.
    answer.id = detection.types.front();
    answer.types = std::move(detection.types);
    answer.certain = detection.certain;
    answer.encoding = std::move(detection.encoding);
    return py::cast(std::move(answer));
}

void bindType(py::module_& module) {
    // No constructor is bound: Python code gets its Types from a Database, from another Type or by
    // unpickling.
    py::class_<PyType>(module, "Type",
                       "A uniform type of a Database (Database.type, Database.types_for_name, ...), by its "
                       "identifier. Its attributes are answered by that database, while it is open. Types compare "
                       "equal, and hash, by identifier.")
        .def_property_readonly(
            "id", [](const PyType& t) { return text(t.id); }, "The identifier, e.g. 'public.jpeg'.")
        .def_property_readonly(
            "declared",
            [](const PyType& t) { return ask(t, [&](const NALOUTTypeDatabase& db) { return db.hasType(t.id); }); },
            "True when the database stores the type; False for an identifier that a stored type conforms "
            "to but no source declares (it may be among supertypes).")
        .def_property_readonly(
            "description",
            [](const PyType& t) {
                return text(ask(t, [&](const NALOUTTypeDatabase& db) { return db.getTypeDesc(t.id); }));
            },
            "The untranslated description ('' when it has none).")
        .def(
            "description_for",
            [](const PyType& t, py::handle languages) {
                // The languages are converted before the database is asked, so a wrong argument
                // raises first, and Python code run by iterating over it does not run in the
                // middle of a query.
                const std::vector<std::string> list = languagesArgument(languages);
                return text(
                    ask(t, [&](const NALOUTTypeDatabase& db) { return db.getTypeDescForLanguages(t.id, list); }));
            },
            py::arg("languages") = py::none(),
            "The description in the first of `languages` it is translated to: locale names as gettext takes "
            "them ('de', 'pt_BR', 'sr@latin'; 'C' for the untranslated text), a list of them or one str "
            "separated by colons; None (the default): the environment's languages (LANGUAGE, then LC_ALL, "
            "LC_MESSAGES, LANG). The untranslated description where none serves.")
        .def_property_readonly(
            "mime_types",
            [](const PyType& t) {
                return textList(ask(t, [&](const NALOUTTypeDatabase& db) { return db.getTypeMimeTypes(t.id); }));
            },
            "Its own MIME types as declared, the preferred one first (a list of str).")
        .def_property_readonly(
            "mime_type",
            [](const PyType& t) {
                return textOrNone(ask(t, [&](const NALOUTTypeDatabase& db) { return db.getPreferredMimeType(t.id); }));
            },
            "Its preferred MIME type, the first of mime_types; None when it has none.")
        .def_property_readonly(
            "extensions",
            [](const PyType& t) {
                return textList(ask(t, [&](const NALOUTTypeDatabase& db) { return db.getOwnExts(t.id); }));
            },
            "Its own filename extensions, without dots, as declared (a list of str; not those of the types "
            "conforming to it: all_extensions).")
        .def_property_readonly(
            "preferred_extension",
            [](const PyType& t) {
                return textOrNone(ask(t, [&](const NALOUTTypeDatabase& db) { return db.getPreferredExtension(t.id); }));
            },
            "Its first own extension; None when it has none.")
        .def_property_readonly(
            "all_extensions",
            [](const PyType& t) {
                return textList(ask(t, [&](const NALOUTTypeDatabase& db) { return db.getTypeExtSet(t.id); }));
            },
            "Its own extensions and those of every type conforming to it, at any depth, each once.")
        .def_property_readonly(
            "supertypes",
            [](const PyType& t) {
                // The query returns identifiers only. They become Types of this same database
                // after ask() has let go of the opened database, and each new Type asks for it
                // again when used.
                return typeList(t.database,
                                ask(t, [&](const NALOUTTypeDatabase& db) { return db.getSupertypes(t.id); }));
            },
            "Every type it conforms to, directly or through others, nearest first, each once (a list of Type; an "
            "undeclared one is listed but leads no further).")
        .def_property_readonly(
            "subtypes",
            [](const PyType& t) {
                return typeList(t.database, ask(t, [&](const NALOUTTypeDatabase& db) { return db.getSubtypes(t.id); }));
            },
            "The types that name it among the types they conform to, directly (a list of Type).")
        .def(
            "conforms_to",
            [](const PyType& t, py::handle other) {
                const std::string parent = otherIdentifier(other);
                return ask(t, [&](const NALOUTTypeDatabase& db) { return db.conformsTo(t.id, parent); });
            },
            py::arg("other"),
            "True when this type is `other` (a Type or an identifier) or conforms to it, directly or through "
            "others. An undeclared type conforms to nothing, not even to itself.")
        .def_property_readonly(
            "icon_name",
            [](const PyType& t) {
                return textOrNone(ask(t, [&](const NALOUTTypeDatabase& db) { return db.getIconName(t.id); }));
            },
            "The icon name for a file manager ('image-svg+xml'); None for a type without a MIME type.")
        .def_property_readonly(
            "generic_icon_name",
            [](const PyType& t) {
                return textOrNone(ask(t, [&](const NALOUTTypeDatabase& db) { return db.getGenericIconName(t.id); }));
            },
            "The generic icon name ('image-x-generic'); None for a type without a MIME type.")
        .def_property_readonly(
            "database", [](const PyType& t) { return t.database; }, "The Database it belongs to.")
        .def(
            "__eq__",
            [](const PyType& t, py::handle other) -> py::object {
                // NotImplemented lets Python try the other operand and then fall back to identity,
                // so comparing a Type with a str by == gives False and no exception. It is a
                // shared object, hence the borrow, which takes a reference of its own.
                if (!py::isinstance<PyType>(other)) {
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                }
                // Only identifiers count: Types from two different databases are equal when their
                // identifiers are, and a Detection equals the plain Type of the same identifier.
                // The hash is taken from the identifier as well, which sets and dicts need, so the
                // two must change together.
                return py::bool_(other.cast<const PyType&>().id == t.id);
            },
            py::is_operator())
        .def(
            "__ne__",
            [](const PyType& t, py::handle other) -> py::object {
                if (!py::isinstance<PyType>(other)) {
                    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                }
                return py::bool_(other.cast<const PyType&>().id != t.id);
            },
            py::is_operator())
        .def("__hash__", [](const PyType& t) { return py::hash(text(t.id)); })
        .def("__str__", [](const PyType& t) { return text(t.id); })
        .def("__repr__", [](const PyType& t) { return py::str("<nalotalven.Type {!r}>").format(text(t.id)); })
        .def(py::pickle([](const PyType& t) { return py::make_tuple(t.database, text(t.id)); },
                        [](const py::tuple& state) {
                            // The size is checked first because the items are then taken by
                            // position: the database, then the identifier.
                            if (state.size() != 2) {
                                throw py::value_error("Type: a pickled state of 2 items expected");
                            }
                            return PyType{databaseOfState(state[0], "Type"), textArgument(state[1], "identifier")};
                        }));

    // Naming PyType as the base gives Detection the attributes, comparison and hash of Type. The
    // base has to be registered before this statement, or pybind11 refuses the class when the
    // module is imported.
    py::class_<PyDetection, PyType>(module, "Detection",
                                    "What one detection by content found (Database.identify, identify_bytes, "
                                    "identify_many): the Type to use, equal to it and usable as it, with the rest of "
                                    "the answer (types, certain, encoding).")
        .def_property_readonly(
            "types", [](const PyDetection& d) { return typeList(d.database, d.types); },
            "Every type of the answer, the one to use first, then the name's other types (a list of Type).")
        .def_property_readonly(
            "certain", [](const PyDetection& d) { return d.certain; },
            "False where the detection is not sure of its answer, as GIO's g_content_type_guess sets "
            "result_uncertain: the name fits several types and nothing in the data settles it, the data is no "
            "text and no rule names it (application/octet-stream), an empty file whose name does not settle it. "
            "True otherwise.")
        .def_property_readonly(
            "encoding", [](const PyDetection& d) { return text(d.encoding); },
            "The character encoding of the bytes looked at, as libmagic names it (file --mime-encoding, "
            "python-magic's Magic(mime_encoding=True)): 'us-ascii', 'utf-8', 'utf-16le', 'utf-16be', "
            "'utf-32le', 'utf-32be', 'iso-8859-1', 'unknown-8bit', 'ebcdic', or 'binary' for what is no text, "
            "for empty data and for what is not a regular file (a directory, FIFO, device, socket).")
        .def("__repr__", [](const PyDetection& d) { return py::str("<nalotalven.Detection {!r}>").format(text(d.id)); })
        .def(py::pickle(
            [](const PyDetection& d) {
                // The identifier is not stored, since it is the first of the types. The order of
                // the four items is the format the function below reads by index, so the two must
                // be changed together.
                return py::make_tuple(d.database, textList(d.types), d.certain, text(d.encoding));
            },
            [](const py::tuple& state) {
                if (state.size() != 4) {
                    throw py::value_error("Detection: a pickled state of 4 items expected");
                }
                PyDetection detection;
                detection.database = databaseOfState(state[0], "Detection");
                for (py::handle type : state[1]) {
                    detection.types.push_back(textArgument(type, "types"));
                }
                // A state without types would leave no identifier to use, and front() below must
                // not be called on an empty vector.
                if (detection.types.empty()) {
                    throw py::value_error("Detection: no type");
                }
                // Only a real bool is accepted; 1 or 0 raises TypeError and is not taken by its
                // truth value.
                if (!PyBool_Check(state[2].ptr())) {
                    throw py::type_error("Detection: certain: expected bool");
                }
                detection.id = detection.types.front();
                // Python has exactly one True object, so after the check above comparing pointers
                // is enough.
                detection.certain = state[2].ptr() == Py_True;
                detection.encoding = textArgument(state[3], "encoding");
                return detection;
            }));
}

}  // namespace nalotalven_python
