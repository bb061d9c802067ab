# SPDX-License-Identifier: MIT
"""The type database of libnalotalvenutils, for Python.

Uniform type identifiers (dotted names such as ``public.jpeg``) and the
platform's MIME types in one hierarchy, with detection by name and by content
in the checking order of the platform's MIME database (shared-mime-info)::

    import nalotalven

    db = nalotalven.Database()          # the system's sources and compiled database
    kind = db.identify("/usr/bin/ls")   # a Detection, which is a Type
    kind.id, kind.mime_type, kind.description
    kind.conforms_to("public.executable")
    db.mime_type_for_name("photo.JPG")  # 'image/jpeg'

``nalotalven.magic`` and ``nalotalven.mimetypes`` answer as python-magic and the
standard ``mimetypes`` module do, from the same database.
"""

import os as _os
import threading as _threading
from typing import Optional as _Optional

from ._nalotalven import (
    LIBRARY_VERSION,
    Database,
    DatabaseStatus,
    Detection,
    Diagnostic,
    SourceReport,
    Type,
    check,
    environment_languages,
    system_source_places,
    system_sources,
)

__all__ = [
    "LIBRARY_VERSION",
    "Database",
    "DatabaseStatus",
    "Detection",
    "Diagnostic",
    "SourceReport",
    "Type",
    "check",
    "default_database",
    "environment_languages",
    "set_default_database",
    "system_source_places",
    "system_sources",
]

__version__ = LIBRARY_VERSION

_default: _Optional[Database] = None
_default_lock = _threading.Lock()


def default_database() -> Database:
    """The database the drop-in layers (nalotalven.magic, nalotalven.mimetypes)
    answer from: ``Database()``, the system's, opened on first use (once, however
    many threads ask), unless set_default_database() named another."""
    global _default
    database = _default
    if database is None:
        with _default_lock:
            if _default is None:
                _default = Database()
            database = _default
    return database


def set_default_database(database: _Optional[Database]) -> None:
    """Makes `database` the one default_database() gives; None opens the system's
    again on next use."""
    global _default
    if database is not None and not isinstance(database, Database):
        raise TypeError(f"expected a nalotalven.Database or None, not {type(database).__name__}")
    with _default_lock:
        _default = database


def _after_fork_in_child() -> None:
    # A thread of the parent may have held the lock when it forked; the child has
    # only the forking thread. The database itself stays usable in the child.
    global _default_lock
    _default_lock = _threading.Lock()


_os.register_at_fork(after_in_child=_after_fork_in_child)
