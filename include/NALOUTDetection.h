// SPDX-License-Identifier: MIT
// What detection by content found of some data or a file, and how sure it is:
// the answer of NALOUTTypeDatabase::getDetectionForData and getDetectionForFile
// (and of the registry's calls of the same names).
#ifndef NALOUT_DETECTION_H_PUBLIC
#define NALOUT_DETECTION_H_PUBLIC

#include <string>
#include <vector>

#include "NALOUTExport.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

struct NALOUTDetection {
    // The types, best first, each once: getTypesForData's (or getTypesForFile's)
    // answer.
    std::vector<std::string> types;
    // The MIME type of the answer, as the deciding pattern or rule names it:
    // getMimeTypeForData's (or getMimeTypeForFile's) answer.
    std::string mimeType;
    // False where the platform's detection is not sure either (GIO's
    // result_uncertain): the name fits several types and nothing in the data
    // settles it (the name's first is the answer); the data is no text and no rule
    // names it (application/octet-stream); an empty file without a name that
    // settles it; the comparisons a detection may make ran out before a rule
    // matched. True otherwise.
    bool certain = true;
    // The character encoding of the bytes looked at, as libmagic names it (`file
    // --mime-encoding`): "us-ascii", "utf-8", "utf-16le", "utf-16be", "utf-32le",
    // "utf-32be", "iso-8859-1", "unknown-8bit", "ebcdic", or "binary" for what is
    // no text (and, as libmagic has it, for fewer than two bytes; for what is not
    // a regular file). Judged over the first 64 KiB, as libmagic judges it. Empty
    // when the file could not be read.
    std::string encoding;
};

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO

#endif  // NALOUT_DETECTION_H_PUBLIC
