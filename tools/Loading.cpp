// SPDX-License-Identifier: MIT
#include "Loading.h"

#include <cstring>
#include <fstream>
#include <iostream>

#include "Commands.h"

namespace uttype {
namespace {

// Only shown in messages: without --file the registry is built with the library's
// default constructor, which reads this file.
constexpr char kDefaultPathShown[] = "/usr/nalo/share/nalotalven/uttype.xml";

// Binary property lists begin "bplist" and a two-character version ("bplist00").
bool isBinaryPropertyList(const std::string& path) {
    constexpr char kMagic[] = "bplist";
    char head[sizeof kMagic - 1] = {};
    std::ifstream file(path, std::ios::binary);
    return file.read(head, sizeof head) && std::memcmp(head, kMagic, sizeof head) == 0;
}

}  // namespace

LoadedRegistry loadRegistry(const std::optional<std::string>& file) {
    if (file) {
        return {std::make_unique<const NALOUTTypeMapping>(*file), *file};
    }
    return {std::make_unique<const NALOUTTypeMapping>(), kDefaultPathShown};
}

void explainFailedLoad(const std::string& path) {
    if (isBinaryPropertyList(path)) {
        std::cerr << kProgram << ": " << path
                  << " is a binary property list; only the XML form can be read (plistutil converts it)\n";
    }
}

}  // namespace uttype
