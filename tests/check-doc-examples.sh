#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-doc-examples.sh TOOL SOURCE_DIR
#
# Runs the tool's examples whose output the documents write out in full, from
# the top of the source tree, and fails on every one whose standard output
# differs:
# - README.md: a ```sh block of one command line that starts with
#   build/default/tools/nalotalven-uttype, followed (after one blank line) by a
#   ```text block, its output;
# - the tool's manual page, section EXAMPLES: a line "$ nalotalven\-uttype ..."
#   between .EX and .EE, not continued with \e, and the lines after it up to the
#   next "$ " line or .EE, its output (roff's \-, \(aq and \e taken off, a line
#   ending in \ joined to the next); an example without output is not run. These
#   run in a folder holding data/uttype.xml and the page's broken.xml
#   (tests/data/sources/broken.xml).
# The command is run by bash as written, the tool's name replaced by TOOL; only
# standard output is compared.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 TOOL SOURCE_DIR" >&2
    exit 2
fi
tool=$1
cd "$2"
export LC_ALL=C

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each example as two files, N.cmd and N.out.
awk -v dir="$work/readme" '
    BEGIN { state = 0; n = 0 }
    state == 0 && $0 == "```sh" { state = 1; cmd = ""; lines = 0; next }
    state == 1 && $0 == "```" { state = (lines == 1 && cmd ~ /^build\/default\/tools\/nalotalven-uttype /) ? 2 : 0; next }
    state == 1 { cmd = $0; ++lines; next }
    state == 2 && $0 == "" { state = 3; next }
    state == 3 && $0 == "```text" {
        ++n; sub(/^build\/default\/tools\/nalotalven-uttype/, "", cmd)
        print cmd > (dir "." n ".cmd"); close(dir "." n ".cmd")
        printf "" > (dir "." n ".out"); state = 4; next
    }
    state == 4 && $0 == "```" { close(dir "." n ".out"); state = 0; next }
    state == 4 { print > (dir "." n ".out"); next }
    { state = 0 }
' README.md

awk -v dir="$work/man" '
    function unroff(s) { gsub(/\\-/, "-", s); gsub(/\\\(aq/, "\047", s); gsub(/\\e/, "\\", s); return s }
    function finish() { if (open) { close(dir "." n ".out"); open = 0 } }
    /\\$/ && open { held = held substr($0, 1, length($0) - 1); next }
    /^\.SH / { examples = ($0 == ".SH EXAMPLES"); next }
    !examples { next }
    $0 == ".EX" { inside = 1; next }
    $0 == ".EE" { finish(); inside = 0; next }
    !inside { next }
    /^\$ / {
        finish()
        if ($0 ~ /^\$ nalotalven\\-uttype / && $0 !~ /\\e$/) {
            ++n; cmd = unroff(substr($0, 3)); sub(/^nalotalven-uttype/, "", cmd)
            print cmd > (dir "." n ".cmd"); close(dir "." n ".cmd")
            printf "" > (dir "." n ".out"); open = 1
        }
        next
    }
    open { print unroff(held $0) > (dir "." n ".out"); held = "" }
' man/nalotalven-uttype.1

mkdir -p "$work/man-cwd/data"
ln -s "$PWD/data/uttype.xml" "$work/man-cwd/data/uttype.xml"
ln -s "$PWD/tests/data/sources/broken.xml" "$work/man-cwd/broken.xml"

failed=0
checked=0
for cmd in "$work"/*.cmd; do
    [[ -e "$cmd" ]] || continue
    expected=${cmd%.cmd}.out
    cwd=$PWD
    if [[ "$cmd" == "$work"/man.* ]]; then
        [[ -s "$expected" ]] || continue
        cwd=$work/man-cwd
    fi
    line="$(cat "$cmd")"
    # The command as the document writes it, with the tool's path in front.
    (cd "$cwd" && bash -c "\"\$0\"$line" "$tool") >"$work/actual" 2>/dev/null || true
    checked=$((checked + 1))
    if ! diff -u "$expected" "$work/actual" >"$work/diff"; then
        echo "FAIL: nalotalven-uttype$line" >&2
        head -n 40 "$work/diff" >&2
        failed=1
    fi
done
if ((checked == 0)); then
    echo "FAIL: no example found in README.md or man/nalotalven-uttype.1" >&2
    exit 1
fi
echo "$checked examples checked"
exit $failed
