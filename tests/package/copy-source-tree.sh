#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: copy-source-tree.sh SOURCE DEST
#
# Copies the source tree SOURCE into DEST (created) as a package build starts from
# it: what builds leave in a tree (see .gitignore), what a package build leaves
# in debian/ and the patch state of an unpacked 3.0 (quilt) package (.pc) stay
# behind.
set -euo pipefail
mkdir -p "$2"
tar -C "$1" --exclude=./.git --exclude='./build*' --exclude=./out --exclude=./.cache --exclude=./.pc \
    --exclude='./obj-*' --exclude=./debian/.debhelper --exclude=./debian/tmp --exclude=./debian/files \
    --exclude='./debian/*.substvars' --exclude='./debian/*debhelper*' \
    --exclude=./debian/libnalotalvenutils6 --exclude=./debian/libnalotalvenutils-dev \
    --exclude=./debian/nalotalven-uttype --exclude=./debian/nalotalven-data \
    --exclude=./debian/python3-nalotalvenutils -cf - . | tar -C "$2" -xf -
