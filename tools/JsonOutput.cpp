// SPDX-License-Identifier: MIT
#include "JsonOutput.h"

#include <iostream>

namespace uttype {

std::string jsonText(const Json& value) {
    constexpr int kOneLine = -1;
    constexpr bool kEnsureAscii = false;
    // The default strict handler would throw on invalid UTF-8; replace lets such text through.
    return value.dump(kOneLine, ' ', kEnsureAscii, Json::error_handler_t::replace);
}

void printJson(const Json& document) {
    std::cout << jsonText(document) << '\n';
}

std::vector<std::string> collectionWords(const std::string& collection) {
    std::vector<std::string> words;
    // Without this return the push after the loop would yield one empty word.
    if (collection.empty()) {
        return words;
    }
    std::string::size_type start = 0;
    // "a  b" gives "a", "" and "b".
    for (std::string::size_type space; (space = collection.find(' ', start)) != std::string::npos; start = space + 1) {
        words.push_back(collection.substr(start, space - start));
    }
    // After a trailing space start equals the size, where substr still returns an empty word.
    words.push_back(collection.substr(start));
    return words;
}

}  // namespace uttype
