#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the seed corpus of fuzz_mime_info_reader in the folder given (created if
# needed): the package fixtures and sample files of the tests, the kept regression
# inputs, and the machine's own packages (/usr/share/mime/packages, or the folders
# named in NALOUT_MIME_PACKAGES, colon-separated) cut into small packages of a few
# MIME types each, so that every seed fits the fuzzer's input length. Nothing needs
# the machine's packages.
set -euo pipefail
if (($# != 1)); then
    echo "usage: $0 CORPUS-DIR" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/../.." && pwd)"
corpus="$1"
mkdir -p "$corpus"

add() {
    cp "$1" "$corpus/$(sha1sum <"$1" | cut -d' ' -f1)"
}

while IFS= read -r -d '' file; do
    add "$file"
done < <(find "$root/tests/data/mime-info" "$root/tests/data/magic" "$root/tests/fuzz/regressions" -type f \
    ! -name '*.db' -print0 2>/dev/null)

# Each package cut after every 8 mime-type elements, each piece a package of its own,
# with two translations of each type's comment kept of the dozens there may be.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
IFS=: read -r -a folders <<<"${NALOUT_MIME_PACKAGES:-/usr/share/mime/packages}"
for folder in "${folders[@]}"; do
    [[ -n "$folder" && -d "$folder" ]] || continue
    for package in "$folder"/*.xml; do
        [[ -f "$package" ]] || continue
        awk -v out="$scratch/$(basename "$package" .xml)" '
            BEGIN { head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" }
            /<mime-type[ >]/ { inside = 1; languages = 0; if (count % 8 == 0) { if (file) { print "</mime-info>" > file; close(file) } file = out "-" (count / 8) ".xml"; printf "%s", head > file } count++ }
            /xml:lang=/ && ++languages > 2 { next }
            inside { print > file }
            /<\/mime-type>/ { inside = 0 }
            END { if (file) { print "</mime-info>" > file; close(file) } }' "$package"
    done
done
for piece in "$scratch"/*.xml; do
    [[ -f "$piece" ]] && add "$piece"
done
echo "$(find "$corpus" -type f | wc -l) seed inputs in $corpus"
