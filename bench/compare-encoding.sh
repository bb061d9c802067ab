#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: compare-encoding.sh DETECT_FILES [COUNT] [SEED]
#
# The text encoding the content detectors name against libmagic's
# (`file -b --mime-encoding`) over COUNT (default 2000) text files of this
# machine: regular files under /usr, /etc and /var/lib/dpkg, drawn in a fixed
# order (shuf seeded with SEED, default 1), kept when `file -b --mime-type` says
# text/*. Prints the agreement and every difference (path, ours, libmagic's).
# DETECT_FILES is the program bench/detect_files.cpp builds.
set -euo pipefail
detect=${1:?usage: $0 DETECT_FILES [COUNT] [SEED]}
count=${2:-2000}
seed=${3:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find /usr /etc /var/lib/dpkg -xdev -type f -size -4M -readable 2>/dev/null | LC_ALL=C sort >"$work/all"
shuf --random-source=<(yes "$seed") "$work/all" >"$work/shuffled"
: >"$work/text"
split -l 200 "$work/shuffled" "$work/batch."
for batch in "$work"/batch.*; do
    paste -d '\t' "$batch" <(tr '\n' '\0' <"$batch" | xargs -0 file -b --mime-type --) |
        awk -F'\t' '$2 ~ /^text\// {print $1}' >>"$work/text"
    if [[ $(wc -l <"$work/text") -ge $count ]]; then
        break
    fi
done
head -n "$count" "$work/text" >"$work/sample"
tr '\n' '\0' <"$work/sample" | xargs -0 file -b --mime-encoding -- >"$work/libmagic"
tr '\n' '\0' <"$work/sample" | xargs -0 "$detect" | cut -f2 >"$work/ours"
paste -d '\t' "$work/sample" "$work/ours" "$work/libmagic" >"$work/both"
total=$(wc -l <"$work/both")
same=$(awk -F'\t' '$2 == $3' "$work/both" | wc -l)
echo "text files: $total; the same encoding as libmagic: $same ($(awk -v s="$same" -v t="$total" 'BEGIN {printf "%.2f", 100 * s / t}') %)"
echo "by encoding (libmagic's name: files, the same):"
awk -F'\t' '{n[$3]++; if ($2 == $3) s[$3]++} END {for (e in n) printf "  %s: %d, %d\n", e, n[e], s[e]}' "$work/both" | sort
echo "differences (path, ours, libmagic's):"
awk -F'\t' '$2 != $3 {printf "  %s\t%s\t%s\n", $1, $2, $3}' "$work/both"
