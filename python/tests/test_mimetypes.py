# SPDX-License-Identifier: MIT
# nalotalven.mimetypes: types by name as GIO gives them, encodings and URLs as the
# standard module reads them, extensions of MIME types where the two agree.
import mimetypes as standard
import os
import subprocess
from pathlib import Path

import pytest

from conftest import need_tool
from nalotalven import mimetypes

# The standard module's own table, without the machine's /etc/mime.types.
STANDARD = standard.MimeTypes(filenames=())
# The shipped file's choices for an extension the platform gives another type
# first (the README's deliberate differences from GIO).
DELIBERATE = {".opus": "audio/x-opus+ogg", ".pot": "text/x-gettext-translation-template", ".otf": "font/otf"}


def gio_types_by_name(folder, suffixes):
    """GIO's type of each name, by name alone (standard::fast-content-type of a
    one-byte file; application/octet-stream counts as none)."""
    paths = []
    for suffix in suffixes:
        path = folder / ("file" + suffix)
        path.write_bytes(b"x")
        paths.append(str(path))
    out = subprocess.run([need_tool("gio", "libglib2.0-bin"), "info", "-a", "standard::fast-content-type", *paths],
                         capture_output=True, text=True, check=True).stdout
    answers, uri = {}, None
    for line in out.splitlines():
        if line.startswith("uri: file://"):
            uri = line[len("uri: file://"):]
        elif "standard::fast-content-type: " in line:
            answer = line.split(": ", 1)[1]
            answers[Path(uri).suffix] = None if answer == "application/octet-stream" else answer
    return answers


def test_types_of_the_standard_suffixes_as_gio_gives_them(as_default, shipped, tmp_path):
    suffixes = sorted(STANDARD.types_map[True])
    gio = gio_types_by_name(tmp_path, suffixes)
    for suffix in suffixes:
        name = "file" + suffix
        ours, encoding = mimetypes.guess_type(name)
        assert encoding is None
        if suffix in DELIBERATE:
            assert ours == DELIBERATE[suffix]
        elif gio[suffix] is None and ours is not None:
            # Only the shipped declarations know it.
            assert shipped.types_for_name(name), name
        else:
            assert ours == gio[suffix], name
        assert mimetypes.guess_file_type(Path(name)) == mimetypes.guess_type(os.fsencode(name)) == (ours, None)


@pytest.mark.parametrize(
    "name",
    ["archive.tar.gz", "x.tgz", "x.taz", "x.tz", "x.tar.bz2", "x.tbz2", "x.tar.xz", "x.txz", "x.tar.Z", "x.svgz",
     "page.html.br", "notes.txt.gz", "doc.pdf.xz", "x.gz", "x.Z", "dir/archive.tar.gz", "dir.tar/x"],
)
def test_compression_as_the_standard_module_names_it(as_default, name):
    assert mimetypes.guess_type(name) == STANDARD.guess_type(name)


@pytest.mark.parametrize(
    "url",
    ["data:text/plain;base64,aGk=", "data:,hi", "data:image/png;base64,iVBORw0K", "data:charset=utf-8,x",
     "http://example.com/index.html", "file:///tmp/x.pdf", "HTTP://example.com/y.png", "http://example.com/",
     "https://example.com/a/b.tar.gz"],
)
def test_urls_as_the_standard_module_reads_them(as_default, url):
    assert mimetypes.guess_type(url) == STANDARD.guess_type(url)


def test_where_it_reads_more_than_the_standard_module(as_default):
    # A URL's query is not part of its path; suffixes in any case; a hidden file
    # named as a suffix is of the suffix's type, as the platform's globs match it.
    assert mimetypes.guess_type("http://example.com/a.tar.gz?x=1") == ("application/x-tar", "gzip")
    assert mimetypes.guess_type("X.TAR.GZ") == ("application/x-tar", "gzip")
    assert STANDARD.guess_type("X.TAR.GZ") == (None, None)
    assert mimetypes.guess_type(".gz") == ("application/gzip", None)
    # Names without a suffix that the platform knows.
    assert mimetypes.guess_type("README") == ("text/x-readme", None)


@pytest.mark.parametrize(
    "mime",
    ["image/jpeg", "text/plain", "text/html", "application/pdf", "application/json", "image/png", "application/zip",
     "audio/mpeg", "text/css", "text/csv", "image/gif", "application/x-tar", "video/mp4", "IMAGE/JPEG; q=1"],
)
def test_extensions_where_the_standard_module_agrees(as_default, mime):
    ours = mimetypes.guess_all_extensions(mime)
    assert mimetypes.guess_extension(mime) == STANDARD.guess_extension(mime.split(";")[0].lower()) == ours[0]
    assert len(ours) == len(set(ours)) and all(e.startswith(".") for e in ours)
    # Each names the type back.
    for extension in ours:
        assert mimetypes.guess_type("x" + extension)[0] is not None


def test_unknown_and_wrong(as_default):
    assert mimetypes.guess_type("no-suffix-at-all") == (None, None)
    assert mimetypes.guess_all_extensions("application/x-no-such-type") == []
    assert mimetypes.guess_extension("application/x-no-such-type") is None
    for wrong in (lambda: mimetypes.guess_type(5), lambda: mimetypes.guess_file_type(None),
                  lambda: mimetypes.guess_extension(b"image/png")):
        with pytest.raises(TypeError):
            wrong()
    with pytest.raises(ValueError):
        mimetypes.guess_type("a\0.png")
