#!/usr/bin/env python3
"""Puts the asset build's icon PNGs (SIZExSIZE/karvold.png) into one Windows .ico file, each
image stored as its PNG, as Windows Vista and later read them."""
import struct
import sys


def main():
    if len(sys.argv) != 3:
        print("usage: make_icon.py ICON_DIR OUT.ico", file=sys.stderr)
        return 2
    folder, out = sys.argv[1], sys.argv[2]
    images = []
    for size in (16, 24, 32, 48, 64, 128, 256):
        try:
            with open(f"{folder}/{size}x{size}/karvold.png", "rb") as f:
                images.append((size, f.read()))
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
