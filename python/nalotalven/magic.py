# SPDX-License-Identifier: MIT
"""python-magic's interface, answered by the type database.

A program written for python-magic (``import magic``) runs with
``from nalotalven import magic``: ``from_file``, ``from_buffer`` and
``from_descriptor`` with ``mime=False`` or ``True``, and the class ``Magic``.
The answers are the platform's (shared-mime-info's rules, as GIO checks them):
with ``mime=True`` the MIME type GIO gives; with ``mime=False`` the type's
description ("JPEG image"), not libmagic's longer text ("JPEG image data, JFIF
standard 1.01, ..."); with ``Magic(mime_encoding=True)`` the character encoding
by libmagic's names ("us-ascii", "utf-8", "binary", ...), and with ``mime=True``
too both, as libmagic writes them ("text/plain; charset=us-ascii"). The README
lists every difference.

Unlike python-magic's, one ``Magic`` may be used by any number of threads at
once, without a lock: detection runs without the GIL.
"""

import operator
import os
from typing import Optional, Union

from . import Database, Detection, default_database

__all__ = ["Magic", "MagicException", "from_buffer", "from_descriptor", "from_file"]

# What python-magic answers for data no rule names; used where no stored type
# claims the answer (a database of declaration files without the platform's).
_UNKNOWN_MIME = "application/octet-stream"
_UNKNOWN_DESCRIPTION = "data"

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class MagicException(Exception):
    """python-magic's exception class, for callers that catch it. Nothing here
    raises it: a file that cannot be read raises OSError (FileNotFoundError,
    PermissionError, ...), a wrong argument TypeError or ValueError."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


class Magic:
    """Detection with python-magic's conventions: answers a MIME type
    (``mime=True``), a description (the default), the character encoding of the
    bytes (``mime_encoding=True``: "us-ascii", "utf-8", "utf-16le", ...,
    "binary" for what is no text), a MIME type with its encoding
    (``mime=True, mime_encoding=True``: "text/plain; charset=us-ascii"), or the
    type's extensions (``extension=True``, whatever else is asked).

    ``database`` (not python-magic's) names the Database to answer from; None,
    the default: nalotalven.default_database() at each call.
    ``magic_file`` (a libmagic database: pass ``database`` instead) and
    ``uncompress`` are refused (NotImplementedError). ``keep_going`` and ``raw``
    are accepted and change nothing: one answer is given, and descriptions hold
    no bytes to escape.
    """

    def __init__(
        self,
        mime: bool = False,
        magic_file: Optional[str] = None,
        mime_encoding: bool = False,
        keep_going: bool = False,
        uncompress: bool = False,
        raw: bool = False,
        extension: bool = False,
        *,
        database: Optional[Database] = None,
    ) -> None:
        if magic_file is not None:
            raise NotImplementedError(
                "magic_file names a libmagic database; pass database=nalotalven.Database(sources) instead"
            )
        if uncompress:
            raise NotImplementedError("uncompress: the type database does not look inside compressed data")
        if database is not None and not isinstance(database, Database):
            raise TypeError(f"database: expected a nalotalven.Database, not {type(database).__name__}")
        self.mime = bool(mime)
        self.mime_encoding = bool(mime_encoding)
        self.extension = bool(extension)
        self.keep_going = bool(keep_going)
        self.raw = bool(raw)
        self._database = database

    def _db(self) -> Database:
        return self._database if self._database is not None else default_database()

    def _with_encoding(self, mime_type: Optional[str], encoding: str) -> str:
        if not self.mime:
            return encoding
        return f"{mime_type or _UNKNOWN_MIME}; charset={encoding}"

    def _answer(self, detection: Optional[Detection], db: Database) -> str:
        if self.extension:
            extensions = detection.extensions if detection is not None else []
            return "/".join(extensions) if extensions else "???"
        if detection is None:
            return _UNKNOWN_DESCRIPTION
        return detection.description or _UNKNOWN_DESCRIPTION

    def from_buffer(self, buffer: Union[bytes, bytearray, memoryview, str]) -> str:
        """The type of the data in `buffer` (bytes, bytearray, memoryview or any
        buffer; a str is taken as its UTF-8, as python-magic takes it). Only its
        first bytes are looked at (64 KiB at most)."""
        if isinstance(buffer, str):
            buffer = buffer.encode("utf-8", errors="replace")
        db = self._db()
        if self.extension:
            return self._answer(db.identify_bytes(buffer), db)
        if self.mime_encoding:
            return self._with_encoding(*db._mime_type_and_encoding_for_bytes(buffer))
        if self.mime:
            return db.mime_type_for_bytes(buffer) or _UNKNOWN_MIME
        return self._answer(db.identify_bytes(buffer), db)

    def from_file(self, filename: PathArgument) -> str:
        """The type of the file at `filename` (str, bytes or os.PathLike), from
        its name and first bytes; a directory, FIFO, device or socket is of its
        kind (inode/directory, ...) and never opened. OSError when it cannot be
        looked at or read (FileNotFoundError for a missing file)."""
        db = self._db()
        if self.extension:
            return self._answer(db.identify(filename), db)
        if self.mime_encoding:
            return self._with_encoding(*db._mime_type_and_encoding(filename))
        if self.mime:
            return db.mime_type(filename) or _UNKNOWN_MIME
        return self._answer(db.identify(filename), db)

    def from_descriptor(self, fd: int) -> str:
        """The type of the file open on descriptor `fd`, read from its start (its
        offset is not moved; a pipe or socket is of its kind, inode/fifo or
        inode/socket, and is not read). OSError (EBADF) for a descriptor that is
        not open."""
        fd = operator.index(fd)
        os.fstat(fd)  # EBADF for a closed descriptor, as a read would say
        try:
            return self.from_file(f"/proc/self/fd/{fd}")
        except OSError as error:
            raise OSError(error.errno, error.strerror) from None

    def __repr__(self) -> str:
        encoding = " mime_encoding=True" if self.mime_encoding else ""
        return f"<nalotalven.magic.Magic mime={self.mime}{encoding} extension={self.extension}>"


_instances = {False: Magic(mime=False), True: Magic(mime=True)}


def from_file(filename: PathArgument, mime: bool = False) -> str:
    """The type of the file at `filename`: its MIME type with ``mime=True``,
    else its description.

    >>> from_file("/etc/passwd", mime=True)
    'text/plain'
    """
    return _instances[bool(mime)].from_file(filename)


def from_buffer(buffer: Union[bytes, bytearray, memoryview, str], mime: bool = False) -> str:
    """The type of the data in `buffer`: its MIME type with ``mime=True``, else
    its description.

    >>> from_buffer(b"%PDF-1.4 ...", mime=True)
    'application/pdf'
    """
    return _instances[bool(mime)].from_buffer(buffer)


def from_descriptor(fd: int, mime: bool = False) -> str:
    """The type of the file open on descriptor `fd`: its MIME type with
    ``mime=True``, else its description."""
    return _instances[bool(mime)].from_descriptor(fd)
