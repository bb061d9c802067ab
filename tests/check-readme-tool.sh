#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-readme-tool.sh TOOL README
#
# Fails when the README's tables of the tool and its --help name different
# commands or options, and says which entry is missing from which side. From
# --help: the heads of the "Commands:" and "Options" sections ("exts TYPE...",
# "-f, --file PATH"); from the README, in its section "## Command-line tool": the
# first cells of the command table (the one headed "| Command | Prints |") and of
# the option table (headed "| Option |"), backticks taken off. An entry is
# compared as its first word, the rest (operands, an option's argument) in
# capitals, and "-f, --file PATH" is the two entries "-f" and "--file PATH", so
# that a README row "`-o, --output PATH`" stands for both.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 TOOL README" >&2
    exit 2
fi
tool=$1
readme=$2
export LC_ALL=C

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# normalized and help_heads: the --help side, as the other checks of it read it.
source "$(dirname "${BASH_SOURCE[0]}")/tool-help-heads.sh"
help_heads "$tool" "$work" || exit 1

# The README: the rows of the table in "## Command-line tool" whose header's
# cells begin with the given ones, up to the first line that is not a row.
readme_cells() {
    awk -v first="$1" -v second="$2" '
        function cell(line, n,    cells) {
            split(line, cells, "|")
            gsub(/^[ \t]+|[ \t]+$/, "", cells[n + 1])
            return cells[n + 1]
        }
        /^## / { inside = ($0 == "## Command-line tool"); table = 0; next }
        !inside { next }
        !/^\|/ { table = 0; header = 0; next }
        table && /^\|[-: |]+$/ { next }
        table { text = cell($0, 1); gsub(/`/, "", text); print text; next }
        !header && cell($0, 1) == first && (second == "" || cell($0, 2) == second) { table = 1; next }
        { header = 1 }
    ' "$readme"
}
readme_cells Command Prints | normalized >"$work/readme-commands"
readme_cells Option "" | normalized >"$work/readme-options"

failed=0
for kind in commands options; do
    table="the $([[ $kind == commands ]] && echo "command table (| Command | Prints |)" || echo "option table (| Option |)")"
    for side in help readme; do
        if [[ ! -s "$work/$side-$kind" ]]; then
            echo "FAIL: no $kind found in $([[ $side == help ]] && echo "$tool --help" || echo "$readme, $table")" >&2
            failed=1
        fi
    done
    missing="$(comm -23 "$work/help-$kind" "$work/readme-$kind")"
    extra="$(comm -13 "$work/help-$kind" "$work/readme-$kind")"
    if [[ -n "$missing" ]]; then
        echo "FAIL: $readme, section Command-line tool: $table lacks what --help lists:" >&2
        sed 's/^/    /' <<<"$missing" >&2
        failed=1
    fi
    if [[ -n "$extra" ]]; then
        echo "FAIL: $readme, section Command-line tool: $table lists what --help does not:" >&2
        sed 's/^/    /' <<<"$extra" >&2
        failed=1
    fi
done
((failed == 0)) || exit 1
echo "$(wc -l <"$work/help-commands") commands and $(wc -l <"$work/help-options") options," \
    "the same in --help and $readme's tables"
