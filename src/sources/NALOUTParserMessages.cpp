// SPDX-License-Identifier: MIT
#include "sources/NALOUTParserMessages.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <syslog.h>

#include "sources/NALOUTLoadContext.h"
#include "sources/NALOUTLog.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Where one read's messages go.
class MessageSink {
  public:
    MessageSink(const std::string& file, LoadContext* observedLoad) : path(file), load(observedLoad) {}

    void take(const xmlError& error) noexcept {
        if (load != nullptr) {
            // The observed load keeps its own count of what it is told per file.
            load->parserError(error);
            return;
        }
        if (++messages > kParserMessagesPerFile) {
            return;
        }
        std::string text = error.message != nullptr ? error.message : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        const int priority = error.level == XML_ERR_WARNING ? LOG_WARNING : LOG_ERR;
        // A logging statement stays on one line: its __LINE__ is logged.
        // clang-format off
        syslog(priority, "%s:%d libxml2: %s:%d: %s\n", NALOUT_SOURCE_FILE_NAME, __LINE__, path.c_str(), error.line > 0 ? error.line : 0, text.c_str());
        // clang-format on
    }

    // The line that says how many messages were left out.
    void finish() const {
        if (load == nullptr && messages > kParserMessagesPerFile) {
            const std::size_t more = messages - kParserMessagesPerFile;
            // clang-format off
            syslog(LOG_WARNING, "%s:%d libxml2: %s: %zu more messages not logged\n", NALOUT_SOURCE_FILE_NAME, __LINE__, path.c_str(), more);
            // clang-format on
        }
    }

  private:
    const std::string& path;
    LoadContext* load;
    std::size_t messages = 0;
};

void takeFromContext(void* context, xmlErrorPtr error) {
    const auto* parser = static_cast<const xmlParserCtxt*>(context);
    if (parser != nullptr && parser->_private != nullptr && error != nullptr) {
        static_cast<MessageSink*>(parser->_private)->take(*error);
    }
}

void takeFromThread(void* sink, xmlErrorPtr error) {
    if (sink != nullptr && error != nullptr) {
        static_cast<MessageSink*>(sink)->take(*error);
    }
}

// While it lives, the thread's libxml2 messages that no parser context carries go
// to the sink; the handler in place before is restored.
class ThreadHandler {
  public:
    explicit ThreadHandler(MessageSink& sink)
        : previousContext(xmlStructuredErrorContext), previousHandler(xmlStructuredError) {
        xmlSetStructuredErrorFunc(&sink, takeFromThread);
    }
    ~ThreadHandler() { xmlSetStructuredErrorFunc(previousContext, previousHandler); }
    ThreadHandler(const ThreadHandler&) = delete;
    ThreadHandler& operator=(const ThreadHandler&) = delete;

  private:
    void* previousContext;
    xmlStructuredErrorFunc previousHandler;
};

}  // namespace

xmlDocPtr readXmlFromFd(int fd, const std::string& path, int options, LoadContext* load) {
    MessageSink sink(path, load);
    xmlDocPtr document = nullptr;
    {
        const ThreadHandler handler(sink);
        xmlParserCtxtPtr parser = xmlNewParserCtxt();
        if (parser == nullptr) {
            return nullptr;
        }
        // libxml2 passes a parser's messages to its own structured handler, with
        // the parser as the context: the read's sink rides on it.
        parser->sax->serror = takeFromContext;
        parser->_private = &sink;
        document = xmlCtxtReadFd(parser, fd, path.c_str(), nullptr, options);
        if (document != nullptr && parser->lastError.code == XML_ERR_NO_MEMORY) {
            xmlFreeDoc(document);
            document = nullptr;
        }
        xmlFreeParserCtxt(parser);
    }
    sink.finish();
    return document;
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
