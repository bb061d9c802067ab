// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <getopt.h>

#include <cstddef>
#include <string>
#include <vector>

namespace uttype {
namespace {

// getopt_long's value for a long option without a short name; above every char.
constexpr int kLongOnlyValue = 256;

int ownValueOf(const OptionSpec& spec, std::size_t index) {
    return spec.shortName != '\0' ? static_cast<unsigned char>(spec.shortName)
                                  : kLongOnlyValue + static_cast<int>(index);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A long option without a short name whose name extends the whole name of an
// earlier option taking an argument alike ("files-from" after "file") shares that
// option's value: getopt_long then takes an abbreviation of both ("--fil") for the
// earlier, shorter one instead of calling it ambiguous, and which of the two was
// given is told by the index it reports, or by the word.
//
// So does a long option without a short name that begins with the short name of
// an earlier option taking an argument alike ("quick" after "quiet", -q): the
// abbreviations of both ("--q", "--qui") keep naming the earlier option, the
// letter's own, as they did before the later one was added.
int valueOf(const std::vector<OptionSpec>& specs, std::size_t index) {
    const OptionSpec& spec = specs[index];
    if (spec.shortName == '\0') {
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            const std::string name = specs[earlier].longName;
            const bool extends = startsWith(spec.longName, name);
            const bool sharesTheLetter = specs[earlier].shortName != '\0' && name[0] == specs[earlier].shortName &&
                                         spec.longName[0] == specs[earlier].shortName;
            if (specs[earlier].takesArgument == spec.takesArgument && name != spec.longName &&
                (extends || sharesTheLetter)) {
                return valueOf(specs, earlier);
            }
        }
    }
    return ownValueOf(spec, index);
}

const OptionSpec* specWithValue(const std::vector<OptionSpec>& specs, int value) {
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (valueOf(specs, i) == value) {
            return &specs[i];
        }
    }
    return nullptr;
}

// The option a long word ("--name" or "--name=ARG") named, of those with value:
// the one of exactly that name, else the first its name abbreviates, as
// getopt_long chose it.
const OptionSpec* specOfLongWord(const std::vector<OptionSpec>& specs, const std::string& word, int value) {
    const std::string name = word.substr(2, word.find('=') - 2);
    const OptionSpec* abbreviated = nullptr;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (valueOf(specs, i) != value) {
            continue;
        }
        if (name == specs[i].longName) {
            return &specs[i];
        }
        if (abbreviated == nullptr && startsWith(specs[i].longName, name)) {
            abbreviated = &specs[i];
        }
    }
    return abbreviated != nullptr ? abbreviated : specWithValue(specs, value);
}

std::string longForm(const OptionSpec& spec) {
    return std::string("'--") + spec.longName + "'";
}

// getopt_long does not say whether a long option it refused is unknown or
// ambiguous; the prefix decides.
UsageError unknownLongOption(const std::string& word, const std::vector<OptionSpec>& specs) {
    const std::string name = word.substr(2, word.find('=') - 2);
    std::string candidates;
    int matches = 0;
    for (const OptionSpec& spec : specs) {
        if (std::string(spec.longName).compare(0, name.size(), name) == 0) {
            candidates += " " + longForm(spec);
            ++matches;
        }
    }
    if (matches > 1) {
        return UsageError("option '" + word + "' is ambiguous; possibilities:" + candidates);
    }
    return UsageError("unrecognized option '" + word + "'");
}

}  // namespace

CommandLine parseCommandLine(int argc, char* const argv[], const std::vector<OptionSpec>& specs) {
    // '-': operands come back in place, as value 1, so options may follow them and
    // POSIXLY_CORRECT cannot stop the scan at the first operand. ':': a missing
    // argument comes back as ':', told apart from an unknown option.
    std::string shortOptions = "-:";
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const OptionSpec& spec = specs[i];
        if (spec.shortName != '\0') {
            shortOptions += spec.shortName;
            if (spec.takesArgument) {
                shortOptions += ':';
            }
        }
        longOptions.push_back(
            {spec.longName, spec.takesArgument ? required_argument : no_argument, nullptr, valueOf(specs, i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    CommandLine line;
    opterr = 0;
    optind = 0;  // glibc: start afresh, also when called a second time
    int index = -1;
    for (int value;
         (index = -1, value = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &index)) != -1;) {
        if (value == 1) {
            line.operands.emplace_back(optarg);
            continue;
        }
        // After an error getopt_long has stepped past the word concerned (a group
        // of short options included: the error is at its end, or in optopt).
        const std::string word = argv[optind - 1];
        const bool isLong = word.compare(0, 2, "--") == 0;
        if (value == ':') {
            const OptionSpec* spec = isLong ? specOfLongWord(specs, word, optopt) : specWithValue(specs, optopt);
            if (isLong) {
                throw UsageError("option " + longForm(*spec) + " requires an argument");
            }
            throw UsageError(std::string("option requires an argument -- '") + spec->shortName + "'");
        }
        if (value == '?') {
            if (optopt == 0) {
                throw unknownLongOption(word, specs);
            }
            // A known option refused: only a long one can be, given "=ARG".
            if (const OptionSpec* spec = isLong ? specOfLongWord(specs, word, optopt) : specWithValue(specs, optopt)) {
                throw UsageError("option " + longForm(*spec) + " doesn't allow an argument");
            }
            throw UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
        }
        const OptionSpec* spec = index >= 0 ? &specs[static_cast<std::size_t>(index)] : specWithValue(specs, value);
        line.options.push_back({spec, spec->takesArgument ? std::string(optarg) : std::string()});
    }
    for (int i = optind; i < argc; ++i) {
        line.operands.emplace_back(argv[i]);
    }
    return line;
}

}  // namespace uttype
