#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-tool-man-page.sh TOOL MAN_PAGE
#
# Fails when the tool's --help and its manual page name different options or
# commands. From --help: the heads of the "Commands:" and "Options" sections
# ("exts TYPE...", "-f, --file PATH"); from the page: the tags of the .TP entries
# of its COMMANDS and OPTIONS sections, their roff markup taken off. Each side
# gives one set of commands with their operands and one of options, a short
# option on its own and a long one with its argument, placeholders in capitals
# ("--file PATH"): the man page writes them in lower case italics. The sets are
# compared both ways and every difference is printed.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 TOOL MAN_PAGE" >&2
    exit 2
fi
tool=$1
page=$2
export LC_ALL=C

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# normalized and help_heads: the --help side, as the other checks of it read it.
source "$(dirname "${BASH_SOURCE[0]}")/tool-help-heads.sh"
help_heads "$tool" "$work" || exit 1

# The man page: the line after each .TP of the section, outside any .RS block,
# is an entry's tag. Its words are a macro's arguments (quoted ones may hold
# spaces): .B and .I join them with spaces, .BR, .BI and the like alternate
# fonts and join them with nothing. Then the escapes go: fonts, \- and \&.
page_tags() {
    awk -v section="$1" '
        function arguments(text, words,    count, word, quoted, i, c) {
            count = 0; word = ""; quoted = 0
            for (i = 1; i <= length(text); ++i) {
                c = substr(text, i, 1)
                if (c == "\\") {
                    word = word substr(text, i, 2); ++i
                } else if (c == "\"") {
                    if (quoted && substr(text, i + 1, 1) == "\"") {
                        word = word "\""; ++i
                    } else {
                        quoted = !quoted
                    }
                } else if (c == " " && !quoted) {
                    if (word != "") { words[++count] = word; word = "" }
                } else {
                    word = word c
                }
            }
            if (word != "") words[++count] = word
            return count
        }
        /^\.SH/ { inside = ($0 == ".SH " section || $0 == ".SH \"" section "\""); depth = 0; next }
        !inside { next }
        /^\.RS/ { ++depth; next }
        /^\.RE/ { --depth; next }
        /^\.TP/ { tag = (depth == 0); next }
        tag {
            tag = 0
            macro = ""
            text = $0
            if (text ~ /^\.[A-Z]+( |$)/) {
                macro = substr(text, 2, index(text " ", " ") - 2)
                text = substr(text, length(macro) + 3)
            }
            count = arguments(text, words)
            separator = (macro == "" || macro == "B" || macro == "I") ? " " : ""
            line = ""
            for (i = 1; i <= count; ++i) line = line (i > 1 ? separator : "") words[i]
            gsub(/\\f\(../, "", line)
            gsub(/\\f./, "", line)
            gsub(/\\-/, "-", line)
            gsub(/\\&/, "", line)
            print line
        }
    ' "$page"
}
page_tags COMMANDS | normalized >"$work/page-commands"
page_tags OPTIONS | normalized >"$work/page-options"

failed=0
for kind in commands options; do
    for side in help page; do
        if [[ ! -s "$work/$side-$kind" ]]; then
            echo "FAIL: no $kind found in $([[ $side == help ]] && echo "$tool --help" || echo "$page")" >&2
            failed=1
        fi
    done
    comm -23 "$work/help-$kind" "$work/page-$kind" | sed 's/^/    only in --help: /' >"$work/only-$kind"
    comm -13 "$work/help-$kind" "$work/page-$kind" | sed 's/^/    only in the manual page: /' >>"$work/only-$kind"
    if [[ -s "$work/only-$kind" ]]; then
        echo "FAIL: --help and $page name different $kind:" >&2
        cat "$work/only-$kind" >&2
        failed=1
    fi
done
((failed == 0)) || exit 1
echo "$(wc -l <"$work/help-commands") commands and $(wc -l <"$work/help-options") options," \
    "the same in --help and $page"
