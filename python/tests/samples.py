# SPDX-License-Identifier: MIT
# Sample data of common formats, made here by the standard library's own writers
# (gzip, zipfile, tarfile, sqlite3, wave, ...) or taken from the tree's samples
# and the machine's programs, for judging detection against its peers.
import bz2
import gzip
import io
import json
import lzma
import sqlite3
import tarfile
import tempfile
import wave
import zipfile
from pathlib import Path

from conftest import TEST_DATA


def _zip():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr("a.txt", "hi")
    return out.getvalue()


def _tar():
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w") as archive:
        member = tarfile.TarInfo("a.txt")
        member.size = 2
        archive.addfile(member, io.BytesIO(b"hi"))
    return out.getvalue()


def _sqlite():
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "db"
        connection = sqlite3.connect(path)
        connection.execute("create table t(x)")
        connection.commit()
        connection.close()
        return path.read_bytes()


def _wav():
    out = io.BytesIO()
    with wave.open(out, "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(8000)
        sound.writeframes(bytes(200))
    return out.getvalue()


def samples():
    """name -> bytes."""
    magic = TEST_DATA / "magic"
    return {
        "pdf": (magic / "sample.pdf").read_bytes(),
        "png": (magic / "sample.png").read_bytes(),
        "svg": (magic / "sample.svg").read_bytes(),
        "gzip": gzip.compress(b"hello world\n" * 10, mtime=0),
        "xz": lzma.compress(b"hello"),
        "bzip2": bz2.compress(b"hello"),
        "zip": _zip(),
        "tar": _tar(),
        "sqlite": _sqlite(),
        "wav": _wav(),
        "gif": b"GIF89a" + bytes(20),
        "jpeg": b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + bytes(100),
        "postscript": b"%!PS-Adobe-3.0\n",
        "html": b"<!DOCTYPE html>\n<html><head><title>x</title></head><body></body></html>\n",
        "text": b"plain words, nothing more\n",
        "utf-8 text": "caf\u00e9 cr\u00e8me\n".encode(),
        "zeros": bytes(64),
        "noise": (magic / "noise.bin").read_bytes(),
        "json": json.dumps({"a": [1, 2]}).encode(),
        "shell script": b"#!/bin/sh\necho hello\n",
        "xml": b'<?xml version="1.0"?>\n<root><a/></root>\n',
        "rtf": b"{\\rtf1\\ansi hello}",
        "empty": b"",
        "ogg": b"OggS\x00\x02" + bytes(60),
        "mp3 with id3": b"ID3\x03\x00\x00\x00\x00\x00\x00" + bytes(100),
        "bmp": b"BM" + bytes(60),
    }
