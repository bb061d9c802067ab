// SPDX-License-Identifier: MIT
// Writes one synthetic type declaration file: gen_declarations SHAPE COUNT OUTPUT,
// SHAPE being bushy, chain or dag. Prints what the file holds.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "DeclarationFileGenerator.h"

int main(int argc, char** argv) {
    nalout_bench::Shape shape;
    char* end = nullptr;
    const unsigned long long count = argc == 4 ? std::strtoull(argv[2], &end, 10) : 0;
    // The argc test has to come first: end stays null unless strtoull ran, and the later tests
    // read argv and dereference end. An argument without digits leaves end at argv[2], trailing
    // text as in "10k" leaves *end non-zero, and a zero count is refused here too.
    if (argc != 4 || !nalout_bench::parseShape(argv[1], shape) || end == argv[2] || *end != '\0' || count == 0) {
        std::fprintf(stderr, "usage: %s bushy|chain|dag COUNT OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        const nalout_bench::GeneratedFile file = nalout_bench::writeDeclarationFile(argv[3], shape, count);
        std::printf(
            "%s: %zu %s types, %zu bytes, root %s, %llu words in the root's collection, "
            "at most %llu paths to one type\n",
            file.path.c_str(), file.types, argv[1], file.fileBytes, file.rootId.c_str(),
            static_cast<unsigned long long>(file.rootWords), static_cast<unsigned long long>(file.maxPaths));
    } catch (const std::exception& error) {
        // Status 1 stands for a file that could not be made, 2 for bad arguments, so a calling
        // script can tell them apart.
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
