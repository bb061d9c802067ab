// SPDX-License-Identifier: MIT
// nalotalven-uttype: answers questions about the types of a type declaration file
// from the command line, with the library's registry. This file holds the
// program: its options, its command table and help, and its exit.
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Loading.h"
#include "NALOUTVersion.h"

namespace uttype {
namespace {

constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

struct Command {
    const char* name;
    const char* operandsUsage;  // as shown in the usage text
    std::size_t minOperands;
    std::size_t maxOperands;
    // Whether the command refuses to run on a file that failed to load.
    bool needsLoadedFile;
    bool takesJson;
    int (*run)(const Invocation&);
    const char* help;  // lines after the first are indented by the usage printer
};

// Adding a command is one entry here and its run function.
const Command kCommands[] = {
    {"exts", "TYPE...", 1, kAnyNumber, true, true, runExts,
     "print the extensions of each TYPE and of the types\n"
     "conforming to it, one line per TYPE (empty if none)"},
    {"desc", "TYPE...", 1, kAnyNumber, true, true, runDesc, "print the description of each TYPE, one line per TYPE"},
    {"conforms", "TYPE PARENT", 2, 2, true, true, runConforms,
     "answer by the exit status: 0 if TYPE conforms to\n"
     "PARENT (is PARENT, or reaches it through declared\n"
     "types), 1 if not"},
    {"type-of", "FILE...", 1, kAnyNumber, true, true, runTypeOf,
     "print each FILE name, a tab, and the types whose own\n"
     "extensions match its extension, one line per FILE"},
    {"list", "", 0, 0, true, true, runList, "print every declared type identifier, one per line,\nascending"},
    {"check", "", 0, 0, false, false, runCheck,
     "load the file; print whether it loaded, the number of\n"
     "types and of warnings, and one line per conformance to\n"
     "an undeclared type"},
    {"inspect", "", 0, 0, true, false, runInspect,
     "read type identifiers from standard input, print a\n"
     "summary of each"},
};

const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

enum OptionId { kFileOption, kJsonOption, kHelpOption, kVersionOption };

const std::vector<OptionSpec> kOptions = {
    {kFileOption, "file", 'f', true},
    {kJsonOption, "json", '\0', false},
    {kHelpOption, "help", 'h', false},
    {kVersionOption, "version", 'V', false},
};

void printUsage(std::ostream& out) {
    out << "Usage: " << kProgram << " [OPTION...] COMMAND [ARG...]\n"
        << "       " << kProgram << " --help | --version\n"
        << "\n"
        << "Answers questions about uniform type identifiers from a type declaration\n"
        << "file: the one given with --file, or the library's default file\n"
        << "/usr/nalo/share/nalotalven/uttype.xml.\n"
        << "\n"
        << "Commands:\n";
    constexpr std::size_t kHelpColumn = 24;
    for (const Command& command : kCommands) {
        std::string head = std::string("  ") + command.name;
        if (command.operandsUsage[0] != '\0') {
            head += std::string(" ") + command.operandsUsage;
        }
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
        << "Options, anywhere before '--' (long ones may be abbreviated):\n"
        << "  -f, --file PATH       read PATH instead of the default file\n"
        << "      --json            print one JSON document instead of lines (exts, desc,\n"
        << "                        conforms, type-of, list)\n"
        << "  -h, --help            print this help and exit\n"
        << "  -V, --version         print the library version and exit\n"
        << "\n"
        << "JSON documents, on one line, with one entry per operand in the order given:\n"
        << "  exts      {\"types\":[{\"id\":ID,\"known\":true,\"exts\":[EXT,...]},...]}\n"
        << "  desc      {\"types\":[{\"id\":ID,\"known\":true,\"description\":TEXT},...]}\n"
        << "            an unknown type in both: {\"id\":ID,\"known\":false}\n"
        << "  conforms  {\"type\":TYPE,\"parent\":PARENT,\"conforms\":true|false}\n"
        << "  type-of   {\"files\":[{\"name\":FILE,\"types\":[ID,...]},...]}\n"
        << "  list      {\"types\":[ID,...]}\n"
        << "Bytes that are not UTF-8 are written as U+FFFD. Exit status 2 writes none.\n"
        << "\n"
        << "Exit status:\n"
        << "  0  success; conforms: TYPE conforms; check: loaded, no warnings\n"
        << "  1  a negative answer: an unknown TYPE for exts or desc (the others are\n"
        << "     answered), a FILE without type for type-of, no conformance for\n"
        << "     conforms; check: warnings, or the file failed to load\n"
        << "  2  trouble: a usage error, a file that failed to load, an unknown TYPE\n"
        << "     for conforms, a write error\n"
        << "\n"
        << "The library's diagnostics go to standard error as well as to the system log.\n";
}

struct Settings {
    std::optional<std::string> file;
    bool json = false;
    bool help = false;
    bool version = false;
};

Settings settingsOf(const std::vector<ParsedOption>& options) {
    Settings settings;
    for (const ParsedOption& option : options) {
        switch (option.spec->id) {
            case kFileOption:
                // One file for now: taking the last of several would quietly ignore the others.
                if (settings.file) {
                    throw UsageError("option '--file' given more than once");
                }
                settings.file = option.argument;
                break;
            case kJsonOption:
                settings.json = true;
                break;
            case kHelpOption:
                settings.help = true;
                break;
            case kVersionOption:
                settings.version = true;
                break;
        }
    }
    return settings;
}

// The whole run but the check of standard output; usage errors are thrown.
int run(int argc, char* argv[]) {
    const CommandLine line = parseCommandLine(argc, argv, kOptions);
    const Settings settings = settingsOf(line.options);
    const std::vector<std::string>& words = line.operands;

    // "exts --help" asks for help, "--help frobnicate" is a typo.
    if (settings.help) {
        if (!words.empty() && findCommand(words[0]) == nullptr) {
            throw UsageError("unknown command: " + words[0]);
        }
        printUsage(std::cout);
        return kExitOk;
    }
    if (settings.version) {
        if (!words.empty()) {
            throw UsageError("--version: unexpected argument: " + words[0]);
        }
        std::cout << kProgram << ' ' << NALOUT_VERSION_STRING << '\n';
        return kExitOk;
    }

    if (words.empty()) {
        throw UsageError("missing command");
    }
    const Command* command = findCommand(words[0]);
    if (command == nullptr) {
        throw UsageError("unknown command: " + words[0]);
    }
    if (settings.json && !command->takesJson) {
        throw UsageError(std::string("option '--json' does not apply to ") + command->name);
    }
    const std::vector<std::string> operands(words.begin() + 1, words.end());
    if (operands.size() < command->minOperands) {
        throw UsageError(std::string(command->name) + ": missing " + command->operandsUsage);
    }
    if (operands.size() > command->maxOperands) {
        throw UsageError(std::string(command->name) + ": unexpected argument: " + operands[command->maxOperands]);
    }

    const LoadedRegistry loaded = loadRegistry(settings.file);
    if (!loaded.registry->isValid()) {
        if (command->needsLoadedFile) {
            std::cerr << kProgram << ": failed to load " << loaded.path << '\n';
            explainFailedLoad(loaded.path);
            return kExitTrouble;
        }
        explainFailedLoad(loaded.path);
    }
    // From here on the only failing calls are writes (and reads of standard
    // input), so errno names a write error for the check at exit.
    errno = 0;
    return command->run(Invocation{*loaded.registry, loaded.path, operands, settings.json});
}

// Output that did not reach standard output makes the run fail, whatever it
// answered: flushed, then the stream's state, then the close, which is where some
// file systems report a failed write.
int finishStandardOutput(int status) {
    std::cout.flush();
    bool failed = !std::cout || std::ferror(stdout) != 0;
    int error = errno;
    // Nothing may flush stdout once it is closed, not even the stream's own end.
    std::cout.rdbuf(nullptr);
    errno = 0;
    if (std::fclose(stdout) != 0 && (failed || errno != EBADF)) {
        // EBADF alone: standard output was closed and nothing was written to it.
        failed = true;
        error = errno;
    }
    if (!failed) {
        return status;
    }
    std::cerr << kProgram << ": write error";
    if (error != 0) {
        std::cerr << ": " << std::strerror(error);
    }
    std::cerr << '\n';
    return kExitTrouble;
}

}  // namespace
}  // namespace uttype

int main(int argc, char* argv[]) {
    using namespace uttype;
    openlog(kProgram, LOG_PERROR, LOG_USER);
    int status;
    try {
        status = run(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << kProgram << ": " << error.what() << '\n'
                  << "Try '" << kProgram << " --help' for more information.\n";
        status = kExitTrouble;
    }
    return finishStandardOutput(status);
}
