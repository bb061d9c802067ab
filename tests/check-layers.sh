#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's folders include one way: each only from itself and the folders
# before it in this order, so that no folder includes from one that includes it;
# the tool takes only the shared basics. Prints every include that breaks it.
set -euo pipefail
src="$1/src"
tools="$1/tools"
order=(base detect sources table query front)
status=0
rank() {
    local i
    for i in "${!order[@]}"; do
        [[ "${order[$i]}" == "$1" ]] && { echo "$i"; return; }
    done
    echo -1
}
for folder in "$src"/*/; do
    name=$(basename "$folder")
    mine=$(rank "$name")
    if ((mine < 0)); then
        echo "src/$name: a folder the layer order does not name"
        status=1
        continue
    fi
    while IFS=: read -r file line include; do
        used=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$include")
        theirs=$(rank "$used")
        if ((theirs < 0 || theirs > mine)); then
            echo "${file#"$1"/}:$line: $name includes from $used"
            status=1
        fi
    done < <(grep -nE '#include "[a-z]+/' -r "$folder" --include='*.h' --include='*.cpp' | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/')
done
while IFS=: read -r file line include; do
    used=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$include")
    if [[ "$used" != base ]]; then
        echo "${file#"$1"/}:$line: the tool includes from src/$used"
        status=1
    fi
done < <(grep -nE '#include "[a-z]+/' -r "$tools" --include='*.h' --include='*.cpp' || true)
exit $status
