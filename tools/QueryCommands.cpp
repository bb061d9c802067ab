// SPDX-License-Identifier: MIT
// The query commands: exts, desc, mime, conforms, type-of, type-of-mime, and the
// library's inspector.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"

namespace uttype {

void reportUnknownType(const std::string& id) {
    std::cerr << kProgram << ": unknown type: " << id << '\n';
}

void readNameList(const std::string& path, char end, std::vector<std::string>& names) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    std::string name;
    bool pending = false;  // a name begun and not yet ended
    char buffer[65536];
    for (;;) {
        const ssize_t got = readRetrying(fd, buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            const int error = errno;
            if (!standardInput) {
                close(fd);
            }
            throw std::system_error(error, std::generic_category());
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == end) {
                names.push_back(std::move(name));
                name.clear();
                pending = false;
            } else {
                name += buffer[i];
                pending = true;
            }
        }
    }
    if (pending) {
        names.push_back(std::move(name));
    }
    if (!standardInput) {
        close(fd);
    }
}

std::string ownExtensions(const NALOUTTypeDatabase& types, const std::string& id) {
    std::string exts;
    for (const std::string& ext : types.getOwnExts(id)) {
        if (!ext.empty()) {
            exts += (exts.empty() ? "" : " ") + ext;
        }
    }
    return exts;
}

namespace {

// Words separated by single spaces, as the line forms print them.
std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        line += (i == 0 ? "" : " ") + words[i];
    }
    return line;
}

// Answers each TYPE operand with what `lookup` gives. As text, one line per known
// type, the answer as toText writes it; an unknown type is reported on standard
// error and gets no line. As JSON, {"types":[...]} with one entry per operand, in
// order: {"id", "known", key}, the answer (converted by toJson) only for a known
// type.
template <typename Lookup, typename ToText, typename ToJson>
int answerEachType(const Invocation& call, const char* key, Lookup lookup, ToText toText, ToJson toJson) {
    int status = kExitOk;
    Json entries = Json::array();
    for (const std::string& id : call.operands) {
        const bool known = call.types->hasType(id);
        if (!known) {
            reportUnknownType(id);
            status = kExitNo;
        }
        if (call.json) {
            Json entry = {{"id", id}, {"known", known}};
            if (known) {
                entry[key] = toJson(lookup(id));
            }
            entries.push_back(std::move(entry));
        } else if (known) {
            std::cout << toText(lookup(id)) << '\n';
        }
    }
    if (call.json) {
        printJson({{"types", std::move(entries)}});
    }
    return status;
}

// Answers each operand, a name of some kind, with the identifiers `lookup` gives
// for it: one line per operand, the operand as given, a tab, and the identifiers
// separated by single spaces (none: nothing after the tab, and exit 1). As JSON,
// {listKey:[{nameKey:OPERAND,"types":[ID,...]},...]}.
template <typename Lookup>
int answerEachName(const Invocation& call, const char* listKey, const char* nameKey, Lookup lookup) {
    int status = kExitOk;
    Json answers = Json::array();
    for (const std::string& name : call.operands) {
        const std::vector<std::string> ids = lookup(name);
        if (ids.empty()) {
            status = kExitNo;
        }
        if (call.json) {
            answers.push_back({{nameKey, name}, {"types", ids}});
        } else {
            std::cout << name << '\t' << joined(ids) << '\n';
        }
    }
    if (call.json) {
        printJson({{listKey, std::move(answers)}});
    }
    return status;
}

std::string asIs(const std::string& text) {
    return text;
}

std::vector<std::string> wordsAsIs(const std::vector<std::string>& words) {
    return words;
}

}  // namespace

// The collection, or with --unique the extension set: its words each once, where
// they first occur, without empty ones.
int runExts(const Invocation& call) {
    if (call.unique) {
        return answerEachType(
            call, "exts", [&call](const std::string& id) { return call.types->getTypeExtSet(id); }, joined, wordsAsIs);
    }
    return answerEachType(
        call, "exts", [&call](const std::string& id) { return call.types->getTypeExts(id); }, asIs, collectionWords);
}

// In the first of the languages asked for that the type has a translation for.
int runDesc(const Invocation& call) {
    return answerEachType(
        call, "description",
        [&call](const std::string& id) { return call.types->getTypeDescForLanguages(id, call.languages); }, asIs, asIs);
}

// The type's own MIME types, as declared (in order, repeats kept).
int runMime(const Invocation& call) {
    return answerEachType(
        call, "mimeTypes", [&call](const std::string& id) { return call.types->getTypeMimeTypes(id); }, joined,
        wordsAsIs);
}

// The answer is the exit status: 0 when TYPE conforms to PARENT (is PARENT, or
// reaches it through declared conformances), 1 when not. An undeclared TYPE is
// trouble, not a no: a script asking about a misspelt type must not take it for
// an answer.
int runConforms(const Invocation& call) {
    const std::string& id = call.operands[0];
    const std::string& parent = call.operands[1];
    if (!call.types->hasType(id)) {
        reportUnknownType(id);
        return kExitTrouble;
    }
    const bool conforms = call.types->conformsTo(id, parent);
    if (call.json) {
        printJson({{"type", id}, {"parent", parent}, {"conforms", conforms}});
    }
    return conforms ? kExitOk : kExitNo;
}

// With --mime, each name, a tab, and its MIME type: the best-ranked package
// pattern's for its first type, else that type's preferred one (none: nothing
// after the tab, and exit 1), as xdg-mime query filetype answers;
// as JSON, {"files":[{"name":NAME,"mimeType":MIME or null},...]}. The file is
// never opened: only its name counts.
int answerMimeTypeOfEachName(const Invocation& call) {
    int status = kExitOk;
    Json answers = Json::array();
    for (const std::string& name : call.operands) {
        const std::string mimeType = call.types->getMimeTypeForFileName(name);
        if (mimeType.empty()) {
            status = kExitNo;
        }
        if (call.json) {
            answers.push_back({{"name", name}, {"mimeType", mimeType.empty() ? Json(nullptr) : Json(mimeType)}});
        } else {
            std::cout << name << '\t' << mimeType << '\n';
        }
    }
    if (call.json) {
        printJson({{"files", std::move(answers)}});
    }
    return status;
}

// The types of each file name, best first (for declaration files alone: the types
// whose own extensions match the file name's extension, ascending).
int runTypeOf(const Invocation& call) {
    if (call.mime) {
        return answerMimeTypeOfEachName(call);
    }
    return answerEachName(call, "files", "name",
                          [&call](const std::string& name) { return call.types->getRankedTypesForFileName(name); });
}

// The types declaring each MIME type, ascending; the operand is printed as given,
// parameters and all.
int runTypeOfMime(const Invocation& call) {
    return answerEachName(call, "mimeTypes", "mimeType",
                          [&call](const std::string& mimeType) { return call.types->getTypesForMimeType(mimeType); });
}

int runInspect(const Invocation& call) {
    call.registry->testProg();
    return kExitOk;
}

}  // namespace uttype
