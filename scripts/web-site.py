#!/usr/bin/env python3
"""Puts the browser page's site together: index.html, sw.js and manifest.webmanifest at the top,
every file of the build in b-BUILD/ (BUILD: the first 12 hex digits of the SHA-256 of their
contents, so that two builds never share a name and an old cache never mixes with a new build),
and beside every file that compresses its .gz, for servers that send those as they are.

usage: web-site.py SITE_DIR PAGE_SOURCE_DIR WASM_DIR GAME_FILES_DIR
"""
import gzip
import hashlib
import os
import shutil
import struct
import sys
import zlib
from collections import Counter

BUILD_FILES = [
    ("page", "page.js"), ("page", "world.js"), ("wasm", "karvold.js"), ("wasm", "karvold.wasm"),
    ("game", "karv.bmp"), ("game", "karv_t.bmp"), ("game", "missile.wav"), ("game", "hit.wav"),
    ("game", "kill.wav"), ("game", "ouch.wav"), ("game", "win.wav"), ("game", "karvold.png"),
    ("game", "karv_demo.rec"),
    ("game", "web/icon-192.png"), ("game", "web/icon-512.png"),
]
# What the title's first frame waits for: the cover's progress counts these bytes.
COUNTED = ["karvold.wasm", "karv.bmp", "karv_t.bmp"]
COMPRESSED = (".html", ".js", ".wasm", ".bmp", ".wav", ".webmanifest")


def packed_png(data):
    """The same PNG with its image data deflated at the best level (the asset build stores it)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return data
    at, chunks, image = 8, [], b""
    while at + 8 <= len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8: at + 8 + length]
        if kind == b"IDAT":
            image += body
        elif kind != b"IEND":
            chunks.append((kind, body))
        at += 12 + length
    chunks.append((b"IDAT", zlib.compress(zlib.decompress(image), 9)))
    chunks.append((b"IEND", b""))
    out = data[:8]
    for kind, body in chunks:
        out += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return out


def theme_colour(bmp):
    """The title picture's commonest colour other than black, as #rrggbb."""
    at = struct.unpack_from("<I", bmp, 10)[0]
    width, height = struct.unpack_from("<ii", bmp, 18)
    bits = struct.unpack_from("<H", bmp, 28)[0]
    if bits != 24:
        return "#000000"
    row = (width * 3 + 3) // 4 * 4
    counts = Counter()
    for y in range(abs(height)):
        line = bmp[at + y * row: at + y * row + width * 3]
        for x in range(0, len(line), 3):
            b, g, r = line[x], line[x + 1], line[x + 2]
            if r or g or b:
                counts[(r, g, b)] += 1
    if not counts:
        return "#000000"
    r, g, b = counts.most_common(1)[0][0]
    return "#%02x%02x%02x" % (r, g, b)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    site, page_dir, wasm_dir, game_dir = sys.argv[1:]
    roots = {"page": page_dir, "wasm": wasm_dir, "game": game_dir}
    contents = []
    for where, name in BUILD_FILES:
        with open(os.path.join(roots[where], name), "rb") as f:
            data = f.read()
        contents.append((os.path.basename(name), packed_png(data) if name.endswith(".png") else data))
    digest = hashlib.sha256()
    for name, data in contents:
        digest.update(name.encode() + b"\0" + struct.pack("<Q", len(data)) + data)
    build = digest.hexdigest()[:12]
    folder = "b-" + build
    shutil.rmtree(site, ignore_errors=True)
    os.makedirs(os.path.join(site, folder))
    for name, data in contents:
        with open(os.path.join(site, folder, name), "wb") as f:
            f.write(data)
    sizes = dict(contents)
    theme = theme_colour(sizes["karv_t.bmp"])
    counted = " ".join("%s:%d" % (name, len(sizes[name])) for name in COUNTED)

    def fill(source, target, **values):
        with open(os.path.join(page_dir, source), encoding="utf-8") as f:
            text = f.read()
        for key, value in values.items():
            text = text.replace("@%s@" % key, value)
        with open(os.path.join(site, target), "w", encoding="utf-8") as f:
            f.write(text)

    fill("index.html", "index.html", BUILD=build, SIZES=counted, THEME=theme)
    fill("manifest.webmanifest", "manifest.webmanifest", BUILD=build, THEME=theme)
    kept = ["./", "manifest.webmanifest"] + ["%s/%s" % (folder, name) for name, _ in contents]
    fill("sw.js", "sw.js", BUILD=build, FILES=", ".join("'%s'" % name for name in kept))
    for base, _, names in os.walk(site):
        for name in names:
            if name.endswith(COMPRESSED):
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    data = f.read()
                with open(path + ".gz", "wb") as f:
                    f.write(gzip.compress(data, 9, mtime=0))
    print("karvold: build %s" % build)


if __name__ == "__main__":
    main()
