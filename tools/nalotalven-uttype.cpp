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
#include <new>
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
    // A query answers from whatever loaded, and a source that did not load makes
    // its run fail (2) after the answers; the linter reports on the load itself.
    bool isQuery;
    unsigned options;  // the CommandOption bits of the options it takes
    int (*run)(const Invocation&);
    const char* help;  // lines after the first are indented by the usage printer
};

// The options that only some commands take.
enum CommandOption : unsigned { kTakesJson = 1u << 0, kTakesUnique = 1u << 1, kTakesDepth = 1u << 2 };

// Adding a command is one entry here and its run function.
const Command kCommands[] = {
    {"exts", "TYPE...", 1, kAnyNumber, true, kTakesJson | kTakesUnique, runExts,
     "print the extensions of each TYPE and of the types\n"
     "conforming to it, one line per TYPE (empty if none);\n"
     "with --unique each extension once"},
    {"desc", "TYPE...", 1, kAnyNumber, true, kTakesJson, runDesc,
     "print the description of each TYPE, one line per TYPE"},
    {"mime", "TYPE...", 1, kAnyNumber, true, kTakesJson, runMime,
     "print the MIME types of each TYPE, one line per TYPE\n"
     "(empty if none)"},
    {"conforms", "TYPE PARENT", 2, 2, true, kTakesJson, runConforms,
     "answer by the exit status: 0 if TYPE conforms to\n"
     "PARENT (is PARENT, or reaches it through declared\n"
     "types), 1 if not"},
    {"type-of", "FILE...", 1, kAnyNumber, true, kTakesJson, runTypeOf,
     "print each FILE name, a tab, and the types whose own\n"
     "extensions match its extension, one line per FILE"},
    {"type-of-mime", "MIME...", 1, kAnyNumber, true, kTakesJson, runTypeOfMime,
     "print each MIME type, a tab, and the types declaring\n"
     "it, one line per MIME type (letter case, parameters\n"
     "and surrounding white space do not count)"},
    {"tree", "TYPE", 1, 1, true, kTakesDepth, runTree,
     "print TYPE and the types conforming to it as a tree,\n"
     "one line per type and path (see below)"},
    {"graph", "[TYPE...]", 0, kAnyNumber, true, 0, runGraph,
     "print the conformance hierarchy, all of it or each\n"
     "TYPE and the types below it, as Graphviz DOT (see\n"
     "below)"},
    {"list", "", 0, 0, true, kTakesJson, runList, "print every declared type identifier, one per line,\nascending"},
    {"check", "", 0, 0, false, 0, runCheck,
     "lint the sources: print each diagnostic of the load as\n"
     "PATH:LINE: SEVERITY: MESSAGE, then a line per file and\n"
     "a total"},
    {"inspect", "", 0, 0, true, 0, runInspect,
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

enum OptionId { kFileOption, kJsonOption, kUniqueOption, kDepthOption, kQuietOption, kHelpOption, kVersionOption };

const std::vector<OptionSpec> kOptions = {
    {kFileOption, "file", 'f', true},        {kJsonOption, "json", '\0', false},
    {kUniqueOption, "unique", '\0', false},  {kDepthOption, "depth", '\0', true},
    {kQuietOption, "quiet", 'q', false},     {kHelpOption, "help", 'h', false},
    {kVersionOption, "version", 'V', false},
};

void printUsage(std::ostream& out) {
    out << "Usage: " << kProgram << " [OPTION...] COMMAND [ARG...]\n"
        << "       " << kProgram << " --help | --version\n"
        << "\n"
        << "Answers questions about uniform type identifiers from type declaration\n"
        << "files: those given with --file, in order, or else the system's, the\n"
        << "library's default file /usr/nalo/share/nalotalven/uttype.xml, then the\n"
        << "drop-in directory /usr/nalo/share/nalotalven/uttype.d/ when it exists.\n"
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
        << "  -f, --file PATH       read PATH, a declaration file or a directory whose\n"
        << "                        *.xml and *.plist files are read in name order;\n"
        << "                        may be given again: sources are read in the order\n"
        << "                        given, a later declaration of a type replaces an\n"
        << "                        earlier one; without it, the system's sources\n"
        << "      --json            print one JSON document instead of lines (exts, desc,\n"
        << "                        mime, conforms, type-of, type-of-mime, list)\n"
        << "      --unique          exts: print the extension set, each extension once\n"
        << "                        where it first occurs, empty ones left out\n"
        << "      --depth N         tree: print at most N levels below TYPE (0: TYPE\n"
        << "                        alone)\n"
        << "  -q, --quiet           keep the library's diagnostics off standard error\n"
        << "                        (the system log still gets them)\n"
        << "  -h, --help            print this help and exit\n"
        << "  -V, --version         print the library version and exit\n"
        << "\n"
        << "check prints on standard output one line per diagnostic of the load, as\n"
        << "  PATH:LINE: SEVERITY: MESSAGE   or, without a line, PATH: SEVERITY: MESSAGE\n"
        << "(SEVERITY is error or warning), then one line per file, PATH: loaded, N\n"
        << "declarations, PATH: failed to load, or PATH: skipped, then a total line.\n"
        << "\n"
        << "tree prints TYPE, then each type that names it among the types it conforms\n"
        << "to, ascending, each followed by its own such types, and so on, two more\n"
        << "spaces of indent per level:\n"
        << "  ID (EXT...)           a type and its own extensions (none: no parentheses)\n"
        << "  ID (EXT...) [cycle]   a type already on the way up to TYPE, not followed\n"
        << "A type reachable along several paths gets a line per path, so a hierarchy\n"
        << "with many paths prints many lines: --depth limits them.\n"
        << "\n"
        << "graph prints a Graphviz digraph (dot -Tsvg draws it): a box per type with\n"
        << "its identifier and own extensions, an edge from each type to each type it\n"
        << "conforms to; a type that no source declares is dashed, with its edges.\n"
        << "With TYPEs, only they and the types below them; a parent outside those is\n"
        << "grey, with its identifier only, and not followed further.\n"
        << "\n"
        << "JSON documents, on one line, with one entry per operand in the order given:\n"
        << "  exts          {\"types\":[{\"id\":ID,\"known\":true,\"exts\":[EXT,...]},...]}\n"
        << "  desc          {\"types\":[{\"id\":ID,\"known\":true,\"description\":TEXT},...]}\n"
        << "  mime          {\"types\":[{\"id\":ID,\"known\":true,\"mimeTypes\":[MIME,...]},...]}\n"
        << "                an unknown type in all three: {\"id\":ID,\"known\":false}\n"
        << "  conforms      {\"type\":TYPE,\"parent\":PARENT,\"conforms\":true|false}\n"
        << "  type-of       {\"files\":[{\"name\":FILE,\"types\":[ID,...]},...]}\n"
        << "  type-of-mime  {\"mimeTypes\":[{\"mimeType\":MIME,\"types\":[ID,...]},...]}\n"
        << "  list          {\"types\":[ID,...]}\n"
        << "Bytes that are not UTF-8 are written as U+FFFD. A usage error and an unknown\n"
        << "TYPE for conforms write none.\n"
        << "\n"
        << "Exit status:\n"
        << "  0  success; conforms: TYPE conforms; check: nothing to report\n"
        << "  1  a negative answer: an unknown TYPE for exts, desc, mime, tree or graph\n"
        << "     (the others are answered), a FILE or MIME without type for type-of or\n"
        << "     type-of-mime, no conformance for conforms; check: a diagnostic, or a\n"
        << "     file that did not load\n"
        << "  2  trouble: a usage error, a source that did not load (the other\n"
        << "     sources still answer), an unknown TYPE for conforms, a write error\n"
        << "\n"
        << "The library's diagnostics go to the system log and, for every command but\n"
        << "check, to standard error unless --quiet is given.\n";
}

struct Settings {
    std::vector<std::string> files;  // in the order given
    bool json = false;
    bool unique = false;
    bool depthGiven = false;
    std::size_t depth = kEveryLevel;  // the last --depth given
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// A number of levels, 0 or more, in decimal digits only; one too large to hold
// means every level.
std::size_t depthOf(const std::string& argument) {
    if (argument.empty() || argument.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError("invalid argument '" + argument + "' for '--depth': a number of levels, 0 or more, is needed");
    }
    std::size_t depth = 0;
    for (const char c : argument) {
        const auto digit = static_cast<std::size_t>(c - '0');
        if (depth > (kEveryLevel - digit) / 10) {
            return kEveryLevel;
        }
        depth = depth * 10 + digit;
    }
    return depth;
}

Settings settingsOf(const std::vector<ParsedOption>& options) {
    Settings settings;
    for (const ParsedOption& option : options) {
        switch (option.spec->id) {
            case kFileOption:
                settings.files.push_back(option.argument);
                break;
            case kJsonOption:
                settings.json = true;
                break;
            case kUniqueOption:
                settings.unique = true;
                break;
            case kDepthOption:
                settings.depthGiven = true;
                settings.depth = depthOf(option.argument);
                break;
            case kQuietOption:
                settings.quiet = true;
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
    const struct {
        bool given;
        CommandOption taken;
        const char* name;
    } commandOptions[] = {
        {settings.json, kTakesJson, "json"},
        {settings.unique, kTakesUnique, "unique"},
        {settings.depthGiven, kTakesDepth, "depth"},
    };
    for (const auto& option : commandOptions) {
        if (option.given && (command->options & option.taken) == 0) {
            throw UsageError(std::string("option '--") + option.name + "' does not apply to " + command->name);
        }
    }
    const std::vector<std::string> operands(words.begin() + 1, words.end());
    if (operands.size() < command->minOperands) {
        throw UsageError(std::string(command->name) + ": missing " + command->operandsUsage);
    }
    if (operands.size() > command->maxOperands) {
        throw UsageError(std::string(command->name) + ": unexpected argument: " + operands[command->maxOperands]);
    }

    // The library logs and never opens the log: LOG_PERROR echoes its lines on
    // standard error, except when asked to be quiet and for the linter, which
    // prints every diagnostic itself, once.
    const bool echo = command->isQuery && !settings.quiet;
    openlog(kProgram, echo ? LOG_PERROR : 0, LOG_USER);
    const std::vector<std::string> sources =
        settings.files.empty() ? NALOUTTypeMapping::systemSources() : settings.files;
    const LoadedRegistry loaded = loadRegistry(sources, echo ? LoadEcho::Explanations : LoadEcho::None);
    // From here on the only failing calls are writes (and reads of standard
    // input), so errno names a write error for the check at exit.
    errno = 0;
    const int status = command->run(
        Invocation{*loaded.registry, loaded.diagnostics, operands, settings.json, settings.unique, settings.depth});
    // As grep with a file it cannot read: the answers stand, the run failed.
    return command->isQuery && !loaded.registry->isValid() ? kExitTrouble : status;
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
    int status;
    try {
        status = run(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << kProgram << ": " << error.what() << '\n'
                  << "Try '" << kProgram << " --help' for more information.\n";
        status = kExitTrouble;
    } catch (const std::bad_alloc&) {
        std::cerr << kProgram << ": out of memory\n";
        status = kExitTrouble;
    }
    return finishStandardOutput(status);
}
