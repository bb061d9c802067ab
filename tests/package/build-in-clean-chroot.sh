#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: build-in-clean-chroot.sh OUT [SUITE]
#
# Builds the Debian packages as a buildd does: in a fresh chroot of Debian SUITE
# (default: bookworm) holding only the essential packages, build-essential and
# the Build-Depends (apt-get build-dep, without Recommends), as the unprivileged
# user nobody with HOME at a folder that does not exist, the test suite
# included. mmdebstrap (Debian: mmdebstrap) makes the chroot from the machine's
# apt sources, run as root; the chroot is thrown away afterwards. OUT receives
# the build's log (build.log, its exit status on the last line) and what the
# build left in its folder (the .deb, .changes and .buildinfo files, and the
# tree). Not part of the test suite: it needs the Debian archive and a few
# minutes.
set -euo pipefail

if (($# < 1 || $# > 2)); then
    echo "usage: $0 OUT [SUITE]" >&2
    exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../.." && pwd)"
out="$(realpath -m "$1")"
suite="${2:-bookworm}"
command -v mmdebstrap >/dev/null || { echo "missing: mmdebstrap (Debian: mmdebstrap)" >&2; exit 1; }
((EUID == 0)) || { echo "$0: run it as root (mmdebstrap's root mode)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
# The tree as a package build starts from it, without build folders.
bash "$here/copy-source-tree.sh" "$top" "$out/source/nalotalvenutils"

echo "== mmdebstrap --variant=buildd $suite, then the build as nobody (log: $out/build.log)"
mmdebstrap --variant=buildd \
    --customize-hook='mkdir "$1/build"' \
    --customize-hook="copy-in $out/source/nalotalvenutils /build" \
    --customize-hook='chroot "$1" apt-get build-dep -y --no-install-recommends /build/nalotalvenutils' \
    --customize-hook='chroot "$1" chown -R nobody: /build' \
    --customize-hook='status=0; chroot "$1" setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env HOME=/nonexistent sh -c "cd /build/nalotalvenutils && dpkg-buildpackage -us -uc -b" \
        >"'"$out"'/build.log" 2>&1 || status=$?; echo "dpkg-buildpackage exit status $status" >>"'"$out"'/build.log"' \
    --customize-hook="sync-out /build $out/build" \
    "$suite" /dev/null >"$out/mmdebstrap.log" 2>&1 ||
    { tail -n 20 "$out/mmdebstrap.log" >&2; echo "FAIL: mmdebstrap failed (log: $out/mmdebstrap.log)" >&2; exit 1; }

grep -E 'tests passed|tests failed out of' "$out/build.log" || true
tail -n 1 "$out/build.log"
[[ "$(tail -n 1 "$out/build.log")" == "dpkg-buildpackage exit status 0" ]] ||
    { echo "FAIL: the package build failed (log: $out/build.log)" >&2; exit 1; }
ls "$out/build"/*.deb
