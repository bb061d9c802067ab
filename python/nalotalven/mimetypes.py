# SPDX-License-Identifier: MIT
"""The standard ``mimetypes`` module's guessing functions, answered from the
platform's MIME database through the type database.

``guess_type``, ``guess_file_type``, ``guess_extension`` and
``guess_all_extensions`` take the standard module's arguments and answer in its
conventions: ``guess_type`` gives ``(type, encoding)``, where the encoding
comes from a compression suffix as the standard module names it (``gzip``,
``bzip2``, ``xz``, ``compress``, ``br``; ``.tgz`` is ``.tar.gz``, ...) and the
type from the rest of the name; extensions come with their leading dot. The
types themselves are the platform's (shared-mime-info's patterns, as GIO
matches them, and the declared types' extensions), not the standard module's
own table and ``/etc/mime.types``. Nothing is read but names. The README lists
the differences.

``strict`` is accepted everywhere and changes nothing: the platform's data has
no list of non-standard types.
"""

import os
from typing import List, Optional, Tuple, Union
from urllib.parse import unquote, urlsplit

from . import default_database

__all__ = ["guess_all_extensions", "guess_extension", "guess_file_type", "guess_type"]

# Compression suffixes and the encodings the standard module names (".Z" only in
# upper case, as compress(1) writes it; the others in any case).
_ENCODINGS = {".gz": "gzip", ".bz2": "bzip2", ".xz": "xz", ".br": "br"}
# Suffixes that stand for a compressed one, as the standard module reads them.
_SHORT_SUFFIXES = {
    ".tgz": ".tar.gz",
    ".taz": ".tar.gz",
    ".tz": ".tar.gz",
    ".tbz2": ".tar.bz2",
    ".txz": ".tar.xz",
    ".svgz": ".svg.gz",
}

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def _name_text(value: PathArgument) -> str:
    value = os.fspath(value)
    if isinstance(value, bytes):
        return os.fsdecode(value)
    return value


def _guess_name(name: str) -> Tuple[Optional[str], Optional[str]]:
    """(type, encoding) of a file name: its compression suffix, then the rest."""
    base_start = name.rfind("/") + 1
    dot = name.rfind(".")
    if dot <= base_start:
        # No suffix, or only a dot that starts the base name (".bashrc").
        return default_database().mime_type_for_name(name), None
    suffix = name[dot:]
    lowered = suffix.lower()
    short = _SHORT_SUFFIXES.get(lowered)
    if short is not None:
        name = name[:dot] + short
        dot = name.rfind(".")
        suffix = lowered = name[dot:]
    encoding = "compress" if suffix == ".Z" else _ENCODINGS.get(lowered)
    if encoding is None:
        return default_database().mime_type_for_name(name), None
    rest = name[:dot]
    if len(rest) <= base_start:
        return None, encoding
    return default_database().mime_type_for_name(rest), encoding


def guess_type(url: PathArgument, strict: bool = True) -> Tuple[Optional[str], Optional[str]]:
    """Guesses the type of a file from its URL or file name: ``(type,
    encoding)``, each None when unknown. ``type`` is a MIME type
    ("image/jpeg"), ``encoding`` the name of the compression ("gzip") or None.

    A URL's path counts (``http://host/a.html?q=1`` is text/html); a ``data:``
    URL gives the media type it names (text/plain where it names none).

    >>> guess_type("archive.tar.gz")
    ('application/x-tar', 'gzip')
    """
    url = _name_text(url)
    colon = url.find(":")
    if colon > 0:
        scheme = url[:colon].lower()
        if scheme == "data":
            return _data_url_type(url[colon + 1 :]), None
        if url.startswith("//", colon + 1) and scheme.isascii() and scheme.replace("+", "").replace("-", "").replace(
            ".", ""
        ).isalnum():
            url = unquote(urlsplit(url).path)
    return _guess_name(url)


def _data_url_type(rest: str) -> Optional[str]:
    # data:[<media type>][;base64],<data> (RFC 2397)
    comma = rest.find(",")
    if comma < 0:
        return None
    media = rest[:comma].split(";", 1)[0].strip()
    if "=" in media or "/" not in media:
        return "text/plain"
    return media


def guess_file_type(path: PathArgument, *, strict: bool = True) -> Tuple[Optional[str], Optional[str]]:
    """Guesses the type of a file from its path, as guess_type() does from a
    file name (no URL is parsed; str, bytes or os.PathLike). Reads no file:
    nalotalven.magic and Database.identify() look at the content."""
    return _guess_name(_name_text(path))


def guess_all_extensions(type: str, strict: bool = True) -> List[str]:
    """The extensions of a MIME type, each with its leading dot, the preferred
    first: those of every type declaring it (as a Content-Type compares:
    parameters and ASCII case ignored). An empty list when it is unknown.

    >>> guess_all_extensions("image/jpeg")[0]
    '.jpg'
    """
    if not isinstance(type, str):
        raise TypeError(f"type: expected str, not {type.__class__.__name__}")
    extensions: List[str] = []
    for kind in default_database().types_for_mime_type(type):
        for extension in kind.extensions:
            dotted = "." + extension
            if extension and dotted not in extensions:
                extensions.append(dotted)
    return extensions


def guess_extension(type: str, strict: bool = True) -> Optional[str]:
    """The preferred extension of a MIME type, with its leading dot; None when
    it has none.

    >>> guess_extension("text/plain")
    '.txt'
    """
    extensions = guess_all_extensions(type, strict)
    return extensions[0] if extensions else None
