#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check-graph-dot.sh TOOL SHIPPED_FILE DATA_DIR
#
# Draws the tool's graph output with Graphviz (dot -Tsvg) and fails on any error or
# warning of dot: the whole shipped declaration file, parts of it (the README's
# picture among them), and the fixtures of the hierarchy tests, whose names need
# every kind of escaping. The drawing must also hold as many nodes and edges as the
# DOT output declares, so that no name was split or merged on the way.
#
# Without dot it exits 77 (skipped), unless CI is "true": there it fails.
set -uo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: $0 TOOL SHIPPED_FILE DATA_DIR" >&2
    exit 2
fi
tool=$1
shipped=$2
data=$3

if ! command -v dot >/dev/null; then
    echo "missing: dot (Debian: graphviz)"
    [[ "${CI:-}" == true ]] && exit 1
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# draw NAME ARG... : the tool's graph with ARGs, drawn.
draw() {
    local name=$1
    shift
    if ! "$tool" -q "$@" >"$work/graph.dot" 2>"$work/tool.err"; then
        echo "FAIL $name: the tool failed: $(cat "$work/tool.err")"
        failures=$((failures + 1))
        return
    fi
    local status=0
    dot -Tsvg "$work/graph.dot" >"$work/graph.svg" 2>"$work/dot.err" || status=$?
    if ((status != 0)) || [[ -s "$work/dot.err" ]]; then
        echo "FAIL $name: dot -Tsvg (exit status $status):"
        sed 's/^/    /' "$work/dot.err"
        failures=$((failures + 1))
        return
    fi
    local nodes edges drawn_nodes drawn_edges
    nodes="$(grep -c '^  ".*\[label=' "$work/graph.dot")"
    edges="$(grep -c '" -> "' "$work/graph.dot")"
    drawn_nodes="$(grep -c '<g id="node[0-9]*" class="node">' "$work/graph.svg")"
    drawn_edges="$(grep -c '<g id="edge[0-9]*" class="edge">' "$work/graph.svg")"
    if [[ $nodes != "$drawn_nodes" || $edges != "$drawn_edges" ]]; then
        echo "FAIL $name: $nodes nodes and $edges edges in DOT, $drawn_nodes and $drawn_edges drawn"
        failures=$((failures + 1))
        return
    fi
    echo "ok $name: $nodes nodes, $edges edges"
}

draw "the shipped file" -f "$shipped" graph
draw "the shipped file below public.image" -f "$shipped" graph public.image
draw "the shipped file below public.audiovisual-content" -f "$shipped" graph public.audiovisual-content
draw "a diamond and a cycle" -f "$data/hierarchy/diamond-and-cycle.xml" graph
draw "awkward names" -f "$data/tool/awkward-hierarchy.xml" graph
draw "awkward names below one" -f "$data/tool/awkward-hierarchy.xml" graph test.trailing\\

if ((failures > 0)); then
    echo "$failures graphs failed"
    exit 1
fi
