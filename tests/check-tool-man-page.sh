#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-tool-man-page.sh PAGE
#
# Renders the tool's manual page with groff (-man -ww -z), mandoc (-Tlint -W
# warning) and man(1) (--warnings -l) and fails on any warning: the first two are
# silent for a clean page. Without one of them it exits 77 (skipped), unless CI
# is "true": there a missing tool is a failure.
set -uo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 PAGE" >&2
    exit 2
fi
page=$1

missing=()
for tool in groff mandoc man; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (Debian: groff-base, mandoc, man-db)"
    [[ "${CI:-}" == true ]] && exit 1
    exit 77
fi

export LC_ALL=C.UTF-8 MANWIDTH=80
failed=0
# check WHAT STREAMS COMMAND...: COMMAND must succeed and write nothing on
# STREAMS ("all", or "stderr" for a command whose output is the page).
check() {
    local what=$1 streams=$2 out status=0
    shift 2
    if [[ $streams == all ]]; then
        out="$("$@" 2>&1)" || status=$?
    else
        out="$("$@" 2>&1 >/dev/null)" || status=$?
    fi
    if ((status != 0)) || [[ -n $out ]]; then
        echo "FAIL: $what (exit status $status):"
        printf '%s\n' "$out" | sed 's/^/    /'
        failed=1
    fi
}
check "groff -man -ww -z $page" all groff -man -ww -z "$page"
check "mandoc -Tlint -W warning $page" all mandoc -Tlint -W warning "$page"
check "man --warnings -l $page" stderr man --warnings -l "$page"
[[ -n "$(man -l "$page" 2>/dev/null)" ]] || { echo "FAIL: man -l $page renders nothing"; failed=1; }
((failed == 0)) && echo "$page renders without a warning"
exit $failed
