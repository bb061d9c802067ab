// SPDX-License-Identifier: MIT
// The tool's command line: options anywhere before "--", as git-style tools take
// them, and the operands in the order given.
#ifndef NALOTALVEN_UTTYPE_COMMAND_LINE_H
#define NALOTALVEN_UTTYPE_COMMAND_LINE_H

#include <stdexcept>
#include <string>
#include <vector>

namespace uttype {

struct OptionSpec {
    int id;  // what the caller tells options apart by
    const char* longName;
    char shortName;  // '\0' for a long option only
    bool takesArgument;
};

struct ParsedOption {
    const OptionSpec* spec;
    std::string argument;  // empty for an option without argument
};

struct CommandLine {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> operands;  // in the order given, all of those after "--" included
};

// A command line the tool cannot take; what() is the reason, one line without the
// program's name.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Splits argv[1..argc) into options of `specs` and operands. Options may stand
// anywhere before a "--", which ends them; a lone "-" is an operand. Long options
// take their argument as "--name=ARG" or as the next word, short ones as "-fARG" or
// the next word; short options without argument may be grouped ("-hV"). A long
// option may be abbreviated to any prefix that names only one option.
//
// Throws UsageError naming the offending option as written ("unrecognized option
// '--bogus'", "invalid option -- 'x'") or by its full long name ("option '--help'
// doesn't allow an argument", "option '--file' requires an argument"); an
// ambiguous prefix lists the options it could mean.
CommandLine parseCommandLine(int argc, char* const argv[], const std::vector<OptionSpec>& specs);

}  // namespace uttype

#endif
