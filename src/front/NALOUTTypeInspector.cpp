// SPDX-License-Identifier: MIT
// NALOUTTypeMapping::testProg, which `nalotalven-uttype inspect` runs: for each word
// on std::cin, the stored record's id, description and extensions.
#include <iostream>
#include <string>

#include "NALOUTTypeMapping.h"

namespace NALO {
namespace TALVEN {
namespace UTILS {

void NALOUTTypeMapping::testProg() const {
    std::cout << "input some UTType: " << std::endl;
    std::string word;
    while (std::cin >> word) {
        const auto found = types.find(word);
        if (found == types.end()) {
            std::cout << "Can't find type with id = " << word << std::endl;
            continue;
        }
        const NALOUTType& record = found->second;
        std::cout << "======Type Summary=====" << std::endl;
        std::cout << "Type ID:       " << record.getId() << std::endl;
        std::cout << "Type Desc:     " << record.getDesc() << std::endl;
        std::cout << "Included exts: " << record.getExts() << std::endl;
        std::cout << "=======================" << std::endl;
    }
}

}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
