# SPDX-License-Identifier: MIT
# Threads and processes: detection runs without the GIL, one Database is shared
# by many threads (closing it among them included), and a database is opened
# again, or used as it is, in a child process after fork, and pickled to one
# that was spawned.
import multiprocessing
import os
import signal
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import nalotalven
from conftest import AN_EXECUTABLE, SHIPPED, TEST_DATA

# Rules that cost the most a detection may spend (2^24 byte comparisons, some
# milliseconds) on data of 'a's: a long run of 'a' to compare at every offset.
COSTLY_PACKAGE = """<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
<mime-type type="application/x-costly"><comment>Costly</comment>{}</mime-type>
</mime-info>
""".format(
    "".join(f'<magic priority="{90 - i}"><match type="string" value="{"a" * 250}b{i}" offset="0:65000"/></magic>'
            for i in range(8))
)
COSTLY_DATA = b"a" * 65536


@pytest.fixture(scope="module")
def costly(tmp_path_factory):
    folder = tmp_path_factory.mktemp("costly")
    (folder / "costly.xml").write_text(COSTLY_PACKAGE)
    (folder / "aaaa").write_bytes(COSTLY_DATA)
    db = nalotalven.Database(folder / "costly.xml")
    assert db.complete
    return db, folder / "aaaa"


@pytest.mark.parametrize("how", ["identify", "identify_bytes", "mime_type", "mime_type_for_bytes"])
def test_detection_releases_the_gil(costly, how):
    """With a switch interval longer than the test, a thread that kept the GIL
    through its detections would let the main thread run only once it ended:
    the main thread wakes while the detections still run only because each one
    gives the GIL up."""
    db, path = costly
    argument = path if how in ("identify", "mime_type") else COSTLY_DATA
    rounds = 40
    done = []
    started = threading.Event()

    def detect():
        started.set()
        for _ in range(rounds):
            getattr(db, how)(argument)
            done.append(True)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        thread = threading.Thread(target=detect)
        thread.start()
        started.wait()
        seen = len(done)
        thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert len(done) == rounds
    assert seen < rounds


def sample_paths():
    paths = [p for p in (TEST_DATA / "magic").iterdir() if p.name != "README.md"]
    for folder in ("/usr/bin", "/etc", "/usr/share/mime/packages"):
        paths += sorted(Path(folder).iterdir())[:60]
    return paths


def answers(db, path):
    try:
        detection = db.identify(path)
        return (detection.id if detection else None, db.mime_type(path),
                [t.id for t in db.types_for_name(path.name)], db.mime_type_for_name(path.name))
    except OSError as error:
        return error.errno


def test_one_database_shared_by_many_threads(db):
    paths = sample_paths() * 4
    alone = [answers(db, p) for p in paths]
    with ThreadPoolExecutor(max_workers=16) as pool:
        together = list(pool.map(lambda p: answers(db, p), paths))
    assert together == alone
    chunks = [paths[i : i + 16] for i in range(0, len(paths), 16)]
    with ThreadPoolExecutor(max_workers=8) as pool:
        many = sum(pool.map(lambda chunk: db.identify_many(chunk, return_exceptions=True), chunks), [])
    assert [a if isinstance(a, int) else a[0] for a in alone] == [
        d.errno if isinstance(d, OSError) else (d.id if d is not None else None) for d in many
    ]


def test_closing_while_other_threads_query(platform_sources):
    db = nalotalven.Database(platform_sources)
    paths = sample_paths()
    outcomes = []
    start = threading.Barrier(9)

    def query():
        start.wait()
        for _ in range(20):
            for path in paths:
                try:
                    answers(db, path)
                except ValueError:
                    outcomes.append("closed")
                    return
        outcomes.append("finished")

    threads = [threading.Thread(target=query) for _ in range(8)]
    for thread in threads:
        thread.start()
    start.wait()
    time.sleep(0.05)
    db.close()
    for thread in threads:
        thread.join()
    assert len(outcomes) == 8 and set(outcomes) <= {"closed", "finished"}
    assert db.closed


def wait_for(pid, seconds=120):
    """The child's exit status; fails (after killing it) if it hangs."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    pytest.fail(f"child {pid} hung")


def in_child(work):
    pid = os.fork()
    if pid == 0:
        try:
            os._exit(0 if work() else 3)
        except BaseException:
            os._exit(4)
    return wait_for(pid)


def test_after_fork_the_database_answers_and_new_ones_open(db):
    expected = db.mime_type(AN_EXECUTABLE)
    assert in_child(lambda: db.mime_type(AN_EXECUTABLE) == expected) == 0
    assert in_child(lambda: nalotalven.Database(SHIPPED)["public.jpeg"].extensions[0] == "jpg") == 0


def test_fork_while_another_thread_loads():
    """A child forked while a thread of its parent was reading sources can read
    its own: the load lock is never inherited held."""
    stop = threading.Event()

    def load():
        while not stop.is_set():
            nalotalven.Database(SHIPPED)

    thread = threading.Thread(target=load)
    thread.start()
    try:
        for _ in range(8):
            assert in_child(lambda: "public.jpeg" in nalotalven.Database(SHIPPED)) == 0
    finally:
        stop.set()
        thread.join()


def child_mime_types(paths):
    return [nalotalven.default_database().mime_type(p) for p in paths]


def open_in_child(sources):
    nalotalven.set_default_database(nalotalven.Database(sources))


def identify_with(db, path):
    return db.mime_type(path)


def test_multiprocessing_pools(db, platform_sources):
    paths = [str(p) for p in sample_paths()[:40]]
    expected = [db.mime_type(p) for p in paths]
    chunks = [paths[i : i + 10] for i in range(0, len(paths), 10)]
    # Each forked worker opens its own database once, in its initializer.
    with multiprocessing.get_context("fork").Pool(3, initializer=open_in_child, initargs=(platform_sources,)) as pool:
        assert sum(pool.map(child_mime_types, chunks), []) == expected
    # A spawned worker receives the database pickled, and opens it the same way.
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        assert pool.starmap(identify_with, [(db, p) for p in paths[:6]]) == expected[:6]
