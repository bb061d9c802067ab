#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-version.sh SOURCE_DIR BUILD_DIR LIBRARY TOOL|-
#
# Fails, naming each place and what it says, unless every place that carries the
# project version carries the same one: the top entry of debian/changelog (its
# upstream part: the epoch and the Debian revision after the last hyphen taken
# off), the tool's --version, NALOUTVersion.h, the pkg-config file, the CMake
# package's version file, and the library's file name (which carries the numbers
# without a pre-release's mark such as "~rc1"). The library's SONAME must be
# libnalotalvenutils.so.MAJOR, and debian/control's library package and debian/'s
# symbols file must carry the same MAJOR. A tree without debian/changelog has the
# others agree with each other.
set -euo pipefail

if [[ $# -ne 4 ]]; then
    echo "usage: $0 SOURCE_DIR BUILD_DIR LIBRARY TOOL|-" >&2
    exit 2
fi
source_dir=$1
build_dir=$2
library=$3
tool=$4

places=()
versions=()
# found PLACE VERSION: one more place and what it says ("" when nothing was found).
found() {
    places+=("$1")
    versions+=("$2")
}

changelog="$source_dir/debian/changelog"
if [[ -f "$changelog" ]]; then
    debian_version="$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")"
    upstream="${debian_version#*:}"
    [[ "$upstream" != *-* ]] || upstream="${upstream%-*}"
    found "debian/changelog (top entry ${debian_version:-?})" "$upstream"
fi
if [[ "$tool" != - ]]; then
    found "$(basename "$tool") --version" "$("$tool" --version | sed -n 's/^nalotalven-uttype //p')"
fi
found "NALOUTVersion.h (NALOUT_VERSION_STRING)" \
    "$(sed -n 's/^#define NALOUT_VERSION_STRING "\(.*\)"$/\1/p' "$build_dir/include/NALOUTVersion.h")"
found "nalotalvenutils.pc (Version:)" "$(sed -n 's/^Version: //p' "$build_dir/nalotalvenutils.pc")"
found "nalotalvenutilsConfigVersion.cmake (PACKAGE_VERSION)" \
    "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/nalotalvenutilsConfigVersion.cmake")"
real_library="$(basename "$(realpath "$library")")"
found "the library's file name ($real_library)" "${real_library#libnalotalvenutils.so.}"
# The file name's version has no pre-release's mark.
file_name_place=$((${#places[@]} - 1))

version=${versions[0]}
failed=0
for i in "${!places[@]}"; do
    if [[ -z "${versions[i]}" ]]; then
        echo "FAIL: ${places[i]}: no version found" >&2
        failed=1
    elif ((i == file_name_place)) && [[ "${versions[i]}" == "${version%%~*}" ]]; then
        continue
    elif [[ "${versions[i]}" != "$version" ]]; then
        echo "FAIL: ${places[i]} says ${versions[i]}, ${places[0]} says $version" >&2
        failed=1
    fi
done

major=${version%%.*}
soname="$(readelf -dW "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')"
if [[ "$soname" != "libnalotalvenutils.so.$major" ]]; then
    echo "FAIL: the library's SONAME is '$soname', not libnalotalvenutils.so.$major for version $version" >&2
    failed=1
fi
if [[ -f "$source_dir/debian/control" ]]; then
    packages="$(sed -n 's/^Package: \(libnalotalvenutils[0-9][0-9]*\)$/\1/p' "$source_dir/debian/control")"
    if [[ "$packages" != "libnalotalvenutils$major" ]]; then
        echo "FAIL: debian/control's library package is '$packages', not libnalotalvenutils$major" >&2
        failed=1
    fi
    if [[ ! -f "$source_dir/debian/libnalotalvenutils$major.symbols" ]]; then
        echo "FAIL: no debian/libnalotalvenutils$major.symbols for version $version" >&2
        failed=1
    fi
fi
((failed == 0)) || exit 1
echo "version $version in all ${#places[@]} places, SONAME $soname:"
printf '    %s\n' "${places[@]}"
