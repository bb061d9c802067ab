// SPDX-License-Identifier: MIT
// Fuzz target of detection by content: arbitrary bytes judged against the
// machine's real rules (its shared-mime-info packages and the shipped
// declarations; without the packages, the test fixture tests/data/content). An
// input that starts with '@' names its data: the name runs to the first newline,
// the data follows; any other input is data alone. The registry, its table in
// memory and a compiled database file opened from the same sources must give the
// same answer, twice over; with no name the MIME type is never empty. Nothing may
// crash, hang or trip a sanitizer.
//
// Built with -fsanitize=fuzzer it is a libFuzzer target; built with
// fuzz_replay_main.cpp it replays given files in CTest.

#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "NALOUTTypeDatabase.h"
#include "NALOUTTypeMapping.h"

using NALO::TALVEN::UTILS::NALOUTTypeDatabase;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

struct Judges {
    std::unique_ptr<NALOUTTypeMapping> registry;
    std::unique_ptr<NALOUTTypeDatabase> inMemory;
    std::unique_ptr<NALOUTTypeDatabase> compiled;
};

Judges* judges = nullptr;

void check(bool condition, const char* what, const std::string& detail) {
    if (!condition) {
        nalout_fuzz::fail("fuzz_content_detection", what, detail);
    }
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        line += word + " ";
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, nalout_fuzz::ignoreXmlError);
    struct stat status;
    std::vector<std::string> sources;
    if (stat("/usr/share/mime/packages", &status) == 0) {
        sources = {"/usr/share/mime/packages", NALOUT_SOURCE_DIR "/data/uttype.xml"};
    } else {
        sources = {NALOUT_SOURCE_DIR "/tests/data/content/detection.xml",
                   NALOUT_SOURCE_DIR "/tests/data/content/claimed.xml"};
    }
    judges = new Judges();
    judges->registry = std::make_unique<NALOUTTypeMapping>(sources);
    judges->inMemory = NALOUTTypeDatabase::of(*judges->registry);
    char directory[] = "/tmp/nalout-fuzz-content-XXXXXX";
    check(mkdtemp(directory) != nullptr, "mkdtemp failed", directory);
    const std::string database = std::string(directory) + "/types.db";
    check(NALOUTTypeDatabase::compile(&sources, database) >= 0, "compile failed", database);
    judges->compiled = NALOUTTypeDatabase::open(database, &sources);
    check(judges->compiled != nullptr, "the compiled database is not used", database);
    // The mapping outlives the names.
    unlink(database.c_str());
    rmdir(directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::string name;
    std::size_t start = 0;
    if (size > 0 && bytes[0] == '@') {
        start = 1;
        while (start < size && bytes[start] != '\n') {
            name += bytes[start++];
        }
        start = start < size ? start + 1 : start;
    }
    const char* content = bytes + start;
    const std::size_t length = size - start;
    const std::vector<std::string> types = judges->registry->getTypesForData(name, content, length);
    const std::string mimeType = judges->registry->getMimeTypeForData(name, content, length);
    if (name.empty()) {
        check(!mimeType.empty(), "no MIME type for data without a name", std::to_string(length) + " bytes");
    }
    for (const NALOUTTypeDatabase* database : {judges->inMemory.get(), judges->compiled.get()}) {
        for (int again = 0; again < 2; ++again) {
            check(database->getTypesForData(name, content, length) == types, "other types",
                  name + ": " + joined(types) + "/ " + joined(database->getTypesForData(name, content, length)));
            check(database->getMimeTypeForData(name, content, length) == mimeType, "another MIME type",
                  name + ": " + mimeType + " / " + database->getMimeTypeForData(name, content, length));
        }
    }
    for (const std::string& id : types) {
        check(judges->registry->getTypes().count(id) == 1, "a type that is not stored", id);
    }
    return 0;
}
