// SPDX-License-Identifier: MIT
// A C++ program built against an installed libnalotalvenutils. It loads the
// declaration file named on its command line and prints the description and the
// extension collection of a type (public.image unless a second argument names one).
#include <NALOUTTypeMapping.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: consumer <declaration file> [type]\n";
        return 2;
    }
    const std::string type = argc == 3 ? argv[2] : "public.image";
    const NALO::TALVEN::UTILS::NALOUTTypeMapping registry(argv[1]);
    if (!registry.isValid()) {
        std::cerr << "could not load " << argv[1] << "\n";
        return 1;
    }
    std::cout << registry.getTypeDesc(type) << "\n" << registry.getTypeExts(type) << "\n";
    return 0;
}
