#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: run-pytest.sh PYTHON TESTS_DIR
#        run-pytest.sh --missing WHAT
#
# Runs the Python module's tests with pytest (python3-pytest), leaving nothing in
# the source tree (no bytecode, no cache). Exits 77 (skipped) where the module
# could not be built or pytest is missing, except under CI=true, where that fails.
skip() {
    echo "missing: $1"
    if [ "${CI:-}" = true ]; then
        echo "FAIL: CI needs it"
        exit 1
    fi
    exit 77
}
if [ "$1" = --missing ]; then
    skip "$2"
fi
python=$1
tests=$2
"$python" -c 'import pytest' 2>/dev/null || skip "pytest for $python (python3-pytest)"
export PYTHONDONTWRITEBYTECODE=1
exec "$python" -m pytest -p no:cacheprovider -q -rs "$tests"
