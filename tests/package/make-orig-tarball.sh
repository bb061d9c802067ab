#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: make-orig-tarball.sh SOURCE DIR
#
# Makes the upstream tarball a 3.0 (quilt) source package is built from:
# DIR/nalotalvenutils_UPSTREAM.orig.tar.xz, whose one folder
# nalotalvenutils-UPSTREAM/ holds the source tree SOURCE as copy-source-tree.sh
# copies it, without debian/. UPSTREAM is the upstream part of the version of
# debian/changelog's top entry (which configuring holds to CMakeLists.txt's).
# The same tree gives the same tarball: names sorted, owner root, times those of
# the changelog's top entry. Prints the tarball's path.
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 SOURCE DIR" >&2
    exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
source="$(realpath "$1")"
dir="$(realpath -m "$2")"
version="$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)"
upstream="${version#*:}"
[[ "$upstream" != *-* ]] || upstream="${upstream%-*}"
timestamp="$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)"

work="$(mktemp -d "${TMPDIR:-/tmp}/nalout-orig.XXXXXX")"
trap 'rm -rf "$work"' EXIT
bash "$here/copy-source-tree.sh" "$source" "$work/nalotalvenutils-$upstream"
rm -rf "$work/nalotalvenutils-$upstream/debian"
mkdir -p "$dir"
tarball="$dir/nalotalvenutils_$upstream.orig.tar.xz"
tar -C "$work" --sort=name --mtime="@$timestamp" --owner=0 --group=0 --numeric-owner --mode=go-w \
    --format=gnu -cf - "nalotalvenutils-$upstream" | xz -6 -T1 >"$tarball"
echo "$tarball"
