// SPDX-License-Identifier: MIT
// The load in progress on a thread: which declaration file is being read, how
// many declarations it gave, and, while an observer listens, where each
// diagnostic points (the input line of an element, or of the conformance entry of
// a stored type) and what else the observer is told (libxml2's own errors, lint
// notes). Without an observer it only counts.
#ifndef NALOUT_LOAD_CONTEXT_H
#define NALOUT_LOAD_CONTEXT_H

#include <cstddef>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "NALOUTDiagnostic.h"
#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

// The input line of an element, 0 where there is none (libxml2 records lines up
// to 65535).
inline long lineOf(const xmlNode* node) {
    const long line = node != nullptr ? xmlGetLineNo(node) : 0;
    return line > 0 ? line : 0;
}

// How many diagnostics but the logged lines an observer is told about one file.
constexpr std::size_t kDiagnosticsPerFile = 100;

// What a diagnostic is about: an element of the document being read, the
// index-th conformance entry of the stored type `id` (linking's warning), or
// nothing (nullptr).
class Place {
  public:
    Place(std::nullptr_t) {}
    Place(const xmlNode* element) : node(element) {}
    // The index-th conformance entry of the declaration of id, which names `named`.
    static Place conformanceEntry(const std::string& id, std::size_t index, const std::string& named) {
        Place place(nullptr);
        place.id = &id;
        place.index = index;
        place.named = &named;
        return place;
    }

  private:
    friend class LoadContext;
    const xmlNode* node = nullptr;
    const std::string* id = nullptr;
    std::size_t index = 0;
    const std::string* named = nullptr;
};

class LoadContext {
  public:
    // Becomes the thread's load in progress until it is destroyed. The observer
    // may be empty; it must outlive the context.
    explicit LoadContext(const NALOUTDiagnosticObserver& observer);
    ~LoadContext();
    LoadContext(const LoadContext&) = delete;
    LoadContext& operator=(const LoadContext&) = delete;

    // The thread's load in progress, or null.
    static LoadContext* active();
    // The same, but only while an observer listens to it.
    static LoadContext* observed();

    // The declaration file (or the skipped source) that the following diagnostics
    // are about.
    void beginFile(const std::string& path);
    // Ends the current file: the places of its declarations are kept for the rest
    // of the load (kept), or forgotten with the declarations themselves.
    void endFile(bool kept);
    // Ends what the observer is told about the current file but the logged lines:
    // after kDiagnosticsPerFile of them (libxml2's messages, lint notes, package
    // faults), the rest were only counted, and one note now says how many.
    void endFileDiagnostics();
    std::size_t fileDeclarations() const { return declarationsInFile; }

    // Called by the reader, in reading order.
    void declarationStarted();
    void conformanceRead(const xmlNode* item);
    // record is about to be stored in `stored` (the map the current file is read
    // into), replacing any record of its identifier there.
    void declarationStored(const NALOUTType& record, const xmlNode* declaration, const NALOUTTypeMap& stored);
    // What earlier files kept, for saying what a later declaration changes; null
    // while only one file is read.
    void compareWithEarlierFiles(const NALOUTTypeMap* kept) { earlierFiles = kept; }

    // A line the library has just sent to syslog, fully formatted by format.
    void logged(const Place& place, NALOUTDiagnostic::Code code, int priority, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // A fault of the shared-mime-info reader in the current file, for the observer
    // only (Origin::MimeInfo).
    void mimeInfoFault(NALOUTDiagnostic::Code code, int priority, long line, const std::string& message);
    // One MIME type read from the current file: counted as a declaration.
    void mimeTypeRead() { ++declarationsInFile; }
    // A note about the current file that goes to the observer only.
    void lint(NALOUTDiagnostic::Code code, long line, const std::string& message);

    // An error libxml2 reports while reading the current file. Called from
    // libxml2's C code: nothing may be thrown through it, so a failure is kept and
    // rethrown by rethrowDeferred().
    void parserError(const _xmlError& error) noexcept;
    void rethrowDeferred();

    // element's text is split where first, its first text child, ends or begins:
    // told as a lint note (TextSplit) at the element's line.
    void textSplit(const xmlNode* element, const xmlNode* first);

  private:
    struct DeclarationPlace {
        std::size_t file;
        long line;
        std::vector<long> conformanceLines;
    };

    void deliver(NALOUTDiagnostic::Origin origin, NALOUTDiagnostic::Code code, int priority, std::size_t file,
                 long line, std::string message, std::string logged, std::string subject = std::string());
    const DeclarationPlace* placeOf(const std::string& id) const;

    const NALOUTDiagnosticObserver& observer;
    LoadContext* outer;
    std::size_t declarationsInFile = 0;
    // Only filled while observed.
    std::vector<std::string> files;
    std::size_t toldAboutFile = 0;
    std::vector<long> conformanceLines;
    const NALOUTTypeMap* earlierFiles = nullptr;
    std::unordered_map<std::string, DeclarationPlace> keptPlaces;
    std::unordered_map<std::string, DeclarationPlace> filePlaces;
    std::exception_ptr deferred;
};

// The text the reader takes from a leaf element: getText's, the first text child
// alone. An observed load is told when the element holds more text than that.
const char* readText(const xmlNode* element);

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_LOAD_CONTEXT_H
