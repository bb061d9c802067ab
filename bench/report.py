#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Summarises bench_registry's JSON output as Markdown tables.

    report.py registry.json [construction.dat]
    report.py --medians FILE.json...
    report.py --database database.json

Prints the construction ratio against libxml2 alone, the extension collection's
output rate against memcpy and its spread across sizes, and the C entry point's
cost per call against getTypeExts. Writes the data of the construction plot when a
second argument is given. With --medians, prints one row per benchmark of the
given files (bench_queries, bench_sources) with its median time. Uses the medians
when the run had repetitions. With --database, prints bench_database's tables: the
open and one question from the sources against through the compiled database,
the open alone, and the root collection through the database against the
registry and memcpy. Standard library only.
"""
import json
import sys

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
SHAPES = ["bushy", "chain", "dag"]
COUNTS = [1000, 10000, 100000]


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            sys.exit("benchmark failed: %s: %s" % (b["name"], b.get("error_message")))
        b["seconds"] = b["real_time"] * UNIT[b["time_unit"]]
        runs[b["run_name"]] = b
    return data["context"], runs


def print_medians(paths):
    print("| benchmark | median | unit |")
    print("|---|---:|---|")
    for path in paths:
        _, runs = load(path)
        for name, run in runs.items():
            print("| `%s` | %.3g | %s |" % (name, run["real_time"], run["time_unit"]))
    print()


def thousands(n):
    return "{:,}".format(int(round(n)))


def us(seconds):
    value = seconds * 1e6
    return thousands(value) if value >= 100 else "%.1f" % value


def print_database(path):
    _, runs = load(path)
    sizes = [("shipped", "the shipped file"), ("10000", "shipped file + directory"),
             ("100000", "shipped file + directory")]
    print("| system | types | declaration files | database bytes | sources, us | through the database, us "
          "| sources / database |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for size, what in sizes:
        src = runs["database/sources/" + size]
        db = runs["database/compiled/" + size]
        print("| %s | %s | %s | %s | %s | %s | %.0fx |" % (
            what, thousands(db["types"]), thousands(db["declaration_files"]), thousands(db["database_bytes"]),
            us(src["seconds"]), us(db["seconds"]), src["seconds"] / db["seconds"]))
    print()

    print("| opened through the database, nothing asked | types | declaration files | database bytes "
          "| open + close, us "
          "| ns per database byte | vs. shipped |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    base = runs["database/open-only/shipped"]["seconds"]
    names = ["database/open-only/" + size for size, _ in sizes]
    names += ["database/open-only/one-file/10000", "database/open-only/one-file/100000"]
    for name in names:
        r = runs[name]
        what = ("one generated file" if "/one-file/" in name
                else "the shipped file" if name.endswith("/shipped") else "shipped file + directory")
        print("| %s | %s | %s | %s | %s | %.2f | %.1fx |" % (
            what, thousands(r["types"]), thousands(r["declaration_files"]), thousands(r["database_bytes"]),
            us(r["seconds"]), r["seconds"] * 1e9 / r["database_bytes"], r["seconds"] / base))
    print()

    print("| shape | types | answer bytes | database bytes | compiled database, MB/s "
          "| C handle read from the XML, MB/s | C++ registry read from the XML, MB/s "
          "| registry time / database time | memcpy of the answer, us | database time / memcpy of the answer "
          "| memcpy of the database, us | database time / memcpy of the database |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    spread = {}
    for shape in SHAPES:
        rates = {"compiled": [], "registry": []}
        for count in COUNTS:
            key = "/%s/%d" % (shape, count)
            db = runs["exts/compiled" + key]
            src = runs["exts/sources" + key]
            reg = runs["exts/registry" + key]
            answer = runs["exts/memcpy-answer" + key]
            whole = runs["exts/memcpy-database" + key]
            rates["compiled"].append(db["bytes_per_second"])
            rates["registry"].append(reg["bytes_per_second"])
            print("| %s | %s | %s | %s | %.0f | %.0f | %.0f | %.2fx | %.2f | %.0fx | %.0f | %.2fx |" % (
                shape, thousands(count), thousands(db["answer_bytes"]), thousands(db["database_bytes"]),
                db["bytes_per_second"] / 1e6, src["bytes_per_second"] / 1e6, reg["bytes_per_second"] / 1e6,
                reg["seconds"] / db["seconds"], answer["seconds"] * 1e6, db["seconds"] / answer["seconds"],
                whole["seconds"] * 1e6, db["seconds"] / whole["seconds"]))
        spread[shape] = {k: max(v) / min(v) for k, v in rates.items()}
    print()
    print("| shape | compiled database: fastest / slowest output rate, 1,000 to 100,000 types "
          "| C++ registry: the same |")
    print("|---|---:|---:|")
    for shape in SHAPES:
        print("| %s | %.2f | %.2f |" % (shape, spread[shape]["compiled"], spread[shape]["registry"]))
    print()


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--medians":
        print_medians(sys.argv[2:])
        return
    if len(sys.argv) > 2 and sys.argv[1] == "--database":
        print_database(sys.argv[2])
        return
    context, runs = load(sys.argv[1])
    print("Context: %s, %d CPUs at %s MHz, libbenchmark built as %s.\n" % (
        context.get("date", "?"), context.get("num_cpus", 0), context.get("mhz_per_cpu", "?"),
        context.get("library_build_type", "?")))

    print("| shape | types | registry, ms | libxml2 alone, ms | ratio | goal <= 1.3x |")
    print("|---|---:|---:|---:|---:|---|")
    plot = []
    for count in COUNTS:
        row = [count]
        for shape in SHAPES:
            reg = runs["construct/registry/%s/%d" % (shape, count)]["seconds"] * 1e3
            xml = runs["construct/libxml2/%s/%d" % (shape, count)]["seconds"] * 1e3
            row += [reg, xml]
            goal = "-" if count < 10000 else ("met" if reg / xml <= 1.3 else "missed")
            print("| %s | %d | %.2f | %.2f | %.2fx | %s |" % (shape, count, reg, xml, reg / xml, goal))
        plot.append(row)
    print()

    print("| shape | types | result bytes | words | getTypeExts, MB/s | memcpy, GB/s | memcpy / getTypeExts |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    spread = {}
    for shape in SHAPES:
        rates = []
        for count in COUNTS:
            ext = runs["exts/getTypeExts/%s/%d" % (shape, count)]
            cpy = runs["exts/memcpy/%s/%d" % (shape, count)]
            rate = ext["bytes_per_second"]
            rates.append(rate)
            print("| %s | %d | %d | %d | %.1f | %.1f | %.0fx |" % (
                shape, count, ext["result_bytes"], ext["words"], rate / 1e6, cpy["bytes_per_second"] / 1e9,
                cpy["bytes_per_second"] / rate))
        spread[shape] = max(rates) / min(rates)
    print()
    print("| shape | fastest / slowest output rate, 1,000 to 100,000 types | goal <= 1.25 |")
    print("|---|---:|---|")
    for shape in SHAPES:
        print("| %s | %.2f | %s |" % (shape, spread[shape], "met" if spread[shape] <= 1.25 else "missed"))
    print()

    entries = sorted(name for name in runs if name.startswith("entry/NALOUTTypeGetExts/"))
    if entries:
        print("| type | result bytes | NALOUTTypeGetExts, ns/call | getTypeExts, ns/call | difference, ns |")
        print("|---|---:|---:|---:|---:|")
        for name in entries:
            which = name.rsplit("/", 1)[1]
            c = runs[name]
            cls = runs["entry/getTypeExts/" + which]
            ident = context.get("entry_" + which, which)
            print("| %s `%s` | %d | %.1f | %.1f | %.1f |" % (
                which, ident, c["result_bytes"], c["seconds"] * 1e9, cls["seconds"] * 1e9,
                (c["seconds"] - cls["seconds"]) * 1e9))
        print()

    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as f:
            f.write("# types " + " ".join("registry_%s libxml2_%s" % (s, s) for s in SHAPES) + " (ms)\n")
            for row in plot:
                f.write(" ".join(["%d" % row[0]] + ["%.4f" % v for v in row[1:]]) + "\n")


if __name__ == "__main__":
    main()
