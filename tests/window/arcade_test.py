"""End-to-end tests of the arcade around the game, in a real X server (Xvfb): initials typed at a
game over put the game on the top-ten table with a recording that karvold-sim proves; the idle
title shows the table and a demo, and a key brings the title back exactly as it was.

usage: arcade_test.py CASE GAME SIM [GAME_FILES_DIR]"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import fail, poll  # noqa: E402
from input_test import lines_of, run_into_an_enemy, write_score  # noqa: E402
from window_test import STATUS, stored_score  # noqa: E402

INK = 0xC0C0C0  # the table's text
RED = 0xFF5050  # a game whose recording fails


def read(path):
    with open(path, "rb") as f:
        return f.read()


def table_lines(work):
    path = os.path.join(work, "karv_top.txt")
    return lines_of(path) if os.path.exists(path) else None


def verify(sim, path):
    result = subprocess.run([sim, "--verify", path], capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode().split()


def case_initials(game, sim, files):
    """A lost game that makes the table asks for initials: Up, Right, Up, Up, Enter types "BC",
    and the entry lands in karv_top.txt with the game's score and its recording, which
    karvold-sim proves reaches that score. The keys typed reach no key slot (the --record
    recording of the same run holds none of them), and the game-over wait then goes on."""
    work = harness.make_workdir(files, own_sheet=True)
    recording = os.path.join(work, "session.rec")
    write_score(work, 0)
    with harness.Session() as session:
        session.start_game(game, work, args=["--record", recording])
        session.find_window()
        session.key("space")
        session.wait_caption(STATUS)
        run_into_an_enemy(session)
        over = session.caption()
        score = int(over.split("SCORE:")[1].split()[0])
        time.sleep(0.5)
        for key in ("Up", "Right", "Up", "Up", "Return"):
            session.key(key)
            time.sleep(0.1)
        lines = poll("the table to be written", lambda: table_lines(work))
        # The wait goes on: Space held returns to the title, whose caption stays the game's.
        session.tool("xdotool", "keydown", "space", "sleep", "1.5", "keyup", "space")
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape after the entry ended the game with status %d" % session.game.returncode)
    if lines[0] != "karvold top-ten 1" or lines[-1] != "end" or len(lines) != 3:
        fail("the table reads %r" % lines)
    words = lines[1].split()
    if words[0] != str(score) or words[2] != "BC_" or words[5] != "1":
        fail("the entry is %r, for a game of score %d typed as BC" % (lines[1], score))
    status, out = verify(sim, os.path.join(work, "recordings", "1.rec"))
    if status != 0 or out[:2] != ["score", str(score)] or out[-1] != "yes":
        fail("the recording verifies as %r (status %d)" % (out, status))
    if out[3] != words[1]:
        fail("the recording ends on level %s, the table says %s" % (out[3], words[1]))
    session_lines = lines_of(recording)
    for typed in ("down enter", "up enter"):
        if typed in session_lines:
            fail("%r reached the key slots: it is in the --record recording" % typed)
    if stored_score(work) != score:
        fail("karv_s.dat holds %d, not the game's %d" % (stored_score(work), score))
    # --replay-top plays it in the window to the same game over; a game not on the table is a
    # bad argument.
    with harness.Session() as session:
        session.start_game(game, work, args=["--replay-top", "1"])
        session.find_window()
        session.wait_caption(over, timeout=60)
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("--replay-top 1 ended with status %d" % session.game.returncode)
        session.start_game(game, work, args=["--replay-top", "2"])
        if session.wait_exit() != 2 or session.output().count(b"\n") != 1:
            fail("--replay-top 2: status %d, %r" % (session.game.returncode, session.output()))
    if stored_score(work) != score or table_lines(work) != lines:
        fail("a replay changed the high score or the table")


def arcade_files(files):
    """A working directory with the built files and the shipped demo."""
    work = harness.make_workdir(files)
    demo = os.path.join(files or "", "karv_demo.rec")
    if not os.path.isfile(demo):
        fail("the game files have no karv_demo.rec")
    shutil.copy(demo, work)
    return work, demo


def arena_shot(session):
    """The window's pixels in the arena's place only (the strip below it has the same ink):
    (side, pixel), the arena at the window's scale in the top-left corner."""
    width, height, pixel = session.screenshot()
    side = min(width, height) // 256 * 256
    return side, pixel


def ink_pixels(session):
    side, pixel = arena_shot(session)
    return sum(1 for y in range(0, side, 2) for x in range(0, side, 2) if pixel(x, y) == INK)


def colour_rows(session, colour):
    """The rows of the arena's place that hold the colour."""
    side, pixel = arena_shot(session)
    return {y for y in range(side) for x in range(side) if pixel(x, y) == colour}


def case_attract(game, sim, files):
    """After 10 s on the idle title the table shows in the status font, marking in red the games
    whose recordings fail (one that does not reach its score, one that is missing) but not the
    one that proves its score; then a demo of that game plays (the rules' captions come and go);
    Space then brings back the title at once, picture and caption as they were, and starts no
    game. On the table Down and Enter replay a game, any key ends it. Nothing of it is saved:
    the high score and the table are as they were."""
    work, demo = arcade_files(files)
    os.mkdir(os.path.join(work, "recordings"))
    for number in (4, 5):
        shutil.copy(demo, os.path.join(work, "recordings", "%d.rec" % number))
    table = (b"karvold top-ten 1\n50 3 BAD 2026-12-18 100 5\n5 3 DEM 2026-12-18 100 4\n"
             b"1 1 GON 2026-12-18 100 6\nend\n")
    with open(os.path.join(work, "karv_top.txt"), "wb") as f:
        f.write(table)
    write_score(work, 42)
    with harness.Session() as session:
        session.start_game(game, work)
        session.find_window()
        session.wait_caption("HI-SCORE:42")
        time.sleep(0.5)
        title = session.screenshot_rows()
        if ink_pixels(session):
            fail("the title already shows the table's ink")
        poll("the table on the idle title", lambda: ink_pixels(session) > 50, timeout=15)
        if session.caption() != "HI-SCORE:42":
            fail("the table changed the caption to %r" % session.caption())
        red, ink = colour_rows(session, RED), colour_rows(session, INK)
        if not red or not any(min(red) < y < max(red) for y in ink):
            fail("the failing games are not marked apart from the good one (red rows %r)"
                 % sorted(red))
        poll("the demo's first caption", lambda: session.caption() == STATUS, timeout=15)
        time.sleep(1.0)
        if session.screenshot_rows() == title:
            fail("the demo shows the title picture")
        session.key("space")
        session.wait_caption("HI-SCORE:42", timeout=5)
        time.sleep(1.0)
        if session.caption() != "HI-SCORE:42" or session.screenshot_rows() != title:
            fail("after the demo the window shows %r and another picture" % session.caption())
        # Watching a table game: Down chooses the second, Enter plays it, a key ends it.
        poll("the table again", lambda: ink_pixels(session) > 50, timeout=15)
        session.key("Down")
        session.key("Return")
        session.wait_caption(STATUS, timeout=5)
        session.key("a")
        session.wait_caption("HI-SCORE:42", timeout=5)
        poll("the table after the replay", lambda: ink_pixels(session) > 50, timeout=5)
        session.key("a")
        poll("the title after the table", lambda: session.screenshot_rows() == title, timeout=5)
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape ended the game with status %d" % session.game.returncode)
    if stored_score(work) != 42:
        fail("karv_s.dat holds %d after the demo" % stored_score(work))
    if read(os.path.join(work, "karv_top.txt")) != table:
        fail("the demo changed the table")
    if sorted(os.listdir(os.path.join(work, "recordings"))) != ["4.rec", "5.rec"]:
        fail("the demo left %r in recordings/" % os.listdir(os.path.join(work, "recordings")))


def case_classic(game, sim, files):
    """--classic has none of it: the title stands still for longer than the idle wait, with a
    table and its recording beside it."""
    work, demo = arcade_files(files)
    os.mkdir(os.path.join(work, "recordings"))
    shutil.copy(demo, os.path.join(work, "recordings", "1.rec"))
    with open(os.path.join(work, "karv_top.txt"), "wb") as f:
        f.write(b"karvold top-ten 1\n5 3 DEM 2026-12-18 100 1\nend\n")
    write_score(work, 42)
    with harness.Session() as session:
        session.start_game(game, work, args=["--classic"])
        session.find_window()
        session.wait_caption("HI-SCORE:42")
        time.sleep(0.5)
        title = session.screenshot_rows()
        time.sleep(13)
        if session.screenshot_rows() != title or session.caption() != "HI-SCORE:42":
            fail("the classic title did not stand still (caption %r)" % session.caption())
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape ended the game with status %d" % session.game.returncode)


CASES = {
    "initials": case_initials,
    "attract": case_attract,
    "classic": case_classic,
}

if __name__ == "__main__":
    if len(sys.argv) < 4 or sys.argv[1] not in CASES:
        sys.exit(__doc__)
    files_dir = sys.argv[4] if len(sys.argv) > 4 else None
    try:
        CASES[sys.argv[1]](sys.argv[2], sys.argv[3], files_dir)
    except AssertionError as error:
        print("FAIL:", error)
        sys.exit(1)
    print("ok")
