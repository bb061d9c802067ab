// SPDX-License-Identifier: MIT
// identify: what each file is, by its name and its content.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonOutput.h"

namespace uttype {

namespace {

// The most of standard input that detection looks at (the library reads no more
// of a file either).
constexpr std::size_t kStandardInputLooked = 64 * 1024;
constexpr char kOctetStream[] = "application/octet-stream";

// What one FILE operand is: its types and MIME type, or why it could not be read.
struct Identified {
    std::vector<std::string> types;
    std::string mimeType;
    int error = 0;
};

// Standard input's first bytes, judged by content alone.
Identified identifyStandardInput(const NALOUTTypeDatabase& types, bool mime) {
    Identified identified;
    std::string head(kStandardInputLooked, '\0');
    const ssize_t got = readFully(STDIN_FILENO, &head[0], head.size());
    if (got < 0) {
        identified.error = errno;
        return identified;
    }
    head.resize(static_cast<std::size_t>(got));
    identified.mimeType = types.getMimeTypeForData(std::string(), head.data(), head.size());
    if (!mime) {
        identified.types = types.getTypesForData(std::string(), head.data(), head.size());
    }
    return identified;
}

// octetStreamType: the type of application/octet-stream, or empty; an answer
// that it heads says no more than "some bytes".
Identified identifyFile(const NALOUTTypeDatabase& types, const std::string& path, bool mime,
                        const std::string& octetStreamType) {
    Identified identified;
    errno = 0;
    if (mime) {
        identified.mimeType = types.getMimeTypeForFile(path);
        identified.error = identified.mimeType.empty() ? errno : 0;
    } else {
        identified.types = types.getTypesForFile(path);
        identified.error = identified.types.empty() ? errno : 0;
        if (!identified.types.empty() && !octetStreamType.empty() && identified.types.front() == octetStreamType) {
            identified.mimeType = kOctetStream;
        }
    }
    return identified;
}

}  // namespace

// Each FILE, a tab, and its types best first (with --mime its MIME type); '-' is
// standard input, judged by content alone (not when a --files-from list names
// it: a file called '-'). A file that cannot be read is reported on standard
// error, located, and gets no line; as JSON an entry with "error".
int runIdentify(const Invocation& call) {
    int status = kExitOk;
    Json answers = Json::array();
    // What the status needs of a list of types: whether it says more than "some bytes".
    std::string octetStreamType;
    if (!call.mime) {
        const std::vector<std::string> ofBytes = call.types->getTypesForMimeType(kOctetStream);
        octetStreamType = ofBytes.empty() ? std::string() : ofBytes.front();
    }
    for (std::size_t i = 0; i < call.operands.size(); ++i) {
        const std::string& file = call.operands[i];
        const bool standardInput = file == "-" && i < call.listedFrom;
        const Identified identified = standardInput ? identifyStandardInput(*call.types, call.mime)
                                                    : identifyFile(*call.types, file, call.mime, octetStreamType);
        if (identified.error != 0) {
            std::cerr << kProgram << ": " << file << ": " << std::strerror(identified.error) << '\n';
            status = kExitTrouble;
            if (call.json) {
                answers.push_back({{"name", file}, {"error", std::strerror(identified.error)}});
            }
            continue;
        }
        const bool saysNothing = call.mime ? identified.mimeType.empty() || identified.mimeType == kOctetStream
                                           : identified.types.empty() || identified.mimeType == kOctetStream;
        if (saysNothing && status == kExitOk) {
            status = kExitNo;
        }
        if (call.json) {
            if (call.mime) {
                answers.push_back(
                    {{"name", file},
                     {"mimeType", identified.mimeType.empty() ? Json(nullptr) : Json(identified.mimeType)}});
            } else {
                answers.push_back({{"name", file}, {"types", identified.types}});
            }
        } else if (call.mime) {
            printRecord(call, file, identified.mimeType);
        } else {
            std::string types;
            for (std::size_t t = 0; t < identified.types.size(); ++t) {
                types += (t == 0 ? "" : " ") + identified.types[t];
            }
            printRecord(call, file, types);
        }
    }
    if (call.json) {
        printJson({{"files", std::move(answers)}});
    }
    return status;
}

}  // namespace uttype
