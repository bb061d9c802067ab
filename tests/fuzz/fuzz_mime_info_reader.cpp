// SPDX-License-Identifier: MIT
// Fuzz target of the shared-mime-info package reader, its magic and root-XML rules
// above all: arbitrary bytes read as a package, once as the one source of a
// registry with a diagnostics observer and once directly, then merged. Nothing may
// crash, hang or trip a sanitizer, and what is kept must be what the matchers
// trust without checking: every rule has matches, flattened in pre-order with
// subtree sizes that nest (magicMatches never reports damage), values not empty,
// masks as long as their values, word sizes 1, 2 or 4 over whole words, offsets
// below 2^32, priorities 0 to 100; the largest extent is the largest of the
// matches'; every rule and pattern maps to a stored type; every diagnostic is
// about the input at a line that is not negative. The input's own bytes are then
// matched against every rule, judged as text and searched for a document element.
//
// The library's log goes to the tests' syslog capture (tests/support), which keeps
// no line outside a capture. Built with -fsanitize=fuzzer it is a libFuzzer
// target; built with fuzz_replay_main.cpp it replays given files in CTest.

#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "MagicRules.h"
#include "NALOUTTypeMapping.h"
#include "detect/NALOUTTextTest.h"
#include "detect/NALOUTXmlRoot.h"
#include "query/NALOUTMagicMatching.h"
#include "sources/NALOUTMimePackages.h"

using NALO::TALVEN::UTILS::NALOUTDiagnostic;
using NALO::TALVEN::UTILS::NALOUTTypeMap;
using NALO::TALVEN::UTILS::NALOUTTypeMapping;
using namespace NALO::TALVEN::UTILS::detail;

namespace {

void check(bool condition, const char* what, const std::string& detail) {
    if (!condition) {
        nalout_fuzz::fail("fuzz_mime_info_reader", what, detail);
    }
}

void checkMatches(const std::vector<MagicMatch>& matches, const std::string& type) {
    check(!matches.empty(), "a rule without matches", type);
    for (const MagicMatch& m : matches) {
        check(!m.value.empty(), "an empty value", type);
        check(m.mask.empty() || m.mask.size() == m.value.size(), "a mask not as long as its value", type);
        check(m.wordSize == 1 || ((m.wordSize == 2 || m.wordSize == 4) && m.value.size() == m.wordSize),
              "a word size that is not 1 or the host number's", type);
        check(m.rangeLength >= 1 && std::uint64_t{m.offset} + m.rangeLength - 1 <= 0xffffffffu,
              "offsets beyond 2^32 - 1", type);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlSetGenericErrorFunc(nullptr, nalout_fuzz::ignoreXmlError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = nalout_fuzz::writeInput(data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    {
        const NALOUTTypeMapping observed(std::vector<std::string>{path}, [&path](const NALOUTDiagnostic& d) {
            check(d.line >= 0, "a diagnostic with a negative line", d.message);
            check(d.path == path, "a diagnostic about another file", d.path);
        });
        check(observed.getSourceReports().size() == 1, "not one report for one file", path);
    }

    std::vector<MimeInfoEntry> entries;
    const bool read = readMimeInfoFile(path, entries);
    check(read || entries.empty(), "a package that failed to read kept entries", path);
    for (const MimeInfoEntry& entry : entries) {
        for (const MimeMagic& magic : entry.magic) {
            check(magic.priority >= 0 && magic.priority <= 100, "a priority out of range", entry.type);
            checkMatches(magic.matches, entry.type);
        }
        for (const MimeRootXml& rule : entry.rootXml) {
            check(!rule.namespaceURI.empty(), "a root-XML rule without a namespace", entry.type);
        }
        for (const auto& translation : entry.translations) {
            check(!translation.first.empty(), "a translation without a language", entry.type);
        }
    }

    NALOUTTypeMap types;
    MimeTypeData merged;
    addMimeTypes(types, entries, merged);
    std::uint64_t extent = 0;
    for (const MimeTypeRules& rules : merged.types) {
        check(types.count(rules.id) != 0 && !rules.mimeType.empty(), "rules of no stored MIME type", rules.id);
        for (const MimeMagic& rule : rules.magic) {
            checkMatches(rule.matches, rules.mimeType);
            for (const MagicMatch& m : rule.matches) {
                extent = std::max(extent, std::uint64_t{m.offset} + m.rangeLength - 1 + m.value.size());
            }
            nalout_test::magicMatchesBytes(nalout_test::MagicRuleMatches(rule), bytes, [&rules] {
                check(false, "a rule read from a package is damaged", rules.mimeType);
            });
        }
    }
    check(extent == magicExtentOf(merged), "the largest extent is not the matches' largest",
          std::to_string(magicExtentOf(merged)));
    check(merged.appearances.size() == types.size(), "not one appearance per stored type", path);

    looksLikeText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const std::optional<XmlDocumentElement> element = xmlDocumentElement(bytes);
    if (element) {
        check(!element->localName.empty(), "a document element without a name", path);
    }
    return 0;
}
