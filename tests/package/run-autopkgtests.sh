#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: run-autopkgtests.sh TREE WORK DEB...
#
# Runs the autopkgtests of TREE (debian/tests/control) against the packages DEB...
# installed with dpkg -i, as autopkgtest runs them: from the top of TREE, each with
# an empty AUTOPKGTEST_TMP, failing on a non-zero exit status or on output to
# standard error (unless the test allows it); a test marked skippable that exits
# 77 is skipped. Every test runs as root, those marked needs-root included.
#
# Nothing on the machine changes: it all happens in a private mount namespace in
# which /usr, /etc and /var are overlaid with tmpfs-backed upper layers, so the
# installation, dpkg's database and whatever the tests write there vanish with the
# namespace. The only trace is WORK (scratch folders and logs, left behind for
# inspection).
#
# Making the namespace needs root (CAP_SYS_ADMIN); without it the script says so
# and exits 77.
set -euo pipefail

if (($# < 3)); then
    echo "usage: $0 TREE WORK DEB..." >&2
    exit 2
fi
tree="$(realpath "$1")"
work="$(realpath -m "$2")"
shift 2

if [[ -z "${NALOUT_AUTOPKGTEST_NAMESPACE:-}" ]]; then
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "SKIPPED: cannot make a private mount namespace (needs root or CAP_SYS_ADMIN)"
        exit 77
    fi
    rm -rf "$work"
    mkdir -p "$work"
    debs=()
    for deb in "$@"; do
        debs+=("$(realpath "$deb")")
    done
    exec env NALOUT_AUTOPKGTEST_NAMESPACE=1 unshare --mount --propagation private -- bash "$0" "$tree" "$work" "${debs[@]}"
fi

# Inside the namespace.
unset NALOUT_AUTOPKGTEST_NAMESPACE
layers="$work/layers"
mkdir -p "$layers"
mount -t tmpfs nalout-autopkgtest "$layers"
for dir in usr etc var; do
    mkdir -p "$layers/$dir/upper" "$layers/$dir/work"
    mount -t overlay nalout-autopkgtest \
        -o "lowerdir=/$dir,upperdir=$layers/$dir/upper,workdir=$layers/$dir/work" "/$dir"
done

echo "-- dpkg -i $(printf '%s ' "${@##*/}")(in the throwaway namespace)"
DEBIAN_FRONTEND=noninteractive dpkg -i "$@" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; echo "FAIL: dpkg -i failed" >&2; exit 1; }

# Test | Restrictions, one line per stanza of debian/tests/control.
stanzas="$(awk '
    function flush() { if (tests != "") print tests "|" restrictions; tests = ""; restrictions = "" }
    /^#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^Tests:/ { sub(/^Tests:[[:space:]]*/, ""); tests = $0; next }
    /^Restrictions:/ { sub(/^Restrictions:[[:space:]]*/, ""); restrictions = $0; next }
    END { flush() }' "$tree/debian/tests/control")"
[[ -n "$stanzas" ]] || { echo "FAIL: no test in $tree/debian/tests/control" >&2; exit 1; }

failed=()
while IFS='|' read -r names restrictions; do
    for name in ${names//,/ }; do
        tmp="$work/$name/tmp"
        mkdir -p "$tmp"
        echo "-- autopkgtest $name${restrictions:+ ($restrictions)}"
        status=0
        (cd "$tree" && AUTOPKGTEST_TMP="$tmp" "./debian/tests/$name") >"$work/$name/stdout" 2>"$work/$name/stderr" ||
            status=$?
        sed 's/^/   /' "$work/$name/stdout"
        if [[ -s "$work/$name/stderr" ]]; then
            sed 's/^/   stderr: /' "$work/$name/stderr"
            [[ " ${restrictions//,/ } " == *" allow-stderr "* ]] || { ((status)) || status=stderr; }
        fi
        if [[ "$status" == 77 && " ${restrictions//,/ } " == *" skippable "* ]]; then
            echo "-- autopkgtest $name SKIP"
        elif [[ "$status" != 0 ]]; then
            echo "-- autopkgtest $name FAILED ($status)"
            failed+=("$name")
        else
            echo "-- autopkgtest $name PASS"
        fi
    done
done <<<"$stanzas"
if ((${#failed[@]})); then
    echo "FAIL: autopkgtests failed: ${failed[*]}" >&2
    exit 1
fi
