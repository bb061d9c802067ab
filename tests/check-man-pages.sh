#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-man-pages.sh MAN_DIR WORK_DIR
#
# Renders every manual page MAN_DIR holds (NAME.SECTION) and fails on any warning:
# each page with groff (-man -ww -z) and mandoc (-Tlint), both silent when the
# page is clean, then as man(1) shows it (man --warnings -l). An alias page that
# is only a ".so manN/OTHER.N" request must name a page of MAN_DIR, and renders
# through it. The pages are laid out as an installed man tree in WORK_DIR first,
# so that ".so" requests resolve as they will once installed.
#
# Without groff, mandoc or man it exits 77 (skipped), unless CI is "true": there
# a missing tool is a failure.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 MAN_DIR WORK_DIR" >&2
    exit 2
fi
man_dir="$(cd "$1" && pwd)"
work="$2"

missing=()
for tool in groff mandoc man; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (Debian: groff-base, mandoc, man-db)"
    [[ "${CI:-}" == true ]] && exit 1
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
pages=()
for page in "$man_dir"/*.[1-9]; do
    [[ -e "$page" ]] || continue
    name="$(basename "$page")"
    mkdir -p "$work/man${name##*.}"
    cp "$page" "$work/man${name##*.}/$name"
    pages+=("man${name##*.}/$name")
done
((${#pages[@]})) || { echo "FAIL: no manual page in $man_dir" >&2; exit 1; }

failed=0
complain() {
    echo "FAIL: $1:" >&2
    sed 's/^/    /' <<<"$2" >&2
    failed=1
}

cd "$work"
export LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING=
for page in "${pages[@]}"; do
    if [[ "$(wc -l <"$page")" -eq 1 && "$(head -n 1 "$page")" =~ ^\.so\ +(man[1-9]/[^ ]+)$ ]]; then
        target="${BASH_REMATCH[1]}"
        [[ -f "$target" ]] || complain "$page" ".so names $target, which is not in $man_dir"
    else
        out="$(groff -man -ww -z "$page" 2>&1)" || out+=$'\n'"(exit status $?)"
        [[ -z "$out" ]] || complain "groff -man -ww -z $page" "$out"
        out="$(mandoc -Tlint "$page" 2>&1)" || out+=$'\n'"(exit status $?)"
        [[ -z "$out" ]] || complain "mandoc -Tlint $page" "$out"
    fi
    status=0
    rendered="$(man --warnings -l "$page" 2>"$work/man.stderr")" || status=$?
    if ((status != 0)) || [[ -s "$work/man.stderr" ]]; then
        complain "man --warnings -l $page" "$(cat "$work/man.stderr")"$'\n'"(exit status $status)"
    elif [[ -z "$rendered" ]]; then
        complain "man --warnings -l $page" "renders nothing"
    fi
done
((failed == 0)) || exit 1
echo "${#pages[@]} manual pages render without a warning"
