#!/usr/bin/env python3
"""Puts the asset build's icon PNGs (SIZExSIZE/karvold.png) into one Windows .ico file: the
small sizes as 32-bit bitmaps with alpha, which Windows shows without a PNG decoder (the
window's icons, loaded at every start), the 256 x 256 one as a PNG, as Windows Vista and later
read it. The asset build stores its PNGs uncompressed; here the large one is deflated again,
which keeps the .exe small."""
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


def rgba_rows(png):
    """The RGBA rows of an 8-bit RGBA PNG, top first."""
    at = 8
    data = b""
    width = height = 0
    while at + 8 <= len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour != 6:
                raise SystemExit("make_icon.py: not an 8-bit RGBA PNG")
        elif kind == b"IDAT":
            data += body
        at += 12 + length
    raw = zlib.decompress(data)
    stride = width * 4
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def bitmap_entry(png):
    """An icon image as Windows' own bitmap: the header (height twice, for the mask), BGRA rows
    bottom first, then an AND mask of nothing (the alpha does the masking)."""
    width, height, rows = rgba_rows(png)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(b for i in range(0, len(row), 4)
                            for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows))
    mask = bytes(((width + 31) // 32) * 4 * height)
    return header + pixels + mask


def main():
    if len(sys.argv) != 3:
        print("usage: make_icon.py ICON_DIR OUT.ico", file=sys.stderr)
        return 2
    folder, out = sys.argv[1], sys.argv[2]
    images = []
    for size in (16, 24, 32, 48, 256):
        try:
            with open(f"{folder}/{size}x{size}/karvold.png", "rb") as f:
                png = f.read()
            images.append((size, recompress(png) if size >= 256 else bitmap_entry(png)))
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
