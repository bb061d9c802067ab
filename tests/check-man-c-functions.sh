#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-man-c-functions.sh INCLUDE_DIR MAN_DIR
#
# Every C function of the public headers (the headers without a C++ namespace)
# is documented in NALOUTTypeGetExts(3): named under NAME, declared in SYNOPSIS,
# described under DESCRIPTION, and reachable by its own name, as MAN_DIR/NAME.3
# (an alias page holding ".so man3/NALOUTTypeGetExts.3"). Fails naming what is
# missing, so a new function cannot go undocumented.
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 INCLUDE_DIR MAN_DIR" >&2
    exit 2
fi
include_dir="$1"
man_dir="$2"
page="$man_dir/NALOUTTypeGetExts.3"
[[ -f "$page" ]] || { echo "FAIL: no $page" >&2; exit 1; }

# The text of one section of the page: from its .SH line to the next.
section() {
    awk -v name="$1" '/^\.SH / { in_section = ($0 == ".SH " name) ; next } in_section' "$page"
}
names="$(section NAME)"
synopsis="$(section SYNOPSIS)"
description="$(section DESCRIPTION)"

functions=()
for header in "$include_dir"/*.h; do
    grep -q 'namespace' "$header" && continue
    while read -r function; do
        functions+=("$function")
    done < <(sed -nE 's/^NALOUT_API .*[ *]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/p' "$header")
done
((${#functions[@]})) || { echo "FAIL: no C function found in $include_dir" >&2; exit 1; }

problems=()
for function in "${functions[@]}"; do
    grep -qE "(^|[ ,])$function(,|\$| )" <<<"$names" || problems+=("$function: not under NAME")
    grep -qE "[ *]$function\(" <<<"$synopsis" || problems+=("$function: not declared in SYNOPSIS")
    grep -qE "^\.BI $function\(" <<<"$description" || problems+=("$function: no .BI entry in DESCRIPTION")
    if [[ "$function" != NALOUTTypeGetExts ]]; then
        alias="$man_dir/$function.3"
        [[ -f "$alias" && "$(cat "$alias")" == ".so man3/NALOUTTypeGetExts.3" ]] ||
            problems+=("$function: $alias does not hold '.so man3/NALOUTTypeGetExts.3'")
    fi
done
if ((${#problems[@]})); then
    echo "NALOUTTypeGetExts(3) does not document every C function:" >&2
    printf '  %s\n' "${problems[@]}" >&2
    exit 1
fi
echo "${#functions[@]} C functions, each documented in NALOUTTypeGetExts(3)"
