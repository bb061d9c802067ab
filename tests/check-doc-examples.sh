#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-doc-examples.sh TOOL SOURCE_DIR
#
# Runs the tool's examples that the documents show with their output, and fails
# on every one whose standard output differs, and on every example of README.md
# that shows none:
# - README.md: every ```sh block that runs build/default/tools/nalotalven-uttype
#   is an example. It is followed, after one blank line, by a ```text block, the
#   standard output of its lines, run in order by one bash from the top of a
#   scratch copy of the tree (data/, tests/ and the tool at
#   build/default/tools/nalotalven-uttype, so that what an example writes, such
#   as my.db, lands there), in which $PWD stands for that directory; or it
#   stands right after a line "<!-- example not run: REASON -->", for what
#   cannot give the same output everywhere (the user's own files, a build).
#   An example that names /usr/share/mime/packages is skipped where that is
#   missing (shared-mime-info), except under CI=true, where it fails.
# - the tool's manual page, section EXAMPLES: a line "$ nalotalven\-uttype ..."
#   between .EX and .EE, not continued with \e, and the lines after it up to the
#   next "$ " line or .EE, its output (roff's \-, \(aq and \e taken off, a line
#   ending in \ joined to the next); an example without output is not run. These
#   run in a folder holding data/uttype.xml and the page's broken.xml
#   (tests/data/sources/broken.xml), the tool's name replaced by TOOL.
# Only standard output is compared (an example shows standard error with 2>&1).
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

# Each README example as N.cmd (its lines), N.out (its output) and N.line (where
# it stands); N.missing instead of N.out for one that shows no output.
awk -v dir="$work/readme" '
    function example() { return dir "." n }
    BEGIN { state = 0; n = 0 }
    state == 0 && $0 == "```sh" {
        state = 1; lines = ""; runs = 0; start = NR
        notRun = (previous ~ /^<!-- example not run: .+ -->$/)
        previous = $0; next
    }
    state == 1 && $0 == "```" {
        state = 0
        if (runs) {
            ++n; printf "%s", lines > (example() ".cmd"); close(example() ".cmd")
            print start > (example() ".line"); close(example() ".line")
            if (notRun) { print "" > (example() ".not-run"); close(example() ".not-run") } else state = 2
        }
        previous = $0; next
    }
    state == 1 { lines = lines $0 "\n"; runs = runs || index($0, "build/default/tools/nalotalven-uttype") > 0; next }
    state == 2 && $0 == "" { state = 3; next }
    state == 3 && $0 == "```text" { printf "" > (example() ".out"); state = 4; next }
    state == 2 || state == 3 { printf "" > (example() ".missing"); close(example() ".missing"); state = 0 }
    state == 4 && $0 == "```" { close(example() ".out"); state = 0; previous = $0; next }
    state == 4 { print > (example() ".out"); next }
    { previous = $0 }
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

# The README's examples run at the top of a tree of their own.
tree=$work/tree
mkdir -p "$tree/build/default/tools"
ln -s "$PWD/data" "$tree/data"
ln -s "$PWD/tests" "$tree/tests"
ln -s "$tool" "$tree/build/default/tools/nalotalven-uttype"

failed=0
checked=0
not_run=0
for cmd in "$work"/*.cmd; do
    [[ -e "$cmd" ]] || continue
    base=${cmd%.cmd}
    expected=$base.out
    if [[ "$cmd" == "$work"/man.* ]]; then
        [[ -s "$expected" ]] || continue
        line="$(cat "$cmd")"
        # The command as the page writes it, with the tool's path in front.
        (cd "$work/man-cwd" && bash -c "\"\$0\"$line" "$tool") >"$work/actual" 2>/dev/null || true
        shown="nalotalven-uttype$line"
    else
        shown="README.md:$(cat "$base.line"): $(head -n 1 "$cmd")"
        if [[ -e "$base.not-run" ]]; then
            not_run=$((not_run + 1))
            continue
        fi
        if [[ -e "$base.missing" || ! -e "$expected" ]]; then
            echo "FAIL: $shown: an example without its output: a \`\`\`text block after it, or" \
                "<!-- example not run: REASON --> before it" >&2
            failed=1
            continue
        fi
        if grep -q /usr/share/mime/packages "$cmd" && [[ ! -d /usr/share/mime/packages ]]; then
            if [[ ${CI:-} == true ]]; then
                echo "FAIL: $shown: needs /usr/share/mime/packages (shared-mime-info): CI must provide it" >&2
                failed=1
            else
                echo "skipped, without /usr/share/mime/packages (shared-mime-info): $shown"
            fi
            continue
        fi
        (cd "$tree" && bash "$cmd") >"$work/actual" 2>/dev/null || true
        # $PWD in the document: where the example ran.
        awk -v tree="$tree" '{ gsub(/\$PWD/, tree); print }' "$expected" >"$work/expected"
        expected=$work/expected
    fi
    checked=$((checked + 1))
    if ! diff -u "$expected" "$work/actual" >"$work/diff"; then
        echo "FAIL: $shown" >&2
        head -n 40 "$work/diff" >&2
        failed=1
    fi
done
if ((checked == 0)); then
    echo "FAIL: no example found in README.md or man/nalotalven-uttype.1" >&2
    exit 1
fi
echo "$checked examples checked, $not_run of README.md marked not run"
exit $failed
