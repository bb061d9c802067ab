#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: boot-systemd-units.sh DEB_DIR [SUITE]
#
# Runs the autopkgtest systemd-units where systemd runs, so that its second half,
# the path unit at work, is tried too: mmdebstrap (Debian: mmdebstrap) makes a
# root file system of Debian SUITE (default: bookworm) with systemd, installs the
# packages libnalotalvenutils6, nalotalven-uttype and nalotalven-data from
# DEB_DIR (the .deb files dpkg-buildpackage or build-in-clean-chroot.sh left),
# and systemd-nspawn (Debian: systemd-container) boots it; a service runs
# debian/tests/systemd-units once the system is up and powers it off. The test's
# output is printed; the exit status is the test's. Run as root. Not part of the
# test suite: it needs the Debian archive and about a minute.
set -euo pipefail

if (($# < 1 || $# > 2)); then
    echo "usage: $0 DEB_DIR [SUITE]" >&2
    exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
debs="$(realpath "$1")"
suite="${2:-bookworm}"
for tool in mmdebstrap systemd-nspawn; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (Debian: mmdebstrap, systemd-container)" >&2; exit 1; }
done
((EUID == 0)) || { echo "$0: run it as root" >&2; exit 1; }
packages=()
for package in libnalotalvenutils6 nalotalven-uttype nalotalven-data; do
    deb="$(ls "$debs/${package}_"*.deb 2>/dev/null | head -n 1)"
    [[ -n "$deb" ]] || { echo "no ${package}_*.deb in $debs" >&2; exit 1; }
    packages+=("$deb")
done

work="$(mktemp -d "${TMPDIR:-/tmp}/nalout-boot.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/debs"
cp "${packages[@]}" "$work/debs/"
cp "$here/../../debian/tests/systemd-units" "$work/systemd-units"
cat >"$work/run-systemd-units.service" <<'EOF'
[Unit]
Description=Run the autopkgtest systemd-units, then power off
After=multi-user.target

[Service]
Type=oneshot
Environment=AUTOPKGTEST_TMP=/root/tmp
ExecStartPre=/bin/mkdir -p /root/tmp
ExecStart=/bin/sh -c '/bin/sh /root/systemd-units >/root/result 2>&1; echo "exit status $?" >>/root/result'
ExecStartPost=/bin/systemctl poweroff --no-block

[Install]
WantedBy=multi-user.target
EOF

echo "== mmdebstrap $suite with systemd and the packages"
mmdebstrap --variant=apt --include=systemd,systemd-sysv,dbus \
    --customize-hook='mkdir -p "$1/root/debs"' \
    --customize-hook="sync-in $work/debs /root/debs" \
    --customize-hook='chroot "$1" sh -c "apt-get install -y --no-install-recommends /root/debs/*.deb"' \
    --customize-hook="copy-in $work/systemd-units /root" \
    --customize-hook="copy-in $work/run-systemd-units.service /etc/systemd/system" \
    --customize-hook='chroot "$1" systemctl enable run-systemd-units.service' \
    "$suite" "$work/root" >"$work/mmdebstrap.log" 2>&1 ||
    { tail -n 20 "$work/mmdebstrap.log" >&2; echo "FAIL: mmdebstrap failed" >&2; exit 1; }

echo "== systemd-nspawn -b: the test runs once the system is up"
timeout 300 systemd-nspawn --register=no --keep-unit --quiet -D "$work/root" -b >"$work/boot.log" 2>&1 || true
[[ -f "$work/root/root/result" ]] || { tail -n 30 "$work/boot.log" >&2; echo "FAIL: the test did not run" >&2; exit 1; }
sed 's/^/   /' "$work/root/root/result"
[[ "$(tail -n 1 "$work/root/root/result")" == "exit status 0" ]]
