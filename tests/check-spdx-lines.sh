#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-spdx-lines.sh SOURCE_DIR
#
# Fails, naming each one, when a source file of the tree does not start with an
# SPDX-License-Identifier line (the second line after a "#!" line). It walks the
# directory itself rather than asking git, so it also works in an unpacked source
# package. Every file counts as a source file unless it is a build product or its
# kind is exempt below; a new kind of data file is added to the exemptions here.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 SOURCE_DIR" >&2
    exit 2
fi
cd "$1"

is_exempt() {
    case "$1" in
    # Data, pictures and documentation: no comment syntax, or read byte for byte.
    *.xml | *.plist | *.json | *.md | *.png | *.svg) return 0 ;;
    ./LICENSE | ./NEWS) return 0 ;;
    # Third-party files under their own licences (tests/data/real-world/SOURCES.md).
    ./tests/data/real-world/*) return 0 ;;
    # Sample files of detection by content (an empty one among them), read byte for byte.
    ./tests/data/magic/*) return 0 ;;
    # The Python module's samples of character encodings (UTF-16 among them), read byte for byte.
    ./python/tests/data/*) return 0 ;;
    # The content detectors' sample files (tests/data/detect/make-fixtures.py makes them).
    ./tests/data/detect/*) return 0 ;;
    # Lists of file names, one per line, every line a name.
    ./tests/data/tool/*.list) return 0 ;;
    # Inputs kept from fuzzing, replayed as they are.
    ./tests/fuzz/regressions/*) return 0 ;;
    # Formats without comments; debian/copyright states the licence itself.
    ./debian/changelog | ./debian/copyright | ./debian/source/format) return 0 ;;
    esac
    # XML data whatever its name (a fixture may be misnamed on purpose), and binary data.
    [[ "$(head -c 5 -- "$1")" == "<?xml" ]] && return 0
    [[ -s "$1" ]] && ! grep -qI . -- "$1" && return 0
    # An alias manual page: nothing but a ".so" request for another page.
    [[ "$1" == ./man/* && "$(wc -l <"$1")" -eq 1 && "$(head -c 4 -- "$1")" == ".so " ]] && return 0
    return 1
}

# What builds leave in the tree: build folders (the presets', dh's obj-*),
# debhelper's work directories and files under debian/, and the patch state
# (.pc) that dpkg-source -x keeps in a 3.0 (quilt) package's tree.
is_build_product() {
    case "$1" in
    ./debian/files | ./debian/*.substvars | ./debian/*debhelper*) return 0 ;;
    esac
    return 1
}

missing=()
checked=0
while IFS= read -r -d '' file; do
    if is_exempt "$file" || is_build_product "$file"; then
        continue
    fi
    checked=$((checked + 1))
    first="$(head -n 2 -- "$file")"
    if [[ "$first" == '#!'* ]]; then
        line="$(sed -n 2p -- "$file")"
    else
        line="$(head -n 1 -- "$file")"
    fi
    [[ "$line" == *"SPDX-License-Identifier: "?* ]] || missing+=("${file#./}")
done < <(find . \( -path ./.git -o -path './build*' -o -path ./out -o -path ./.cache -o -path './obj-*' -o -path ./.pc \
    -o \( -path './debian/*' -type d ! -path ./debian/source ! -path ./debian/tests ! -path ./debian/patches \) \) \
    -prune -o -type f -print0)

if ((${#missing[@]})); then
    echo "files without an SPDX-License-Identifier line at the top:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    echo "add one (e.g. '# SPDX-License-Identifier: MIT'), or exempt the kind of file in $0" >&2
    exit 1
fi
echo "$checked source files, each with an SPDX line"
