// SPDX-License-Identifier: MIT
#include "Differential.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "NALOUTTypeMapping.h"

// Runs the same generated cases through GIO and through the library and records where the two
// disagree. One run lays out a throwaway data directory, has the platform's tool compile it, feeds
// the cases to a helper program as lines of hex, and then asks a registry built from the same
// packages. Answers are held in case order, and every later step relies on that index. Differences
// are then classed by repeating the run with variants added one after another until the two sides
// agree.
extern char** environ;

namespace nalout_differential {

namespace {

// Two lower-case digits for each byte, high half first: the byte 0xAB gives "ab". The cast to
// unsigned char matters where char is signed, since a byte from 0x80 up would otherwise index
// before the table.
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The flush comes before the test, so that a write still held in the buffer counts too; a file
    // that could not be opened also gives false.
    return static_cast<bool>(out.flush());
}

// A file that cannot be opened reads as the empty string, so a caller that must tell the two apart
// has to check first.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs argv with standard input, output and error from and to the files named
// (empty: /dev/null) and the environment given; its exit status, -1 when it could
// not be started or did not exit.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& input, const std::string& output, const std::string& errors) {
    // The vectors hold pointers into the strings of argv and environment, not copies, and end in a
    // null pointer as posix_spawnp requires. Both arguments must therefore outlive the call, which
    // they do as references.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& variable : environment) {
        env.push_back(const_cast<char*>(variable.c_str()));
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.empty() ? "/dev/null" : errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int started = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    // A child ended by a signal has no exit status and so gives -1, like one that never started;
    // callers treat any value but 0 as failure.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A name with a slash is tested as a path, and any other name is looked for in each directory of
// PATH. Empty entries of PATH are skipped.
bool onPath(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0;
    }
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

void removeTree(const std::string& dir) {
    // The "--" keeps a directory whose name begins with a dash from being read as an option. With
    // -f a missing directory is no error, so this may be called before the first run, and the
    // status is not looked at.
    runProgram({"rm", "-rf", "--", dir}, {"PATH=/usr/bin:/bin"}, "", "", "");
}

// Whether the MIME type `ours` is `gio` or below it, as GIO's
// g_content_type_is_a counts it: through sub-class-of, and every text/* type
// (and what conforms to one) under text/plain. Text where GIO says binary is a
// difference of the text test, not a refinement.
bool isOrBelow(const NALO::TALVEN::UTILS::NALOUTTypeMapping& registry, const std::string& ours,
               const std::string& gio) {
    if (ours == gio) {
        return true;
    }
    // This must come before the registry is asked, because the conformance test below could accept
    // text as a kind of binary data.
    if (gio == "application/octet-stream" && ours == "text/plain") {
        return false;
    }
    const std::vector<std::string> ourTypes = registry.getTypesForMimeType(ours);
    const std::vector<std::string> gioTypes = registry.getTypesForMimeType(gio);
    // With no type of ours there is nothing to walk up from. An unknown GIO type does not end the
    // search here, since the text/plain rule below needs only our side.
    if (ourTypes.empty()) {
        return false;
    }
    if (!gioTypes.empty() && registry.conformsTo(ourTypes.front(), gioTypes.front())) {
        return true;
    }
    if (gio != "text/plain") {
        return false;
    }
    // The type itself joins its supertypes, so that one whose own MIME type begins with text/
    // counts even if no ancestor's does. For GIO's text/plain, one text/ name anywhere in the
    // lineage is enough.
    std::vector<std::string> lineage = registry.getSupertypes(ourTypes.front());
    lineage.push_back(ourTypes.front());
    for (const std::string& type : lineage) {
        if (registry.getPreferredMimeType(type).compare(0, 5, "text/") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Stops at the first thing missing and names it in `missing`, which is left untouched when all are
// there. Only the compiler of the database is searched for on PATH; the other two are tested as
// paths.
bool toolsPresent(const Tools& tools, std::string& missing) {
    if (!onPath(tools.updateMimeDatabase)) {
        missing = tools.updateMimeDatabase + " is missing (Debian: shared-mime-info)";
        return false;
    }
    if (access(tools.platformPackage.c_str(), R_OK) != 0) {
        missing = tools.platformPackage + " is missing (Debian: shared-mime-info)";
        return false;
    }
    if (access(tools.gioGuess.c_str(), X_OK) != 0) {
        missing = "gio_guess (" + tools.gioGuess + ") is missing: GIO (libglib2.0-dev) was not found at build time";
        return false;
    }
    return true;
}

Outcome run(const Generated& generated, const Tools& tools) {
    return run(generated.packages, generated.declarations, generated.cases, tools, generated.platformCaseInsensitive);
}

Outcome run(const std::vector<PackageFile>& packages, const std::vector<PackageFile>& declarations,
            const std::vector<Case>& cases, const Tools& tools, bool platformCaseInsensitive) {
    Outcome result;
    std::string missing;
    if (!toolsPresent(tools, missing)) {
        result.failure = missing;
        return result;
    }
    std::string top = tools.keepIn;
    if (top.empty()) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/nalout-differential-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            result.failure = "mkdtemp failed";
            return result;
        }
        top = pattern;
    } else {
        // Packages left from an earlier run would be compiled in with the new ones, so the old
        // trees go first. Other files in the kept directory stay until they are overwritten by
        // name.
        removeTree(top + "/share");
        removeTree(top + "/home");
        mkdir(top.c_str(), 0700);
    }
    const std::string share = top + "/share";
    const std::string mime = share + "/mime";
    const std::string packageDir = mime + "/packages";
    const std::string home = top + "/home";
    // Parents come before their children, as mkdir makes one level at a time. Its result is not
    // tested: a directory that exists is fine, and one that could not be made shows as a failed
    // write below.
    for (const std::string& dir : {share, mime, packageDir, home}) {
        mkdir(dir.c_str(), 0700);
    }
    // The platform's package beside the generated ones, as a real system has it.
    std::string platform = readFile(tools.platformPackage);
    if (platformCaseInsensitive) {
        const std::string attribute = " case-sensitive=\"true\"";
        // The search resumes at the place of the erasure, because the text after it has moved down
        // to there.
        for (std::size_t at = platform.find(attribute); at != std::string::npos; at = platform.find(attribute, at)) {
            platform.erase(at, attribute.size());
        }
    }
    bool written = writeFile(packageDir + "/freedesktop.org.xml", platform);
    for (const PackageFile& package : packages) {
        // After one failed write the rest are skipped, and the single flag is tested once all the
        // input is laid out.
        written = written && writeFile(packageDir + "/" + package.fileName, package.text);
    }
    // The library reads the package directory itself, uncompiled, followed by the generated
    // declarations and then the fixed ones from tools. GIO sees only the packages.
    std::vector<std::string> sources{packageDir};
    for (const PackageFile& declaration : declarations) {
        sources.push_back(top + "/" + declaration.fileName);
        written = written && writeFile(sources.back(), declaration.text);
    }
    sources.insert(sources.end(), tools.declarations.begin(), tools.declarations.end());
    std::string input;
    for (const Case& c : cases) {
        // One line a case: id, name and data, parted by tabs. Hex keeps tabs and line ends in the
        // bytes from breaking the format: name "a.c" with data "hi" gives 612e63 and 6869. A lone
        // "-" means no name, which differs from an empty name, written as an empty field.
        input += c.id + "\t" + (c.named ? hexOf(c.name) : std::string("-")) + "\t" + hexOf(c.data) + "\n";
    }
    written = written && writeFile(top + "/cases.txt", input);
    // Every return from here on calls this first. Messages that quote a log must be built before
    // it, since it deletes the logs along with the directory unless the caller asked to keep them.
    const auto finish = [&] {
        if (tools.keepIn.empty()) {
            removeTree(top);
        }
    };
    if (!written) {
        result.failure = "could not write into " + top;
        finish();
        return result;
    }
    const char* path = std::getenv("PATH");
    const std::string pathVariable = std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
    // No fsync: the directory is thrown away.
    const int compiled = runProgram({tools.updateMimeDatabase, mime}, {pathVariable, "PKGSYSTEM_ENABLE_FSYNC=0"}, "",
                                    "", top + "/compile.log");
    // Read before the status is tested, so that the caller gets the compiler's warnings from a
    // successful run too.
    result.compileLog = readFile(top + "/compile.log");
    if (compiled != 0) {
        result.failure = "update-mime-database failed (status " + std::to_string(compiled) + "): " + result.compileLog;
        finish();
        return result;
    }
    // Only this data directory: no user data directory, no system one.
    const int guessed =
        runProgram({tools.gioGuess}, {"XDG_DATA_HOME=" + home, "XDG_DATA_DIRS=" + share, "HOME=" + home, "LC_ALL=C"},
                   top + "/cases.txt", top + "/gio.txt", top + "/gio.log");
    if (guessed != 0) {
        result.failure = "gio_guess failed (status " + std::to_string(guessed) + "): " + readFile(top + "/gio.log");
        finish();
        return result;
    }
    std::istringstream gio(readFile(top + "/gio.txt"));
    std::string line;
    for (const Case& c : cases) {
        Answer answer;
        if (!std::getline(gio, line)) {
            result.failure = "gio_guess answered fewer cases than it was given";
            finish();
            return result;
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        // Seven fields are expected: the id, then a type and an uncertainty flag for each of name
        // with data, name alone, and data alone. Comparing the id catches a line that slipped,
        // which would otherwise pair each later answer with the wrong case.
        if (fields.size() != 7 || fields[0] != c.id) {
            result.failure = "gio_guess answered out of order: " + line;
            finish();
            return result;
        }
        answer.gio = fields[1];
        answer.gioUncertain = fields[2] == "1";
        answer.gioByName = fields[3];
        answer.gioByNameUncertain = fields[4] == "1";
        answer.gioByData = fields[5];
        answer.gioByDataUncertain = fields[6] == "1";
        result.answers.push_back(std::move(answer));
    }

    // The registry reads its sources from the directory, so it has to be built before finish
    // removes them.
    const NALO::TALVEN::UTILS::NALOUTTypeMapping registry(sources, [&](const NALO::TALVEN::UTILS::NALOUTDiagnostic& d) {
        result.libraryDiagnostics.push_back(d.path + ":" + std::to_string(d.line) + ": " + d.message);
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Answer& answer = result.answers[i];
        const NALO::TALVEN::UTILS::NALOUTDetection detection =
            registry.getDetectionForData(c.named ? c.name : std::string(), c.data.data(), c.data.size());
        answer.ours = detection.mimeType;
        answer.oursUncertain = !detection.certain;
        answer.oursByData = registry.getMimeTypeForData(std::string(), c.data.data(), c.data.size());
        // The test runs one way only: the library may name a type more specific than GIO's and
        // still agree, but not a more general one.
        answer.agrees = isOrBelow(registry, answer.ours, answer.gio);
    }
    // Set only once every case has both answers, so that explainDifferences can test it before it
    // indexes into them.
    result.ran = true;
    finish();
    return result;
}

// Gives each disagreement of drawnRun a class. The seed and sizes must be those that drawn came
// from, because a variant's answers are matched to the drawn cases by index alone. When a variant
// fails to run, `failure` is set and the list is returned with some classes still empty.
std::vector<Difference> explainDifferences(std::uint64_t seed, const GeneratorSizes& sizes, const Generated& drawn,
                                           const Outcome& drawnRun, const Tools& tools, std::string& failure) {
    std::vector<Difference> differences;
    for (std::size_t i = 0; i < drawnRun.answers.size(); ++i) {
        const Answer& answer = drawnRun.answers[i];
        if (answer.agrees) {
            continue;
        }
        // GIO never lets the content alone make a named file a desktop entry: it
        // takes such data for text/plain, then weighs the name against that.
        const bool desktop = drawn.cases[i].named && answer.gioByData == "application/x-desktop" &&
                             answer.oursByData == "application/x-desktop";
        differences.push_back(Difference{i, desktop ? "desktop-entry" : ""});
    }
    unsigned variants = AsDrawn;
    // What --keep keeps is the drawn packages, not the last variant tried.
    Tools variantTools = tools;
    variantTools.keepIn.clear();
    for (const Variant variant : kVariants) {
        // Each variant costs a full run of both sides, so the loop ends once every difference has
        // a class.
        bool open = false;
        for (const Difference& difference : differences) {
            open = open || difference.kind.empty();
        }
        if (!open) {
            break;
        }
        // Variants add up and are not tried singly: the third run has the first three in force. A
        // difference takes the name of the variant whose addition first made it agree, so the
        // order of kVariants affects the classes.
        variants |= variant;
        const Outcome variedRun = run(generate(seed, sizes, variants), variantTools);
        if (!variedRun.ran) {
            failure = std::string(variantName(variant)) + ": " + variedRun.failure;
            return differences;
        }
        for (Difference& difference : differences) {
            const Answer& answer = variedRun.answers[difference.index];
            if (difference.kind.empty() && answer.agrees) {
                difference.kind = variantName(variant);
            }
        }
    }
    for (Difference& difference : differences) {
        if (difference.kind.empty()) {
            difference.kind = "unexplained";
        }
    }
    return differences;
}

// Reads one "class case-id" pair a line, with # starting a comment. At the first bad line it sets
// `error` and returns what was read so far, so the caller must look at `error` before using the
// result.
KnownDifferences readKnownDifferences(const std::string& path, std::string& error) {
    KnownDifferences known;
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return known;
    }
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Without a # find gives npos, and substr then keeps the whole line. Blank and comment
        // lines yield no word and are passed over below, though they still count towards the line
        // number in messages.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string kind;
        std::string id;
        std::string extra;
        if (!(words >> kind)) {
            continue;
        }
        if (!(words >> id) || (words >> extra)) {
            error = path + ":" + std::to_string(number) + ": not \"CLASS CASE-ID\"";
            return known;
        }
        // This word is no class: its second word is a decimal byte count, kept apart from the case
        // ids.
        if (kind == "platform-package-bytes") {
            known.platformBytes = std::strtoull(id.c_str(), nullptr, 10);
            continue;
        }
        // emplace leaves an existing entry alone and reports false, so a case cannot be given two
        // classes.
        if (!known.classOf.emplace(id, kind).second) {
            error = path + ":" + std::to_string(number) + ": " + id + " listed twice";
            return known;
        }
    }
    return known;
}

// Gives 0 when the file cannot be examined, the same as for an empty file.
unsigned long long fileBytes(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<unsigned long long>(status.st_size) : 0;
}

std::string describe(const Case& c, const Answer& answer) {
    std::string text = c.id + " [" + c.aim + "] name " +
                       (c.named ? "\"" + printable(c.name) + "\"" : std::string("(none)")) + ", data \"" +
                       printable(c.data) + "\": GIO " + answer.gio + (answer.gioUncertain ? " (uncertain)" : "") +
                       ", library " + (answer.ours.empty() ? "(none)" : answer.ours);
    // A case without a name was already judged by its data alone, so the separate answers are
    // added only for named ones.
    if (c.named) {
        text += "; by data alone GIO " + answer.gioByData + (answer.gioByDataUncertain ? " (uncertain)" : "") +
                ", library " + answer.oursByData + "; by name alone GIO " + answer.gioByName +
                (answer.gioByNameUncertain ? " (uncertain)" : "");
    }
    return text;
}

std::string stepOf(const Answer& answer) {
    // Names the step at which the sides part. The types by data are compared as exact strings, so
    // a mere refinement by the library also counts as "data"; equal ones leave the name as the
    // cause.
    return answer.gioByData != answer.oursByData ? "data" : "name";
}

}  // namespace nalout_differential
