#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built tree into a staging folder (DESTDIR), checks what landed where,
# then builds and runs two consumers against the staged tree only: a C program through
# pkg-config and a C++ program through the CMake package.
#
# Then the same for a distribution's layout: the project configured once more in a
# scratch folder with prefix /usr and a multiarch lib dir, built, staged and checked
# alike; there the declaration file must still land at the library's fixed path.
#
# Settings come from the environment (tests/CMakeLists.txt sets them):
#   NALOUT_BUILD_DIR      the build tree to install
#   NALOUT_SOURCE_DIR     the source tree (headers and data file to compare with)
#   NALOUT_WORK_DIR       scratch folder, emptied first and left behind for inspection
#   NALOUT_PREFIX, NALOUT_LIBDIR, NALOUT_INCLUDEDIR, NALOUT_DATA_DIR, NALOUT_BINDIR,
#   NALOUT_MANDIR
#                         the absolute install directories of the build
#   NALOUT_VERSION        the project version (a pre-release's with its mark, "6.2.0~rc1")
#   NALOUT_TOOL           the tool's file name, empty when it is not built
#   NALOUT_SANITIZE       the build's sanitizers (consumers must use them too)
#   NALOUT_BUILD_TYPE     the build's configuration, for the second build
#   CC, CXX, CMAKE        compilers and cmake of the build
set -euo pipefail
# The builds here are builds of their own: a surrounding make's jobserver (the
# package build's, which runs the tests) is not handed down to them.
unset MAKEFLAGS MFLAGS

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

here="$(cd "$(dirname "$0")" && pwd)"
work="$NALOUT_WORK_DIR"
rm -rf "$work"
mkdir -p "$work"
major="${NALOUT_VERSION%%.*}"
# The library's file name carries the numbers alone.
file_version="${NALOUT_VERSION%%~*}"

sanitize=()
if [[ -n "$NALOUT_SANITIZE" ]]; then
    sanitize=("-fsanitize=$NALOUT_SANITIZE")
fi

# on_loader_path DIR: whether the dynamic loader searches DIR without being told.
on_loader_path() {
    local dir want
    want="$(realpath -m "$1")"
    while read -r dir; do
        [[ "$(realpath -m "$dir")" == "$want" ]] && return 0
    done < <("$(command -v ldconfig || echo /sbin/ldconfig)" -v -N -X 2>/dev/null | sed -n 's/^\([^[:space:]][^:]*\):.*/\1/p')
    return 1
}

# check_layout NAME BUILD_DIR PREFIX LIBDIR INCLUDEDIR DATA_DIR BINDIR MANDIR
# Installs BUILD_DIR into $work/NAME/stage and checks it; the directories are the
# absolute ones the build was configured with.
check_layout() {
    local name="$1" build="$2" prefix="$3" libdir="$4" includedir="$5" datadir="$6" bindir="$7" mandir="$8"
    local dir="$work/$name"
    local stage="$dir/stage"
    mkdir -p "$dir"

    echo "== [$name] DESTDIR=$stage cmake --install $build"
    DESTDIR="$stage" "$CMAKE" --install "$build" >"$dir/install.log" ||
        { cat "$dir/install.log" >&2; fail "cmake --install failed"; }

    local lib="$stage$libdir"
    local inc="$stage$includedir/nalotalvenutils"
    local data="$stage$datadir/uttype.xml"
    local dropin="$stage$datadir/uttype.d"
    local cmakedir="$lib/cmake/nalotalvenutils"

    echo "== [$name] installed files"
    local real="$lib/libnalotalvenutils.so.$file_version"
    [[ -f "$real" && ! -L "$real" ]] || fail "missing library $real"
    # Each link must point at the next more specific name, relatively, inside the lib dir.
    local link target
    while read -r link target; do
        [[ -L "$lib/$link" ]] || fail "$lib/$link is not a symbolic link"
        [[ "$(readlink "$lib/$link")" == "$target" ]] ||
            fail "$lib/$link points to $(readlink "$lib/$link"), expected $target"
    done <<EOF
libnalotalvenutils.so.$major libnalotalvenutils.so.$file_version
libnalotalvenutils.so libnalotalvenutils.so.$major
EOF
    local soname
    soname="$(objdump -p "$real" | awk '$1 == "SONAME" { print $2 }')"
    [[ "$soname" == "libnalotalvenutils.so.$major" ]] || fail "SONAME is '$soname'"

    local header
    for header in "$NALOUT_SOURCE_DIR"/include/*.h "$build/include/NALOUTVersion.h"; do
        cmp -s "$header" "$inc/$(basename "$header")" || fail "header $(basename "$header") not installed as built"
    done
    cmp -s "$NALOUT_SOURCE_DIR/data/uttype.xml" "$data" || fail "declaration file not installed at $data"
    [[ -d "$dropin" ]] || fail "drop-in directory $dropin not installed"
    [[ -z "$(ls -A "$dropin")" ]] || fail "drop-in directory $dropin is not empty"
    local page section
    for page in "$NALOUT_SOURCE_DIR"/man/*.[1-9]; do
        [[ -e "$page" ]] || continue
        section="${page##*.}"
        [[ "$section" != 1 || -n "$NALOUT_TOOL" ]] || continue
        cmp -s "$page" "$stage$mandir/man$section/$(basename "$page")" ||
            fail "manual page $(basename "$page") not installed in $mandir/man$section"
    done

    local file
    for file in "$lib/pkgconfig/nalotalvenutils.pc" "$cmakedir/nalotalvenutilsConfig.cmake" \
        "$cmakedir/nalotalvenutilsConfigVersion.cmake" "$cmakedir/nalotalvenutilsTargets.cmake"; do
        [[ -f "$file" ]] || fail "missing $file"
    done
    # The files consumers read must not send them back into the build or source tree.
    if grep -rlF -e "$build" -e "$NALOUT_SOURCE_DIR" "$lib/pkgconfig" "$cmakedir"; then
        fail "installed package files name the build or source tree"
    fi
    # libxml2 stays inside the library: a consumer needs neither its headers nor its .pc.
    if grep -E '^(Requires|Libs|Cflags)' "$lib/pkgconfig/nalotalvenutils.pc" | grep -iE '^Requires|xml'; then
        fail "nalotalvenutils.pc names libxml2"
    fi

    if [[ -n "$NALOUT_TOOL" ]]; then
        local tool="$stage$bindir/$NALOUT_TOOL"
        [[ -x "$tool" ]] || fail "missing tool $tool"
        # The lib dir need not be on the loader's path: the tool must find the
        # library beside it by itself, also when the tree is staged or moved.
        # Only a build without install run paths (as Debian's) in a lib dir the
        # loader searches anyway may leave the finding to the loader.
        local runpath resolved
        runpath="$(objdump -p "$tool" | awk '$1 == "RUNPATH" || $1 == "RPATH" { print $2 }')"
        if [[ -n "$runpath" ]] || ! on_loader_path "$libdir"; then
            resolved="$(env -u LD_LIBRARY_PATH ldd "$tool" | awk -v so="libnalotalvenutils.so.$major" '$1 == so { print $3 }')"
            [[ -e "$resolved" && "$(realpath "$resolved")" == "$(realpath "$real")" ]] ||
                fail "installed tool loads '$resolved' instead of the installed library"
        fi
    fi

    echo "== [$name] C consumer through pkg-config"
    # The .pc names the real prefix; the sysroot maps its paths into the staging folder.
    local pcflags
    read -r -a pcflags <<<"$(PKG_CONFIG_PATH="$lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$stage" \
        pkg-config --cflags --libs nalotalvenutils)"
    echo "pkg-config: ${pcflags[*]}"
    [[ "$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --modversion nalotalvenutils)" == "$NALOUT_VERSION" ]] ||
        fail "pkg-config reports another version"
    "$CC" -std=c99 -Wall -Wextra -Werror -pedantic "${sanitize[@]}" "$here/consumer-c/main.c" "${pcflags[@]}" \
        -o "$dir/consumer-c" || fail "C consumer does not build"
    local out
    out="$(LD_LIBRARY_PATH="$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$dir/consumer-c")" || fail "C consumer failed"
    [[ "$out" == "$NALOUT_VERSION" ]] || fail "C consumer printed '$out', expected '$NALOUT_VERSION'"

    echo "== [$name] C++ consumer through find_package"
    "$CMAKE" -S "$here/consumer-cxx" -B "$dir/consumer-cxx" -DCMAKE_PREFIX_PATH="$stage$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_CXX_FLAGS="${sanitize[*]}" \
        >"$dir/consumer-cxx.log" || { cat "$dir/consumer-cxx.log" >&2; fail "C++ consumer does not configure"; }
    local found
    found="$(sed -n 's/^nalotalvenutils_DIR:PATH=//p' "$dir/consumer-cxx/CMakeCache.txt")"
    [[ "$found" == "$cmakedir" ]] || fail "find_package used '$found', not the staged package"
    "$CMAKE" --build "$dir/consumer-cxx" >>"$dir/consumer-cxx.log" ||
        { cat "$dir/consumer-cxx.log" >&2; fail "C++ consumer does not build"; }

    # type | description | extension collection (its own extensions, then those of the types below it)
    local type desc exts expected
    while IFS='|' read -r type desc exts; do
        out="$(LD_LIBRARY_PATH="$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$dir/consumer-cxx/consumer" "$data" "$type")" ||
            fail "C++ consumer failed for $type"
        expected="$desc"$'\n'"$exts"
        [[ "$out" == "$expected" ]] || fail "C++ consumer for $type printed:"$'\n'"$out"$'\n'"expected:"$'\n'"$expected"
    done <<'EOF'
public.jpeg|JPEG image|jpg jpeg jpe jfif
public.heif-standard|HEIF image|heif hif heic avif
EOF
}

check_layout build "$NALOUT_BUILD_DIR" "$NALOUT_PREFIX" "$NALOUT_LIBDIR" "$NALOUT_INCLUDEDIR" "$NALOUT_DATA_DIR" \
    "$NALOUT_BINDIR" "$NALOUT_MANDIR"

# A distribution's layout, with the default data directory.
multiarch="$("$CC" -print-multiarch 2>/dev/null || true)"
if [[ -z "$multiarch" ]] && command -v dpkg-architecture >/dev/null; then
    multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
fi
[[ -n "$multiarch" ]] || fail "cannot tell the multiarch triplet ($CC -print-multiarch, dpkg-architecture)"
fixed_data_dir=/usr/nalo/share/nalotalven
usr_build="$work/usr-multiarch/build"
echo "== [usr-multiarch] configure and build with prefix /usr, lib dir lib/$multiarch"
"$CMAKE" -S "$NALOUT_SOURCE_DIR" -B "$usr_build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" \
    -DCMAKE_BUILD_TYPE="$NALOUT_BUILD_TYPE" -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
    -DNALOUT_SANITIZE="$NALOUT_SANITIZE" -DNALOUT_BUILD_TOOLS="$([[ -n "$NALOUT_TOOL" ]] && echo ON || echo OFF)" \
    -DNALOUT_BUILD_TESTS=OFF -DNALOUT_BUILD_BENCH=OFF -DNALOUT_BUILD_FUZZ=OFF >"$work/usr-multiarch.log" 2>&1 ||
    { cat "$work/usr-multiarch.log" >&2; fail "prefix /usr does not configure"; }
"$CMAKE" --build "$usr_build" --parallel 4 >>"$work/usr-multiarch.log" 2>&1 ||
    { cat "$work/usr-multiarch.log" >&2; fail "prefix /usr does not build"; }
check_layout usr-multiarch "$usr_build" /usr "/usr/lib/$multiarch" /usr/include "$fixed_data_dir" /usr/bin \
    /usr/share/man

usr_stage="$work/usr-multiarch/stage"
# The default data directory is the one the library reads: its default file's path
# is compiled in.
grep -qF "$fixed_data_dir/uttype.xml" "$usr_stage/usr/lib/$multiarch/libnalotalvenutils.so.$file_version" ||
    fail "the library does not read its default file from $fixed_data_dir"
# Under /usr/nalo there is only the data; everything else follows the prefix.
listing="$(cd "$usr_stage/usr/nalo" && find . | LC_ALL=C sort)"
expected_listing="$(printf '%s\n' . ./share ./share/nalotalven ./share/nalotalven/uttype.d ./share/nalotalven/uttype.xml)"
[[ "$listing" == "$expected_listing" ]] || fail "unexpected files under /usr/nalo:"$'\n'"$listing"
if find "$usr_stage/usr/lib" -maxdepth 1 ! -type d | grep .; then
    fail "files installed outside the multiarch lib dir"
fi

echo "staged install OK"
