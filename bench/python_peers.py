#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Python module against its peers, in one process (BENCHMARKS.md):

- nalotalven.magic.from_buffer against python-magic's on the same 4 KiB
  buffers, the first 4 KiB of a sample of the machine's regular files, for
  the MIME type, the description and the encoding (Magic(mime_encoding=True),
  alone and with mime=True);
- nalotalven.mimetypes.guess_type against the standard module's on the
  machine's file names;
- Database.identify over a tree with a thread pool, against python-magic's
  from_file with the same pool.

Usage: PYTHONPATH=build/default/python /usr/bin/python3 bench/python_peers.py [--files N] [--repeat N]
Times are the median of the repetitions, per call.
"""

import argparse
import mimetypes as standard
import os
import random
import statistics
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import magic as libmagic

import nalotalven
from nalotalven import magic as ours_magic
from nalotalven import mimetypes as ours_mimetypes

SOURCE_DIR = Path(__file__).resolve().parents[1]
ROOTS = ["/usr/bin", "/usr/lib", "/usr/share", "/etc"]


def machine_files(count, seed=1):
    files = []
    for root in ROOTS:
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    files.append(path)
    random.Random(seed).shuffle(files)
    return sorted(files[:count])


def machine_names(count, seed=2):
    names = set()
    for root in ["/usr", "/etc", "/var/lib"]:
        for _, _, files in os.walk(root):
            names.update(files)
    names = sorted(names)
    random.Random(seed).shuffle(names)
    return names[:count]


def per_call(function, items, repeat):
    """Median seconds per call of function over items."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        for item in items:
            function(item)
        times.append((time.perf_counter() - start) / len(items))
    return statistics.median(times), min(times), max(times)


def pooled(function, items, threads, repeat):
    times = []
    with ThreadPoolExecutor(max_workers=threads) as pool:
        for _ in range(repeat):
            start = time.perf_counter()
            list(pool.map(function, items, chunksize=64))
            times.append((time.perf_counter() - start) / len(items))
    return statistics.median(times), min(times), max(times)


def us(figure):
    median, low, high = figure
    return f"{median * 1e6:.2f} µs ({low * 1e6:.2f}-{high * 1e6:.2f})"


def row(what, ours, theirs):
    return f"| {what} | {us(ours)} | {us(theirs)} | {ours[0] / theirs[0]:.3f} |"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--names", type=int, default=20000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--threads", type=int, default=8)
    args = parser.parse_args()

    db = nalotalven.Database(["/usr/share/mime/packages", SOURCE_DIR / "data" / "uttype.xml"])
    nalotalven.set_default_database(db)
    files = machine_files(args.files)
    buffers = []
    for path in files:
        with open(path, "rb") as f:
            buffers.append(f.read(4096))
    names = machine_names(args.names)
    standard.init()

    print(f"{len(buffers)} buffers of the first 4 KiB of files under {', '.join(ROOTS)}; {len(names)} file names;"
          f" {args.repeat} repetitions; python-magic {getattr(libmagic, '__version__', '?')},"
          f" libmagic {libmagic.version()}; Python {sys.version.split()[0]}")
    print()
    print("| per call | nalotalven | peer | ratio |")
    print("| --- | --- | --- | --- |")
    print(row("magic.from_buffer(4 KiB, mime=True)", per_call(lambda b: ours_magic.from_buffer(b, mime=True), buffers, args.repeat),
              per_call(lambda b: libmagic.from_buffer(b, mime=True), buffers, args.repeat)))
    print(row("magic.from_buffer(4 KiB) (description)", per_call(ours_magic.from_buffer, buffers, args.repeat),
              per_call(libmagic.from_buffer, buffers, args.repeat)))
    for what, options in [("mime_encoding=True", {"mime_encoding": True}),
                          ("mime=True, mime_encoding=True", {"mime": True, "mime_encoding": True})]:
        ours_encoding, theirs_encoding = ours_magic.Magic(**options), libmagic.Magic(**options)
        print(row(f"Magic({what}).from_buffer(4 KiB)", per_call(ours_encoding.from_buffer, buffers, args.repeat),
                  per_call(theirs_encoding.from_buffer, buffers, args.repeat)))
    print(row("Database.mime_type_for_bytes(4 KiB) against magic.from_buffer(mime=True)",
              per_call(db.mime_type_for_bytes, buffers, args.repeat),
              per_call(lambda b: libmagic.from_buffer(b, mime=True), buffers, args.repeat)))
    print(row("mimetypes.guess_type(name)", per_call(ours_mimetypes.guess_type, names, args.repeat),
              per_call(standard.guess_type, names, args.repeat)))
    print(row("Database.mime_type_for_name(name) against mimetypes.guess_type",
              per_call(db.mime_type_for_name, names, args.repeat), per_call(standard.guess_type, names, args.repeat)))

    local = threading.local()

    def libmagic_per_thread(path):
        m = getattr(local, "magic", None)
        if m is None:
            m = local.magic = libmagic.Magic(mime=True)
        return m.from_file(path)

    single_ours = per_call(db.identify, files, args.repeat)
    single_theirs = per_call(lambda p: libmagic.from_file(p, mime=True), files, args.repeat)
    print(row("identify(path), one thread, against magic.from_file(mime=True)", single_ours, single_theirs))
    pool_ours = pooled(db.identify, files, args.threads, args.repeat)
    print(row(f"identify(path), {args.threads} threads, against magic.from_file(mime=True) (its one global Magic)",
              pool_ours, pooled(lambda p: libmagic.from_file(p, mime=True), files, args.threads, args.repeat)))
    per_thread = pooled(libmagic_per_thread, files, args.threads, args.repeat)
    print(row(f"identify(path), {args.threads} threads, against one Magic(mime=True) per thread", pool_ours,
              per_thread))
    # Batches of 64 paths per task: identify_many gives the GIL up once per batch.
    chunks = [files[i : i + 64] for i in range(0, len(files), 64)]

    def batched(function):
        def run(chunk):
            return function(chunk)

        def per_file(repeat, threads):
            times = []
            with ThreadPoolExecutor(max_workers=threads) as pool:
                for _ in range(repeat):
                    start = time.perf_counter()
                    list(pool.map(run, chunks))
                    times.append((time.perf_counter() - start) / len(files))
            return statistics.median(times), min(times), max(times)

        return per_file

    ours_batched = batched(lambda chunk: db.identify_many(chunk, return_exceptions=True))
    theirs_batched = batched(lambda chunk: [libmagic_per_thread(p) for p in chunk])
    for threads in (1, 2, 4, args.threads):
        print(row(f"identify_many(64 paths) per file, {threads} threads, against one Magic(mime=True) per thread",
                  ours_batched(args.repeat, threads), theirs_batched(args.repeat, threads)))
    print()
    agree = sum(ours_magic.from_buffer(b, mime=True) == libmagic.from_buffer(b, mime=True) for b in buffers)
    print(f"same MIME type as libmagic on {agree} of {len(buffers)} buffers ({100 * agree / len(buffers):.1f} %)")
    ours_encoding, theirs_encoding = ours_magic.Magic(mime_encoding=True), libmagic.Magic(mime_encoding=True)
    agree = sum(ours_encoding.from_buffer(b) == theirs_encoding.from_buffer(b) for b in buffers)
    print(f"same encoding as libmagic on {agree} of {len(buffers)} buffers ({100 * agree / len(buffers):.1f} %)")
    same = sum(ours_mimetypes.guess_type(n) == standard.guess_type(n) for n in names)
    print(f"same (type, encoding) as the standard module on {same} of {len(names)} names ({100 * same / len(names):.1f} %)")


if __name__ == "__main__":
    main()
