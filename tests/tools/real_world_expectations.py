#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes what the registry must hold after reading each tests/data/real-world/*.plist.

The expectations come from Python's own plistlib, not from the library, so that
test_real_world compares the reader against an independent reading of the same
file. For every <name>.plist this writes <name>.plist.expected, a line-based file:

    count <number of stored types>
    type <identifier>          one block per stored type, ascending byte order
    desc <description>
    conforms <identifier>      one line per conformed-to identifier, declared order
    ext <extension>            one line per own extension, declared order
    collection <words>         getTypeExts() of the type after linking
    warning <identifier>       one per missing conformed-to type, in link order

Values are escaped: backslash, newline, tab and carriage return as \\, \n, \t, \r.

The files are read with the reader's rules: both declaration list keys, in
document order, into one map where a later declaration of an identifier replaces
the earlier one; a declaration without identifier is stored under "". Linking
walks the stored identifiers in ascending byte order and each conformance list
in order. plistlib folds away a few things the reader treats differently (an
empty <string/>, CDATA, a key repeated inside one dict, non-string items); a file
holding any of them is refused rather than described wrongly.

Usage: real_world_expectations.py [--check]   (--check: fail if a file is stale)
"""

import pathlib
import plistlib
import sys
import xml.etree.ElementTree as ElementTree

DATA_DIR = pathlib.Path(__file__).resolve().parent.parent / "data" / "real-world"
LIST_KEYS = ("UTExportedTypeDeclarations", "UTImportedTypeDeclarations")


class Refused(Exception):
    pass


def refuse_what_plistlib_hides(path):
    raw = path.read_bytes()
    if b"<![CDATA[" in raw:
        raise Refused("holds a CDATA section")
    for element in ElementTree.fromstring(raw).iter("dict"):
        keys = [child.text for child in element if child.tag == "key"]
        repeated = {key for key in keys if keys.count(key) > 1}
        if repeated:
            raise Refused(f"repeats the keys {sorted(repeated)} in one dict")


def texts(value, what, identifier):
    """The texts of a string-or-array value, refusing anything the reader would fault on."""
    items = [value] if isinstance(value, str) else value
    if not isinstance(items, list):
        raise Refused(f"{identifier}: {what} is neither string nor array")
    for item in items:
        if not isinstance(item, str) or item == "":
            raise Refused(f"{identifier}: {what} holds {item!r}")
    return list(items)


def read_declarations(path):
    refuse_what_plistlib_hides(path)
    with path.open("rb") as stream:
        top_level = plistlib.load(stream)
    types = {}
    for key, declarations in top_level.items():
        if key not in LIST_KEYS:
            continue
        for declaration in declarations:
            identifier = declaration.get("UTTypeIdentifier", "")
            description = declaration.get("UTTypeDescription", "")
            if not isinstance(identifier, str) or not isinstance(description, str):
                raise Refused(f"{identifier!r}: identifier or description is not a string")
            if identifier == "" and "UTTypeIdentifier" in declaration:
                raise Refused("an empty identifier string")
            conforms = texts(declaration.get("UTTypeConformsTo", []), "UTTypeConformsTo", identifier)
            tags = declaration.get("UTTypeTagSpecification", {})
            if not isinstance(tags, dict):
                raise Refused(f"{identifier}: UTTypeTagSpecification is not a dict")
            exts = texts(tags.get("public.filename-extension", []), "public.filename-extension", identifier)
            types[identifier] = {"desc": description, "conforms": conforms, "exts": exts}
    return types


def byte_order(identifiers):
    return sorted(identifiers, key=lambda identifier: identifier.encode("utf-8"))


def link(types):
    """Children of every type, in link order, and the warnings linking logs."""
    children = {identifier: [] for identifier in types}
    warnings = []
    for identifier in byte_order(types):
        for parent in types[identifier]["conforms"]:
            if parent in types:
                children[parent].append(identifier)
            else:
                warnings.append(parent)
    return children, warnings


def collection(identifier, types, children, path=()):
    if identifier in path:
        raise Refused(f"conformance cycle through {identifier}")
    words = list(types[identifier]["exts"])
    for child in children[identifier]:
        child_words = collection(child, types, children, path + (identifier,))
        if child_words:
            words.append(child_words)
    return " ".join(words)


def escape(value):
    return value.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")


def expectations(path):
    types = read_declarations(path)
    children, warnings = link(types)
    lines = [f"count {len(types)}"]
    for identifier in byte_order(types):
        record = types[identifier]
        lines.append(f"type {escape(identifier)}")
        lines.append(f"desc {escape(record['desc'])}")
        lines += [f"conforms {escape(parent)}" for parent in record["conforms"]]
        lines += [f"ext {escape(ext)}" for ext in record["exts"]]
        lines.append(f"collection {escape(collection(identifier, types, children))}")
    lines += [f"warning {escape(parent)}" for parent in warnings]
    return "\n".join(lines) + "\n"


def main(argv):
    check = argv[1:] == ["--check"]
    stale = []
    for path in sorted(DATA_DIR.glob("*.plist")):
        try:
            text = expectations(path)
        except Refused as reason:
            sys.exit(f"{path.name}: {reason}")
        target = path.with_name(path.name + ".expected")
        if check:
            if not target.exists() or target.read_text(encoding="utf-8") != text:
                stale.append(target.name)
        else:
            target.write_text(text, encoding="utf-8")
    if stale:
        sys.exit("stale: " + ", ".join(stale))


if __name__ == "__main__":
    main(sys.argv)
