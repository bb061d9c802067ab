#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Classifies every file of a tree by content with Dask's distributed scheduler.

Each worker process opens the type database once, when it joins (a worker
plugin), and answers batches of paths from it; the client only walks the tree
and counts. On one machine it starts local worker processes:

    classify_tree.py /usr/share --workers 4

On a cluster of machines, give the scheduler's address instead; the workers
must see the tree at the same path (a shared file system) and have nalotalven
installed. The same code runs:

    classify_tree.py /srv/data --scheduler tcp://scheduler:8786

With --database, the workers open that compiled database (made once by
`nalotalven-uttype compile --output PATH` or Database.compile) when it is fresh
for the sources, and read the sources otherwise.
"""

import argparse
import collections
import json
import os
import sys

import nalotalven
from distributed import Client, LocalCluster, WorkerPlugin, get_worker


class OpenDatabase(WorkerPlugin):
    """Opens the database once per worker, as it starts, and closes it as it
    stops. Pickled to each worker: it holds only the paths."""

    name = "nalotalven-database"

    def __init__(self, sources=None, database=None):
        self.sources = sources
        self.database = database

    def setup(self, worker):
        worker.nalotalven_database = nalotalven.Database.open_cached(self.sources, self.database)
        worker.nalotalven_opens = getattr(worker, "nalotalven_opens", 0) + 1

    def teardown(self, worker):
        worker.nalotalven_database.close()


def classify(paths):
    """(path, MIME type of its type) of each path, on a worker; None where a
    file cannot be read (it may have gone since the walk)."""
    db = get_worker().nalotalven_database
    # One call for the batch: it gives the GIL up once, for all of them.
    detections = db.identify_many(paths, return_exceptions=True)
    return [(path, None if isinstance(found, OSError) or found is None else found.mime_type)
            for path, found in zip(paths, detections)]


def files_of(root):
    """Every file below root (links not followed into directories)."""
    for folder, _, names in os.walk(root):
        for name in names:
            yield os.path.join(folder, name)


def batches(items, size):
    batch = []
    for item in items:
        batch.append(item)
        if len(batch) == size:
            yield batch
            batch = []
    if batch:
        yield batch


def classify_tree(client, root, batch_size=256):
    """{path: MIME type} for the files of the tree, answered by the workers."""
    futures = client.map(classify, list(batches(files_of(root), batch_size)), pure=False)
    answers = {}
    for done in client.gather(futures):
        answers.update(done)
    return answers


def worker_databases(client):
    """{worker address: {"opens": how many times it opened the database,
    "compiled": whether it answers from a compiled database}}."""

    def state(dask_worker):
        database = getattr(dask_worker, "nalotalven_database", None)
        return {"opens": getattr(dask_worker, "nalotalven_opens", 0),
                "compiled": database is not None and database.compiled}

    return client.run(state)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("root", help="the tree to classify")
    parser.add_argument("--scheduler", help="a running scheduler's address (default: local worker processes)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1, help="local worker processes")
    parser.add_argument("--source", action="append", dest="sources", help="a source (default: the system's)")
    parser.add_argument("--database", help="a compiled database (default: the system's)")
    parser.add_argument("--batch", type=int, default=256, help="paths per task")
    parser.add_argument("--json", action="store_true", help="print every answer and each worker's database as JSON")
    args = parser.parse_args(argv)

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=2, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        client.register_worker_plugin(OpenDatabase(args.sources, args.database))
        answers = classify_tree(client, args.root, args.batch)
        opens = worker_databases(client)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    if args.json:
        json.dump({"types": answers, "opens": opens}, sys.stdout)
        print()
        return 0
    counts = collections.Counter(answers.values())
    for mime, count in counts.most_common():
        print(f"{count:8d}  {mime or '(unreadable)'}")
    print(f"{len(answers):8d}  files, {len(opens)} workers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
