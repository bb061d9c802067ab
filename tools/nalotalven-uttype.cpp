// SPDX-License-Identifier: MIT
// nalotalven-uttype: answers questions about the types of a type declaration file
// from the command line, with the library's registry.
//
// Exit status: 0 success; 1 an unknown type, a file that failed to load, or a check
// that found warnings; 2 a usage error.
#include <getopt.h>
#include <syslog.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NALOUTTypeMapping.h"
#include "NALOUTVersion.h"

namespace {

using NALO::TALVEN::UTILS::NALOUTTypeMapping;

constexpr char kProgram[] = "nalotalven-uttype";
// Only shown in messages: without --file the registry is built with the library's
// default constructor, which reads this file.
constexpr char kDefaultPathShown[] = "/usr/nalo/share/nalotalven/uttype.xml";

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

// What a command works on: the loaded registry, the path it was read from (as
// shown), and the operands after the command's name.
struct Invocation {
    const NALOUTTypeMapping& registry;
    const std::string& path;
    const std::vector<std::string>& operands;
};

struct Command {
    const char* name;
    const char* operandsUsage;  // as shown in the usage text
    std::size_t minOperands;
    std::size_t maxOperands;
    // Whether the command refuses to run on a file that failed to load.
    bool needsLoadedFile;
    int (*run)(const Invocation&);
    const char* help;  // lines after the first are indented by the usage printer
};

bool isKnownType(const NALOUTTypeMapping& registry, const std::string& id) {
    return registry.getTypes().count(id) != 0;
}

void reportUnknownType(const std::string& id) {
    std::cerr << kProgram << ": unknown type: " << id << '\n';
}

// One line per known type with the answer `lookup` gives; an unknown type gets a
// message on standard error and no line.
template <typename Lookup>
int printPerType(const Invocation& call, Lookup lookup) {
    int status = kExitOk;
    for (const std::string& id : call.operands) {
        if (!isKnownType(call.registry, id)) {
            reportUnknownType(id);
            status = kExitFailure;
            continue;
        }
        std::cout << lookup(id) << '\n';
    }
    return status;
}

int runExts(const Invocation& call) {
    return printPerType(call, [&call](const std::string& id) { return call.registry.getTypeExts(id); });
}

int runDesc(const Invocation& call) {
    return printPerType(call, [&call](const std::string& id) { return call.registry.getTypeDesc(id); });
}

int runInspect(const Invocation& call) {
    call.registry.testProg();
    return kExitOk;
}

// The diagnostics of a load appear on standard error as the library logs them.
// The verdict comes from the registry itself: a failed load leaves it invalid, and
// linking warns exactly once for each conformed-to identifier that is not stored.
int runCheck(const Invocation& call) {
    if (!call.registry.isValid()) {
        std::cout << "failed: " << call.path << '\n';
        return kExitFailure;
    }
    const auto& types = call.registry.getTypes();
    std::vector<std::string> warnings;
    for (const auto& entry : types) {
        for (const std::string& parent : entry.second.getConformTo()) {
            if (types.count(parent) == 0) {
                warnings.push_back(entry.first + " conforms to undeclared type " + parent);
            }
        }
    }
    std::cout << "loaded: " << call.path << '\n'
              << "types: " << types.size() << '\n'
              << "warnings: " << warnings.size() << '\n';
    for (const std::string& warning : warnings) {
        std::cout << "warning: " << warning << '\n';
    }
    return warnings.empty() ? kExitOk : kExitFailure;
}

// Exit 0 when TYPE conforms to PARENT (is PARENT, or reaches it through declared
// conformances), else 1; an undeclared TYPE is also reported on standard error.
int runConforms(const Invocation& call) {
    const std::string& id = call.operands[0];
    if (!isKnownType(call.registry, id)) {
        reportUnknownType(id);
        return kExitFailure;
    }
    return call.registry.conformsTo(id, call.operands[1]) ? kExitOk : kExitFailure;
}

// One line per file name: the name, a tab, and the identifiers of the types its
// extension belongs to, ascending, separated by single spaces (none: nothing after
// the tab, and exit 1).
int runTypeOf(const Invocation& call) {
    int status = kExitOk;
    for (const std::string& name : call.operands) {
        const std::vector<std::string> ids = call.registry.getTypesForFileName(name);
        if (ids.empty()) {
            status = kExitFailure;
        }
        std::cout << name << '\t';
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::cout << (i == 0 ? "" : " ") << ids[i];
        }
        std::cout << '\n';
    }
    return status;
}

// Adding a command is one entry here and its run function.
const Command kCommands[] = {
    {"exts", "TYPE...", 1, kAnyNumber, true, runExts,
     "print the extensions of each TYPE and of the types conforming\n"
     "to it, one line per TYPE (empty when there are none)"},
    {"desc", "TYPE...", 1, kAnyNumber, true, runDesc, "print the description of each TYPE, one line per TYPE"},
    {"inspect", "", 0, 0, true, runInspect, "read type identifiers from standard input, print a summary of\neach"},
    {"check", "", 0, 0, false, runCheck,
     "load the file; print whether it loaded, the number of types\n"
     "and of warnings, and one line per conformance to an\n"
     "undeclared type; exit 0 only if it loaded and every\n"
     "conformed-to type is declared"},
    {"conforms", "TYPE PARENT", 2, 2, true, runConforms,
     "exit 0 if TYPE conforms to PARENT (directly,\n"
     "through other types, or is PARENT), else exit 1"},
    {"type-of", "FILE...", 1, kAnyNumber, true, runTypeOf,
     "print each FILE name, a tab, and the types whose own\n"
     "extensions match its extension (exit 1 if any has none)"},
};

const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

void printUsage(std::ostream& out) {
    out << "Usage: " << kProgram << " [--file PATH] COMMAND [ARG...]\n"
        << "       " << kProgram << " --help | --version\n"
        << "\n"
        << "Answers from the type declaration file PATH\n(default: " << kDefaultPathShown << ").\n"
        << "\n"
        << "Commands:\n";
    for (const Command& command : kCommands) {
        std::string head = std::string("  ") + command.name;
        if (command.operandsUsage[0] != '\0') {
            head += std::string(" ") + command.operandsUsage;
        }
        constexpr std::size_t kHelpColumn = 18;
        head.resize(std::max(head.size() + 2, kHelpColumn), ' ');
        out << head;
        for (const char* c = command.help; *c != '\0'; ++c) {
            out << *c;
            if (*c == '\n') {
                out << std::string(kHelpColumn, ' ');
            }
        }
        out << '\n';
    }
    out << "\n"
        << "Options:\n"
        << "  -f, --file PATH   read PATH instead of the default file\n"
        << "  -h, --help        print this help and exit\n"
        << "  -V, --version     print the library version and exit\n"
        << "\n"
        << "The library's diagnostics go to standard error as well as to the system log.\n"
        << "\n"
        << "Exit status: 0 success; 1 unknown type, file failed to load, or check found\n"
        << "warnings; 2 usage error.\n";
}

int usageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << '\n';
    printUsage(std::cerr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char* argv[]) {
    openlog(kProgram, LOG_PERROR, LOG_USER);

    static const option kOptions[] = {
        {"file", required_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    std::optional<std::string> file;
    opterr = 0;
    // "+": options end at the command, so its operands may start with '-'.
    for (int option; (option = getopt_long(argc, argv, "+:f:hV", kOptions, nullptr)) != -1;) {
        switch (option) {
            case 'f':
                file = optarg;
                break;
            case 'h':
                printUsage(std::cout);
                return kExitOk;
            case 'V':
                std::cout << kProgram << ' ' << NALOUT_VERSION_STRING << '\n';
                return kExitOk;
            case ':':
                return usageError(std::string("option requires an argument: ") + argv[optind - 1]);
            default:
                // An unknown short option is in optopt; an unknown long one is the
                // word just passed.
                return usageError("unknown option: " +
                                  (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1]));
        }
    }

    if (optind >= argc) {
        return usageError("missing command");
    }
    const Command* command = findCommand(argv[optind]);
    if (command == nullptr) {
        return usageError(std::string("unknown command: ") + argv[optind]);
    }
    const std::vector<std::string> operands(argv + optind + 1, argv + argc);
    if (operands.size() < command->minOperands) {
        return usageError(std::string(command->name) + ": missing " + command->operandsUsage);
    }
    if (operands.size() > command->maxOperands) {
        return usageError(std::string(command->name) + ": unexpected argument: " + operands[command->maxOperands]);
    }

    const std::unique_ptr<const NALOUTTypeMapping> registry =
        file ? std::make_unique<const NALOUTTypeMapping>(*file) : std::make_unique<const NALOUTTypeMapping>();
    const std::string path = file ? *file : kDefaultPathShown;
    if (command->needsLoadedFile && !registry->isValid()) {
        std::cerr << kProgram << ": failed to load " << path << '\n';
        return kExitFailure;
    }
    return command->run(Invocation{*registry, path, operands});
}
