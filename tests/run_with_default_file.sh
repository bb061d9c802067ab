#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: run_with_default_file.sh FIXTURE|- COMMAND [ARG...]
#
# Runs COMMAND with the library's default type declaration file,
# /usr/nalo/share/nalotalven/uttype.xml, replaced by a copy of FIXTURE, or absent
# when FIXTURE is "-", and the platform's MIME package directories, which the
# library's system sources also read, hidden behind empty ones. COMMAND sees NALOUT_DEFAULT_FILE set to FIXTURE (empty for
# "-"), so that it can tell that it runs in such a place.
#
# Nothing outside COMMAND's view changes. It runs in a private mount namespace:
# - if /usr/nalo exists, a tmpfs is mounted over it;
# - otherwise /usr is overlaid with a tmpfs-backed upper layer, so that /usr/nalo
#   can be created without touching the real /usr, while everything else in /usr
#   (the C and C++ run-time libraries among it) stays visible.
# The mounts vanish with the namespace. The only trace on the host is an empty
# scratch directory under ${TMPDIR:-/tmp}, removed on exit.
#
# Making the namespace needs root (CAP_SYS_ADMIN). Without it, or if a mount is
# refused, the script prints why and exits 77, which CTest reports as skipped.
set -eu

skip=77
if [ $# -lt 2 ]; then
    echo "usage: $0 FIXTURE|- COMMAND [ARG...]" >&2
    exit 2
fi
fixture=$1
shift

if [ "${NALOUT_DEFAULT_FILE_NAMESPACE:-}" = "" ]; then
    if [ "$fixture" != "-" ] && [ ! -f "$fixture" ]; then
        echo "$0: no such fixture: $fixture" >&2
        exit 2
    fi
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "SKIPPED: cannot make a private mount namespace (needs root or CAP_SYS_ADMIN)"
        exit $skip
    fi
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/nalout-default-file.XXXXXX")
    trap 'rmdir "$scratch"' EXIT
    status=0
    NALOUT_DEFAULT_FILE_NAMESPACE=$scratch unshare --mount --propagation private -- sh "$0" "$fixture" "$@" ||
        status=$?
    exit $status
fi

# Inside the namespace.
scratch=$NALOUT_DEFAULT_FILE_NAMESPACE
unset NALOUT_DEFAULT_FILE_NAMESPACE
refuse() {
    echo "SKIPPED: $1"
    exit $skip
}
if [ -d /usr/nalo ]; then
    mount -t tmpfs nalout-default-file /usr/nalo || refuse "cannot mount a tmpfs on /usr/nalo"
else
    mount -t tmpfs nalout-default-file "$scratch" || refuse "cannot mount a tmpfs on $scratch"
    mkdir "$scratch/upper" "$scratch/work"
    mount -t overlay nalout-default-file -o "lowerdir=/usr,upperdir=$scratch/upper,workdir=$scratch/work" /usr ||
        refuse "cannot overlay /usr"
fi
mkdir -p /usr/nalo/share/nalotalven
for packages in /usr/share/mime/packages /usr/local/share/mime/packages; do
    if [ -d "$packages" ]; then
        mount -t tmpfs nalout-default-file "$packages" || refuse "cannot mount a tmpfs on $packages"
    fi
done
if [ "$fixture" = "-" ]; then
    NALOUT_DEFAULT_FILE=
else
    cp "$fixture" /usr/nalo/share/nalotalven/uttype.xml
    NALOUT_DEFAULT_FILE=$fixture
fi
export NALOUT_DEFAULT_FILE
exec "$@"
