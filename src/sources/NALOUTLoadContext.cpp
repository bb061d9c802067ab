// SPDX-License-Identifier: MIT
#include "sources/NALOUTLoadContext.h"

#include <libxml/globals.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Tracks what a load of type declarations is reading and turns faults into diagnostics for an
// observer. The innermost load on a thread is found through a thread-local pointer, so reading
// code needs no context passed to it. For each file, beginFile resets the counts and places,
// declarations are noted as they are stored, and endFile and endFileDiagnostics must run before
// the next beginFile wipes that state. Logged lines, lint notes, mime-info faults and parser
// messages all pass through deliver, which limits how many of them one file can produce, logged
// lines excepted.
thread_local LoadContext* currentLoad = nullptr;

// A logged line without its "<source file>:<line> " prefix and final newline.
std::string messageOf(const std::string& loggedLine) {
    // Cuts at the first space: "Foo.cpp:12 bad value\n" becomes "bad value". A line without a
    // space is kept whole, less its newline.
    const std::size_t space = loggedLine.find(' ');
    std::string message = space == std::string::npos ? loggedLine : loggedLine.substr(space + 1);
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    return message;
}

}  // namespace

// Loads nest: the context active before is remembered and put back by the destructor, so contexts
// must end in reverse order, on the thread that made them.
LoadContext::LoadContext(const NALOUTDiagnosticObserver& loadObserver) : observer(loadObserver), outer(currentLoad) {
    currentLoad = this;
}

LoadContext::~LoadContext() {
    currentLoad = outer;
}

LoadContext* LoadContext::active() {
    return currentLoad;
}

// Only the innermost load is asked: one without an observer gives null even when the load around
// it has one.
LoadContext* LoadContext::observed() {
    return currentLoad != nullptr && currentLoad->observer ? currentLoad : nullptr;
}

void LoadContext::beginFile(const std::string& path) {
    // Reset even without an observer, since declarationStored counts declarations either way.
    declarationsInFile = 0;
    toldAboutFile = 0;
    filePlaces.clear();
    if (observer) {
        // Declaration places hold indexes into this list, so entries must stay where they are for
        // the whole load, also for a file that fails.
        files.push_back(path);
    }
}

void LoadContext::endFile(bool kept) {
    if (kept) {
        for (auto& entry : filePlaces) {
            // A later file's place takes over from an earlier file's for the same identifier, as
            // its record does. When the file is not kept, its places are dropped and the earlier
            // ones stand.
            keptPlaces[entry.first] = std::move(entry.second);
        }
    }
    filePlaces.clear();
}

void LoadContext::endFileDiagnostics() {
    if (observer && toldAboutFile > kDiagnosticsPerFile) {
        const std::size_t more = toldAboutFile - kDiagnosticsPerFile;
        // Cleared before the observer is called, so that if it throws, the same omission is not
        // announced again.
        toldAboutFile = 0;
        NALOUTDiagnostic diagnostic;
        diagnostic.origin = NALOUTDiagnostic::Origin::Lint;
        diagnostic.code = NALOUTDiagnostic::Code::DiagnosticsOmitted;
        diagnostic.priority = LOG_WARNING;
        if (!files.empty()) {
            diagnostic.path = files.back();
        }
        diagnostic.message = std::to_string(more) + (more == 1 ? " more diagnostic" : " more diagnostics") +
                             " about this file not shown";
        observer(diagnostic);
    }
    toldAboutFile = 0;
}

void LoadContext::declarationStarted() {
    // Drops lines left by a declaration that was begun but never stored; they would otherwise
    // shift the indexes of this one's conformance items.
    conformanceLines.clear();
}

void LoadContext::conformanceRead(const xmlNode* item) {
    if (observer) {
        // One line per item in reading order, so that logged can look up an item's line by its
        // index.
        conformanceLines.push_back(lineOf(item));
    }
}

namespace {

std::string wordsOrNone(const std::vector<std::string>& words) {
    if (words.empty()) {
        return "(none)";
    }
    std::string joined;
    for (const std::string& word : words) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// What storing `later` in place of `earlier` changes, field by field: the
// declaration replaces the record wholesale, so whatever it leaves out is lost.
std::string changesOf(const NALOUTType& earlier, const NALOUTType& later) {
    std::string changes;
    // Lists are compared as joined text, so a mere change of order counts as a change. Dropping
    // one extension gives "extensions: jpg jpeg -> jpg".
    const auto compare = [&changes](const char* what, const std::string& before, const std::string& after) {
        if (before != after) {
            changes += (changes.empty() ? "" : "; ") + std::string(what) + ": " + before + " -> " + after;
        }
    };
    // The quotes keep a description that reads (none) apart from a missing one.
    compare("description", earlier.getDesc().empty() ? "(none)" : "\"" + earlier.getDesc() + "\"",
            later.getDesc().empty() ? "(none)" : "\"" + later.getDesc() + "\"");
    compare("conformance", wordsOrNone(earlier.getConformTo()), wordsOrNone(later.getConformTo()));
    compare("extensions", wordsOrNone(earlier.getOwnExts()), wordsOrNone(later.getOwnExts()));
    compare("MIME types", wordsOrNone(earlier.getMimeTypes()), wordsOrNone(later.getMimeTypes()));
    return changes.empty() ? "nothing changes" : changes;
}

}  // namespace

// Must be called while `stored` still holds the earlier record under this identifier, or the new
// record would be compared with itself. beginFile must have run, as the place refers to the last
// entry of files.
void LoadContext::declarationStored(const NALOUTType& record, const xmlNode* declaration, const NALOUTTypeMap& stored) {
    ++declarationsInFile;
    if (!observer) {
        return;
    }
    const std::string id = record.getId();
    const long line = lineOf(declaration);
    if (id.empty()) {
        lint(NALOUTDiagnostic::Code::DeclarationWithoutIdentifier, line,
             "type declaration without UTTypeIdentifier: stored under the empty identifier");
    }
    if (const DeclarationPlace* earlier = placeOf(id)) {
        std::string message = "declaration of " + (id.empty() ? std::string("the empty identifier") : id) +
                              " replaces the earlier one at " + files[earlier->file] + ":" +
                              std::to_string(earlier->line);
        // The earlier record: in this file's map, else among what earlier files
        // kept (a failed file's places are forgotten, so it is never one of them).
        auto found = stored.find(id);
        const NALOUTType* earlierRecord = found != stored.end() ? &found->second : nullptr;
        if (earlierRecord == nullptr && earlierFiles != nullptr) {
            const auto kept = earlierFiles->find(id);
            earlierRecord = kept != earlierFiles->end() ? &kept->second : nullptr;
        }
        if (earlierRecord != nullptr) {
            message += ": " + changesOf(*earlierRecord, record);
        }
        lint(NALOUTDiagnostic::Code::DeclarationReplaced, line, message);
    }
    // Written only after placeOf was asked, so that the earlier place could still be reported.
    filePlaces[id] = DeclarationPlace{files.size() - 1, line, std::move(conformanceLines)};
    // A vector that was moved from has no specified content; this makes it empty for certain.
    conformanceLines.clear();
}

// This file's places come first, being newer than those kept from earlier files. The pointer
// refers into the map and holds only until that entry is removed or replaced.
const LoadContext::DeclarationPlace* LoadContext::placeOf(const std::string& id) const {
    auto found = filePlaces.find(id);
    if (found != filePlaces.end()) {
        return &found->second;
    }
    found = keptPlaces.find(id);
    return found != keptPlaces.end() ? &found->second : nullptr;
}

// Needs an observer, since deliver calls it without asking. The text is formatted twice, first to
// measure and then to write; the measuring pass uses up its argument list, hence the copy.
void LoadContext::logged(const Place& place, NALOUTDiagnostic::Code code, int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        // The size counts the terminator, which lands on the string's own: "abc" has length 3 and
        // is written with size 4.
        std::vsnprintf(&text[0], text.size() + 1, format, args);
    }
    va_end(args);

    std::size_t file = files.empty() ? 0 : files.size() - 1;
    long line = lineOf(place.node);
    if (place.id != nullptr) {
        const DeclarationPlace* declared = placeOf(*place.id);
        if (declared != nullptr) {
            file = declared->file;
            line = place.index < declared->conformanceLines.size() ? declared->conformanceLines[place.index] : 0;
        }
    }
    // Made before the call, because `text` is moved away among the arguments.
    std::string message = messageOf(text);
    deliver(NALOUTDiagnostic::Origin::Logged, code, priority, file, line, std::move(message), std::move(text),
            place.named != nullptr ? *place.named : std::string());
}

void LoadContext::lint(NALOUTDiagnostic::Code code, long line, const std::string& message) {
    if (observer) {
        deliver(NALOUTDiagnostic::Origin::Lint, code, LOG_WARNING, files.empty() ? 0 : files.size() - 1, line, message,
                std::string());
    }
}

void LoadContext::mimeInfoFault(NALOUTDiagnostic::Code code, int priority, long line, const std::string& message) {
    if (observer) {
        deliver(NALOUTDiagnostic::Origin::MimeInfo, code, priority, files.empty() ? 0 : files.size() - 1, line, message,
                std::string());
    }
}

// Being noexcept, it would end the program if an exception from the observer left it. The first
// one is held for rethrowDeferred instead, and messages arriving while it is held are dropped.
void LoadContext::parserError(const _xmlError& error) noexcept {
    if (deferred) {
        return;
    }
    try {
        std::string message = error.message != nullptr ? error.message : "";
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
            message.pop_back();
        }
        const int priority = error.level == XML_ERR_WARNING ? LOG_WARNING : LOG_ERR;
        deliver(NALOUTDiagnostic::Origin::Parser, NALOUTDiagnostic::Code::ParserMessage, priority,
                files.empty() ? 0 : files.size() - 1, error.line > 0 ? error.line : 0, std::move(message),
                std::string());
    } catch (...) {
        deferred = std::current_exception();
    }
}

namespace {

// What splits an element's text, as people call it; null for a node that does not.
const char* splitterName(const xmlNode* node) {
    // Null also serves textSplit as the test for a node that splits nothing.
    switch (node->type) {
        case XML_COMMENT_NODE:
            return "comment";
        case XML_CDATA_SECTION_NODE:
            return "CDATA section";
        case XML_ENTITY_REF_NODE:
            return "entity reference";
        case XML_PI_NODE:
            return "processing instruction";
        default:
            return nullptr;
    }
}

// Whether the reader leaves text of node unread: a CDATA section or an entity
// reference, or text that is not only white space (a line break before a
// closing tag is no loss).
bool holdsUnreadText(const xmlNode* node) {
    const char* content = reinterpret_cast<const char*>(node->content);
    switch (node->type) {
        case XML_ENTITY_REF_NODE:
            return true;
        case XML_CDATA_SECTION_NODE:
            return content != nullptr && content[0] != '\0';
        case XML_TEXT_NODE:
            // Looks at the first character past the leading white space: "\n  " ends there and is
            // no loss, while " a" stops at the a.
            return content != nullptr && content[std::strspn(content, " \t\r\n")] != '\0';
        default:
            return false;
    }
}

std::string splitMessage(const xmlNode* element, const xmlNode* splitter, const char* where) {
    const char* name = element->name != nullptr ? reinterpret_cast<const char*>(element->name) : "(null)";
    const char* what = splitterName(splitter);
    // The splitter must be a node splitterName knows. "entity reference" is the one name taking
    // "an".
    return std::string("text of <") + name + "> split by " + (what[0] == 'e' ? "an " : "a ") + what +
           ": only the text " + where + " the " + what + " is read";
}

}  // namespace

// `first` must be a child of element, the first text node. At most one note is given per element.
void LoadContext::textSplit(const xmlNode* element, const xmlNode* first) {
    // Text after a splitter, or a splitter that holds text itself.
    const xmlNode* splitter = nullptr;
    for (const xmlNode* node = first->next; node != nullptr; node = node->next) {
        if (splitter == nullptr && splitterName(node) != nullptr) {
            splitter = node;
        }
        // The splitter itself is tested too, so a CDATA section counts at once. In a<!-- c -->b
        // the comment is the splitter and b the unread text; with only a line break after the
        // comment nothing is reported.
        if (splitter != nullptr && holdsUnreadText(node)) {
            lint(NALOUTDiagnostic::Code::TextSplit, lineOf(element), splitMessage(element, splitter, "before"));
            return;
        }
    }
    // A CDATA section or an entity reference before the text read.
    for (const xmlNode* node = element->children; node != first; node = node->next) {
        // No text node comes before `first`, so a hit here is a CDATA section or an entity
        // reference, which splitMessage can name.
        if (holdsUnreadText(node)) {
            lint(NALOUTDiagnostic::Code::TextSplit, lineOf(element), splitMessage(element, node, "after"));
            return;
        }
    }
}

const char* readText(const xmlNode* element) {
    const char* text = getText(element);
    LoadContext* const load = text != nullptr ? LoadContext::observed() : nullptr;
    if (load != nullptr) {
        const xmlNode* first = element->children;
        // Relies on getText giving text only where the element has a text child; that child ends
        // the loop.
        while (first->type != XML_TEXT_NODE) {
            first = first->next;
        }
        load->textSplit(element, first);
    }
    return text;
}

void LoadContext::rethrowDeferred() {
    if (deferred) {
        std::exception_ptr failure = std::move(deferred);
        // Emptied before throwing, so the failure is raised once and parserError takes messages
        // again.
        deferred = nullptr;
        std::rethrow_exception(failure);
    }
}

void LoadContext::deliver(NALOUTDiagnostic::Origin origin, NALOUTDiagnostic::Code code, int priority, std::size_t file,
                          long line, std::string message, std::string logged, std::string subject) {
    // The logged lines are syslog's too, and the reader logs few per file; what a
    // file can hold without end (parser messages, lint notes) is bounded.
    if (origin != NALOUTDiagnostic::Origin::Logged && ++toldAboutFile > kDiagnosticsPerFile) {
        return;
    }
    NALOUTDiagnostic diagnostic;
    diagnostic.origin = origin;
    diagnostic.code = code;
    diagnostic.priority = priority;
    // Callers pass index 0 when no file has begun; the path then stays unset.
    if (file < files.size()) {
        diagnostic.path = files[file];
    }
    diagnostic.line = line;
    diagnostic.message = std::move(message);
    diagnostic.logged = std::move(logged);
    diagnostic.subject = std::move(subject);
    observer(diagnostic);
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
