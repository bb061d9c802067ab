#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs every benchmark and writes the figures and the construction plot into an
# output folder:
#
#   bench/run.sh BUILD_DIR OUTPUT_DIR          (as root)
#
# BUILD_DIR is a Release or RelWithDebInfo build of this tree. OUTPUT_DIR receives
# registry.json, queries.json, sources.json and database.json (Google Benchmark,
# medians of 5 repetitions), memory.md, fresh-process.md (bench_fresh_process's
# tables), report.md (the tables of BENCHMARKS.md), construction.dat and
# construction.png. Nothing in the source tree is changed: to publish the new
# plot, copy OUTPUT_DIR/construction.png to bench/construction.png on purpose. The
# benchmarks run pinned to one CPU, the last one unless NALOUT_BENCH_CPU names
# another.
#
# NALOUTTypeGetExts always reads /usr/nalo/share/nalotalven/uttype.xml. So that
# nothing is created there on the machine, the registry benchmarks run in a private
# mount namespace (unshare --mount, which needs root) in which /usr is covered by an
# overlay whose writable layer is a tmpfs; the shipped data/uttype.xml is copied to
# the default path inside it. The overlay and the file vanish with the namespace.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUTPUT_DIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
cpu=${NALOUT_BENCH_CPU:-$(($(nproc) - 1))}
repeat="--benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_out_format=json"

layer=$(mktemp -d)
trap 'rmdir "$layer"' EXIT
unshare --mount --propagation private sh -eu -c '
    here=$1 build=$2 out=$3 layer=$4 cpu=$5 repeat=$6
    mount -t tmpfs nalout-bench "$layer"
    mkdir "$layer/upper" "$layer/work"
    mount -t overlay nalout-bench -o "lowerdir=/usr,upperdir=$layer/upper,workdir=$layer/work" /usr
    mkdir -p /usr/nalo/share/nalotalven
    cp "$here/../data/uttype.xml" /usr/nalo/share/nalotalven/uttype.xml
    exec taskset -c "$cpu" "$build/bench/bench_registry" $repeat --benchmark_out="$out/registry.json"
' sh "$here" "$build" "$out" "$layer" "$cpu" "$repeat"

# shellcheck disable=SC2086 # $repeat holds several options
taskset -c "$cpu" "$build/bench/bench_queries" $repeat --benchmark_out="$out/queries.json"
# shellcheck disable=SC2086
taskset -c "$cpu" "$build/bench/bench_sources" $repeat --benchmark_out="$out/sources.json"
# shellcheck disable=SC2086
taskset -c "$cpu" "$build/bench/bench_database" $repeat --benchmark_out="$out/database.json"
taskset -c "$cpu" "$build/bench/bench_fresh_process" >"$out/fresh-process.md"
taskset -c "$cpu" "$build/bench/bench_memory" >"$out/memory.md"
# Built only where GIO's headers are.
if [ -x "$build/bench/bench_mime_corpus" ]; then
    taskset -c "$cpu" "$build/bench/bench_mime_corpus" >"$out/mime-corpus.txt"
fi
python3 "$here/report.py" "$out/registry.json" "$out/construction.dat" >"$out/report.md"
python3 "$here/report.py" --medians "$out/queries.json" "$out/sources.json" >>"$out/report.md"
python3 "$here/report.py" --database "$out/database.json" >>"$out/report.md"
if command -v gnuplot >/dev/null; then
    gnuplot -e "datafile='$out/construction.dat'; outfile='$out/construction.png'" "$here/plot.gp"
else
    echo "gnuplot not found (apt-get install gnuplot-nox): plot not drawn" >&2
fi
cat "$out/report.md" "$out/fresh-process.md" "$out/memory.md"
