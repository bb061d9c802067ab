# SPDX-License-Identifier: MIT
# nalotalven.magic against python-magic (libmagic) on the same data: the same
# type where the platform agrees with libmagic, and the differences the README
# lists where it does not.
import os

import pytest

from conftest import TEST_DATA, need_module
from nalotalven import magic
from samples import samples

# sample -> (libmagic's MIME type, the platform's), the README's list: the same
# type by other names. Where libmagic gives the first name, the answer is the
# second, or the first where the platform names the type so too
# (shared-mime-info 2.4's application/x-bzip2).
NAMES = {
    "bzip2": ("application/x-bzip2", "application/x-bzip"),
    "shell script": ("text/x-shellscript", "application/x-shellscript"),
    "xml": ("text/xml", "application/xml"),
    "rtf": ("text/rtf", "application/rtf"),
    "empty": ("application/x-empty", "application/x-zerosize"),
}
# Samples that libmagic knows less of than the platform: where libmagic gives
# the first name, the answer is exactly the second.
KNOWS_LESS = {
    "ogg": ("application/octet-stream", "application/ogg"),
    "mp3 with id3": ("application/octet-stream", "audio/mpeg"),
    "bmp": ("text/plain", "image/bmp"),
    "zip": ("application/octet-stream", "application/zip"),  # libmagic 5.46
}
DIFFERENCES = {**NAMES, **KNOWS_LESS}


@pytest.fixture(scope="module")
def libmagic():
    return need_module("magic", "python3-magic")


def names_our_type(db, theirs, ours):
    """Whether libmagic's MIME type names our answer's type: the same name, or
    another of the type's names, such as one the platform keeps as an alias (a
    newer platform renames types: audio/x-wav became audio/vnd.wave)."""
    return theirs == ours or any(ours in t.mime_types for t in db.types_for_mime_type(theirs))


@pytest.mark.parametrize("name, data", sorted(samples().items()))
def test_mime_types_as_libmagic_gives_them(as_default, libmagic, name, data):
    theirs = libmagic.from_buffer(data, mime=True)
    ours = magic.from_buffer(data, mime=True)
    listed = DIFFERENCES.get(name)
    if listed is not None and theirs == listed[0]:
        assert ours == listed[1] or (name in NAMES and names_our_type(as_default, theirs, ours)), (theirs, ours)
    else:
        assert names_our_type(as_default, theirs, ours), (theirs, ours)
    # The description is the type's.
    assert magic.from_buffer(data) == as_default.identify_bytes(data).description
    assert magic.Magic(mime=True).from_buffer(bytearray(data)) == ours


def test_python_magic_documented_examples(as_default, libmagic):
    pdf = TEST_DATA / "magic" / "sample.pdf"
    assert magic.from_file(pdf, mime=True) == libmagic.from_file(str(pdf), mime=True) == "application/pdf"
    assert magic.Magic(mime=True).from_file(str(pdf)) == "application/pdf"
    # The platform's description, where libmagic says 'PDF document, version 1.4'.
    assert magic.from_file(pdf) == magic.from_buffer(pdf.read_bytes()[:2048]) == "PDF document"
    with open(pdf, "rb") as f:
        assert magic.from_descriptor(f.fileno(), mime=True) == libmagic.from_descriptor(f.fileno(), mime=True)
        # Read from the start, where libmagic reads from the offset; the offset stays.
        f.seek(100)
        assert magic.from_descriptor(f.fileno(), mime=True) == "application/pdf" and f.tell() == 100
    assert magic.Magic(extension=True).from_file(pdf) == "pdf"
    assert magic.Magic(extension=True).from_buffer(bytes(64)) == "???"


def test_files_and_descriptors(as_default, tmp_path):
    assert magic.from_file("/", mime=True) == "inode/directory"
    assert magic.from_file(os.fsencode(TEST_DATA / "magic" / "sample.png"), mime=True) == "image/png"
    assert magic.from_buffer("some text", mime=True) == "text/plain"  # a str, as its UTF-8
    with pytest.raises(FileNotFoundError):
        magic.from_file(tmp_path / "missing")
    read_end, write_end = os.pipe()
    try:
        assert magic.from_descriptor(read_end, mime=True) == "inode/fifo"
    finally:
        os.close(read_end)
        os.close(write_end)
    with pytest.raises(OSError) as raised:
        magic.from_descriptor(read_end)
    assert raised.value.errno == 9
    with pytest.raises(TypeError):
        magic.from_descriptor("3")


@pytest.mark.parametrize("arguments", [{"magic_file": "/usr/share/misc/magic"}, {"uncompress": True}])
def test_what_it_cannot_do_is_refused(arguments):
    with pytest.raises(NotImplementedError):
        magic.Magic(**arguments)


def test_its_own_database(db, shipped):
    assert magic.Magic(mime=True, database=db).from_buffer(b"\x89PNG\r\n\x1a\n") == "image/png"
    with pytest.raises(TypeError):
        magic.Magic(database="not a database")
    # A database of declaration files alone knows no magic: the unknown answer.
    assert magic.Magic(database=shipped).from_buffer(b"\x89PNG\r\n\x1a\n") in ("data", shipped["public.data"].description)
