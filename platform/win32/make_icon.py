#!/usr/bin/env python3
"""Puts the asset build's icon PNGs (SIZExSIZE/karvold.png) into one Windows .ico file, each
image stored as a PNG, as Windows Vista and later read them. The asset build stores its PNGs
uncompressed; here their pixels are deflated again, which keeps the .exe small."""
import struct
import sys
import zlib


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def recompress(png):
    """The same PNG with its image data deflated at the highest level, in one IDAT chunk."""
    at = 8
    head, data, tail = b"", b"", b""
    while at + 8 <= len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IDAT":
            data += body
        elif not data:
            head += chunk(kind, body)
        elif kind != b"IEND":
            tail += chunk(kind, body)
        at += 12 + length
    return (png[:8] + head + chunk(b"IDAT", zlib.compress(zlib.decompress(data), 9)) + tail +
            chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        print("usage: make_icon.py ICON_DIR OUT.ico", file=sys.stderr)
        return 2
    folder, out = sys.argv[1], sys.argv[2]
    images = []
    for size in (16, 24, 32, 48, 256):
        try:
            with open(f"{folder}/{size}x{size}/karvold.png", "rb") as f:
                images.append((size, recompress(f.read())))
        except FileNotFoundError:
            continue
    if not images:
        print(f"make_icon.py: no icons in {folder}", file=sys.stderr)
        return 1
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(data for _, data in images))
    return 0


if __name__ == "__main__":
    sys.exit(main())
