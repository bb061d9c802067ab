# SPDX-License-Identifier: MIT
# Bad input: every wrong argument gets an exception or an answer, never a crash.
import array
import mmap
import os

import pytest

import nalotalven


@pytest.mark.parametrize(
    "query, argument, error",
    [
        ("identify", 42, TypeError),
        ("identify", None, TypeError),
        ("identify", "a\0b", ValueError),
        ("identify", b"a\0b", ValueError),
        ("mime_type", ["/"], TypeError),
        ("identify_bytes", "text, not bytes", TypeError),
        ("identify_bytes", 3.5, TypeError),
        ("mime_type_for_bytes", None, TypeError),
        ("types_for_name", 7, TypeError),
        ("mime_type_for_name", "x\0.jpg", ValueError),
        ("type", b"public.jpeg", TypeError),
        ("type", "\udcff", UnicodeEncodeError),
        ("types_for_mime_type", object(), TypeError),
    ],
)
def test_wrong_arguments_raise(db, query, argument, error):
    with pytest.raises(error):
        getattr(db, query)(argument)


@pytest.mark.parametrize(
    "arguments, error",
    [
        ({"sources": 5}, TypeError),
        ({"sources": ["ok.xml", 5]}, TypeError),
        ({"sources": ["a\0b"]}, ValueError),
        ({"cache": 1.5}, TypeError),
        ({"cache": "a\0b"}, ValueError),
    ],
)
def test_wrong_open_arguments_raise(arguments, error):
    with pytest.raises(error):
        nalotalven.Database(**arguments)


def test_a_closed_file_object_is_no_path(db, tmp_path):
    f = open(tmp_path / "x", "w")
    f.close()
    with pytest.raises(TypeError):
        db.identify(f)


def test_names_that_are_not_utf8(db, tmp_path):
    raw = os.fsencode(tmp_path) + b"/\xff\xfe-photo.png"
    with open(raw, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes(100))
    as_str = os.fsdecode(raw)  # surrogateescape
    assert db.mime_type(raw) == db.mime_type(as_str) == "image/png"
    assert db.identify(raw) == db["public.png"]
    assert db.mime_type_for_name(b"\xff.png") == "image/png"
    with pytest.raises(FileNotFoundError) as raised:
        db.identify(raw + b"-missing")
    assert raised.value.filename == raw + b"-missing"


def test_buffers_of_every_kind(db):
    png = b"\x89PNG\r\n\x1a\n" + bytes(56)
    buffers = [png, bytearray(png), memoryview(png), array.array("B", png), memoryview(png).cast("I")]
    for buffer in buffers:
        assert db.mime_type_for_bytes(buffer) == "image/png", type(buffer)
    # Not contiguous: its bytes in order.
    spread = bytes(b for c in png for b in (c, 0))
    assert db.mime_type_for_bytes(memoryview(spread)[::2]) == "image/png"
    with mmap.mmap(-1, len(png)) as mapped:
        mapped.write(png)
        assert db.mime_type_for_bytes(mapped) == "image/png"
    released = memoryview(png)
    released.release()
    with pytest.raises(ValueError):
        db.identify_bytes(released)
    assert db.mime_type_for_bytes(b"") == "application/x-zerosize"


def test_a_huge_buffer_is_judged_by_its_start(db):
    huge = bytearray(256 << 20)
    huge[:8] = b"\x89PNG\r\n\x1a\n"
    assert db.mime_type_for_bytes(huge) == "image/png"
    assert db.identify_bytes(memoryview(huge), name="x.png") == db["public.png"]


def test_files_that_are_not_regular(db, tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)  # never opened: no writer needed
    (tmp_path / "dangling").symlink_to(tmp_path / "nowhere")
    assert db.mime_type(fifo) == "inode/fifo"
    assert db.mime_type(tmp_path / "dangling") == "inode/symlink"
    assert db.mime_type("/dev/null") == "inode/chardevice"
    assert db.identify(tmp_path) == db["public.folder"]
    empty = tmp_path / "empty"
    empty.touch()
    assert db.mime_type(empty) == "text/plain"
