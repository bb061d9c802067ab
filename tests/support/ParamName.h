// SPDX-License-Identifier: MIT
// Names of the cases of a value-parameterised test, for tables whose cases are
// their values (a file name, a MIME type): short and readable in the test list.
#ifndef NALOUT_PARAM_NAME_H
#define NALOUT_PARAM_NAME_H

#include <cstddef>
#include <string>

namespace nalout_test {

// The case's index, '_', then the value's ASCII letters and digits, every run of
// other bytes as one '_', at most 24 characters in all: "4_backup_tar_gz". The
// index keeps the name unique, also where two values differ only in other bytes.
inline std::string paramName(std::size_t index, const std::string& value) {
    const std::string prefix = std::to_string(index) + "_";
    std::string name = prefix;
    for (const char c : value) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept) {
            name += c;
        } else if (name.back() != '_') {
            name += '_';
        }
        if (name.size() >= 24) {
            break;
        }
    }
    if (name.back() == '_' && name.size() > prefix.size()) {
        name.pop_back();
    }
    return name;
}

}  // namespace nalout_test

#endif
