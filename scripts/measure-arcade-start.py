"""Measures what the top-ten table costs a start: the time from starting the window game to its
title's caption, with no table beside it and with a full table of ten long recordings, the two
taking turns run after run under one Xvfb. The recordings are checked only behind the idle title,
after it is shown, a slice of 2000 ticks at a time. Prints the medians and their ratio.

usage: python3 scripts/measure-arcade-start.py [--runs N] [GAME]"""
import os
import statistics
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "window"))
import harness  # noqa: E402

runs = 10
args = sys.argv[1:]
if args[:1] == ["--runs"]:
    runs, args = int(args[1]), args[2:]
game = args[0] if args else os.path.join(REPO, "build", "platform", "karvold")
files = os.path.join(os.path.dirname(os.path.dirname(game)), "game-files")


def long_recording(path, ticks):
    """A game that moves about and fires for a long while (most of it in the level's play)."""
    lines = ["# karvold 1.1.0 recording", "# hiscore 42", "down space", "tick 1", "up space"]
    keys = ["left", "up", "right", "down"]
    for i in range(ticks // 20):
        lines += ["down " + keys[i % 4], "down z", "tick 10", "up z", "up " + keys[i % 4],
                  "tick 10"]
    lines.append("down escape")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def folder(full):
    work = harness.make_workdir(files)
    with open(os.path.join(work, "karv_s.dat"), "wb") as f:
        f.write((42).to_bytes(4, "little"))
    if full:
        os.mkdir(os.path.join(work, "recordings"))
        rows = []
        for n in range(1, 11):
            long_recording(os.path.join(work, "recordings", "%d.rec" % n), 30000)
            rows.append("%d 1 AAA 2026-12-18 100 %d" % (100 - n, n))
        with open(os.path.join(work, "karv_top.txt"), "w") as f:
            f.write("karvold top-ten 1\n" + "\n".join(rows) + "\nend\n")
    return work


def start_time(session, work):
    began = time.monotonic()
    session.start_game(game, work)
    session.find_window()
    harness.poll("the title", lambda: session.caption() == "HI-SCORE:42", timeout=20, every=0.002)
    took = time.monotonic() - began
    return took, session


times = {False: [], True: []}
with harness.Session() as session:
    works = {False: folder(False), True: folder(True)}
    for run in range(runs):
        for full in (False, True):
            took, _ = start_time(session, works[full])
            times[full].append(took)
            harness.stop(session.game)
empty, full = statistics.median(times[False]), statistics.median(times[True])
print("start to title, median of %d: no table %.1f ms, ten recordings of 30000 ticks %.1f ms, "
      "ratio %.3f" % (runs, empty * 1000, full * 1000, full / empty))
