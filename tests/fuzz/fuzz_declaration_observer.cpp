// SPDX-License-Identifier: MIT
// Fuzz target, differential: arbitrary bytes read as a type declaration file twice,
// once with the path constructor and once as the one source of a registry with a
// diagnostics observer. The observer must be told exactly the lines that go to the
// log, in order, each about the input file at a line that is not negative, and both
// loads must end alike: both loaded or both failed, with the same identifiers. The
// answers themselves are fuzz_declaration_answers.cpp's concern.
//
// The library's log goes to the tests' syslog capture (tests/support), which keeps
// lines only while the observed load records them and drops the rest, so that the
// fuzzer's output is not flooded.
//
// Built with -fsanitize=fuzzer it is a libFuzzer target; built with
// fuzz_replay_main.cpp it replays given files (the regression inputs) in CTest.

#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "NALOUTTypeMapping.h"
#include "SyslogCapture.h"

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;

namespace {

void check(bool condition, const char* what, const std::string& detail) {
    if (!condition) {
        nalout_fuzz::fail("fuzz_declaration_observer", what, detail);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, nalout_fuzz::ignoreXmlError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = nalout_fuzz::writeInput(data, size);
    const NALOUTTypeMapping single(path);

    std::vector<std::string> toldLogged;
    std::vector<std::string> loggedLines;
    std::optional<NALOUTTypeMapping> loaded;
    {
        const nalout_test::SyslogCapture log;
        loaded.emplace(std::vector<std::string>{path}, [&toldLogged, &path](const NALOUTDiagnostic& d) {
            check(d.line >= 0, "a diagnostic with a negative line", d.message);
            check(d.path == path, "a diagnostic about another file", d.path);
            if (d.origin == NALOUTDiagnostic::Origin::Logged) {
                toldLogged.push_back(d.logged);
            }
        });
        for (const nalout_test::LogLine& line : log.lines()) {
            loggedLines.push_back(line.text);
        }
    }
    const NALOUTTypeMapping& observed = *loaded;
    check(toldLogged == loggedLines, "the observer was not told exactly the logged lines",
          std::to_string(toldLogged.size()) + " told, " + std::to_string(loggedLines.size()) + " logged");
    check(observed.isValid() == single.isValid(), "one source loads unlike the path constructor", path);
    check(observed.getTypes().size() == single.getTypes().size(),
          "one source stores other types than the path constructor", std::to_string(observed.getTypes().size()));
    auto other = single.getTypes().begin();
    for (const auto& entry : observed.getTypes()) {
        check(entry.first == other->first, "one source stores another identifier", entry.first);
        ++other;
    }
    return 0;
}
