// SPDX-License-Identifier: MIT
// The query commands: exts, desc, mime, icon, conforms, type-of, type-of-mime,
// the library's inspector, and the lists of names that type-of and identify read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"
#include "base/NALOUTFileKind.h"

namespace uttype {

void reportUnknownType(const std::string& id) {
    std::cerr << kProgram << ": unknown type: " << id << '\n';
}

void printRecord(const Invocation& call, const std::string& name, const std::string& answer) {
    std::cout << name << (call.print0 ? '\0' : '\t') << answer << (call.print0 ? '\0' : '\n');
}

namespace {

bool isList(mode_t mode) {
    return S_ISREG(mode) || S_ISFIFO(mode);
}

// What stands at a path that is not a list of names, as people call it (a
// directory gets the system's own words, EISDIR's).
NameListRefused refusal(mode_t mode) {
    return NameListRefused(std::string(NALO::TALVEN::UTILS::detail::fileKindName(mode)) +
                           ", not a list of names: a regular file or a pipe is read");
}

// The list at path, open for blocking reads: looked at first, so that a device
// or a socket is never opened (opening some devices does something), opened
// without blocking (a FIFO without a writer would wait for one), and looked at
// again through the descriptor, for what took the path's place in between.
int openNameList(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    if (S_ISDIR(status.st_mode)) {
        throw std::system_error(EISDIR, std::generic_category());
    }
    if (!isList(status.st_mode)) {
        throw refusal(status.st_mode);
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !isList(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        if (S_ISDIR(status.st_mode)) {
            throw std::system_error(EISDIR, std::generic_category());
        }
        if (!isList(status.st_mode)) {
            throw refusal(status.st_mode);
        }
        throw std::system_error(error, std::generic_category());
    }
    return fd;
}

}  // namespace

void readNameList(const std::string& path, char end, std::vector<std::string>& names) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : openNameList(path);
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

std::vector<std::string> ownExtensionList(const NALOUTTypeDatabase& types, const std::string& id) {
    std::vector<std::string> exts;
    for (std::string& ext : types.getOwnExts(id)) {
        if (!ext.empty()) {
            exts.push_back(std::move(ext));
        }
    }
    return exts;
}

std::string ownExtensions(const NALOUTTypeDatabase& types, const std::string& id) {
    std::string exts;
    for (const std::string& ext : ownExtensionList(types, id)) {
        exts += (exts.empty() ? "" : " ") + ext;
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
// separated by single spaces (none: nothing after the tab, and exit 1); with
// --print0 a NUL byte after each instead of the tab and the newline. As JSON,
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
            printRecord(call, name, joined(ids));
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

// The icon a file manager shows for the type and its generic one: the MIME
// packages' for its first MIME type, else the platform's rule for it; none for
// a type without MIME type. As text ICON, a tab, GENERIC; as JSON two keys, null
// for none.
int runIcon(const Invocation& call) {
    int status = kExitOk;
    Json entries = Json::array();
    for (const std::string& id : call.operands) {
        if (!call.types->hasType(id)) {
            reportUnknownType(id);
            status = kExitNo;
            if (call.json) {
                entries.push_back({{"id", id}, {"known", false}});
            }
            continue;
        }
        const std::string icon = call.types->getIconName(id);
        const std::string genericIcon = call.types->getGenericIconName(id);
        if (call.json) {
            const auto orNull = [](const std::string& name) { return name.empty() ? Json(nullptr) : Json(name); };
            entries.push_back(
                {{"id", id}, {"known", true}, {"icon", orNull(icon)}, {"genericIcon", orNull(genericIcon)}});
        } else {
            std::cout << icon << '\t' << genericIcon << '\n';
        }
    }
    if (call.json) {
        printJson({{"types", std::move(entries)}});
    }
    return status;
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
            printRecord(call, name, mimeType);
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
