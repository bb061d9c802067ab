# SPDX-License-Identifier: MIT
# Type: every attribute against the tool's answer for the same type, the
# hierarchy of the shipped file, equality and hashing by identifier.
import subprocess

import pytest

import nalotalven
from conftest import SHIPPED, tool


def tool_words(*args):
    done = subprocess.run([tool(), "--quiet", "--file", str(SHIPPED), *args], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    return done.stdout.rstrip("\n").split("\t", 1)[-1]


@pytest.mark.parametrize("identifier", ["public.jpeg", "public.image", "public.plain-text", "public.item"])
def test_attributes_as_the_tool_answers(shipped, identifier):
    kind = shipped[identifier]
    assert kind.id == str(kind) == identifier and kind.declared
    assert kind.description == tool_words("desc", "--lang", "C", identifier)
    assert kind.all_extensions == tool_words("exts", "--unique", identifier).split()
    assert kind.mime_types == tool_words("mime", identifier).split()
    assert kind.mime_type == (kind.mime_types[0] if kind.mime_types else None)
    assert kind.preferred_extension == (kind.extensions[0] if kind.extensions else None)
    assert set(kind.extensions) <= set(kind.all_extensions)


def test_hierarchy(shipped):
    jpeg = shipped["public.jpeg"]
    assert [t.id for t in jpeg.supertypes] == ["public.image", "public.data", "public.content", "public.item"]
    assert jpeg in shipped["public.image"].subtypes
    assert jpeg.conforms_to("public.data") and jpeg.conforms_to(shipped["public.item"]) and jpeg.conforms_to(jpeg)
    assert not shipped["public.image"].conforms_to(jpeg)
    with pytest.raises(TypeError):
        jpeg.conforms_to(42)


def test_undeclared_supertype_is_listed_not_followed(tmp_path):
    declared = tmp_path / "types.xml"
    declared.write_text(
        """<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>UTExportedTypeDeclarations</key><array>
<dict><key>UTTypeIdentifier</key><string>test.child</string>
<key>UTTypeConformsTo</key><array><string>test.nowhere</string></array></dict>
</array></dict></plist>
"""
    )
    db = nalotalven.Database(declared)
    (nowhere,) = db["test.child"].supertypes
    assert nowhere.id == "test.nowhere" and not nowhere.declared
    assert nowhere.description == "" and nowhere.mime_type is None and nowhere.supertypes == []
    assert not nowhere.conforms_to(nowhere) and db["test.child"].conforms_to(nowhere)
    assert [d.code for d in db.diagnostics] == ["UndeclaredParent"]
    assert db.diagnostics[0].subject == "test.nowhere" and db.diagnostics[0].line == 4


def test_descriptions_in_languages_and_icons(db):
    jpeg = db["public.jpeg"]
    german = jpeg.description_for("de")
    assert german and german != jpeg.description
    assert jpeg.description_for(["xx", "de_AT.UTF-8"]) == jpeg.description_for("xx:de") == german
    assert jpeg.description_for("C") == jpeg.description
    assert (jpeg.icon_name, jpeg.generic_icon_name) == ("image-jpeg", "image-x-generic")
    with pytest.raises(TypeError):
        jpeg.description_for(5)


def test_equality_and_hashing_by_identifier(shipped):
    other = nalotalven.Database(SHIPPED)
    assert shipped["public.jpeg"] == other["public.jpeg"]
    assert shipped["public.jpeg"] != shipped["public.png"]
    assert len({shipped["public.jpeg"], other["public.jpeg"], shipped["public.png"]}) == 2
    assert shipped["public.jpeg"] != "public.jpeg"
    assert repr(shipped["public.jpeg"]) == "<nalotalven.Type 'public.jpeg'>"
    assert shipped["public.jpeg"].database is shipped
    with pytest.raises(TypeError):
        nalotalven.Type()
