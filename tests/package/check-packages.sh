#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from a copy of the source tree (dpkg-buildpackage -us
# -uc -b, the package's own test run included) as a buildd does, as an
# unprivileged user: run as root, it builds as nobody (setpriv) in a copy nobody
# owns, with HOME at a folder that does not exist and without CI in the
# environment, and falls back to building as root, saying so, where it cannot. A
# compiler warning in the build fails. It runs lintian on the packages and on the
# source package (an error fails), unpacks every package with dpkg-deb -x into one
# staging root, never installing anything on the machine, and there builds and
# runs a C consumer through pkg-config, the C++ consumer through find_package, and
# the packaged tool against the packaged declaration file. Then, as root, it runs the packages'
# autopkgtests (debian/tests) against the packages installed with dpkg -i in a
# throwaway mount namespace (tests/package/run-autopkgtests.sh): the machine itself
# stays as it was. Each step is announced as it starts (ctest -V shows them).
#
# Without dpkg-buildpackage, dh or lintian it exits 77 (skipped), unless CI is
# "true": there a missing tool is a failure.
#
# Settings come from the environment (tests/CMakeLists.txt sets them):
#   NALOUT_SOURCE_DIR   the source tree to package
#   NALOUT_WORK_DIR     scratch folder, emptied first and left behind for inspection
#   NALOUT_VERSION      the project version, the upstream part of the packages'
#   CC, CXX, CMAKE      compilers and cmake for the consumers
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

missing=()
for tool in dpkg-buildpackage dpkg-source dh lintian dpkg-deb dpkg-architecture pkg-config; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (Debian: dpkg-dev, debhelper, lintian, pkgconf)"
    [[ "${CI:-}" == true ]] && fail "CI needs every tool of the package test"
    exit 77
fi

here="$(cd "$(dirname "$0")" && pwd)"
consumers="$here/../install"
work="$NALOUT_WORK_DIR"
version="$NALOUT_VERSION"
# The packages' version, the top entry of debian/changelog: [EPOCH:]UPSTREAM-REVISION;
# the files are named without the epoch, and the library's file carries the
# upstream numbers alone (no pre-release's mark).
debian_version="$(dpkg-parsechangelog -l "$NALOUT_SOURCE_DIR/debian/changelog" -S Version)"
file_version="${debian_version#*:}"
library_version="${version%%~*}"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
rm -rf "$work"
mkdir -p "$work/src"

echo "== copy of the source tree"
tree="$work/src/nalotalvenutils-$version"
bash "$here/copy-source-tree.sh" "$NALOUT_SOURCE_DIR" "$tree"

# The build's user: nobody where root can switch to it and it may write the copy.
builder=(env)
builder_name="$(id -un)"
if ((EUID == 0)); then
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        chown -R nobody: "$work/src"
        switch=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
        if "${switch[@]}" test -w "$tree" -a -w "$work/src"; then
            # HOME and CI as on a buildd: nothing may write to a home, and the
            # tests that need root skip as they do there.
            builder=("${switch[@]}" env -u CI HOME=/nonexistent)
            builder_name=nobody
        else
            chown -R 0:0 "$work/src"
            echo "(building as root: nobody may not write to $work/src, a path it cannot reach)"
        fi
    else
        echo "(building as root: no setpriv or no user nobody to build as)"
    fi
fi

echo "== dpkg-buildpackage -us -uc -b in $tree as $builder_name (about two minutes: it builds and runs the test suite)"
# Each debhelper step as it starts, with the seconds since the build began; the
# whole output goes to the log.
start=$SECONDS
status=0
(cd "$tree" && "${builder[@]}" DEB_BUILD_OPTIONS="parallel=4 ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b) 2>&1 |
    tee "$work/build.log" | while IFS= read -r line; do
    case "$line" in
    "   dh_"* | "   debian/rules "*) printf '   [%3ds] %s\n' $((SECONDS - start)) "${line#   }" ;;
    "100% tests passed"* | *"tests failed out of"*) printf '   [%3ds] package build tests: %s\n' $((SECONDS - start)) "$line" ;;
    esac
done || status=$?
((status == 0)) || { tail -n 60 "$work/build.log" >&2; fail "dpkg-buildpackage failed (log: $work/build.log)"; }
changes="$work/src/nalotalvenutils_${file_version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
[[ -f "$changes" ]] || fail "no $changes"

# The compilers' and the linker's warnings ("FILE:LINE:COLUMN: warning: ..."); the
# test suite's output in the log starts with the test's number and holds the
# tool's own "warning:" lines, which do not count.
warnings="$(grep -E '^([^ :]+:[0-9]+:[0-9]+|cc1|cc1plus|[^ ]*/ld|ld): warning: ' "$work/build.log" || true)"
[[ -z "$warnings" ]] || fail "the package build warns (log: $work/build.log):"$'\n'"$warnings"

# package | a file it must hold (usr/lib/MULTIARCH spelt out; UNITS is where
# debhelper puts systemd units: lib/systemd/system up to Debian 12, then
# usr/lib/systemd/system)
while IFS='|' read -r package file; do
    deb="$(ls "$work/src/${package}_${file_version}_"*.deb 2>/dev/null)" || fail "package $package not built"
    file="${file//MULTIARCH/$multiarch}"
    places=("./$file")
    [[ "$file" != UNITS/* ]] || places=("./lib/systemd/system/${file#UNITS/}" "./usr/lib/systemd/system/${file#UNITS/}")
    dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -qxF "${places[@]/#/-e}" ||
        fail "$package does not hold ${places[*]#.}"
done <<'EOF'
libnalotalvenutils6|usr/lib/MULTIARCH/libnalotalvenutils.so.6
libnalotalvenutils6|usr/share/doc/libnalotalvenutils6/README.md.gz
libnalotalvenutils6|usr/share/doc/libnalotalvenutils6/NEWS.gz
libnalotalvenutils-dev|usr/lib/MULTIARCH/libnalotalvenutils.so
libnalotalvenutils-dev|usr/lib/MULTIARCH/pkgconfig/nalotalvenutils.pc
libnalotalvenutils-dev|usr/lib/MULTIARCH/cmake/nalotalvenutils/nalotalvenutilsConfig.cmake
libnalotalvenutils-dev|usr/include/nalotalvenutils/NALOUTTypeGetExts.h
libnalotalvenutils-dev|usr/share/man/man3/NALOUTTypeGetExts.3.gz
nalotalven-uttype|usr/bin/nalotalven-uttype
nalotalven-uttype|usr/share/man/man1/nalotalven-uttype.1.gz
nalotalven-uttype|usr/share/bash-completion/completions/nalotalven-uttype
nalotalven-uttype|UNITS/nalotalven-uttype-compile.path
nalotalven-uttype|UNITS/nalotalven-uttype-compile.service
nalotalven-data|usr/nalo/share/nalotalven/uttype.xml
nalotalven-data|usr/nalo/share/nalotalven/uttype.d/
python3-nalotalvenutils|usr/lib/python3/dist-packages/nalotalven/__init__.py
python3-nalotalvenutils|usr/lib/python3/dist-packages/nalotalven/py.typed
EOF

# The library reads its default file from the data package of its own version or
# a later one (a later library, libnalotalvenutils7 among them, may be installed
# beside it), and recommends the tool, which alone compiles the system database.
library_deb="$(ls "$work/src/libnalotalvenutils6_${file_version}_"*.deb)"
depends="$(dpkg-deb -f "$library_deb" Depends)"
[[ ", $depends," == *", nalotalven-data (>= $debian_version),"* ]] ||
    fail "libnalotalvenutils6 depends on '$depends', not on nalotalven-data (>= $debian_version)"
recommends="$(dpkg-deb -f "$library_deb" Recommends)"
[[ ", $recommends," == *", nalotalven-uttype,"* ]] ||
    fail "libnalotalvenutils6 recommends '$recommends', not nalotalven-uttype"
# The maintainer scripts enable the path unit, systemd running or not, and start
# it where systemd runs (the autopkgtest systemd-units sees it enabled).
mkdir -p "$work/control/nalotalven-uttype"
dpkg-deb -e "$work/src/nalotalven-uttype_${file_version}_"*.deb "$work/control/nalotalven-uttype"
grep -q "deb-systemd-helper enable 'nalotalven-uttype-compile.path'" "$work/control/nalotalven-uttype/postinst" ||
    fail "nalotalven-uttype's postinst does not enable nalotalven-uttype-compile.path"

echo "== lintian"
status=0
lintian --fail-on error --pedantic -I --show-overrides "$changes" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
((status == 0)) || fail "lintian reports errors (exit status $status)"

echo "== lintian on the source package (debian/tests among it)"
# A fresh copy: the package build's tree holds what the build left there.
# A 3.0 (quilt) source package: the upstream tarball beside the tree.
bash "$here/copy-source-tree.sh" "$NALOUT_SOURCE_DIR" "$work/source/nalotalvenutils-$version"
bash "$here/make-orig-tarball.sh" "$NALOUT_SOURCE_DIR" "$work/source" >/dev/null
(cd "$work/source" && dpkg-source -b "nalotalvenutils-$version") >"$work/source.log" 2>&1 ||
    { cat "$work/source.log" >&2; fail "dpkg-source -b failed"; }
status=0
lintian --fail-on error --pedantic -I --show-overrides "$work/source/nalotalvenutils_$file_version.dsc" \
    >"$work/lintian-source.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian-source.log" || true
((status == 0)) || fail "lintian reports errors on the source package (exit status $status)"

echo "== dpkg-deb -x into one staging root"
root="$work/root"
mkdir -p "$root"
for deb in "$work"/src/*.deb; do
    dpkg-deb -x "$deb" "$root"
done
lib="$root/usr/lib/$multiarch"
data="$root/usr/nalo/share/nalotalven/uttype.xml"
cmp -s "$NALOUT_SOURCE_DIR/data/uttype.xml" "$data" || fail "the declaration file is not at $data"
[[ -d "$root/usr/nalo/share/nalotalven/uttype.d" && -z "$(ls -A "$root/usr/nalo/share/nalotalven/uttype.d")" ]] ||
    fail "the drop-in directory is missing or not empty"
# Every manual page of the tree is in a package, an alias page as a link to its page.
for page in "$NALOUT_SOURCE_DIR"/man/*.[1-9]; do
    [[ -e "$page" ]] || continue
    shipped="$root/usr/share/man/man${page##*.}/$(basename "$page").gz"
    [[ -e "$shipped" ]] || fail "manual page $(basename "$page") is in no package"
done
export LD_LIBRARY_PATH="$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

echo "== C consumer through pkg-config"
# Only the staged .pc files; the sysroot maps the paths they name into the root.
read -r -a pcflags <<<"$(PKG_CONFIG_LIBDIR="$lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root" \
    pkg-config --cflags --libs nalotalvenutils)"
echo "pkg-config: ${pcflags[*]}"
"$CC" -std=c99 -Wall -Wextra -Werror -pedantic "$consumers/consumer-c/main.c" "${pcflags[@]}" -o "$work/consumer-c" ||
    fail "C consumer does not build"
out="$("$work/consumer-c")" || fail "C consumer failed"
[[ "$out" == "$version" ]] || fail "C consumer printed '$out', expected '$version'"

echo "== C++ consumer through find_package"
"$CMAKE" -S "$consumers/consumer-cxx" -B "$work/consumer-cxx" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER="$CXX" >"$work/consumer-cxx.log" ||
    { cat "$work/consumer-cxx.log" >&2; fail "C++ consumer does not configure"; }
found="$(sed -n 's/^nalotalvenutils_DIR:PATH=//p' "$work/consumer-cxx/CMakeCache.txt")"
[[ "$found" == "$lib/cmake/nalotalvenutils" ]] || fail "find_package used '$found', not the staged package"
"$CMAKE" --build "$work/consumer-cxx" >>"$work/consumer-cxx.log" ||
    { cat "$work/consumer-cxx.log" >&2; fail "C++ consumer does not build"; }
out="$("$work/consumer-cxx/consumer" "$data" public.jpeg)" || fail "C++ consumer failed"
[[ "$out" == $'JPEG image\njpg jpeg jpe jfif' ]] || fail "C++ consumer printed:"$'\n'"$out"

echo "== the packaged tool"
tool="$root/usr/bin/nalotalven-uttype"
resolved="$(ldd "$tool" | awk '$1 == "libnalotalvenutils.so.6" { print $3 }')"
[[ "$(realpath "$resolved")" == "$(realpath "$lib/libnalotalvenutils.so.$library_version")" ]] ||
    fail "the tool loads '$resolved', not the packaged library"
# command and operands | expected output
while IFS='|' read -r command expected; do
    read -r -a words <<<"$command"
    out="$("$tool" --file "$data" "${words[@]}")" || fail "nalotalven-uttype $command failed"
    [[ "$out" == "$expected" ]] || fail "nalotalven-uttype $command printed '$out', expected '$expected'"
done <<'EOF'
exts public.jpeg|jpg jpeg jpe jfif
desc public.heif-standard|HEIF image
EOF
"$tool" --file "$data" conforms public.jpeg public.image || fail "nalotalven-uttype conforms public.jpeg public.image"
out="$("$tool" --version)" || fail "nalotalven-uttype --version failed"
[[ "$out" == *"$version"* ]] || fail "nalotalven-uttype --version printed '$out'"

echo "== the autopkgtests (debian/tests) against the packages installed with dpkg -i in a throwaway mount namespace"
debs=()
for package in libnalotalvenutils6 libnalotalvenutils-dev nalotalven-uttype nalotalven-data; do
    debs+=("$(ls "$work/src/${package}_${file_version}_"*.deb)")
done
status=0
bash "$here/run-autopkgtests.sh" "$tree" "$work/autopkgtest" "${debs[@]}" || status=$?
if ((status == 77)); then
    echo "(the autopkgtests were not run: they need root for the mount namespace)"
elif ((status != 0)); then
    fail "the autopkgtests failed (logs: $work/autopkgtest)"
fi

echo "packages OK"
