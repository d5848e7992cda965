#!/usr/bin/env python3
"""Measures the Windows game's budgets, under Wine in the display and prefix that
scripts/windows.sh --measure sets up: the stripped karvold.exe and the DLLs it imports, the zip,
the first frame after start with the Wine server warm, the CPU of the game's process over 20 s
in play, and the frame period (KARVOLD_FRAME_LOG). Each timed figure is the median of three runs.

usage: measure-windows.py STAGE_DIR ZIP GAME_FILES_DIR"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "win32"))
import window_test  # noqa: E402
from window_test import Game  # noqa: E402

SYSTEM_DLLS = {"gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "shell32.dll",
               "user32.dll", "winmm.dll"}
PLAY_SECONDS = 20


def imports(exe):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True,
                          text=True, check=True).stdout
    return sorted(line.split(":", 1)[1].strip() for line in dump.splitlines()
                  if "DLL Name:" in line)


def first_frame(exe, files):
    """Milliseconds from the start to the title's picture in the window (the window focused as
    soon as it is there, as Windows would give it the focus), as the test sees it, and inside
    the game from wWinMain to its first present."""
    game = Game(exe, files)
    try:
        os.environ["KARVOLD_FRAME_LOG"] = "frames.log"
        title = window_test.bmp_pixels(os.path.join(files, "karv_t.bmp"))
        started = time.monotonic()
        game.start("--classic")
        game.find_window()
        game.focus()

        def shows_title():
            pixel = window_test.screen()
            return all(pixel(100 + x, 80 + y) == title(x, y) for y in (40, 128, 200)
                       for x in range(0, 256, 16))
        window_test.poll("the title", shows_title, timeout=20, every=0.005)
        ms = (time.monotonic() - started) * 1000
        game.key("Escape")
        game.wait_exit()
        with open(game.path("frames.log")) as f:
            lines = f.read().split()
        inside = (int(lines[4]) - int(lines[3])) * 1000 / int(lines[1])
        return ms, inside
    finally:
        os.environ.pop("KARVOLD_FRAME_LOG", None)
        game.close()


def process_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def play(exe, files):
    """The game's own process's CPU (per cent of a core) over PLAY_SECONDS of a game in its
    default window, and the periods between its presents (ms)."""
    game = Game(exe, files)
    try:
        # A full top-ten table of better games: a lost game asks for no initials, and the
        # game-over wait ticks on through the measured play.
        with open(game.path("karv_top.txt"), "w") as f:
            f.write("karvold top-ten 1\n" + "9000 9 AAA 2026-12-18 100 -\n" * 10 + "end\n")
        os.environ["KARVOLD_FRAME_LOG"] = "frames.log"
        game.start()
        game.find_window()
        game.focus()
        game.key("space")
        game.wait_caption("LEVEL:1 SCORE:0 LIFE:0")
        pids = subprocess.run(["pgrep", "-f", "karvold.exe --no-config"], capture_output=True,
                              text=True).stdout.split()
        pid = max(int(p) for p in pids)
        hertz = os.sysconf("SC_CLK_TCK")
        before = process_ticks(pid)
        time.sleep(PLAY_SECONDS)
        cpu = (process_ticks(pid) - before) / hertz / PLAY_SECONDS * 100
        game.key("Escape", "Escape")
        game.wait_exit()
        with open(game.path("frames.log")) as f:
            lines = f.read().split()
        frequency = int(lines[1])
        stamps = [int(v) for v in lines[4:]]
        periods = [(b - a) * 1000 / frequency for a, b in zip(stamps, stamps[1:])]
        return cpu, periods
    finally:
        os.environ.pop("KARVOLD_FRAME_LOG", None)
        game.close()


def main():
    stage, archive, files = sys.argv[1:4]
    exe = os.path.join(stage, "karvold.exe")
    size = os.path.getsize(exe)
    dlls = imports(exe)
    foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS]
    print("karvold.exe stripped: %d bytes (%.0f KB; budget 450 KB)" % (size, size / 1024))
    print("imports: %s%s" % (", ".join(dlls), " (NOT SYSTEM: %s)" % foreign if foreign else
                             " (system DLLs only)"))
    print("zip: %d bytes (%.0f KB; budget 400 KB)" % (os.path.getsize(archive),
                                                       os.path.getsize(archive) / 1024))
    first_frame(exe, files)  # the server and the desktop warm
    runs = [first_frame(exe, files) for _ in range(3)]
    frames = [r[0] for r in runs]
    inside = [r[1] for r in runs]
    print("first frame, server warm: %s ms, median %.0f ms (budget 300 ms); inside the game, "
          "wWinMain to the first present: median %.0f ms"
          % (", ".join("%.0f" % f for f in frames), statistics.median(frames),
             statistics.median(inside)))
    cpus = []
    medians = []
    p99s = []
    for _ in range(3):
        cpu, periods = play(exe, files)
        print("  a run: %.2f %% of a core, %d frames" % (cpu, len(periods) + 1))
        periods.sort()
        cpus.append(cpu)
        medians.append(statistics.median(periods))
        p99s.append(periods[int(len(periods) * 0.99)])
    print("CPU of the game in play over %d s: %s %%, median %.2f %% of a core (budget 2.5 %%)"
          % (PLAY_SECONDS, ", ".join("%.2f" % c for c in cpus), statistics.median(cpus)))
    print("frame period: medians %s ms, p99 %s ms; median of medians %.2f ms, of p99s %.2f ms "
          "(budget median 35.0, p99 <= 37)"
          % (", ".join("%.2f" % m for m in medians), ", ".join("%.2f" % p for p in p99s),
             statistics.median(medians), statistics.median(p99s)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
