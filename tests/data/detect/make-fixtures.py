#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes the content detectors' sample files into the directory of this script:
# ZIP archives with Python's zipfile, OLE2 compound files by hand, compressed
# streams with Python's gzip, bz2 and lzma and with the zstd, lz4 and lzip tools
# (skipped where a tool is missing), and small documents of the other kinds.
# Deterministic: the same files on every run (fixed times, no random data).
# Run with Debian's python3: /usr/bin/python3 tests/data/detect/make-fixtures.py
import bz2
import gzip
import io
import lzma
import os
import shutil
import struct
import subprocess
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP = (2024, 1, 2, 3, 4, 6)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def zip_of(entries, compression=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes[, compress_type]) in order."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry[0], STAMP)
            info.compress_type = entry[2] if len(entry) > 2 else compression
            archive.writestr(info, entry[1])
    return buffer.getvalue()


def content_types(main):
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/main.xml" ContentType="%s"/></Types>' % main
    ).encode()


RELS = b'<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>'
OOXML = "application/vnd.openxmlformats-officedocument."


def ooxml(name, main, part, content_types_last=False):
    entries = [("_rels/.rels", RELS), (part, b"<?xml version='1.0'?><document/>")]
    ct = ("[Content_Types].xml", content_types(main))
    entries = entries + [ct] if content_types_last else [ct] + entries
    write(name, zip_of(entries))


def mimetype_first(name, mime, rest):
    write(name, zip_of([("mimetype", mime.encode(), zipfile.ZIP_STORED)] + rest))


def make_zips():
    ooxml("word.docx", OOXML + "wordprocessingml.document.main+xml", "word/document.xml")
    ooxml("word-template.dotx", OOXML + "wordprocessingml.template.main+xml", "word/document.xml")
    ooxml("word-macros.docm", "application/vnd.ms-word.document.macroEnabled.main+xml", "word/document.xml")
    ooxml("sheet.xlsx", OOXML + "spreadsheetml.sheet.main+xml", "xl/workbook.xml")
    ooxml("slides.pptx", OOXML + "presentationml.presentation.main+xml", "ppt/presentation.xml")
    ooxml("slideshow.ppsx", OOXML + "presentationml.slideshow.main+xml", "ppt/presentation.xml")
    ooxml("drawing.vsdx", "application/vnd.ms-visio.drawing.main+xml", "visio/document.xml")
    # As some writers order it: [Content_Types].xml last, found through the central directory.
    ooxml("word-types-last.docx", OOXML + "wordprocessingml.document.main+xml", "word/document.xml", True)
    ooxml("model.3mf", "application/vnd.ms-package.3dmanufacturing-3dmodel+xml", "3D/3dmodel.model")
    ooxml("document.xps", "application/vnd.ms-package.xps-fixeddocumentsequence+xml", "FixedDocumentSequence.fdseq")
    manifest = b'<?xml version="1.0"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>'
    odf = [("content.xml", b"<?xml version='1.0'?><office:document-content/>"), ("META-INF/manifest.xml", manifest)]
    mimetype_first("text.odt", "application/vnd.oasis.opendocument.text", odf)
    mimetype_first("text-template.ott", "application/vnd.oasis.opendocument.text-template", odf)
    mimetype_first("spreadsheet.ods", "application/vnd.oasis.opendocument.spreadsheet", odf)
    mimetype_first("database.odb", "application/vnd.oasis.opendocument.base", odf)
    mimetype_first("book.epub", "application/epub+zip",
                   [("META-INF/container.xml", b"<?xml version='1.0'?><container/>"), ("content.opf", b"<package/>")])
    write("archive.jar", zip_of([("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
                                 ("a/B.class", b"\xca\xfe\xba\xbe\0\0\0\x34")]))
    write("package.apk", zip_of([("AndroidManifest.xml", b"\3\0\x08\0"), ("classes.dex", b"dex\n035\0"),
                                 ("resources.arsc", b"\2\0\x0c\0"), ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n")]))
    write("extension.xpi", zip_of([("install.rdf", b"<?xml version='1.0'?><RDF/>"), ("chrome.manifest", b"content x x/")]))
    write("extension.oxt", zip_of([("META-INF/manifest.xml", manifest), ("description.xml", b"<description/>")]))
    write("places.kmz", zip_of([("doc.kml", b"<?xml version='1.0'?><kml/>"), ("files/a.png", b"\x89PNG")]))
    iwa = b"\0\x10\0\0"
    write("talk.key", zip_of([("Index/Document.iwa", iwa), ("Index/Slide-8.iwa", iwa), ("Index/MasterSlide-2.iwa", iwa)]))
    write("table.numbers", zip_of([("Index/Document.iwa", iwa), ("Index/CalculationEngine.iwa", iwa)]))
    write("letter.pages", zip_of([("Index/Document.iwa", iwa), ("Index/DocumentStylesheet.iwa", iwa)]))
    write("pass.pkpass", zip_of([("pass.json", b"{}"), ("manifest.json", b"{}"), ("signature", b"\x30\x80")]))
    png = b"\x89PNG\r\n\x1a\n" + b"\0" * 24
    write("comic.cbz", zip_of([("001.png", png), ("002.png", png), ("003.jpg", b"\xff\xd8\xff\xe0")]))
    write("plain.zip", zip_of([("notes.txt", b"plain words\n"), ("more/list.txt", b"1 2 3\n")]))


def cfb(root_clsid, streams, shift=9):
    """A compound file: header, one FAT sector, the directory, each stream in
    regular sectors (padded to 4096 bytes at least, so none is in the mini
    stream). streams: (name, bytes, type) with type 1 storage or 2 stream."""
    size = 1 << shift
    per_fat = size // 4
    entries = [("Root Entry", 5, root_clsid, b"")] + [(s[0], s[2], b"\0" * 16, s[1]) for s in streams]
    dir_sectors = (len(entries) * 128 + size - 1) // size
    data_sectors = []
    next_sector = 1 + dir_sectors  # sector 0 is the FAT
    starts = []
    for name, kind, clsid, data in entries:
        if kind == 2:
            data = data.ljust(max(4096, len(data)), b"\0")
            count = (len(data) + size - 1) // size
            starts.append((next_sector, len(data), count))
            data_sectors.append(data.ljust(count * size, b"\0"))
            next_sector += count
        else:
            starts.append((0xFFFFFFFE, 0, 0))
    assert next_sector <= per_fat
    fat = [0xFFFFFFFF] * per_fat
    fat[0] = 0xFFFFFFFD
    for i in range(dir_sectors):
        fat[1 + i] = 2 + i if i + 1 < dir_sectors else 0xFFFFFFFE
    for start, length, count in starts:
        for k in range(count):
            fat[start + k] = start + k + 1 if k + 1 < count else 0xFFFFFFFE
    directory = b""
    for index, (name, kind, clsid, data) in enumerate(entries):
        encoded = (name + "\0").encode("utf-16-le")
        # The root's child is entry 1; each entry's right sibling the next: a
        # degenerate tree, which readers accept.
        child = 1 if index == 0 and len(entries) > 1 else 0xFFFFFFFF
        right = index + 1 if 0 < index < len(entries) - 1 else 0xFFFFFFFF
        start, length, _ = starts[index]
        if index == 0:
            start, length = 0xFFFFFFFE, 0
        directory += struct.pack("<64sHBBIII16sIQQIQ", encoded, len(encoded), kind, 1, 0xFFFFFFFF, right, child,
                                 clsid, 0, 0, 0, start, length)
    directory = directory.ljust(dir_sectors * size, b"\0")
    header = struct.pack("<8s16sHHHHH6sIIIIIIIII", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", b"\0" * 16, 0x3E,
                         3 if shift == 9 else 4, 0xFFFE, shift, 6, b"\0" * 6, 0 if shift == 9 else dir_sectors, 1, 1,
                         0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", 0xFFFFFFFF) * 108
    header = header.ljust(size, b"\0")
    return header + struct.pack("<%dI" % per_fat, *fat) + directory + b"".join(data_sectors)


def clsid(a, b, c, d):
    return struct.pack("<IHH", a, b, c) + d.to_bytes(8, "big")


def fib(template):
    # wIdent 0xA5EC, nFib, unused, lid, pnNext, then flags whose bit 0 is fDot.
    return struct.pack("<HHHHHH", 0xA5EC, 0xC1, 0, 0x409, 0, 1 if template else 0)


def make_ole():
    word = clsid(0x00020906, 0, 0, 0xC000000000000046)
    write("word.doc", cfb(word, [("WordDocument", fib(False), 2), ("1Table", b"\0" * 16, 2)]))
    write("word-template.dot", cfb(word, [("WordDocument", fib(True), 2), ("1Table", b"\0" * 16, 2)]))
    write("sheet.xls", cfb(b"\0" * 16, [("Workbook", b"\x09\x08\x10\0", 2)]))
    write("slides.ppt", cfb(b"\0" * 16, [("PowerPoint Document", b"\0" * 8, 2), ("Current User", b"\0" * 8, 2)]))
    write("drawing.vsd", cfb(b"\0" * 16, [("VisioDocument", b"Visio (TM) Drawing", 2)]))
    write("publication.pub", cfb(clsid(0x00021201, 0, 0, 0x00C0000000000046), [("Quill", b"", 1), ("Contents", b"CHNK", 2)]))
    write("works.wps", cfb(b"\0" * 16, [("MatOST", b"", 1), ("CONTENTS", b"CHNKWKS", 2)]))
    write("installer.msi", cfb(clsid(0x000C1084, 0, 0, 0xC000000000000046), [("\u4840\u3f3f", b"\0" * 8, 2)]))
    write("word-4k.doc", cfb(word, [("WordDocument", fib(False), 2)], shift=12))
    write("plain.ole", cfb(b"\0" * 16, [("Something", b"data", 2)]))


TAR_HEADER = None


def tar_bytes():
    buffer = io.BytesIO()
    import tarfile
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        data = b"hello, world\n" * 100
        info = tarfile.TarInfo("hello.txt")
        info.size = len(data)
        info.mtime = 1700000000
        info.uname = info.gname = "root"
        archive.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def tool(command, data):
    if shutil.which(command[0]) is None:
        print("skipped (no %s)" % command[0])
        return None
    return subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True).stdout


def make_streams():
    tar = tar_bytes()
    write("archive.tar.gz", gzip.compress(tar, mtime=0))
    write("archive.tar.bz2", bz2.compress(tar))
    write("archive.tar.xz", lzma.compress(tar))
    write("archive.tar.lzma", lzma.compress(tar, format=lzma.FORMAT_ALONE))
    for suffix, command in ((".zst", ["zstd", "-q", "-c"]), (".lz4", ["lz4", "-q", "-c"]), (".lz", ["lzip", "-c"])):
        out = tool(command, tar)
        if out is not None:
            write("archive.tar" + suffix, out)
    ps = b"%!PS-Adobe-3.0\n%%Title: x\n%%EndComments\nshowpage\n"
    write("document.ps.gz", gzip.compress(ps, mtime=0))
    pdf = b"%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< >>\n%%EOF\n"
    write("document.pdf.xz", lzma.compress(pdf))
    out = tool(["lzip", "-c"], pdf)
    if out is not None:
        write("document.pdf.lz", out)
    write("words.txt.gz", gzip.compress(b"just words\n" * 10, mtime=0))
    # 10 MB of zeros in about 10 KB; and a stream cut in its middle.
    write("zeros.gz", gzip.compress(b"\0" * (10 << 20), compresslevel=9, mtime=0))
    xz = lzma.compress(tar)
    write("cut.tar.xz", xz[: len(xz) // 2])


def make_others():
    write("collection.geojson", b'{"type": "FeatureCollection", "features": []}\n')
    write("point.geojson", b'{"type": "Point", "coordinates": [1, 2]}')
    write("notebook.ipynb", b'{\n "cells": [\n  {\n   "cell_type": "code",\n   "source": []\n  }\n ],\n "metadata": {},\n "nbformat": 4\n}\n')
    write("model.gltf", b'{"scenes": [], "asset": {"generator": "hand", "version": "2.0"}}')
    write("linked.jsonld", b'{"@context": "https://schema.org/", "name": "x"}')
    write("schema.json", b'{"title": "t", "$schema": "https://json-schema.org/draft/2020-12/schema"}')
    write("patch.json", b'[{"op": "replace", "path": "/a", "value": 1}]')
    write("webfinger.jrd", b'{"subject": "acct:a@example.com", "links": []}')
    write("plain.json", b'{"name": "x", "list": [1, 2.5e3, true, null, "s\\u00e9"]}')
    write("not.json", b'{"name": "x",, }')
    write("flat.fodt", b'<?xml version="1.0"?>\n<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text"><office:body/></office:document>\n')
    write("route.gpx", b'<?xml version="1.0"?>\n<gpx version="1.1" creator="hand"><trk/></gpx>\n')
    write("places.kml", b'<?xml version="1.0"?>\n<kml xmlns="http://earth.google.com/kml/2.1"><Document/></kml>\n')
    write("feed.rss", b'<?xml version="1.0"?>\n<!-- a long comment ' + b"x" * 300 + b' -->\n<rss version="2.0"><channel/></rss>\n')
    write("formula.mml", b'<math><mi>x</mi></math>\n')
    write("pom.xml", b'<?xml version="1.0"?>\n<project xmlns="http://maven.apache.org/POM/4.0.0"><modelVersion>4.0.0</modelVersion></project>\n')
    write("settings.xml", b'<settings xmlns="http://maven.apache.org/SETTINGS/1.2.0"/>\n')
    write("results.srx", b'<?xml version="1.0"?>\n<sparql xmlns="http://www.w3.org/2005/sparql-results#"><head/></sparql>\n')
    write("picture.svg", b'<?xml version="1.0"?>\n<!DOCTYPE svg [ <!ENTITY a "]>"> ]>\n<svg width="1" height="1"/>\n')
    write("other.xml", b'<?xml version="1.0"?>\n<catalog><item/></catalog>\n')
    write("CMakeLists.txt", b"# a project\ncmake_minimum_required(VERSION 3.25)\nproject(x CXX)\n")
    write("meson.build", b"# a project\nproject('x', 'c',\n  version : '1.0')\nexecutable('x', 'x.c')\n")
    write("unit.service", b"# a comment\n# another\n\n[Unit]\r\nDescription=x\r\n\r\n[Service]\r\nExecStart=/bin/true\r\n")
    write("Makefile", b"CC ?= cc\n\nall: x\n\nx: x.c\n\t$(CC) -o $@ $<\n\n.PHONY: all\n")
    write("signature.asc", b"\n-----BEGIN PGP SIGNATURE-----\n\niQEzBAABCAAdFiEE\n-----END PGP SIGNATURE-----\n")
    write("key.asc", b"\r\n-----BEGIN PGP PUBLIC KEY BLOCK-----\r\n\r\nmQINBF\r\n-----END PGP PUBLIC KEY BLOCK-----\r\n")
    write("entry.desktop", b"# " + b"c" * 60 + b"\n[Desktop Entry]\nType=Application\nName=x\n")
    write("script.py", b"def f(x):\n\tif x:\n\t\treturn 1\n\treturn 0\n")
    write("program.c", b"int main(void)\n{\n\treturn 0;\n}\nlabel:\n\tgoto label;\n")
    # A source RPM's lead and signature header; a binary one's.
    lead = b"\xed\xab\xee\xdb\x03\x00" + struct.pack(">HH", 1, 1) + b"hello-1.0-1".ljust(66, b"\0") + struct.pack(">HH", 1, 5) + b"\0" * 16
    header = b"\x8e\xad\xe8\x01\0\0\0\0" + struct.pack(">II", 0, 0)
    write("hello.src.rpm", lead + header)
    write("hello.rpm", lead[:6] + struct.pack(">H", 0) + lead[8:] + header)
    # An MBR with two partitions; a GPT's protective MBR and header.
    mbr = bytearray(512)
    mbr[446:462] = struct.pack("<B3sB3sII", 0x80, b"\0\0\0", 0x83, b"\0\0\0", 2048, 204800)
    mbr[462:478] = struct.pack("<B3sB3sII", 0, b"\0\0\0", 0x82, b"\0\0\0", 206848, 8192)
    mbr[510:512] = b"\x55\xaa"
    write("disk-mbr.img", bytes(mbr) + b"\0" * 512)
    gpt = bytearray(512)
    gpt[446:462] = struct.pack("<B3sB3sII", 0, b"\0\0\x02", 0xEE, b"\xff\xff\xff", 1, 0xFFFFFFFF)
    gpt[510:512] = b"\x55\xaa"
    write("disk-gpt.img", bytes(gpt) + b"EFI PART" + b"\0\0\x01\0\x5c\0\0\0" + b"\0" * 496)
    fat = bytearray(512)
    fat[0:3] = b"\xeb\x3c\x90"
    fat[3:11] = b"MSDOS5.0"
    fat[54:62] = b"FAT16   "
    fat[510:512] = b"\x55\xaa"
    write("volume-fat.img", bytes(fat))


def make_der():
    """Certificates and keys made once with openssl (kept as they are: openssl's
    output differs from run to run), written only where missing."""
    if shutil.which("openssl") is None:
        print("skipped (no openssl)")
        return
    def run(*args):
        subprocess.run(["openssl"] + list(args), cwd=HERE, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if os.path.exists(os.path.join(HERE, "certificate.der")):
        return
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", "key.pem",
        "-out", "cert.pem", "-subj", "/CN=detector test", "-days", "3650")
    run("x509", "-in", "cert.pem", "-outform", "DER", "-out", "certificate.der")
    run("req", "-new", "-key", "key.pem", "-subj", "/CN=detector test", "-outform", "DER", "-out", "request.p10")
    run("pkcs8", "-topk8", "-nocrypt", "-in", "key.pem", "-outform", "DER", "-out", "key.p8")
    run("pkcs8", "-topk8", "-v2", "aes-128-cbc", "-passout", "pass:x", "-in", "key.pem", "-outform", "DER",
        "-out", "key-encrypted.p8e")
    run("pkcs12", "-export", "-in", "cert.pem", "-inkey", "key.pem", "-passout", "pass:x", "-out", "bundle.p12")
    run("crl2pkcs7", "-nocrl", "-certfile", "cert.pem", "-outform", "DER", "-out", "certificates.p7b")
    with open(os.path.join(HERE, "message.txt"), "w") as f:
        f.write("signed words\n")
    run("cms", "-sign", "-in", "message.txt", "-signer", "cert.pem", "-inkey", "key.pem", "-outform", "DER",
        "-out", "signed.p7m")
    for name in ("key.pem", "cert.pem", "message.txt"):
        os.remove(os.path.join(HERE, name))


def make_sqlite():
    import sqlite3
    def database(name, tables, page_size=4096):
        path = os.path.join(HERE, name)
        if os.path.exists(path):
            os.remove(path)
        connection = sqlite3.connect(path)
        connection.execute("PRAGMA page_size = %d" % page_size)
        for table in tables:
            connection.execute("CREATE TABLE %s (id INTEGER PRIMARY KEY, name TEXT)" % table)
        connection.commit()
        connection.close()
    database("project.kexi", ["kexi__db", "kexi__objects", "kexi__parts", "people"])
    # Enough tables that the schema's root page is an interior page.
    database("many-tables.kexi", ["t%03d_%s" % (i, "x" * 40) for i in range(30)] + ["kexi__db"], 512)
    database("plain.sqlite", ["people", "places"])


if __name__ == "__main__":
    make_der()
    make_sqlite()
    make_zips()
    make_ole()
    make_streams()
    make_others()
