// SPDX-License-Identifier: MIT
// Fuzz target, the fast one: arbitrary bytes read once as a type declaration file,
// and only what must hold of any load checked. The reader must not crash, hang,
// leak or trip a sanitizer; a failed load holds nothing; a loaded one keeps every
// record under its own identifier and answers its description, and its one source
// report agrees with the load. The registry is moved before it is asked, so the map
// must survive the move. Nothing here walks the hierarchy, so the cost of an input
// is that of reading it: this target is the one that explores the reader's paths
// quickly. fuzz_declaration_answers.cpp checks the answers in depth, and
// fuzz_declaration_observer.cpp an observed load against a plain one.
//
// The library's log goes to the tests' syslog capture (tests/support), which keeps
// nothing here, so that the fuzzer's output is not flooded.
//
// Built with -fsanitize=fuzzer it is a libFuzzer target; built with
// fuzz_replay_main.cpp it replays given files (the regression inputs) in CTest.

#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "FuzzInput.h"
#include "NALOUTTypeMapping.h"

using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

void check(bool condition, const char* what, const std::string& detail) {
    if (!condition) {
        nalout_fuzz::fail("fuzz_declaration_reader", what, detail);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, nalout_fuzz::ignoreXmlError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = nalout_fuzz::writeInput(data, size);

    std::optional<NALOUTTypeMapping> loaded;
    loaded.emplace(path);
    const NALOUTTypeMapping registry(std::move(*loaded));
    check(loaded->getTypes().empty(), "a registry moved from still holds types",
          std::to_string(loaded->getTypes().size()));
    loaded.reset();

    const auto& reports = registry.getSourceReports();
    check(reports.size() == 1 && reports.front().path == path && reports.front().read,
          "the path constructor does not report its one file", std::to_string(reports.size()));
    check(reports.front().loaded == registry.isValid(), "the file's report disagrees with the load",
          registry.isValid() ? "valid" : "failed");
    if (!registry.isValid()) {
        check(registry.getTypes().empty(), "a failed load kept types", std::to_string(registry.getTypes().size()));
        check(reports.front().declarations == 0, "a failed load counts declarations",
              std::to_string(reports.front().declarations));
        return 0;
    }
    check(reports.front().declarations >= registry.getTypes().size(), "fewer declarations read than types stored",
          std::to_string(reports.front().declarations));
    for (const auto& entry : registry.getTypes()) {
        check(entry.second.getId() == entry.first, "record stored under another identifier", entry.first);
        check(registry.getTypeDesc(entry.first) == entry.second.getDesc(), "description differs from the record's",
              entry.first);
    }
    return 0;
}
