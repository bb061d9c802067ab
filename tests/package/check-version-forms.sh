#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every kind of version an upload carries configures, builds and reports the
# upstream version: a copy of the tree is given each version in turn, the way
# it is made (dch for the Debian revision, binary NMU, NMU, stable update and
# backport; project(VERSION) and NALOUT_PRERELEASE in CMakeLists.txt with dch -v
# for a new upstream version, a pre-release and a fourth number), and is then
# configured and built (library and tool). The tool's --version, the pkg-config
# file, find_package of the installed CMake package and the library's file name
# must tell the upstream version the case expects, every other place the same
# (check-version.sh), and dpkg-source must make a source package of it with its
# upstream tarball. A changelog whose upstream version is not the project's must
# fail to configure, saying why.
#
# Without dch, dpkg-source or dpkg-parsechangelog it exits 77 (skipped), unless
# CI is "true": there a missing tool is a failure.
#
# Settings come from the environment (tests/CMakeLists.txt sets them):
#   NALOUT_SOURCE_DIR   the source tree
#   NALOUT_WORK_DIR     scratch folder, emptied first and left behind for inspection
#   CC, CXX, CMAKE      compilers and cmake
set -euo pipefail
# A build of its own: a surrounding make's jobserver is not handed down to it.
unset MAKEFLAGS MFLAGS

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

missing=()
for tool in dch dpkg-source dpkg-parsechangelog pkg-config; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (Debian: devscripts, dpkg-dev, pkgconf)"
    [[ "${CI:-}" == true ]] && fail "CI needs every tool of the version test"
    exit 77
fi

here="$(cd "$(dirname "$0")" && pwd)"
work="$NALOUT_WORK_DIR"
cmake="${CMAKE:-cmake}"
rm -rf "$work"
mkdir -p "$work"
tree="$work/tree/nalotalvenutils"
build="$work/build"
bash "$here/copy-source-tree.sh" "$NALOUT_SOURCE_DIR" "$tree"
cp "$tree/CMakeLists.txt" "$work/CMakeLists.txt.orig"
cp "$tree/debian/changelog" "$work/changelog.orig"
# dch writes entries in this name; its own guesses (an NMU for a stranger, the
# tree's folder renamed after the version) are not wanted.
export DEBFULLNAME="Version Test" DEBEMAIL="version-test@example.org" DEBCHANGE_PRESERVE=yes
unset DEBCHANGE_AUTO_NMU

# project_version VERSION PRERELEASE: this version in the copy's CMakeLists.txt.
project_version() {
    sed -i -e "s/^    VERSION [0-9.]*$/    VERSION $1/" -e "s/^set(NALOUT_PRERELEASE \".*\")$/set(NALOUT_PRERELEASE \"$2\")/" \
        "$tree/CMakeLists.txt"
    grep -qx "    VERSION $1" "$tree/CMakeLists.txt" && grep -qxF "set(NALOUT_PRERELEASE \"$2\")" "$tree/CMakeLists.txt" ||
        fail "CMakeLists.txt has no 'VERSION X.Y.Z' line in project() or no set(NALOUT_PRERELEASE ...) line"
}

# prepare HOW: the copy as it is in the tree, then HOW done to it, words of
# "dch ARGS..." or "upstream VERSION PRERELEASE DCH-VERSION" (PRERELEASE "-" for
# none).
prepare() {
    cp "$work/CMakeLists.txt.orig" "$tree/CMakeLists.txt"
    cp "$work/changelog.orig" "$tree/debian/changelog"
    read -r -a words <<<"$1"
    if [[ "${words[0]}" == upstream ]]; then
        project_version "${words[1]}" "${words[2]#-}"
        words=(dch -v "${words[3]}")
    fi
    (cd "$tree" && "${words[@]}" --no-auto-nmu "Version test.") >"$work/dch.log" 2>&1 ||
        { cat "$work/dch.log" >&2; fail "${words[*]} failed"; }
}

configure() {
    "$cmake" -S "$tree" -B "$build" -DNALOUT_BUILD_TESTS=OFF -DNALOUT_BUILD_BENCH=OFF -DNALOUT_BUILD_PYTHON=OFF \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER="${CC:-cc}" -DCMAKE_CXX_COMPILER="${CXX:-c++}" -DCMAKE_INSTALL_PREFIX=/usr \
        >"$work/configure.log" 2>&1
}

echo "== the first build of the copy (library and tool)"
configure || { cat "$work/configure.log" >&2; fail "the copy does not configure"; }
"$cmake" --build "$build" -j 2 --target nalotalven-uttype >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log" >&2; fail "the copy does not build"; }

# case | how the version is made | the changelog's version it gives (an extended
# regular expression: dch names stable updates and backports after the Debian
# release it runs on) | the upstream version every place must report
cases=0
while IFS='|' read -r name how debian upstream; do
    [[ -n "$name" ]] || continue
    cases=$((cases + 1))
    echo "== $name: $how"
    prepare "$how"
    version="$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)"
    [[ "$version" =~ ^($debian)$ ]] || fail "$name: $how gave the version $version, not $debian"
    configure || { cat "$work/configure.log" >&2; fail "$name: version $version does not configure"; }
    "$cmake" --build "$build" -j 2 --target nalotalven-uttype >"$work/build.log" 2>&1 ||
        { tail -n 30 "$work/build.log" >&2; fail "$name: version $version does not build"; }
    reported="$("$build/tools/nalotalven-uttype" --version)"
    [[ "$reported" == "nalotalven-uttype $upstream" ]] ||
        fail "$name: version $version: the tool reports '$reported', not 'nalotalven-uttype $upstream'"
    library="$build/src/libnalotalvenutils.so.${upstream%%~*}"
    [[ -f "$library" && ! -L "$library" ]] || fail "$name: version $version: no library $library"
    bash "$NALOUT_SOURCE_DIR/tests/check-version.sh" "$tree" "$build" "$library" "$build/tools/nalotalven-uttype" \
        >"$work/check-version.log" 2>&1 || { cat "$work/check-version.log" >&2; fail "$name: version $version"; }

    # The installed .pc file and CMake package, as consumers read them.
    rm -rf "$work/stage"
    DESTDIR="$work/stage" "$cmake" --install "$build" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log" >&2; fail "$name: the install failed"; }
    libdir="$(dirname "$(find "$work/stage/usr" -name nalotalvenutils.pc -path '*/pkgconfig/*' | head -n 1)")/.."
    pc="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --modversion nalotalvenutils)"
    [[ "$pc" == "$upstream" ]] || fail "$name: version $version: pkg-config reports '$pc', not $upstream"
    mkdir -p "$work/find-package"
    cat >"$work/find-package/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(version_forms_consumer LANGUAGES NONE)
find_package(nalotalvenutils ${WANTED} REQUIRED CONFIG)
message(STATUS "nalotalvenutils_VERSION=${nalotalvenutils_VERSION}")
EOF
    rm -rf "$work/find-package/build"
    "$cmake" -S "$work/find-package" -B "$work/find-package/build" -DWANTED="${upstream%%.*}" \
        -Dnalotalvenutils_DIR="$libdir/cmake/nalotalvenutils" >"$work/find-package.log" 2>&1 ||
        { cat "$work/find-package.log" >&2; fail "$name: find_package(nalotalvenutils ${upstream%%.*}) failed"; }
    found="$(sed -n 's/^-- nalotalvenutils_VERSION=//p' "$work/find-package.log")"
    [[ "$found" == "$upstream" ]] || fail "$name: version $version: find_package reports '$found', not $upstream"

    # The source package: the upstream tarball the changelog's version names. A
    # binary NMU has none: the buildds build the binaries of the source package
    # as it is, with the entry added.
    if [[ "$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Binary-Only)" == yes ]]; then
        echo "$version: configured, built; the tool, pkg-config, find_package and the library's file name say" \
            "$upstream (a binary NMU: no source package)"
        continue
    fi
    rm -rf "$work/source"
    mkdir -p "$work/source"
    bash "$here/copy-source-tree.sh" "$tree" "$work/source/nalotalvenutils-$upstream"
    bash "$here/make-orig-tarball.sh" "$tree" "$work/source" >/dev/null
    (cd "$work/source" && dpkg-source -b "nalotalvenutils-$upstream") >"$work/source.log" 2>&1 ||
        { cat "$work/source.log" >&2; fail "$name: dpkg-source -b refuses version $version"; }
    [[ -f "$work/source/nalotalvenutils_${version#*:}.dsc" ]] || fail "$name: no nalotalvenutils_${version#*:}.dsc"
    echo "$version: configured, built; the tool, pkg-config, find_package and the library's file name say $upstream"
done <<'CASES'
revision|dch -v 6.1.0-2|6\.1\.0-2|6.1.0
binary NMU|dch --bin-nmu|6\.1\.0-1\+b1|6.1.0
NMU|dch --nmu|6\.1\.0-1\.1|6.1.0
stable update|dch --stable|6\.1\.0-1\+deb[0-9]+u1|6.1.0
backport|dch --bpo|6\.1\.0-1~bpo[0-9]+\+1|6.1.0
epoch|dch -v 1:6.1.0-2|1:6\.1\.0-2|6.1.0
upstream release|upstream 6.2.0 - 6.2.0-1|6\.2\.0-1|6.2.0
pre-release|upstream 6.2.0 ~rc1 6.2.0~rc1-1|6\.2\.0~rc1-1|6.2.0~rc1
fourth number|upstream 6.1.0.1 - 6.1.0.1-1|6\.1\.0\.1-1|6.1.0.1
CASES
((cases == 9)) || fail "read $cases cases, not 9"

# case | how | what configuring must say
while IFS='|' read -r name how message; do
    echo "== refused, $name: $how"
    prepare "$how"
    configure && fail "$name: version $(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version) configured"
    # CMake wraps its messages' lines.
    tr -s ' \n' '  ' <"$work/configure.log" | grep -qF "$message" ||
        { cat "$work/configure.log" >&2; fail "$name: configuring did not say '$message'"; }
    echo "refused: $message"
done <<'CASES'
a new upstream version in the changelog alone|dch -v 6.2.0-1|is of upstream version 6.2.0, but this tree is version 6.1.0
a native package's binary NMU|dch -v 6.1.0+b1|is of upstream version 6.1.0+b1, but this tree is version 6.1.0
CASES
echo "version forms OK"
