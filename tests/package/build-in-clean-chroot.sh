#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: build-in-clean-chroot.sh [-j JOBS] OUT [SUITE [ARCH]]
#
# Builds the packages as Debian's buildds do, and checks what an upload needs:
# debootstrap (Debian: debootstrap) makes a --variant=buildd chroot of Debian
# SUITE (default: bookworm) for ARCH (default: the machine's) from the mirror
# (default: http://deb.debian.org/debian), holding the essential packages and
# build-essential. Each build then runs in a throwaway overlay of that chroot
# holding its own build dependencies (apt-get build-dep, without Recommends), as
# the user nobody with HOME at a folder that does not exist, with no network
# (unshare -n), with JOBS jobs (default: 4; DEB_BUILD_OPTIONS=parallel=JOBS):
#
#   source   dpkg-buildpackage -S, from the tree and its upstream tarball
#            (make-orig-tarball.sh), with the Build-Depends;
#   arch     dpkg-source -x of that source package, then dpkg-buildpackage -B,
#            the test suite included, with the Build-Depends-Arch;
#   indep    the same with dpkg-buildpackage -A and the Build-Depends-Indep;
#   lintian  the suite's lintian on the source and every package (--pedantic,
#            info tags and overrides shown; an error fails);
#   again    both binary builds once more, without the test suite, from another
#            folder (a longer path), as another user, with another umask, time
#            zone and job count: every .deb, the debug symbols' included, must be
#            identical byte for byte.
#
# A 64-bit machine builds a 32-bit ARCH (i386) under a 32-bit personality
# (setarch linux32), as buildds do. Run as root; nothing is mounted outside a
# private mount namespace, and the chroot is removed at the end
# (NALOUT_KEEP_CHROOT=1 keeps it in OUT/chroot). OUT receives the logs
# (debootstrap.log, source.log, arch.log, indep.log, lintian.log, again-*.log),
# the source and binary packages (OUT/packages, OUT/again) and summary.txt: each
# step's result, the test counts, lintian's output, what dpkg-gensymbols -c4
# said and the reproducibility check. Downloaded packages are kept for the next
# run in NALOUT_CHROOT_CACHE (default: /var/tmp/nalotalven-chroot-cache).
#
# Where the chroot cannot be made (not root, no debootstrap, no mirror, an
# architecture this machine cannot run), it exits 77 (skipped), unless CI is
# "true": there that is a failure.
set -euo pipefail

usage() {
    echo "usage: $0 [-j JOBS] OUT [SUITE [ARCH]]" >&2
    exit 2
}
jobs=4
while getopts j: option; do
    case "$option" in
    j) jobs="$OPTARG" ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
(($# >= 1 && $# <= 3)) || usage
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "$0: -j takes a number of jobs, not '$jobs'" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../.." && pwd)"
out="$(realpath -m "$1")"
suite="${2:-bookworm}"
arch="${3:-$(dpkg --print-architecture)}"
mirror="${NALOUT_CHROOT_MIRROR:-http://deb.debian.org/debian}"
cache="${NALOUT_CHROOT_CACHE:-/var/tmp/nalotalven-chroot-cache}/$suite-$arch"

# cannot REASON: the chroot cannot be made here.
cannot() {
    echo "SKIPPED: $*"
    [[ "${CI:-}" != true ]] || { echo "FAIL: CI needs the chroot build ($suite $arch)" >&2; exit 1; }
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [[ -z "${NALOUT_CHROOT_NAMESPACE:-}" ]]; then
    ((EUID == 0)) || cannot "run it as root (debootstrap, chroot and mounts need root)"
    for tool in debootstrap unshare chroot dpkg-parsechangelog; do
        command -v "$tool" >/dev/null || cannot "missing: $tool (Debian: debootstrap, util-linux, coreutils, dpkg-dev)"
    done
    unshare --mount --propagation private true 2>/dev/null || cannot "cannot make a private mount namespace"
    # Everything mounted from here on vanishes with the namespace.
    exec env NALOUT_CHROOT_NAMESPACE=1 unshare --mount --propagation private -- \
        bash "$0" -j "$jobs" "$out" "$suite" "$arch"
fi
unset NALOUT_CHROOT_NAMESPACE

debian_version="$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)"
file_version="${debian_version#*:}"
upstream="${file_version%-*}"
[[ "$file_version" == *-* ]] || fail "debian/changelog's version $debian_version has no Debian revision (3.0 (quilt))"
personality=()
if [[ "$(dpkg-architecture -a"$arch" -qDEB_HOST_ARCH_BITS 2>/dev/null)" == 32 &&
    "$(dpkg-architecture -qDEB_HOST_ARCH_BITS)" == 64 ]]; then
    personality=(setarch linux32)
fi

rm -rf --one-file-system "$out"
mkdir -p "$out/packages" "$out/again" "$cache/debootstrap" "$cache/apt"
chroots="$out/chroot"
base="$chroots/base"
start=$SECONDS
# step TEXT: announces a step, with the seconds since the start.
step() {
    printf '== [%4ds] %s\n' $((SECONDS - start)) "$*"
}
summary() {
    echo "$*" | tee -a "$out/summary.txt"
}
# The overlays mounted, each with /proc and the machine's /dev under it: they are
# unmounted before anything is removed, and the removal never leaves the file
# system it starts on.
mounted=()
release() {
    umount -R "$1" 2>/dev/null || umount -R -l "$1" 2>/dev/null || true
}
cleanup() {
    local dir
    for dir in "${mounted[@]}"; do
        release "$dir"
    done
    [[ "${NALOUT_KEEP_CHROOT:-}" == 1 ]] || rm -rf --one-file-system "$chroots" 2>/dev/null || true
}
trap cleanup EXIT

step "debootstrap --variant=buildd --arch=$arch $suite from $mirror (log: $out/debootstrap.log)"
debootstrap --variant=buildd --arch="$arch" --cache-dir="$cache/debootstrap" "$suite" "$base" "$mirror" \
    >"$out/debootstrap.log" 2>&1 || {
    tail -n 5 "$out/debootstrap.log"
    cannot "debootstrap could not make a $suite $arch chroot (log: $out/debootstrap.log)"
}
cp /etc/resolv.conf "$base/etc/resolv.conf"
cat >"$base/etc/apt/apt.conf.d/90nalout-buildd" <<'EOF'
APT::Install-Recommends "false";
Acquire::Languages "none";
EOF
chroot "$base" apt-get update >>"$out/debootstrap.log" 2>&1 || fail "apt-get update failed in the chroot"

# The tree as a source package starts from it, and its upstream tarball.
bash "$here/copy-source-tree.sh" "$top" "$out/tree/nalotalvenutils-$upstream"
bash "$here/make-orig-tarball.sh" "$top" "$out/tree" >/dev/null

# overlay NAME: a fresh chroot in $chroots/NAME/root, over the base, with /proc
# and /dev; its path is left in root.
overlay() {
    local dir="$chroots/$1"
    mkdir -p "$dir/upper" "$dir/work" "$dir/root"
    mount -t overlay nalout-chroot -o "lowerdir=$base,upperdir=$dir/upper,workdir=$dir/work" "$dir/root"
    mounted+=("$dir/root")
    mount -t proc proc "$dir/root/proc"
    mount --rbind /dev "$dir/root/dev"
    mount --make-rslave "$dir/root/dev"
    mkdir -p "$dir/root/build"
    root="$dir/root"
}

# install_build_deps ROOT DSC OPTION LOG: apt-get build-dep OPTION of the source
# package, through the cache of downloaded packages.
install_build_deps() {
    local root=$1 dsc=$2 option=$3 log=$4
    cp "$cache/apt/"*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y "$option" "$dsc" >>"$log" 2>&1 ||
        fail "apt-get build-dep $option failed (log: $log)"
    cp -n "$root/var/cache/apt/archives/"*.deb "$cache/apt/" 2>/dev/null || true
}

# as_builder ROOT USER UMASK TZ JOBS COMMAND: COMMAND in ROOT as USER, without
# network, with a buildd's environment.
as_builder() {
    local root=$1 user=$2 mask=$3 zone=$4 count=$5 command=$6 group
    group="$(chroot "$root" id -gn "$user")"
    unshare --net "${personality[@]}" chroot "$root" \
        setpriv --reuid="$user" --regid="$group" --clear-groups \
        env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent \
        LC_ALL=C.UTF-8 TZ="$zone" DEB_BUILD_OPTIONS="parallel=$count ${extra_options:-}" \
        sh -c "umask $mask && $command"
}

# status_of LOG: N of the last line of a build's log, "exit status N".
status_of() {
    tail -n 1 "$1" | sed -n 's/^exit status //p'
}

dsc="nalotalvenutils_$file_version.dsc"
step "source: dpkg-buildpackage -S (log: $out/source.log)"
overlay source
cp -a "$out/tree" "$root/build/tree"
install_build_deps "$root" "/build/tree/nalotalvenutils-$upstream" --indep-only "$out/source.log"
chroot "$root" chown -R nobody:nogroup /build
status=0
as_builder "$root" nobody 022 UTC "$jobs" \
    "cd /build/tree/nalotalvenutils-$upstream && dpkg-buildpackage -S -us -uc" >>"$out/source.log" 2>&1 || status=$?
echo "exit status $status" >>"$out/source.log"
((status == 0)) || { tail -n 20 "$out/source.log"; fail "dpkg-buildpackage -S failed (log: $out/source.log)"; }
for file in "$dsc" "nalotalvenutils_$upstream.orig.tar.xz" "nalotalvenutils_$file_version.debian.tar.xz" \
    "nalotalvenutils_${file_version}_source.changes" "nalotalvenutils_${file_version}_source.buildinfo"; do
    cp "$root/build/tree/$file" "$out/packages/" || fail "dpkg-buildpackage -S made no $file"
done
release "$root"
summary "source: dpkg-buildpackage -S: exit status 0 ($dsc)"

# binary NAME OPTION APT_OPTION USER UMASK TZ JOBS FOLDER DEST LOG: the binary
# packages of the source package, built in /build/FOLDER of a fresh overlay as
# USER (made a system user when the chroot has none of that name).
binary() {
    local name=$1 option=$2 apt_option=$3 user=$4 mask=$5 zone=$6 count=$7 folder=$8 dest=$9 log=${10}
    overlay "$name"
    chroot "$root" id "$user" >/dev/null 2>&1 ||
        chroot "$root" useradd --system --user-group --no-create-home --home-dir /nonexistent "$user"
    cp "$out/packages/$dsc" "$out/packages/nalotalvenutils_$upstream.orig.tar.xz" \
        "$out/packages/nalotalvenutils_$file_version.debian.tar.xz" "$root/build/"
    install_build_deps "$root" "/build/$dsc" "$apt_option" "$log"
    mkdir -p "$root/build/$(dirname "$folder")"
    chroot "$root" chown -R "$user:" /build
    local status=0
    as_builder "$root" "$user" "$mask" "$zone" "$count" \
        "cd /build/$(dirname "$folder") && dpkg-source -x /build/$dsc $(basename "$folder") &&
         cd $(basename "$folder") && dpkg-buildpackage $option -us -uc" >>"$log" 2>&1 || status=$?
    echo "exit status $status" >>"$log"
    if ((status == 0)); then
        cp "$root/build/$(dirname "$folder")"/*.deb "$root/build/$(dirname "$folder")"/*.changes \
            "$root/build/$(dirname "$folder")"/*.buildinfo "$dest/"
    fi
    release "$root"
}

step "arch: dpkg-buildpackage -B, tests included, $jobs jobs (log: $out/arch.log)"
binary arch -B --arch-only nobody 022 UTC "$jobs" nalotalvenutils "$out/packages" "$out/arch.log"
arch_status="$(status_of "$out/arch.log")"
summary "arch: dpkg-buildpackage -B: exit status $arch_status"
counts="$(grep -E '^[0-9]+% tests passed' "$out/arch.log" | tail -n 1 || true)"
skipped="$(grep -c $'^\t *[0-9]* - .* (Skipped)$' "$out/arch.log" || true)"
summary "  tests: ${counts:-no test summary found}; skipped: ${skipped:-0}"
# ctest's lists of the tests skipped and failed, each line of them a tab and a test.
awk '/^The following tests (did not run|FAILED):/ { list = 1; print; next } list && /^\t/ { print; next } { list = 0 }' \
    "$out/arch.log" | sed 's/^/    /' | tee -a "$out/summary.txt"
# dh_makeshlibs -- -c4: any difference between the library's symbols and the
# symbols file fails the build; its lines, when there are any, are dpkg-gensymbols'.
gensymbols="$(sed -n '/dh_makeshlibs/,/dh_shlibdeps/p' "$out/arch.log" |
    grep -v -e dh_makeshlibs -e dh_shlibdeps -e '^make\[[0-9]*\]: ' || true)"
summary "  dpkg-gensymbols -c4: ${gensymbols:-no difference from debian/libnalotalvenutils6.symbols}"
[[ "$arch_status" == 0 ]] || { tail -n 40 "$out/arch.log"; fail "dpkg-buildpackage -B failed (log: $out/arch.log)"; }

step "indep: dpkg-buildpackage -A (log: $out/indep.log)"
binary indep -A --indep-only nobody 022 UTC "$jobs" nalotalvenutils "$out/packages" "$out/indep.log"
indep_status="$(status_of "$out/indep.log")"
summary "indep: dpkg-buildpackage -A: exit status $indep_status"
# dpkg-source's note that it extracts an unsigned source package is a buildd's too.
indep_warnings="$(grep -i 'warning' "$out/indep.log" | grep -v 'extracting unsigned source package' || true)"
summary "  warnings: ${indep_warnings:-none}"
[[ "$indep_status" == 0 ]] || { tail -n 40 "$out/indep.log"; fail "dpkg-buildpackage -A failed (log: $out/indep.log)"; }

step "lintian (log: $out/lintian.log)"
overlay lintian
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y lintian >"$out/lintian-install.log" 2>&1 ||
    fail "apt-get install lintian failed (log: $out/lintian-install.log)"
cp "$out/packages/"* "$root/build/"
status=0
chroot "$root" sh -c "cd /build && lintian --version && lintian --fail-on error --pedantic -I --show-overrides *.changes" \
    >"$out/lintian.log" 2>&1 || status=$?
release "$root"
summary "lintian: exit status $status"
grep -v '^running with root privileges' "$out/lintian.log" | sed 's/^/    /' | tee -a "$out/summary.txt"
((status == 0)) || fail "lintian reports errors"

# Another folder whose path is 40 characters longer, another user, umask, time
# zone (no daylight saving, 5:45 east of UTC) and job count.
again_jobs=1
((jobs != 1)) || again_jobs=2
step "again: both builds without the test suite, in a longer path, as another user, umask 002, TZ XYZ-5:45, $again_jobs jobs"
extra_options=nocheck
for kind in arch:-B:--arch-only indep:-A:--indep-only; do
    IFS=: read -r name option apt_option <<<"$kind"
    binary "again-$name" "$option -Pnocheck" "$apt_option" nalout-builder 002 XYZ-5:45 "$again_jobs" \
        a-build-folder-whose-path-is-much-longer/nalotalvenutils "$out/again" "$out/again-$name.log"
    [[ "$(status_of "$out/again-$name.log")" == 0 ]] ||
        { tail -n 40 "$out/again-$name.log"; fail "the second $option build failed (log: $out/again-$name.log)"; }
done
unset extra_options
different=()
count=0
for deb in "$out/packages/"*.deb; do
    name="$(basename "$deb")"
    count=$((count + 1))
    if ! cmp -s "$deb" "$out/again/$name"; then
        different+=("$name")
    fi
done
again_count="$(find "$out/again" -name '*.deb' | wc -l)"
if ((${#different[@]} == 0 && again_count == count)); then
    summary "reproducible: all $count .deb files identical across path, user, umask, time zone and job count"
else
    summary "NOT reproducible: ${different[*]:-} (first build: $count .deb files, second: $again_count)"
    fail "the packages differ between the builds: ${different[*]:-a different set of packages}"
fi
step "done: $suite $arch (summary: $out/summary.txt)"
