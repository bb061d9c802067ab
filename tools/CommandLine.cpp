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

int valueOf(const OptionSpec& spec, std::size_t index) {
    return spec.shortName != '\0' ? static_cast<unsigned char>(spec.shortName)
                                  : kLongOnlyValue + static_cast<int>(index);
}

const OptionSpec* specWithValue(const std::vector<OptionSpec>& specs, int value) {
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (valueOf(specs[i], i) == value) {
            return &specs[i];
        }
    }
    return nullptr;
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
            {spec.longName, spec.takesArgument ? required_argument : no_argument, nullptr, valueOf(spec, i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    CommandLine line;
    opterr = 0;
    optind = 0;  // glibc: start afresh, also when called a second time
    for (int value; (value = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1;) {
        if (value == 1) {
            line.operands.emplace_back(optarg);
            continue;
        }
        // After an error getopt_long has stepped past the word concerned (a group
        // of short options included: the error is at its end, or in optopt).
        const std::string word = argv[optind - 1];
        const bool isLong = word.compare(0, 2, "--") == 0;
        if (value == ':') {
            const OptionSpec* spec = specWithValue(specs, optopt);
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
            if (const OptionSpec* spec = specWithValue(specs, optopt)) {
                throw UsageError("option " + longForm(*spec) + " doesn't allow an argument");
            }
            throw UsageError(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
        }
        const OptionSpec* spec = specWithValue(specs, value);
        line.options.push_back({spec, spec->takesArgument ? std::string(optarg) : std::string()});
    }
    for (int i = optind; i < argc; ++i) {
        line.operands.emplace_back(argv[i]);
    }
    return line;
}

}  // namespace uttype
