#!/usr/bin/env python3
"""Runs the same scripts through two builds' simulators and compares what the rules and the
drawing produced: every trace byte, every frame's pixels (decoded, so a different PNG encoder
still compares equal), and the game files' bytes.

usage: compare-builds.py OLD_BUILD_DIR NEW_BUILD_DIR [--ticks N]
Exit status 0 when everything is identical, 1 when anything differs (the last two lines say
whether it was the game files or the traces and frames)."""
import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

KEYS = ["left", "right", "up", "down", "z", "enter", "space"]


def make_script(seed, ticks):
    """A deterministic game: title, start, random key changes, with a few test hooks."""
    rng = random.Random(seed)
    lines = ["tick 2", "down space", "tick 1", "up space"]
    if seed % 3 == 1:
        lines.append("level %d" % rng.choice([10, 12, 20, 30, 50, 99]))
    if seed % 3 == 2:
        lines += ["lives 5", "hiscore 7"]
    held = set()
    done = 0
    while done < ticks:
        key = rng.choice(KEYS)
        if key in held:
            lines.append("up " + key)
            held.discard(key)
        else:
            lines.append("down " + key)
            held.add(key)
        n = rng.randint(1, 12)
        lines.append("tick %d" % n)
        done += n
    return "\n".join(lines) + "\n"


def png_pixels(path):
    """The raw scanlines of a PNG (filter bytes included), decoded from its IDAT chunks."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    width, height = struct.unpack(">II", header[:8])
    stride = 1 + width * 3
    # Only filter type 0 is expected from either writer; undo nothing else.
    rows = [raw[y * stride:(y + 1) * stride] for y in range(height)]
    if any(row[0] != 0 for row in rows):
        sys.exit("%s: a PNG row uses a filter this comparison does not undo" % path)
    return header, b"".join(row[1:] for row in rows)


def run(build, script, cwd, frames):
    sim = os.path.join(build, "tools", "sim", "karvold-sim")
    args = [sim] + (["--frames", frames] if frames else []) + ["-"]
    out = subprocess.run(args, input=script.encode(), cwd=cwd, capture_output=True)
    return out.returncode, out.stdout, out.stderr


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    ticks = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--ticks" else 3000
    failures = 0
    file_differences = 0
    for name in sorted(os.listdir(os.path.join(old, "game-files"))):
        if not os.path.isfile(os.path.join(old, "game-files", name)):
            continue
        a = open(os.path.join(old, "game-files", name), "rb").read()
        b = open(os.path.join(new, "game-files", name), "rb").read()
        same = a == b
        print("%-12s %s %s" % (name, hashlib.sha256(b).hexdigest()[:16], "same" if same else "DIFFERS"))
        file_differences += 0 if same else 1
    with tempfile.TemporaryDirectory() as work:
        lines = 0
        for seed in range(12):
            script = make_script(seed, ticks)
            with_frames = seed < 3
            results = []
            for side, build in (("old", old), ("new", new)):
                cwd = os.path.join(work, "%s-%d" % (side, seed))
                os.makedirs(cwd)
                for f in ("karv.bmp", "karv_t.bmp"):
                    src = os.path.join(old, "game-files", f)
                    os.symlink(src, os.path.join(cwd, f))
                frames = os.path.join(cwd, "frames") if with_frames else None
                results.append((cwd, frames) + run(build, script, cwd, frames))
            (_, fa, ra, oa, ea), (_, fb, rb, ob, eb) = results
            if (ra, oa, ea) != (rb, ob, eb):
                print("seed %d: traces differ (status %d/%d)" % (seed, ra, rb))
                failures += 1
                continue
            lines += oa.count(b"\n")
            if with_frames:
                na, nb = sorted(os.listdir(fa)), sorted(os.listdir(fb))
                if na != nb:
                    print("seed %d: frame names differ" % seed)
                    failures += 1
                    continue
                for n in na:
                    if png_pixels(os.path.join(fa, n)) != png_pixels(os.path.join(fb, n)):
                        print("seed %d: %s differs" % (seed, n))
                        failures += 1
                        break
                print("seed %2d: %d trace lines and %d frames identical" % (seed, oa.count(b"\n"), len(na)))
            else:
                print("seed %2d: %d trace lines identical" % (seed, oa.count(b"\n")))
    print("game files: %s" % ("all the same" if file_differences == 0
                              else "%d differ (see above)" % file_differences))
    print("traces and frames %s: %d trace lines compared"
          % ("IDENTICAL" if failures == 0 else "DIFFERENT", lines))
    return 1 if failures or file_differences else 0


if __name__ == "__main__":
    sys.exit(main())
