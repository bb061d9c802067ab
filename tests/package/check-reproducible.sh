#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages twice, from two copies of the source tree whose paths
# differ in length (dpkg-buildpackage -us -uc -b, both with the nocheck option: the
# test suite is package_debian's business), and requires the two builds' .deb
# files, the debug symbol packages included, to be identical byte for byte. A
# difference is shown as the differing packages' file lists and, for each differing
# ELF file, a comparison of its sections.
#
# Without dpkg-buildpackage or dh it exits 77 (skipped), unless CI is "true": there
# a missing tool is a failure.
#
# Settings come from the environment (tests/CMakeLists.txt sets them):
#   NALOUT_SOURCE_DIR   the source tree to package
#   NALOUT_WORK_DIR     scratch folder, emptied first and left behind for inspection
#   NALOUT_VERSION      the project version, which the packages carry
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

missing=()
for tool in dpkg-buildpackage dh dpkg-deb; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (Debian: dpkg-dev, debhelper)"
    [[ "${CI:-}" == true ]] && fail "CI needs every tool of the package test"
    exit 77
fi

here="$(cd "$(dirname "$0")" && pwd)"
work="$NALOUT_WORK_DIR"
version="$NALOUT_VERSION"
rm -rf "$work"
mkdir -p "$work"

# Two build folders, the second one's path 40 characters longer.
builds=(a "a-build-folder-whose-path-is-much-longer/b")
start=$SECONDS
for build in "${builds[@]}"; do
    tree="$work/$build/nalotalvenutils-$version"
    echo "== [$((SECONDS - start))s] dpkg-buildpackage -us -uc -b -Pnocheck in $tree (about half a minute)"
    bash "$here/copy-source-tree.sh" "$NALOUT_SOURCE_DIR" "$tree"
    (cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=4 ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b -Pnocheck) \
        >"$work/$build/build.log" 2>&1 ||
        { tail -n 60 "$work/$build/build.log" >&2; fail "dpkg-buildpackage failed (log: $work/$build/build.log)"; }
done

echo "== [$((SECONDS - start))s] comparing the .deb files of the two builds"
first="$work/${builds[0]}"
second="$work/${builds[1]}"
count=0
different=()
for deb in "$first"/*.deb; do
    name="$(basename "$deb")"
    [[ -f "$second/$name" ]] || fail "$name was built in $first only"
    count=$((count + 1))
    if cmp -s "$deb" "$second/$name"; then
        echo "identical: $name"
    else
        echo "DIFFERENT: $name"
        different+=("$name")
    fi
done
((count > 0)) || fail "no .deb file in $first"
built=("$second"/*.deb)
((${#built[@]} == count)) || fail "the builds made different sets of packages"

# sections ELF: each section's name and size.
sections() {
    readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] //p' | awk '{ print $1, $5 }'
}

for name in "${different[@]}"; do
    for side in first second; do
        mkdir -p "$work/diff/$side/$name"
        dpkg-deb -R "${!side}/$name" "$work/diff/$side/$name"
    done
    diff -r "$work/diff/first/$name" "$work/diff/second/$name" | sed 's/^/   /' || true
    while IFS= read -r file; do
        if [[ "$(head -c 4 "$work/diff/first/$name/$file" | od -An -c | tr -d ' ')" == 177ELF* ]]; then
            echo "   $file: sections whose size differs (name, size in hex):"
            diff <(sections "$work/diff/first/$name/$file") <(sections "$work/diff/second/$name/$file") |
                sed -n 's/^[<>]/      &/p' || true
        fi
    done < <(cd "$work/diff/first/$name" && find . -type f | while IFS= read -r f; do
        cmp -s "$f" "$work/diff/second/$name/$f" || echo "$f"
    done)
done
((${#different[@]} == 0)) || fail "the packages depend on the build folder's path: ${different[*]}"
echo "packages reproducible across build paths ($count .deb files)"
