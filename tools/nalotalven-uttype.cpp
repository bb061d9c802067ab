// SPDX-License-Identifier: MIT
// nalotalven-uttype: answers questions about the types of a type declaration file
// from the command line, with the library's registry. This file holds the
// program: its command and option tables, the usage text made from them, and its
// exit.
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Loading.h"
#include "NALOUTVersion.h"

namespace uttype {
namespace {

constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

// A log mask that lets no priority through: setlogmask(0) would change nothing.
constexpr int kNoPriority = LOG_UPTO(LOG_DEBUG) + 1;

struct Command {
    const char* name;
    const char* operandsUsage;  // as shown in the usage text
    std::size_t minOperands;
    std::size_t maxOperands;
    // What it answers from (Loading.h): the query engine, the records, or nothing
    // the tool loads (compile, which reads the sources itself).
    AnswersFrom answersFrom;
    // A query answers from whatever loaded, with its own status while anything
    // loaded (see run), and shows the load's diagnostics on standard error unless
    // --quiet; the linter reports on the load itself.
    bool isQuery;
    // Why '--file -' cannot be one of its sources, or null when it can be.
    const char* refusesStandardInputSource;
    int (*run)(const Invocation&);
    const char* help;  // lines after the first are indented by the usage printer
    // Whether an operand '-' reads standard input, which '--file -' then cannot.
    bool dashOperandReadsStandardInput = false;
};

// Adding a command is one entry here and its run function; the options it takes
// name it in kOptions. The order is that of the usage text.
const Command kCommands[] = {
    {"exts", "TYPE...", 1, kAnyNumber, AnswersFrom::Engine, true, nullptr, runExts,
     "print the extensions of each TYPE and of the types\n"
     "conforming to it, one line per TYPE (empty if none);\n"
     "with --unique each extension once"},
    {"desc", "TYPE...", 1, kAnyNumber, AnswersFrom::Engine, true, nullptr, runDesc,
     "print the description of each TYPE, one line per TYPE"},
    {"mime", "TYPE...", 1, kAnyNumber, AnswersFrom::Engine, true, nullptr, runMime,
     "print the MIME types of each TYPE, one line per TYPE\n"
     "(empty if none)"},
    {"icon", "TYPE...", 1, kAnyNumber, AnswersFrom::Engine, true, nullptr, runIcon,
     "print the icon name of each TYPE, a tab, and its\n"
     "generic icon name, one line per TYPE (empty if none)"},
    {"conforms", "TYPE PARENT", 2, 2, AnswersFrom::Engine, true, nullptr, runConforms,
     "answer by the exit status: 0 if TYPE conforms to\n"
     "PARENT (is PARENT, or reaches it through declared\n"
     "types), 1 if not"},
    {"type-of", "NAME...", 1, kAnyNumber, AnswersFrom::Engine, true, nullptr, runTypeOf,
     "print each file NAME, a tab, and the types whose own\n"
     "extensions match its extension (with MIME packages:\n"
     "best first, by their file-name patterns too), one line\n"
     "per NAME (the file is never opened); with --mime the\n"
     "MIME type of its best match instead"},
    {"identify", "FILE...", 1, kAnyNumber, AnswersFrom::Engine, true, nullptr, runIdentify,
     "print each FILE, a tab, and its types best first, by\n"
     "its name and its first bytes (the MIME packages'\n"
     "magic), one line per FILE; - reads standard input,\n"
     "judged by content alone; with --mime the MIME type\n"
     "of the answer instead; with --encoding its character\n"
     "encoding (with --mime both, as file -i prints them)",
     true},
    {"type-of-mime", "MIME...", 1, kAnyNumber, AnswersFrom::Engine, true, nullptr, runTypeOfMime,
     "print each MIME type, a tab, and the types declaring\n"
     "it, one line per MIME type (letter case, parameters\n"
     "and surrounding white space do not count)"},
    {"tree", "TYPE", 1, 1, AnswersFrom::Engine, true, nullptr, runTree,
     "print TYPE and the types conforming to it as a tree,\n"
     "one line per type and path (see below)"},
    {"graph", "[TYPE...]", 0, kAnyNumber, AnswersFrom::Engine, true, nullptr, runGraph,
     "print the conformance hierarchy, all of it or each\n"
     "TYPE and the types below it, as Graphviz DOT (see\n"
     "below)"},
    {"list", "", 0, 0, AnswersFrom::Engine, true, nullptr, runList,
     "print every stored type identifier, one per line,\nascending"},
    {"check", "", 0, 0, AnswersFrom::Records, false, nullptr, runCheck,
     "lint the sources: print each diagnostic of the load as\n"
     "PATH:LINE: SEVERITY: MESSAGE, then a line per file and\n"
     "a total"},
    {"inspect", "", 0, 0, AnswersFrom::Records, true,
     "'--file -' does not apply to inspect, which reads its type identifiers there", runInspect,
     "read type identifiers from standard input, print a\n"
     "summary of each"},
    {"compile", "", 0, 0, AnswersFrom::ItsOwnLoad, false,
     "'--file -' does not apply to compile: a database records files it can look at again", runCompile,
     "compile the sources into one database file, which\n"
     "opening the same sources answers from while they are\n"
     "unchanged: --output PATH, or the system database\n"
     "(below); written atomically"},
    {"status", "", 0, 0, AnswersFrom::ItsOwnLoad, false,
     "'--file -' does not apply to status: a database records files it can look at again", runStatus,
     "describe the database (--cache PATH, or the system\n"
     "database): whether it is fresh for the sources and\n"
     "intact (every block checked) and if not why, the\n"
     "sources it was compiled from, its size and its\n"
     "number of types; 0 if fresh, 1 if not"},
};

const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// What the options given ask for.
struct Settings {
    std::vector<std::string> files;  // in the order given
    bool json = false;
    bool unique = false;
    std::size_t depth = kEveryLevel;  // the last --depth given
    bool quiet = false;
    bool strict = false;
    bool syslog = false;
    bool mime = false;
    bool help = false;
    bool version = false;
    std::string output;                  // compile: the last --output given
    std::string cache;                   // the last --cache given
    std::vector<std::string> languages;  // desc: the last --lang given, as a list (never empty once given)
    std::string filesFrom;               // type-of, identify: the last --files-from given
    bool null = false;                   // type-of, identify: names in --files-from end with NUL
    bool print0 = false;                 // type-of, identify, list: NUL ends each name and answer
    bool encoding = false;               // identify: each FILE's character encoding
    bool quick = false;                  // status: the identity check alone, not every block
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

// The setters of the options, applied in the order the options are given.
template <bool Settings::*flag>
void setFlag(Settings& settings, const std::string& /*argument*/) {
    settings.*flag = true;
}

void addFile(Settings& settings, const std::string& path) {
    settings.files.push_back(path);
}

void setOutput(Settings& settings, const std::string& path) {
    if (path.empty()) {
        throw UsageError("invalid argument '' for '--output': a path is needed");
    }
    settings.output = path;
}

void setCache(Settings& settings, const std::string& path) {
    if (path.empty()) {
        throw UsageError("invalid argument '' for '--cache': a path is needed");
    }
    settings.cache = path;
}

void setLanguages(Settings& settings, const std::string& list) {
    settings.languages.clear();
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            settings.languages.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    if (settings.languages.empty()) {
        throw UsageError("invalid argument '" + list + "' for '--lang': a language, or a list of them, is needed");
    }
}

void setFilesFrom(Settings& settings, const std::string& path) {
    if (path.empty()) {
        throw UsageError("invalid argument '' for '--files-from': a path, or - for standard input, is needed");
    }
    settings.filesFrom = path;
}

void setDepth(Settings& settings, const std::string& argument) {
    settings.depth = depthOf(argument);
}

struct Option {
    const char* longName;
    char shortName;            // '\0' for a long option only
    const char* argumentName;  // its argument as shown in the usage text; nullptr for none
    // Records the option in the settings; throws UsageError for an argument it
    // cannot take.
    void (*apply)(Settings& settings, const std::string& argument);
    // The names of the commands it applies to, separated by spaces; any other
    // command refuses it.
    const char* commands;
    const char* help;  // lines after the first are indented by the usage printer
};

// The commands of an option that every command takes.
constexpr const char* kEveryCommand = nullptr;
// The commands of an option that every query takes (Command::isQuery).
constexpr char kEveryQuery[] = "(every query)";

// Adding an option is one entry here and its setter (and the member of Settings
// it sets). The order is that of the usage text, and the order in which options
// that do not apply to the command are reported.
const Option kOptions[] = {
    {"file", 'f', "PATH", addFile, kEveryCommand,
     "read PATH, a declaration file (or a shared-mime-info\n"
     "package) or a directory whose *.xml and *.plist\n"
     "files are read in name order;\n"
     "may be given again: sources are read in the order\n"
     "given, a later declaration of a type replaces an\n"
     "earlier one; - reads standard input; without it,\n"
     "the system's sources"},
    {"json", '\0', nullptr, setFlag<&Settings::json>,
     "exts desc mime icon conforms type-of identify type-of-mime tree graph list check status",
     "print one JSON document instead of lines (exts, desc,\n"
     "mime, icon, conforms, type-of, identify, type-of-mime,\n"
     "tree, graph, list, check, status)"},
    {"unique", '\0', nullptr, setFlag<&Settings::unique>, "exts",
     "exts: print the extension set, each extension once\n"
     "where it first occurs, empty ones left out"},
    {"depth", '\0', "N", setDepth, "tree",
     "tree: print at most N levels below TYPE (0: TYPE\n"
     "alone)"},
    {"mime", '\0', nullptr, setFlag<&Settings::mime>, "type-of identify",
     "type-of, identify: print the MIME type of each NAME's\n"
     "best match, of each FILE's answer, instead of types"},
    {"encoding", '\0', nullptr, setFlag<&Settings::encoding>, "identify",
     "identify: print each FILE's character encoding as\n"
     "file --mime-encoding names it (us-ascii, utf-8,\n"
     "utf-16le, iso-8859-1, binary, ...) instead of its\n"
     "types; with --mime, MIME; charset=ENCODING as file -i"},
    {"lang", '\0', "LANG[:LANG...]", setLanguages, "desc",
     "desc: the description in the first LANG it is\n"
     "translated to (de, pt_BR, sr@latin; C: untranslated);\n"
     "without it, from LANGUAGE, LC_ALL, LC_MESSAGES, LANG"},
    {"files-from", '\0', "FILE", setFilesFrom, "type-of identify",
     "type-of, identify: also answer each name in FILE (-\n"
     "reads standard input), one per line, after the NAMEs\n"
     "or FILEs given (then none is needed); FILE is a\n"
     "regular file or a pipe"},
    {"null", '\0', nullptr, setFlag<&Settings::null>, "type-of identify",
     "type-of, identify: the names in --files-from end with\n"
     "a NUL byte instead of a newline (find -print0)"},
    {"print0", '0', nullptr, setFlag<&Settings::print0>, "type-of identify list",
     "type-of, identify: end each NAME or FILE and each\n"
     "answer with a NUL byte instead of a tab and a\n"
     "newline; list: each identifier (pairs with --null)"},
    {"output", 'o', "PATH", setOutput, "compile",
     "compile: write the database to PATH instead of the\n"
     "system database"},
    {"cache", '\0', "PATH", setCache,
     "exts desc mime icon conforms type-of identify type-of-mime tree graph list status",
     "answer from the database at PATH (see compile) when\n"
     "it was compiled from exactly the sources given and\n"
     "none has changed since; otherwise read the sources"},
    {"quiet", 'q', nullptr, setFlag<&Settings::quiet>, kEveryCommand, "keep the load's diagnostics off standard error"},
    {"quick", '\0', nullptr, setFlag<&Settings::quick>, "status",
     "status: check the database's header and freshness\n"
     "only, not every block of it against its checksum"},
    {"strict", '\0', nullptr, setFlag<&Settings::strict>, kEveryQuery,
     "fail (2) when any source or file did not load, after\n"
     "the answers (for packaging checks)"},
    {"syslog", '\0', nullptr, setFlag<&Settings::syslog>, kEveryCommand,
     "let the library's lines reach the system log (and,\n"
     "unless --quiet or for check, standard error, as the\n"
     "log echoes them)"},
    {"help", 'h', nullptr, setFlag<&Settings::help>, kEveryCommand, "print this help and exit"},
    {"version", 'V', nullptr, setFlag<&Settings::version>, kEveryCommand, "print the library version and exit"},
};

bool appliesTo(const Option& option, const Command& command) {
    if (option.commands == kEveryCommand) {
        return true;
    }
    if (option.commands == kEveryQuery) {
        return command.isQuery;
    }
    std::istringstream names(option.commands);
    for (std::string name; names >> name;) {
        if (name == command.name) {
            return true;
        }
    }
    return false;
}

// kOptions as the parser takes them: an option's id is its index in kOptions.
std::vector<OptionSpec> optionSpecs() {
    std::vector<OptionSpec> specs;
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        const Option& option = kOptions[i];
        specs.push_back({static_cast<int>(i), option.longName, option.shortName, option.argumentName != nullptr});
    }
    return specs;
}

const Option& optionOf(const ParsedOption& parsed) {
    return kOptions[parsed.spec->id];
}

// An entry of the usage text: its head, then its help from the help column on,
// at least two spaces after the head, the help's further lines indented to it.
void printUsageEntry(std::ostream& out, std::string head, const char* help) {
    constexpr std::size_t kHelpColumn = 24;
    head.resize(std::max(head.size() + 2, kHelpColumn), ' ');
    out << head;
    for (const char* c = help; *c != '\0'; ++c) {
        out << *c;
        if (*c == '\n') {
            out << std::string(kHelpColumn, ' ');
        }
    }
    out << '\n';
}

void printUsage(std::ostream& out) {
    // The places the library reads, as the build set them.
    const std::vector<std::string> places = NALOUTTypeMapping::systemSourcePlaces();
    out << "Usage: " << kProgram << " [OPTION...] COMMAND [ARG...]\n"
        << "       " << kProgram << " --help | --version\n"
        << "\n"
        << "Answers questions about uniform type identifiers from type declaration\n"
        << "files (and shared-mime-info packages): those given with --file, in\n"
        << "order, or else the system's: the platform's MIME packages in\n"
        << places[kPackagePlace] << "/ and " << places[kLocalPackagePlace] << "/, the\n"
        << "library's default file " << places[kDefaultFilePlace] << ", then the\n"
        << "drop-in directory " << places[kDropInPlace] << "/ and the local\n"
        << "administrator's directory " << places[kLocalPlace] << "/, each directory\n"
        << "when it exists. The system database: " << NALOUTTypeDatabase::systemPath() << ".\n"
        << "\n"
        << "Commands:\n";
    for (const Command& command : kCommands) {
        std::string head = std::string("  ") + command.name;
        if (command.operandsUsage[0] != '\0') {
            head += std::string(" ") + command.operandsUsage;
        }
        printUsageEntry(out, head, command.help);
    }
    out << "\n"
        << "Options, anywhere before '--' (long ones may be abbreviated):\n";
    for (const Option& option : kOptions) {
        // Long names line up whether or not a short one stands before them.
        std::string head = option.shortName != '\0' ? std::string("  -") + option.shortName + ", " : "      ";
        head += std::string("--") + option.longName;
        if (option.argumentName != nullptr) {
            head += std::string(" ") + option.argumentName;
        }
        printUsageEntry(out, head, option.help);
    }
    out << "\n"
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
        << "  icon          {\"types\":[{\"id\":ID,\"known\":true,\"icon\":NAME|null,\n"
        << "                \"genericIcon\":NAME|null},...]}\n"
        << "                an unknown type in all four: {\"id\":ID,\"known\":false}\n"
        << "  conforms      {\"type\":TYPE,\"parent\":PARENT,\"conforms\":true|false}\n"
        << "  type-of       {\"files\":[{\"name\":NAME,\"types\":[ID,...]},...]}\n"
        << "    --mime      {\"files\":[{\"name\":NAME,\"mimeType\":MIME|null},...]}\n"
        << "  identify      as type-of, each entry with \"certain\":true|false after the\n"
        << "                types or MIME type (false for a guess, where GIO's\n"
        << "                detection says result_uncertain), then with --encoding\n"
        << "                \"encoding\":ENCODING; a FILE that cannot be read:\n"
        << "                {\"name\":FILE,\"error\":TEXT}\n"
        << "  type-of-mime  {\"mimeTypes\":[{\"mimeType\":MIME,\"types\":[ID,...]},...]}\n"
        << "  tree          {\"type\":TYPE,\"known\":true,\"nodes\":[{\"id\":ID,\"level\":N,\n"
        << "                \"exts\":[EXT,...],\"cycle\":false},...]}: a node per line of\n"
        << "                the tree, in its order; an unknown TYPE:\n"
        << "                {\"type\":TYPE,\"known\":false}\n"
        << "  graph         {\"nodes\":[{\"id\":ID,\"kind\":\"type\",\"exts\":[EXT,...]},...],\n"
        << "                \"edges\":[{\"from\":ID,\"to\":ID},...]}; kind \"outside\" or\n"
        << "                \"undeclared\", without \"exts\", for a parent not drawn\n"
        << "  list          {\"types\":[ID,...]}\n"
        << "  check         {\"diagnostics\":[{\"path\":PATH|null,\"line\":N|null,\n"
        << "                \"severity\":\"error\"|\"warning\",\"message\":TEXT},...],\n"
        << "                \"files\":[{\"path\":PATH,\"state\":\n"
        << "                \"loaded\"|\"failed to load\"|\"skipped\",\"declarations\":N},...],\n"
        << "                \"total\":{\"files\":N,\"loaded\":N,\"failedToLoad\":N,\"skipped\":N,\n"
        << "                \"types\":N,\"errors\":N,\"warnings\":N}}\n"
        << "  status        {\"database\":PATH,\"fresh\":true|false,\"why\":TEXT|null,\"systemSources\":...,\n"
        << "                \"sources\":[PATH,...],\"size\":BYTES,\"types\":N,\"complete\":...}\n"
        << "Bytes that are not UTF-8 are written as U+FFFD. A usage error and an unknown\n"
        << "TYPE for conforms write none.\n"
        << "\n"
        << "With --print0, type-of and identify end each NAME or FILE with a NUL byte\n"
        << "instead of the tab, and each answer with one instead of the newline, so that\n"
        << "every record is two NUL-ended fields; list ends each identifier with one.\n"
        << "\n"
        << "Exit status:\n"
        << "  0  success; conforms: TYPE conforms; identify: every FILE has a type\n"
        << "     that says more than application/octet-stream; check: nothing to report\n"
        << "     compile: written, every source loaded (1: written, a source failed\n"
        << "     to load; 2: not written)\n"
        << "     status: the database is fresh (1: it is not)\n"
        << "  1  a negative answer: an unknown TYPE for exts, desc, mime, icon, tree or\n"
        << "     graph (the others are answered), a NAME or MIME without type for type-of\n"
        << "     or type-of-mime (with --mime: without MIME type), a FILE whose answer is\n"
        << "     none or only application/octet-stream for identify, no conformance for\n"
        << "     conforms; check: a diagnostic, or a file that did not load\n"
        << "  2  trouble: a usage error, a --file source that does not exist or cannot\n"
        << "     be opened, no source loaded at all, an unknown TYPE for conforms, a\n"
        << "     FILE that cannot be read for identify, a --files-from list that cannot\n"
        << "     be read (before any answer), a write error; with --strict also any\n"
        << "     source or file that did not load\n"
        << "A query answers from the sources that loaded: a file that fails to load or\n"
        << "is skipped is reported on standard error, and the status is the answer's.\n"
        << "\n"
        << "The query commands print the load's diagnostics on standard error, as\n"
        << "check does, unless --quiet is given; nothing reaches the system log unless\n"
        << "--syslog is given.\n";
}

Settings settingsOf(const std::vector<ParsedOption>& options) {
    Settings settings;
    for (const ParsedOption& option : options) {
        optionOf(option).apply(settings, option.argument);
    }
    return settings;
}

// Refuses the first option given, in the order of kOptions, that the command does
// not take.
void checkOptionsApply(const std::vector<ParsedOption>& given, const Command& command) {
    for (const Option& option : kOptions) {
        const bool isGiven = std::any_of(given.begin(), given.end(),
                                         [&](const ParsedOption& parsed) { return &optionOf(parsed) == &option; });
        if (isGiven && !appliesTo(option, command)) {
            throw UsageError(std::string("option '--") + option.longName + "' does not apply to " + command.name);
        }
    }
}

// The whole run but the check of standard output; usage errors are thrown.
int run(int argc, char* argv[]) {
    const std::vector<OptionSpec> specs = optionSpecs();
    const CommandLine line = parseCommandLine(argc, argv, specs);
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
    checkOptionsApply(line.options, *command);
    std::vector<std::string> operands(words.begin() + 1, words.end());
    if (settings.null && settings.filesFrom.empty()) {
        throw UsageError("option '--null' needs '--files-from': it says how the names there end");
    }
    if (settings.print0 && settings.json) {
        throw UsageError("options '--print0' and '--json' cannot both shape the output");
    }
    // Standard input as a source ('--file -'): read once, whole, before the library reads it.
    const std::size_t fromStandardInput = std::count(settings.files.begin(), settings.files.end(), "-");
    if (settings.filesFrom == "-" && fromStandardInput != 0) {
        throw UsageError("'--files-from -' and '--file -' cannot both read standard input");
    }
    // The names of the list, as if given after the others: with a list, none is
    // needed on the command line.
    const bool listed = !settings.filesFrom.empty();
    if (operands.size() < command->minOperands && !listed) {
        throw UsageError(std::string(command->name) + ": missing " + command->operandsUsage);
    }
    if (operands.size() > command->maxOperands) {
        throw UsageError(std::string(command->name) + ": unexpected argument: " + operands[command->maxOperands]);
    }

    // Only the operands given on the command line can be an identify's '-': a
    // list names files.
    const std::size_t listedFrom = operands.size();
    const std::size_t dashOperands = std::count(operands.begin(), operands.end(), "-");
    if (settings.filesFrom == "-" && command->dashOperandReadsStandardInput && dashOperands > 0) {
        throw UsageError(std::string("'--files-from -' and the operand '-' of ") + command->name +
                         " cannot both read standard input");
    }
    if (listed) {
        try {
            readNameList(settings.filesFrom, settings.null ? '\0' : '\n', operands);
        } catch (const std::system_error& error) {
            std::cerr << kProgram << ": " << (settings.filesFrom == "-" ? "standard input" : settings.filesFrom) << ": "
                      << error.code().message() << '\n';
            return kExitTrouble;
        } catch (const NameListRefused& refused) {
            std::cerr << kProgram << ": " << settings.filesFrom << ": " << refused.what() << '\n';
            return kExitTrouble;
        }
    }

    if (fromStandardInput > 1) {
        throw UsageError("'--file -' may be given only once: standard input is read once");
    }
    if (fromStandardInput == 1 && command->refusesStandardInputSource != nullptr) {
        throw UsageError(command->refusesStandardInputSource);
    }
    if (command->dashOperandReadsStandardInput && dashOperands > 1) {
        throw UsageError(std::string("the operand '-' of ") + command->name +
                         " may be given once: standard input is read once");
    }
    if (fromStandardInput == 1 && command->dashOperandReadsStandardInput && dashOperands > 0) {
        throw UsageError(std::string("'--file -' and the operand '-' of ") + command->name +
                         " cannot both read standard input");
    }
    std::unique_ptr<StandardInputCopy> standardInput;
    SourceNames names;
    std::vector<std::string> named = settings.files;
    if (fromStandardInput == 1) {
        try {
            standardInput = std::make_unique<StandardInputCopy>();
        } catch (const std::system_error& error) {
            std::cerr << kProgram << ": " << kStandardInputName << ": " << error.what() << '\n';
            return kExitTrouble;
        }
        names.temporaryCopy = standardInput->path();
        std::replace(named.begin(), named.end(), std::string("-"), names.temporaryCopy);
    }
    names.system = named.empty();

    // The library logs and never opens the log. A command-line run keeps its
    // lines out of the system log and shows them, located, on standard error
    // (the linter prints every diagnostic itself, once); --syslog lets them
    // through, and LOG_PERROR echoes them as they go.
    const bool echo = (command->isQuery || command->answersFrom == AnswersFrom::ItsOwnLoad) && !settings.quiet;
    LoadEcho echoForm = echo ? LoadEcho::Located : LoadEcho::None;
    if (settings.syslog) {
        openlog(kProgram, echo ? LOG_PERROR : 0, LOG_USER);
        echoForm = echo ? LoadEcho::BesideTheLog : LoadEcho::None;
    } else {
        setlogmask(kNoPriority);
    }
    const Loaded loaded = load(LoadPlan{command->answersFrom, named, names, settings.cache, echoForm, settings.quiet});
    // Before the copy of standard input goes: whether each named source can be
    // opened is part of it.
    const SourcesOutcome outcome = outcomeOf(loaded.reports, named);
    standardInput.reset();

    if (command->isQuery && !checkDefaultFile(loaded, names, settings.quiet)) {
        return kExitTrouble;
    }
    // From here on the only failing calls are writes (and reads of standard
    // input), so errno names a write error for the check at exit.
    errno = 0;
    const int status = command->run(
        Invocation{loaded.types.get(), loaded.registry.get(), loaded.diagnostics, names, operands, settings.json,
                   settings.unique, settings.depth, settings.mime, loaded.sources, settings.output, echoForm,
                   !settings.languages.empty() ? settings.languages : NALOUTTypeMapping::environmentLanguages(),
                   settings.cache, settings.print0, listedFrom, settings.encoding,
                   settings.quick});
    if (!command->isQuery) {
        return status;
    }
    // As grep -s over many files: one that cannot be read does not spoil the
    // others' answers, but a file asked for by name that is not there, or
    // nothing to answer from, is trouble after the answers.
    if (outcome.namedUnusable || !outcome.anyLoaded || (settings.strict && outcome.anyFailed)) {
        return kExitTrouble;
    }
    return status;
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
    } catch (const std::length_error& error) {
        // Types beyond what one table can hold (4 GiB).
        std::cerr << kProgram << ": " << error.what() << '\n';
        status = kExitTrouble;
    }
    return finishStandardOutput(status);
}
