// SPDX-License-Identifier: MIT
// The --json form of the query commands' answers: one document per run, built
// with nlohmann::json, never escaped by hand.
#ifndef NALOTALVEN_UTTYPE_JSON_OUTPUT_H
#define NALOTALVEN_UTTYPE_JSON_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace uttype {

// Keys stay in the order they are added, so documents read as documented.
using Json = nlohmann::ordered_json;

// Writes the document on one line, then a newline, to standard output. Text is
// written as UTF-8, with control characters, '"' and '\\' escaped. Bytes that are
// not valid UTF-8 are written as U+FFFD, one for each invalid byte or incomplete
// sequence: names read from a declaration file are always UTF-8 (libxml2 refuses
// a file that is not), so only operands can hold such bytes, and every answer sits
// at its operand's place.
void printJson(const Json& document);

// A value as printJson writes it, without the newline: for a document written in
// pieces, so that one of many entries needs no more memory than the largest.
std::string jsonText(const Json& value);

// The words of an extension collection, split at each single space as the library
// joins them (an empty extension is an empty word); none for the empty collection.
std::vector<std::string> collectionWords(const std::string& collection);

}  // namespace uttype

#endif
