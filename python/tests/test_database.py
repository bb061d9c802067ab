# SPDX-License-Identifier: MIT
# Database: opening from sources, from a compiled database and its fallbacks, what
# a load tells, and the queries, judged against the command-line tool of the same
# build and the machine's own files.
import os
import pickle
import subprocess
from pathlib import Path

import pytest

import nalotalven
from conftest import AN_EXECUTABLE, SHIPPED, TEST_DATA, tool

SOURCES = TEST_DATA / "sources"


def run_tool(*args):
    done = subprocess.run([tool(), "--quiet", *args], capture_output=True, text=True, errors="surrogateescape")
    assert done.returncode in (0, 1), done.stderr
    return done.stdout


def test_sources_in_order_and_failures_reported():
    db = nalotalven.Database([SOURCES / "base.xml", SOURCES / "broken.xml", SOURCES / "override.xml"])
    assert not db.complete
    reports = [(Path(r.path).name, r.loaded, r.declarations) for r in db.source_reports]
    assert reports == [("base.xml", True, 2), ("broken.xml", False, 0), ("override.xml", True, 2)]
    # The later declaration wins; the broken file gives nothing.
    assert db["test.shared"].description == "Second shared"
    told = {(Path(d.path).name, d.line, d.severity, d.code) for d in db.diagnostics}
    assert ("broken.xml", 24, "error", "IdentifierNotString") in told
    assert ("override.xml", 7, "warning", "DeclarationReplaced") in told
    skipped = [d for d in db.diagnostics if d.code == "SourceFailedToLoad"]
    assert len(skipped) == 1 and skipped[0].origin == "logged"
    assert skipped[0].message == f"skipped type declaration source {SOURCES / 'broken.xml'}: failed to load"
    # As the tool's check prints them.
    assert str(skipped[0]) == f"{SOURCES / 'broken.xml'}: error: {skipped[0].message}"


@pytest.mark.parametrize(
    "sources",
    [SHIPPED, str(SHIPPED), os.fsencode(SHIPPED), [SHIPPED], (str(SHIPPED) for _ in range(1))],
    ids=["PathLike", "str", "bytes", "list", "generator"],
)
def test_sources_as_any_path_or_iterable(sources):
    db = nalotalven.Database(sources)
    assert db.complete and "public.jpeg" in db
    assert db.sources == [str(SHIPPED)]


def test_missing_source_is_reported_not_raised(tmp_path):
    db = nalotalven.Database([SHIPPED, tmp_path / "missing.xml"])
    assert not db.complete
    assert "public.jpeg" in db
    assert [d.code for d in db.diagnostics] == ["SourceUnreadable"]
    assert db.diagnostics[0].message.endswith("No such file or directory")


def test_check_tells_what_a_load_tells():
    reports, diagnostics = nalotalven.check([SOURCES / "base.xml", SOURCES / "broken.xml"])
    assert [r.loaded for r in reports] == [True, False]
    assert "IdentifierNotString" in [d.code for d in diagnostics]


def test_compiled_database_fresh_stale_and_damaged(tmp_path):
    source = tmp_path / "types.xml"
    source.write_bytes((SOURCES / "base.xml").read_bytes())
    compiled = tmp_path / "types.db"
    assert nalotalven.Database.compile([source], compiled) is True
    status = nalotalven.Database.status(compiled, [source])
    assert status.fresh and status.readable and status.complete and status.reason is None
    assert status.sources == [str(source)]

    db = nalotalven.Database([source], cache=compiled)
    assert db.compiled and db.diagnostics == []
    assert db.identifiers() == nalotalven.Database([source]).identifiers()
    # open_cached is the same, and never fails for a database that is not there.
    assert nalotalven.Database.open_cached([source], compiled).compiled
    missing = nalotalven.Database.open_cached([source], tmp_path / "none.db")
    assert not missing.compiled and [d.code for d in missing.diagnostics] == ["DatabaseUnreadable"]

    # Another source list: stale, the sources are read instead.
    other = nalotalven.Database([source, SOURCES / "override.xml"], cache=compiled)
    assert not other.compiled and other.diagnostics[0].code == "DatabaseStale"
    assert "test.child" in other

    # Damaged (truncated): never used.
    damaged = tmp_path / "damaged.db"
    damaged.write_bytes(compiled.read_bytes()[:100])
    db = nalotalven.Database([source], cache=damaged)
    assert not db.compiled and db.diagnostics[0].code == "DatabaseDamaged"
    assert nalotalven.Database.status(damaged, [source]).code == "DatabaseDamaged"

    # cache=False reads the sources even beside a fresh database.
    assert not nalotalven.Database([source], cache=False).compiled


def test_compile_failure_raises_oserror(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        nalotalven.Database.compile([SHIPPED], tmp_path / "no" / "such" / "dir.db")
    assert raised.value.filename == tmp_path / "no" / "such" / "dir.db"


def test_database_file_removed_or_replaced_while_open(tmp_path):
    compiled = tmp_path / "types.db"
    nalotalven.Database.compile([SHIPPED], compiled)
    db = nalotalven.Database([SHIPPED], cache=compiled)
    assert db.compiled
    jpeg = db["public.jpeg"]
    compiled.unlink()
    # The mapping stays: every answer as before.
    assert jpeg.extensions == ["jpg", "jpeg", "jpe", "jfif"]
    assert db.mime_type_for_name("x.png") == "image/png"
    # Renamed over, as compiling does: the open database keeps the old file.
    nalotalven.Database.compile([SOURCES / "base.xml"], compiled)
    assert "public.jpeg" in db and "public.jpeg" not in nalotalven.Database([SOURCES / "base.xml"], cache=compiled)


def test_pickles_as_the_way_it_was_opened(tmp_path):
    compiled = tmp_path / "types.db"
    nalotalven.Database.compile([SHIPPED], compiled)
    for db in (nalotalven.Database([SHIPPED]), nalotalven.Database([SHIPPED], cache=compiled)):
        again = pickle.loads(pickle.dumps(db))
        assert again is not db
        assert (again.sources, again.cache, again.compiled) == (db.sources, db.cache, db.compiled)
        assert again.identifiers() == db.identifiers()
    jpeg, detection = pickle.loads(pickle.dumps([db["public.jpeg"], db.identify_bytes(b"\xff\xd8\xff\xe0", "x.jpg")]))
    assert jpeg == detection == db["public.jpeg"]
    assert jpeg.database.compiled


def test_close_and_with():
    with nalotalven.Database(SHIPPED) as db:
        jpeg = db["public.jpeg"]
        assert not db.closed
    assert db.closed and repr(db) == "<nalotalven.Database closed>"
    for query in (lambda: db["public.jpeg"], lambda: db.identify("/"), lambda: jpeg.description, lambda: len(db)):
        with pytest.raises(ValueError, match="closed"):
            query()
    db.close()  # twice: nothing


def test_lookups_by_identifier(shipped):
    assert shipped.type("public.jpeg") == shipped["public.jpeg"]
    assert shipped.type("Public.JPEG") is None
    with pytest.raises(KeyError):
        shipped["no.such.type"]
    assert len(shipped) == len(shipped.identifiers()) == len(list(shipped))
    assert shipped.identifiers() == sorted(shipped.identifiers())
    assert 42 not in shipped


@pytest.mark.parametrize(
    "name", ["photo.JPG", "backup.tar.gz", "Makefile", "README", ".bashrc", "dir.d/", "x.py", "a.b/file", "ld.so.8.gz"]
)
def test_names_as_the_tool_answers(db, platform_sources, name):
    files = ["--file", platform_sources[0], "--file", platform_sources[1]]
    types = run_tool(*files, "type-of", "--", name).split("\t", 1)[1].split()
    assert [t.id for t in db.types_for_name(name)] == types
    mime = run_tool(*files, "type-of", "--mime", "--", name).rstrip("\n").split("\t", 1)[1]
    assert db.mime_type_for_name(name) == (mime or None)
    assert db.mime_type_for_name(os.fsencode(name)) == (mime or None)
    if str(Path(name)) == name:  # a Path drops a trailing slash
        assert db.mime_type_for_name(Path(name)) == (mime or None)


def test_files_as_the_tool_answers(db, platform_sources, tmp_path):
    """Detection of the machine's own files and the tree's samples gives the
    tool's answers: the binding passes paths and answers through unchanged."""
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    paths = sorted(str(p) for p in (TEST_DATA / "magic").iterdir() if p.name != "README.md")
    paths += [AN_EXECUTABLE, "/etc/passwd", "/usr/share/mime/packages/freedesktop.org.xml", "/", str(fifo)]
    files = ["--file", platform_sources[0], "--file", platform_sources[1]]
    types = dict(line.split("\t", 1) for line in run_tool(*files, "identify", "--", *paths).splitlines())
    mimes = dict(line.split("\t", 1) for line in run_tool(*files, "identify", "--mime", "--", *paths).splitlines())
    for path in paths:
        detection = db.identify(path)
        assert [t.id for t in detection.types] == types[path].split(), path
        assert detection == detection.types[0] == db[types[path].split()[0]]
        assert db.mime_type(path) == mimes[path], path
        # The same bytes in memory, under the same name, answer alike for a regular file.
        if os.path.isfile(path) and os.path.getsize(path) > 0:
            data = Path(path).read_bytes()[: 1 << 16]
            assert db.identify_bytes(data, name=os.path.basename(path)) == detection, path
            assert db.mime_type_for_bytes(memoryview(data), os.path.basename(path)) == mimes[path], path
    assert db.mime_type(fifo) == "inode/fifo" and db.mime_type("/") == "inode/directory"


def test_identify_many_answers_as_identify_does(db, tmp_path):
    paths = [Path(AN_EXECUTABLE), "/", os.fsencode(TEST_DATA / "magic" / "sample.png"), tmp_path / "missing", "/etc"]
    answers = db.identify_many(paths, return_exceptions=True)
    assert answers[:3] == [db.identify(p) for p in paths[:3]] and answers[4] == db.identify("/etc")
    assert isinstance(answers[3], FileNotFoundError) and answers[3].filename == tmp_path / "missing"
    with pytest.raises(FileNotFoundError):
        db.identify_many(iter(paths))
    assert db.identify_many([]) == []
    with pytest.raises(TypeError):
        db.identify_many(["/", 5])


def test_detection_can_grow_without_breaking_callers(db):
    detection = db.identify_bytes(b"plain words\n")
    assert isinstance(detection, nalotalven.Type) and isinstance(detection, nalotalven.Detection)
    assert detection == db.type(detection.id) and hash(detection) == hash(db.type(detection.id))
    assert detection.mime_type == "text/plain"
    assert {detection: 1}[db.type(detection.id)] == 1
    # The rest of the answer, beside the Type.
    assert detection.certain is True and detection.encoding == "us-ascii"


def test_errors_carry_errno_and_filename(db, tmp_path):
    missing = tmp_path / "missing"
    for query in (db.identify, db.mime_type):
        with pytest.raises(FileNotFoundError) as raised:
            query(missing)
        assert raised.value.errno == 2 and raised.value.filename == missing
    (tmp_path / "file").write_text("x")
    with pytest.raises(NotADirectoryError):
        db.identify(tmp_path / "file" / "below")
    if os.geteuid() != 0:
        locked = tmp_path / "locked"
        locked.write_text("x")
        locked.chmod(0)
        with pytest.raises(PermissionError) as raised:
            db.identify(str(locked))
        assert raised.value.filename == str(locked)


def test_system_places():
    places = nalotalven.system_source_places()
    assert places[:2] == ["/usr/share/mime/packages", "/usr/local/share/mime/packages"]
    assert set(nalotalven.system_sources()) <= set(places)
    assert nalotalven.Database.system_path() == "/var/cache/nalotalven/uttype.db"
    assert nalotalven.LIBRARY_VERSION == run_tool("--version").split()[-1]
