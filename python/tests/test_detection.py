# SPDX-License-Identifier: MIT
# What a Detection tells beyond its type: certainty judged against GIO's
# g_content_type_guess (result_uncertain), the character encoding against
# python-magic (libmagic), on the machine's own files, the tree's samples and
# encoded text; nalotalven.magic's mime_encoding, and bad input on its way.
import errno
import os
import pickle
import random
from pathlib import Path

import pytest

import nalotalven
from conftest import MIME_PACKAGES, TEST_DATA, need, need_module
from nalotalven import magic
from samples import samples

ENCODED = Path(__file__).resolve().parent / "data"
SAMPLES = ["sample-utf8.txt", "sample-latin1.txt", "noise.bin", "empty", "sample.png", "sample.pdf", "sample-script"]
FIXTURES = [TEST_DATA / "magic" / name for name in SAMPLES + ["sample.svg"]]
FIXTURES += [ENCODED / "sample-utf16le.txt", ENCODED / "sample-utf16be.txt"]
# Names that the platform gives several types (*.json: application/json and
# application/schema+json; *.ts: MPEG transport streams and Qt translations;
# *.sub; *.pot; *.m), names of one type, and none.
NAMES = [None, "notes.txt", "data.json", "clip.ts", "movie.sub", "slides.pot", "code.m", "README", "blob.bin"]
TEXT = "Grüße aus Köln, naïve café – 世界\n"
ENCODINGS = {
    "ascii": b"plain words, nothing more\n",
    "utf-8": TEXT.encode(),
    "utf-8 with bom": b"\xef\xbb\xbf" + TEXT.encode(),
    "latin-1": "Grüße aus Köln, naïve café\n".encode("latin-1"),
    "windows-1252": "na\u00efve \u20ac\n".encode("cp1252"),
    "utf-16le with bom": b"\xff\xfe" + TEXT.encode("utf-16-le"),
    "utf-16be with bom": b"\xfe\xff" + TEXT.encode("utf-16-be"),
    "utf-16le without bom": TEXT.encode("utf-16-le"),
    "utf-32le with bom": TEXT.encode("utf-32"),
    "ebcdic": "Hello world, this is EBCDIC text.\n".encode("cp500"),
    "escape sequence": b"\x1b[0m hello\n",
    "two bytes": b"ab",
    "binary": bytes(range(256)),
}
# Data of one byte, which libmagic calls a "very short file", binary, whatever
# the byte: the library as well.
ONE_BYTE = (b"a", b"\n", b"\x80")
CASES = sorted(ENCODINGS.items()) + [(f"one byte {data!r}", data) for data in ONE_BYTE]


@pytest.fixture(scope="module")
def libmagic():
    return need_module("magic", "python3-magic")


@pytest.fixture(scope="module")
def gio():
    gi = need_module("gi", "python3-gi")
    try:
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio
    except (ValueError, ImportError):
        need(False, "GIO's introspection data (gir1.2-glib-2.0)")
    return Gio


@pytest.fixture(scope="module")
def platform():
    """The platform's MIME packages alone, as GIO reads them."""
    need((MIME_PACKAGES / "freedesktop.org.xml").is_file(), "the platform's MIME database (shared-mime-info)")
    return nalotalven.Database(MIME_PACKAGES)


def machine_files(count, seed):
    """Regular files of the machine, drawn in a fixed order."""
    files = []
    for root in ("/etc", "/usr/share/doc", "/usr/share/common-licenses", "/usr/share/perl5", "/usr/lib/python3"):
        for folder, _, names in os.walk(root):
            files += (os.path.join(folder, name) for name in names)
    files.sort()
    random.Random(seed).shuffle(files)
    chosen = []
    for path in files:
        if os.path.isfile(path) and not os.path.islink(path) and os.access(path, os.R_OK):
            chosen.append(path)
            if len(chosen) == count:
                break
    need(len(chosen) == count, f"{count} readable files under /etc and /usr")
    return chosen


def test_certainty_as_gio_guesses_it(platform, gio):
    assert all(len(platform.types_for_name(name)) > 1 for name in NAMES[2:7])
    differences = []
    told = set()
    for name, data in sorted(samples().items()) + sorted(ENCODINGS.items()):
        for file_name in NAMES:
            detection = platform.identify_bytes(data, file_name)
            guessed, uncertain = gio.content_type_guess(file_name, data)
            told.add(detection.certain)
            if detection.certain == uncertain:
                differences.append((name, file_name, detection.id, detection.certain, guessed))
    assert differences == [] and told == {True, False}


def test_certainty_of_the_machines_files_as_gio_guesses_it(platform, gio):
    paths = [p for p in machine_files(400, seed=3) if os.path.getsize(p) > 0]
    # An empty file is not sniffed by GIO's file query, which has no certainty.
    paths += [str(p) for p in FIXTURES if p.stat().st_size > 0]
    detections = platform.identify_many(paths)
    differences = []
    for path, detection in zip(paths, detections):
        with open(path, "rb") as f:
            guessed, uncertain = gio.content_type_guess(path, f.read(1 << 16))
        if detection.certain == uncertain:
            differences.append((path, detection.id, detection.certain, guessed))
    assert differences == []
    assert {d.certain for d in detections} == {True, False}


def test_what_is_not_sure(tmp_path, db):
    empty = tmp_path / "empty"
    empty.touch()
    (tmp_path / "empty.gif").touch()
    cases = [
        (empty, False, "binary"),  # nothing in it, nothing in the name
        (tmp_path / "empty.gif", True, "binary"),  # the name settles it (one type has *.gif)
        (tmp_path, True, "binary"),  # a directory
        (TEST_DATA / "magic" / "noise.bin", False, "binary"),  # no text, no rule: application/octet-stream
        (TEST_DATA / "magic" / "sample-utf8.txt", True, "utf-8"),
    ]
    for path, certain, encoding in cases:
        detection = db.identify(path)
        assert (detection.certain, detection.encoding) == (certain, encoding), path
        assert type(detection.certain) is bool and type(detection.encoding) is str
    assert db.identify_bytes(b"").certain  # data known to be empty: application/x-zerosize
    assert not db.identify_bytes(bytes(64)).certain


@pytest.mark.parametrize("name, data", CASES, ids=[name for name, _ in CASES])
def test_encodings_as_libmagic_names_them(db, libmagic, name, data):
    theirs = libmagic.Magic(mime_encoding=True).from_buffer(data)
    ours = db.identify_bytes(data).encoding
    assert ours == theirs, (theirs, ours)
    assert db.identify_bytes(data, name="any.txt").encoding == ours  # of the bytes, whatever the name
    assert magic.Magic(mime_encoding=True, database=db).from_buffer(data) == ours


def test_encodings_of_files_as_libmagic_names_them(db, libmagic):
    theirs_of = libmagic.Magic(mime_encoding=True)
    ours_of = magic.Magic(mime_encoding=True, database=db)
    paths = [str(p) for p in FIXTURES] + machine_files(500, seed=4)
    differences = []
    for path, detection in zip(paths, db.identify_many(paths)):
        with open(path, "rb") as f:
            start = f.read(4096)
        answers = [(theirs_of.from_buffer(start), ours_of.from_buffer(start))]
        # A file is judged by its first bytes (4 KiB at least), where libmagic reads on: whole ones only.
        if os.path.getsize(path) <= len(start):
            answers.append((theirs_of.from_file(path), detection.encoding))
            assert ours_of.from_file(path) == detection.encoding == db.identify_bytes(start, path).encoding, path
        for theirs, ours in answers:
            if ours != theirs:
                differences.append((path, theirs, ours))
    assert differences == []
    # Text of more than one kind, and binary data, were judged.
    assert {db.identify(p).encoding for p in paths} >= {"us-ascii", "utf-8", "iso-8859-1", "utf-16le", "binary"}


def test_mime_type_with_encoding_as_python_magic_writes_it(as_default, libmagic):
    both = magic.Magic(mime=True, mime_encoding=True)
    # python-magic's own examples.
    assert magic.Magic(mime_encoding=True).from_buffer(b"hello") == "us-ascii"
    assert both.from_buffer(b"hello") == libmagic.Magic(mime=True, mime_encoding=True).from_buffer(b"hello")
    assert both.from_buffer(b"hello") == "text/plain; charset=us-ascii"
    for data in list(samples().values()) + list(ENCODINGS.values()):
        mime_type, _, encoding = both.from_buffer(data).partition("; charset=")
        assert mime_type == magic.from_buffer(data, mime=True) == as_default.mime_type_for_bytes(data)
        assert encoding == as_default.identify_bytes(data).encoding
    for path in FIXTURES:
        encoding = as_default.identify(path).encoding
        assert both.from_file(path) == f"{magic.from_file(path, mime=True)}; charset={encoding}"
    assert both.from_file("/") == "inode/directory; charset=binary"
    assert both.from_file(TEST_DATA / "magic" / "empty") == "text/plain; charset=binary"
    assert magic.Magic(mime_encoding=True, extension=True).from_file(TEST_DATA / "magic" / "sample.pdf") == "pdf"
    assert "mime_encoding=True" in repr(both) and "mime_encoding" not in repr(magic.Magic(mime=True))


def test_descriptors_with_encoding(as_default, libmagic):
    utf16 = ENCODED / "sample-utf16le.txt"
    with open(utf16, "rb") as f:
        f.seek(5)
        assert magic.Magic(mime_encoding=True).from_descriptor(f.fileno()) == "utf-16le" and f.tell() == 5
        f.seek(0)
        assert libmagic.Magic(mime_encoding=True).from_descriptor(f.fileno()) == "utf-16le"
    read_end, write_end = os.pipe()
    try:
        # A pipe is of its kind and is not read (libmagic reads it).
        assert magic.Magic(mime=True, mime_encoding=True).from_descriptor(read_end) == "inode/fifo; charset=binary"
    finally:
        os.close(read_end)
        os.close(write_end)


def test_encoding_where_no_stored_type_claims_the_answer():
    # Declarations of test types alone: no type for plain text, an encoding all the same.
    db = nalotalven.Database(TEST_DATA / "sources" / "base.xml")
    assert db.identify_bytes(b"hello") is None
    assert magic.Magic(mime_encoding=True, database=db).from_buffer(b"hello") == "us-ascii"
    both = magic.Magic(mime=True, mime_encoding=True, database=db)
    mime_type = db.mime_type_for_bytes(b"hello") or "application/octet-stream"
    assert both.from_buffer(b"hello") == f"{mime_type}; charset=us-ascii"
    assert both.from_file(ENCODED / "sample-utf16be.txt").endswith("; charset=utf-16be")


def test_pickled_with_its_answer(db):
    for data, name in [(b"plain words\n", None), (bytes(64), None), ("Grüße\n".encode("latin-1"), "x.txt")]:
        detection = db.identify_bytes(data, name)
        again = pickle.loads(pickle.dumps(detection))
        assert again == detection and again.types == detection.types
        assert (again.certain, again.encoding) == (detection.certain, detection.encoding)
    # A state that is not a Detection's.
    for state, error in [
        ((db, ["public.data"]), ValueError),  # the form before certainty and encoding
        ((db, [], True, "utf-8"), ValueError),
        ((db, ["public.data"], 1, "binary"), TypeError),
        ((db, ["public.data"], True, b"binary"), TypeError),
        (("no database", ["public.data"], True, "binary"), TypeError),
    ]:
        with pytest.raises(error):
            nalotalven.Detection.__new__(nalotalven.Detection).__setstate__(state)


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda m: m.from_file(42), TypeError),
        (lambda m: m.from_file(None), TypeError),
        (lambda m: m.from_file("a\0b"), ValueError),
        (lambda m: m.from_buffer(None), TypeError),
        (lambda m: m.from_buffer(3.5), TypeError),
        (lambda m: m.from_descriptor("3"), TypeError),
        (lambda m: m.from_descriptor(-1), OSError),
    ],
)
def test_wrong_arguments_with_encoding_raise(as_default, call, error):
    for asked in (magic.Magic(mime_encoding=True), magic.Magic(mime=True, mime_encoding=True)):
        with pytest.raises(error):
            call(asked)


def test_closed_and_released_input_with_encoding(db, tmp_path):
    asked = magic.Magic(mime_encoding=True, database=db)
    f = open(tmp_path / "x", "w")
    f.close()
    with pytest.raises(TypeError):
        asked.from_file(f)
    descriptor = os.open(tmp_path / "x", os.O_RDONLY)
    os.close(descriptor)
    with pytest.raises(OSError) as raised:
        asked.from_descriptor(descriptor)
    assert raised.value.errno == errno.EBADF
    released = memoryview(b"hello")
    released.release()
    with pytest.raises(ValueError):
        asked.from_buffer(released)
    with pytest.raises(FileNotFoundError) as raised:
        asked.from_file(tmp_path / "missing")
    assert raised.value.filename == tmp_path / "missing"
    closed = nalotalven.Database(TEST_DATA / "sources" / "base.xml")
    closed.close()
    with pytest.raises(ValueError, match="closed"):
        magic.Magic(mime_encoding=True, database=closed).from_buffer(b"hello")
