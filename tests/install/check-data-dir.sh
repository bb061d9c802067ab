#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# NALOUT_DATA_DIR moves both ends: where the declaration file and the drop-in
# directory are installed, and where the library reads them. The library alone is
# configured in a scratch folder with a data directory and a prefix inside that
# folder, built, installed there (no DESTDIR, so the paths are real), and a C
# consumer built through the installed pkg-config file then asks the library's
# default file and the system's sources (a drop-in file added to the installed
# directory) for a type: the answers must come from the moved directory. Nothing
# outside the scratch folder is read or written.
#
# Settings come from the environment (tests/CMakeLists.txt sets them):
#   NALOUT_SOURCE_DIR   the source tree
#   NALOUT_WORK_DIR     scratch folder, emptied first and left behind for inspection
#   NALOUT_SANITIZE     the build's sanitizers (the consumer must use them too)
#   CC, CMAKE           compiler and cmake of the build
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

here="$(cd "$(dirname "$0")" && pwd)"
work="$NALOUT_WORK_DIR"
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
data="$work/moved data/nalotalven"
build="$work/build"
sanitize=()
if [[ -n "$NALOUT_SANITIZE" ]]; then
    sanitize=("-fsanitize=$NALOUT_SANITIZE")
fi

echo "== configure the library alone with NALOUT_DATA_DIR='$data' (a trailing slash is dropped)"
"$CMAKE" -S "$NALOUT_SOURCE_DIR" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" -DNALOUT_DATA_DIR="$data/" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$CC" -DNALOUT_SANITIZE="$NALOUT_SANITIZE" \
    -DNALOUT_BUILD_TOOLS=OFF -DNALOUT_BUILD_TESTS=OFF -DNALOUT_BUILD_BENCH=OFF -DNALOUT_BUILD_FUZZ=OFF \
    -DNALOUT_BUILD_PYTHON=OFF >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "does not configure"; }
echo "== build and install it into $prefix"
{ "$CMAKE" --build "$build" --parallel 4 && "$CMAKE" --install "$build"; } >>"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log" >&2; fail "does not build or install"; }

echo "== the data is installed in the moved directory, and nowhere else"
cmp -s "$NALOUT_SOURCE_DIR/data/uttype.xml" "$data/uttype.xml" || fail "no declaration file at $data/uttype.xml"
[[ -d "$data/uttype.d" ]] || fail "no drop-in directory at $data/uttype.d"
[[ ! -e "$prefix/nalo" && ! -e "$prefix/share/nalotalven" ]] || fail "data also installed under the prefix"
library="$(ls "$prefix"/lib*/libnalotalvenutils.so.*.*.*)"
# (An optimised build may store the default file's name in pieces: the consumer below
# shows that it is read.)
grep -qF "$data/uttype.d" "$library" || fail "$library does not name $data/uttype.d"
! grep -qF /usr/nalo/share/nalotalven "$library" || fail "$library still names /usr/nalo/share/nalotalven"

echo "== a C consumer of the installed library reads the moved directory"
cat >"$data/uttype.d/50-moved.xml" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>UTExportedTypeDeclarations</key>
	<array>
		<dict>
			<key>UTTypeIdentifier</key>
			<string>org.example.moved-image</string>
			<key>UTTypeConformsTo</key>
			<array>
				<string>public.jpeg</string>
			</array>
			<key>UTTypeTagSpecification</key>
			<dict>
				<key>public.filename-extension</key>
				<array>
					<string>moved</string>
				</array>
			</dict>
		</dict>
	</array>
</dict>
</plist>
PLIST
read -r -a pcflags <<<"$(PKG_CONFIG_LIBDIR="$(dirname "$library")/pkgconfig" pkg-config --cflags --libs nalotalvenutils)"
"$CC" -std=c99 -Wall -Wextra -Werror -pedantic "${sanitize[@]}" "$here/consumer-c/main.c" "${pcflags[@]}" \
    -Wl,-rpath,"$(dirname "$library")" -o "$work/consumer-c" || fail "C consumer does not build"
out="$("$work/consumer-c" public.jpeg)" || fail "C consumer failed"
expected="$(sed -n 's/^#define NALOUT_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/nalotalvenutils/NALOUTVersion.h")"
expected+=$'\n'"public.jpeg"$'\t'"jpg jpeg jpe jfif"$'\t'"jpg jpeg jpe jfif moved"
# The system sources start with the platform's MIME packages where they are
# installed: their types below public.jpeg (org.freedesktop.mime.*) follow the
# moved type's extension, which sorts first.
[[ "$out" == "$expected" || "$out" == "$expected "* ]] ||
    fail "C consumer printed:"$'\n'"$out"$'\n'"expected, perhaps with more extensions after it:"$'\n'"$expected"
echo "data directory OK"
