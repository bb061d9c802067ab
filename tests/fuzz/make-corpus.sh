#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the seed corpus of the declaration file fuzz target in the folder given
# (created if needed): every XML fixture under tests/data, the real-world property
# lists, the shipped declaration file and the kept regression inputs. Further
# property lists are taken from the folders named in NALOUT_EXTRA_SEEDS
# (colon-separated) when they exist; nothing needs them.
set -euo pipefail
if (($# != 1)); then
    echo "usage: $0 CORPUS-DIR" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
corpus="$1"
mkdir -p "$corpus"

seeds=()
while IFS= read -r -d '' file; do
    seeds+=("$file")
done < <(find "$root/tests/data" "$root/tests/fuzz/regressions" -type f \( -name '*.xml' -o -name '*.plist' \) -print0 2>/dev/null)
seeds+=("$root/data/uttype.xml")

IFS=: read -r -a extra <<<"${NALOUT_EXTRA_SEEDS:-}"
for folder in "${extra[@]}"; do
    if [[ -n "$folder" && -d "$folder" ]]; then
        while IFS= read -r -d '' file; do
            seeds+=("$file")
        done < <(find "$folder" -maxdepth 1 -type f \( -name '*.xml' -o -name '*.plist' \) -print0)
    fi
done

# Named by content, as libFuzzer names its own inputs: repeats collapse.
for file in "${seeds[@]}"; do
    cp "$file" "$corpus/$(sha1sum <"$file" | cut -d' ' -f1)"
done
echo "$(find "$corpus" -type f | wc -l) seed inputs in $corpus"
