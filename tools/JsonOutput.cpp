// SPDX-License-Identifier: MIT
#include "JsonOutput.h"

#include <iostream>

namespace uttype {

void printJson(const Json& document) {
    // A negative indent keeps dump on one line. The replace handler is named because the default
    // one throws on invalid UTF-8.
    constexpr int kOneLine = -1;
    constexpr bool kEnsureAscii = false;
    std::cout << document.dump(kOneLine, ' ', kEnsureAscii, Json::error_handler_t::replace) << '\n';
}

std::vector<std::string> collectionWords(const std::string& collection) {
    std::vector<std::string> words;
    if (collection.empty()) {
        return words;
    }
    std::string::size_type start = 0;
    for (std::string::size_type space; (space = collection.find(' ', start)) != std::string::npos; start = space + 1) {
        // Two spaces in a row give an empty word: "a  b" becomes "a", "", "b".
        words.push_back(collection.substr(start, space - start));
    }
    words.push_back(collection.substr(start));
    return words;
}

}  // namespace uttype
