#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built tree into a staging folder (DESTDIR), checks what landed where,
# then builds and runs two consumers against the staged tree only: a C program through
# pkg-config and a C++ program through the CMake package.
#
# Settings come from the environment (tests/CMakeLists.txt sets them):
#   NALOUT_BUILD_DIR      the build tree to install
#   NALOUT_SOURCE_DIR     the source tree (headers and data file to compare with)
#   NALOUT_WORK_DIR       scratch folder, emptied first and left behind for inspection
#   NALOUT_PREFIX, NALOUT_LIBDIR, NALOUT_INCLUDEDIR, NALOUT_DATADIR, NALOUT_BINDIR
#                         the absolute install directories
#   NALOUT_VERSION        the project version
#   NALOUT_TOOL           the tool's file name, empty when it is not built
#   NALOUT_SANITIZE       the build's sanitizers (consumers must use them too)
#   CC, CXX, CMAKE        compilers and cmake of the build
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

here="$(cd "$(dirname "$0")" && pwd)"
work="$NALOUT_WORK_DIR"
stage="$work/stage"
rm -rf "$work"
mkdir -p "$work"

echo "== DESTDIR=$stage cmake --install $NALOUT_BUILD_DIR"
DESTDIR="$stage" "$CMAKE" --install "$NALOUT_BUILD_DIR" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }

lib="$stage$NALOUT_LIBDIR"
inc="$stage$NALOUT_INCLUDEDIR/nalotalvenutils"
data="$stage$NALOUT_DATADIR/nalotalven/uttype.xml"
cmakedir="$lib/cmake/nalotalvenutils"
major="${NALOUT_VERSION%%.*}"

echo "== installed files"
real="$lib/libnalotalvenutils.so.$NALOUT_VERSION"
[[ -f "$real" && ! -L "$real" ]] || fail "missing library $real"
# Each link must point at the next more specific name, relatively, inside the lib dir.
while read -r link target; do
    [[ -L "$lib/$link" ]] || fail "$lib/$link is not a symbolic link"
    [[ "$(readlink "$lib/$link")" == "$target" ]] ||
        fail "$lib/$link points to $(readlink "$lib/$link"), expected $target"
done <<EOF
libnalotalvenutils.so.$major libnalotalvenutils.so.$NALOUT_VERSION
libnalotalvenutils.so libnalotalvenutils.so.$major
EOF
soname="$(objdump -p "$real" | awk '$1 == "SONAME" { print $2 }')"
[[ "$soname" == "libnalotalvenutils.so.$major" ]] || fail "SONAME is '$soname'"

for header in "$NALOUT_SOURCE_DIR"/include/*.h "$NALOUT_BUILD_DIR/include/NALOUTVersion.h"; do
    cmp -s "$header" "$inc/$(basename "$header")" || fail "header $(basename "$header") not installed as built"
done
cmp -s "$NALOUT_SOURCE_DIR/data/uttype.xml" "$data" || fail "declaration file not installed at $data"

for file in "$lib/pkgconfig/nalotalvenutils.pc" "$cmakedir/nalotalvenutilsConfig.cmake" \
    "$cmakedir/nalotalvenutilsConfigVersion.cmake" "$cmakedir/nalotalvenutilsTargets.cmake"; do
    [[ -f "$file" ]] || fail "missing $file"
done
# The files consumers read must not send them back into the build or source tree.
if grep -rlF -e "$NALOUT_BUILD_DIR" -e "$NALOUT_SOURCE_DIR" "$lib/pkgconfig" "$cmakedir"; then
    fail "installed package files name the build or source tree"
fi

if [[ -n "$NALOUT_TOOL" ]]; then
    tool="$stage$NALOUT_BINDIR/$NALOUT_TOOL"
    [[ -x "$tool" ]] || fail "missing tool $tool"
    # The prefix's lib dir is not on the loader's path: the tool must find the
    # library beside it by itself, also when the tree is staged or moved.
    resolved="$(env -u LD_LIBRARY_PATH ldd "$tool" | awk -v so="libnalotalvenutils.so.$major" '$1 == so { print $3 }')"
    [[ -e "$resolved" && "$(realpath "$resolved")" == "$(realpath "$real")" ]] ||
        fail "installed tool loads '$resolved' instead of the installed library"
fi

sanitize=()
if [[ -n "$NALOUT_SANITIZE" ]]; then
    sanitize=("-fsanitize=$NALOUT_SANITIZE")
fi
export LD_LIBRARY_PATH="$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

echo "== C consumer through pkg-config"
# The .pc names the real prefix; the sysroot maps its paths into the staging folder.
export PKG_CONFIG_PATH="$lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$stage"
read -r -a pcflags <<<"$(pkg-config --cflags --libs nalotalvenutils)"
echo "pkg-config: ${pcflags[*]}"
[[ "$(pkg-config --modversion nalotalvenutils)" == "$NALOUT_VERSION" ]] || fail "pkg-config reports another version"
"$CC" -std=c99 -Wall -Wextra -Werror -pedantic "${sanitize[@]}" "$here/consumer-c/main.c" "${pcflags[@]}" \
    -o "$work/consumer-c" || fail "C consumer does not build"
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
out="$("$work/consumer-c")" || fail "C consumer failed"
[[ "$out" == "$NALOUT_VERSION" ]] || fail "C consumer printed '$out', expected '$NALOUT_VERSION'"

echo "== C++ consumer through find_package"
"$CMAKE" -S "$here/consumer-cxx" -B "$work/consumer-cxx" -DCMAKE_PREFIX_PATH="$stage$NALOUT_PREFIX" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_CXX_FLAGS="${sanitize[*]}" \
    >"$work/consumer-cxx.log" || { cat "$work/consumer-cxx.log" >&2; fail "C++ consumer does not configure"; }
found="$(sed -n 's/^nalotalvenutils_DIR:PATH=//p' "$work/consumer-cxx/CMakeCache.txt")"
[[ "$found" == "$cmakedir" ]] || fail "find_package used '$found', not the staged package"
"$CMAKE" --build "$work/consumer-cxx" >>"$work/consumer-cxx.log" ||
    { cat "$work/consumer-cxx.log" >&2; fail "C++ consumer does not build"; }

# type | description | extension collection (its own extensions, then those of the types below it)
while IFS='|' read -r type desc exts; do
    out="$("$work/consumer-cxx/consumer" "$data" "$type")" || fail "C++ consumer failed for $type"
    expected="$desc"$'\n'"$exts"
    [[ "$out" == "$expected" ]] || fail "C++ consumer for $type printed:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"
done <<'EOF'
public.jpeg|JPEG image|jpg jpeg jpe jfif
public.heif-standard|HEIF image|heif hif avif heic
EOF

echo "staged install OK"
