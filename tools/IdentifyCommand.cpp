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
#include "NALOUTDetection.h"

namespace uttype {

namespace {

using NALO::TALVEN::UTILS::NALOUTDetection;

// The most of standard input that detection looks at (the library reads no more
// of a file either).
constexpr std::size_t kStandardInputLooked = 64 * 1024;
constexpr char kOctetStream[] = "application/octet-stream";

// What one FILE operand is: one detection (its types, MIME type, certainty and
// encoding), or why it could not be read.
struct Identified {
    NALOUTDetection detection;
    int error = 0;
};

// Standard input's first bytes, judged by content alone.
Identified identifyStandardInput(const NALOUTTypeDatabase& types) {
    Identified identified;
    std::string head(kStandardInputLooked, '\0');
    const ssize_t got = readFully(STDIN_FILENO, &head[0], head.size());
    if (got < 0) {
        identified.error = errno;
        return identified;
    }
    head.resize(static_cast<std::size_t>(got));
    identified.detection = types.getDetectionForData(std::string(), head.data(), head.size());
    return identified;
}

// One detection of the file: the whole of it where its certainty or encoding is
// printed (a detection names an encoding for every file it could read, so none
// means errno tells why not), else only the types or the MIME type printed, which
// spares the encoding's pass over the bytes.
Identified identifyFile(const NALOUTTypeDatabase& types, const std::string& path, const Invocation& call) {
    Identified identified;
    NALOUTDetection& detection = identified.detection;
    errno = 0;
    if (call.json || call.encoding) {
        detection = types.getDetectionForFile(path);
        identified.error = detection.encoding.empty() ? errno : 0;
    } else if (call.mime) {
        detection.mimeType = types.getMimeTypeForFile(path);
        identified.error = detection.mimeType.empty() ? errno : 0;
    } else {
        detection.types = types.getTypesForFile(path);
        identified.error = detection.types.empty() ? errno : 0;
    }
    return identified;
}

// What a line says of the file: its types, its MIME type, its encoding, or the
// MIME type and the encoding as file -i writes them.
std::string answerOf(const Invocation& call, const NALOUTDetection& detection) {
    if (call.encoding) {
        return call.mime ? detection.mimeType + "; charset=" + detection.encoding : detection.encoding;
    }
    if (call.mime) {
        return detection.mimeType;
    }
    std::string types;
    for (std::size_t t = 0; t < detection.types.size(); ++t) {
        types += (t == 0 ? "" : " ") + detection.types[t];
    }
    return types;
}

Json jsonOf(const Invocation& call, const std::string& file, const NALOUTDetection& detection) {
    Json entry = {{"name", file}};
    if (call.mime) {
        entry["mimeType"] = detection.mimeType.empty() ? Json(nullptr) : Json(detection.mimeType);
    } else {
        entry["types"] = detection.types;
    }
    entry["certain"] = detection.certain;
    if (call.encoding) {
        entry["encoding"] = detection.encoding;
    }
    return entry;
}

}  // namespace

// Each FILE, a tab, and its types best first (with --mime its MIME type, with
// --encoding its character encoding, with both "MIME; charset=ENCODING"), from
// one detection of it; '-' is standard input, judged by content alone (not when
// a --files-from list names it: a file called '-'). A file that cannot be read
// is reported on standard error, located, and gets no line; as JSON an entry
// with "error". The status is that of the types (with --mime of the MIME type),
// whatever else is printed.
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
        const Identified identified =
            standardInput ? identifyStandardInput(*call.types) : identifyFile(*call.types, file, call);
        if (identified.error != 0) {
            std::cerr << kProgram << ": " << file << ": " << std::strerror(identified.error) << '\n';
            status = kExitTrouble;
            if (call.json) {
                answers.push_back({{"name", file}, {"error", std::strerror(identified.error)}});
            }
            continue;
        }
        const NALOUTDetection& detection = identified.detection;
        // Standard input's types say nothing more when its MIME type does; a
        // file's when they start with the type of application/octet-stream.
        const bool ofBytesOnly = standardInput ? detection.mimeType == kOctetStream
                                               : !detection.types.empty() && !octetStreamType.empty() &&
                                                     detection.types.front() == octetStreamType;
        const bool saysNothing = call.mime ? detection.mimeType.empty() || detection.mimeType == kOctetStream
                                           : detection.types.empty() || ofBytesOnly;
        if (saysNothing && status == kExitOk) {
            status = kExitNo;
        }
        if (call.json) {
            answers.push_back(jsonOf(call, file, detection));
        } else {
            printRecord(call, file, answerOf(call, detection));
        }
    }
    if (call.json) {
        printJson({{"files", std::move(answers)}});
    }
    return status;
}

}  // namespace uttype
