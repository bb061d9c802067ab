#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-completion.sh COMPLETION_FILE TOOL DATA_DIR
#
# Sources the bash completion of the tool in a non-interactive bash and completes
# a few command lines as bash would (COMP_WORDS, COMP_CWORD, COMP_LINE,
# COMP_POINT, then the completion function), checking COMPREPLY: command names
# (against the commands the tool's --help lists), options, paths after --file
# in its several forms, and type identifiers from fixtures given with --file.
# Runs once in a bare bash and, where bash-completion is installed, once more
# with it loaded, as an interactive shell has it.
set -uo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 COMPLETION_FILE TOOL DATA_DIR" >&2
    exit 2
fi
completion=$1
tool=$2
data=$3

if [[ -z ${NALOUT_COMPLETION_PASS:-} ]]; then
    # Paths complete against the working directory: a private one, which tests
    # running beside this one cannot fill while it compares.
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/nalout-completion.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    set -- "$(realpath "$1")" "$(realpath "$2")" "$(realpath "$3")"
    touch "$scratch/a.xml" "$scratch/b.plist"
    mkdir "$scratch/dir"
    cd "$scratch" || exit 2
    status=0
    NALOUT_COMPLETION_PASS=bare bash --norc --noprofile "$0" "$@" || status=1
    if [[ -r /usr/share/bash-completion/bash_completion ]]; then
        NALOUT_COMPLETION_PASS=bash-completion bash --norc --noprofile "$0" "$@" || status=1
    else
        echo "bash-completion not installed: only the bare pass ran"
    fi
    exit $status
fi

if [[ $NALOUT_COMPLETION_PASS == bash-completion ]]; then
    # shellcheck disable=SC1091
    source /usr/share/bash-completion/bash_completion
fi
# shellcheck disable=SC1090
source "$completion"

failures=0
pass=$NALOUT_COMPLETION_PASS

registered="$(complete -p nalotalven-uttype 2>&1)"
if [[ $registered != "complete -F _nalotalven_uttype nalotalven-uttype" ]]; then
    echo "FAIL [$pass] registration: $registered"
    failures=$((failures + 1))
fi

# expect NAME EXPECTED WORD... : completes the line of WORDs (the last one is the
# word under the cursor, at the end of the line) and compares the sorted
# COMPREPLY, one per line, with EXPECTED. Completing must write nothing.
expect() {
    local name=$1 expected=$2
    shift 2
    COMP_WORDS=("$tool" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local written
    written="$(_nalotalven_uttype 2>&1 >/dev/null)"
    _nalotalven_uttype 2>/dev/null
    local actual
    actual="$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)"
    expected="$(printf '%s' "$expected" | LC_ALL=C sort)"
    if [[ $actual != "$expected" ]]; then
        echo "FAIL [$pass] $name: completing '${COMP_LINE}'"
        echo "  expected: $(printf '%s' "$expected" | tr '\n' ' ')"
        echo "  actual:   $(printf '%s' "$actual" | tr '\n' ' ')"
        failures=$((failures + 1))
    fi
    if [[ -n $written ]]; then
        echo "FAIL [$pass] $name: completing '${COMP_LINE}' wrote: $written"
        failures=$((failures + 1))
    fi
}

# The commands are those of the tool's help, first word of each entry.
help_commands="$("$tool" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p')"
if [[ -z $help_commands ]]; then
    echo "FAIL [$pass] no command found in '$tool --help'"
    failures=$((failures + 1))
fi
expect "every command" "$help_commands" ""
expect "commands by prefix" "type-of"$'\n'"type-of-mime" "ty"
expect "a command by prefix" "tree" "tr"
expect "a command after options" "check"$'\n'"compile"$'\n'"conforms" -q --file "$data/tool/clean.xml" c

# The options likewise: the long name of each entry of the help's option list.
help_options="$("$tool" --help | sed -En '/^Options/,/^$/s/^  (-[a-zA-Z0-9], |    )(--[a-z][a-z0-9-]*).*/\2/p')"
if [[ -z $help_options ]]; then
    echo "FAIL [$pass] no option found in '$tool --help'"
    failures=$((failures + 1))
fi
expect "options" "$help_options" -
expect "an option by prefix" "--json" --js
expect "an option after the command and operands" "--quiet" exts public.image --q
expect "no option after --" "" --file "$data/tool/clean.xml" -- exts --

clean=$data/tool/clean.xml
expect "a path after --file" "$clean" --file "$data/tool/cl"
expect "a path after -f" "$clean" list -f "$data/tool/cl"
expect "a path after an abbreviated --fi" "$clean" --fi "$data/tool/cl"
expect "a path after -qf" "$clean" -qf "$data/tool/cl"
expect "a path after --file= split at =" "$clean" --file = "$data/tool/cl"
expect "a path right after --file= split at =" "$(compgen -f -- "")" --file =
expect "a path after --file= as one word" "--file=$clean" "--file=$data/tool/cl"
expect "a directory after --file" "$data/sources" --file "$data/sourc"
expect "file names for type-of" "$data/tool/clean.xml" --file "$clean" type-of "$data/tool/cl"
expect "a list of names after --files-from" "$clean" type-of --files-from "$data/tool/cl"
expect "a list of names after --files" "$clean" type-of --null --files "$data/tool/cl"
expect "types after --files-from and its list" "test.doc" --files-from "$clean" --file "$clean" desc test.d
expect "nothing for status" "" --file "$clean" status ""

expect "types of a file given with --file" "test.bare"$'\n'"test.doc"$'\n'"test.letter" --file "$clean" exts test.
expect "types by prefix, the file given after the command" "test.doc" desc --file "$clean" test.d
expect "types of a file given with -fPATH and --file=PATH" "test.child" \
    "-f$data/sources/base.xml" "--file=$data/sources/override.xml" desc test.c
expect "types of several sources, a directory among them" \
    "test.base"$'\n'"test.dir.first"$'\n'"test.dir.second"$'\n'"test.shared" \
    -f "$data/sources/base.xml" -f "$data/sources/dir" exts test.
expect "types of a file given as --file = PATH" "test.letter" --file = "$clean" conforms test.l
expect "the parent of conforms" "test.doc" --file "$clean" conforms test.letter test.d
expect "nothing after the two operands of conforms" "" --file "$clean" conforms test.letter test.doc test.
expect "nothing for a command without operands" "" --file "$clean" list ""
expect "types for mime" "test.doc" --file "$clean" mime test.d
expect "types for icon" "test.doc" --file "$clean" icon test.d
expect "types of a file given with -0f" "test.doc" -0f "$clean" icon test.d
expect "file names for identify" "$clean" --file "$clean" identify --print0 "$data/tool/cl"
expect "--encoding by prefix" "--encoding" identify --enc
expect "file names for identify after --encoding" "$clean" identify --mime --encoding "$data/tool/cl"
expect "types for graph, after one" "test.bare"$'\n'"test.doc"$'\n'"test.letter" --file "$clean" graph test.doc test.
expect "the type of tree" "test.letter" --file "$clean" tree test.l
expect "nothing after the type of tree" "" --file "$clean" tree test.letter test.
expect "nothing for type-of-mime" "" --file "$clean" type-of-mime ""
expect "no number guessed after --depth" "" --file "$clean" tree --depth ""
expect "no number guessed after --depth=" "" --file "$clean" tree "--depth="
expect "the type of tree after --depth N" "test.letter" --file "$clean" tree --depth 2 test.l
expect "the type of tree after --dep=N split at =" "test.letter" --file "$clean" --dep = 2 tree test.l
expect "the type of tree after --depth=N" "test.letter" --file "$clean" --depth=2 tree test.l
expect "no types from a source that does not load" "" --file "$data/tool/not-a-plist.xml" exts ""

if ((failures > 0)); then
    echo "[$pass] $failures completion checks failed"
    exit 1
fi
echo "[$pass] every completion check passed"
