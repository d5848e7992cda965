"""End-to-end tests of the arcade around the game, in a real X server (Xvfb): initials typed at a
game over put the game on the top-ten table with a recording that karvold-sim proves; the idle
title shows the table and a demo, and a key brings the title back exactly as it was.

usage: arcade_test.py CASE GAME SIM FONT_TXT [GAME_FILES_DIR]"""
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
FONT_TXT = None  # the status font's source, from the command line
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


# The initials' letters in the order Up goes through them.
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 "
PROMPT = "NEW HIGH SCORE - YOUR INITIALS: "
TITLE_WORDS = "SPACE: PLAY  P: PAUSE  M: SOUND  F11: FULL"


def strip(session):
    """The strip's two lines, the window at its default scale (2 on the 1024 x 768 screen)."""
    return harness.window_strip(harness.Font(FONT_TXT), session.screenshot(), 2)


def shown_initials(session):
    line = strip(session)[1]
    return line[len(PROMPT):].ljust(3, " ") if line.startswith(PROMPT) else None


def to_letter(letter, wanted):
    """The presses that take letter to wanted the short way."""
    steps = (LETTERS.index(wanted) - LETTERS.index(letter)) % len(LETTERS)
    return ["Up"] * steps if steps <= len(LETTERS) // 2 else ["Down"] * (len(LETTERS) - steps)


def settle_entry(session, over):
    """Puts the initials entry back as it opened, the cursor on an A, and returns once it is so.
    The steering's last keys were sent before the game-over caption was seen, and the game can
    take them after the game over: then they are the entry's (an Up there made "BC" "CC"). P
    shows in the caption only once every key sent before it has been handled; the strip then
    shows what those keys did, and that is undone. Only a Right cannot be taken back: a letter
    it showed goes back to A, a third one to the space an untyped letter stands for."""
    session.key("p")
    session.wait_caption(over + " (PAUSED)")
    session.key("p")
    session.wait_caption(over)
    shown = poll("the initials prompt", lambda: shown_initials(session))
    keys = ["Left", "Left"]
    for place, letter in enumerate(shown):
        if letter == "_":
            break
        keys += (["Right"] if place else []) + to_letter(letter, "A" if place < 2 else " ")
    for key in keys + ["Left", "Left"]:
        session.key(key)
    poll("the entry as it opened (it showed %r)" % shown,
         lambda: shown_initials(session) in ("A__", "AA_", "AA "))


def lose_to_the_entry(session, game, work, args):
    """Starts the game with args, runs into an enemy and waits for the initials entry as it
    opened; returns the game-over caption and the score."""
    session.start_game(game, work, args=args)
    session.find_window()
    session.key("space")
    session.wait_caption(STATUS)
    run_into_an_enemy(session)
    over = session.caption()
    settle_entry(session, over)
    return over, int(over.split("SCORE:")[1].split()[0])


def case_initials(game, sim, files):
    """A lost game that makes the table asks for initials: Up, Right, Up, Up, Enter types "BC",
    and the entry lands in karv_top.txt with the game's score and its recording, which
    karvold-sim proves reaches that score. The keys typed reach no key slot (the --record
    recording of the same run holds none of them), and the game-over wait then goes on."""
    work = harness.make_workdir(files, own_sheet=True)
    recording = os.path.join(work, "session.rec")
    write_score(work, 0)
    with harness.Session() as session:
        over, score = lose_to_the_entry(session, game, work, ["--record", recording])
        for key in ("Up", "Right", "Up", "Up", "Return"):
            session.key(key)
        lines = poll("the table to be written", lambda: table_lines(work))
        # The wait goes on: Space held returns to the title, whose caption stays the game's.
        session.tool("xdotool", "keydown", "space")
        poll("the title after the game over", lambda: strip(session)[1] == TITLE_WORDS,
             timeout=15)
        session.tool("xdotool", "keyup", "space")
        if session.caption() != over:
            fail("the title's caption is %r, not the game's %r" % (session.caption(), over))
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


def case_world(game, sim, files):
    """--server URL: a lost game that makes the table is sent to the world table after its
    initials, in the background; the strip tells its world rank, the server holds the very
    recording the table keeps, with the score the replay proves, and the queue is empty."""
    import json
    import urllib.request
    work = harness.make_workdir(files, own_sheet=True)
    write_score(work, 0)
    server = subprocess.Popen([os.environ["KARVOLD_SERVER"], "--listen", "127.0.0.1:0", "--data",
                               os.path.join(work, "server-data")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline().rsplit(":", 1)[1])

        def world_top():
            with urllib.request.urlopen("http://127.0.0.1:%d/api/v1/top" % port) as answer:
                return json.loads(answer.read())["games"]

        with harness.Session() as session:
            over, score = lose_to_the_entry(session, game, work,
                                            ["--server", "http://127.0.0.1:%d" % port])
            for key in ("Up", "Return"):
                session.key(key)
            # The notice goes before the state's words: "WORLD RANK 1  GAME OVER - HOLD SPACE".
            poll("the world rank in the strip",
                 lambda: strip(session)[1].startswith("WORLD RANK 1  "))
            games = poll("the game on the world table", world_top)
            session.key("Escape")
            if session.wait_exit() != 0:
                fail("Escape ended the game with status %d" % session.game.returncode)
        if [(g["initials"], g["score"], g["state"]) for g in games] != [("B__", score, "verified")]:
            fail("the world table holds %r, for a game of score %d typed as B" % (games, score))
        with urllib.request.urlopen("http://127.0.0.1:%d/games/%d.rec" % (port, games[0]["id"])) as f:
            if f.read() != read(os.path.join(work, "recordings", "1.rec")):
                fail("the world table's recording is not the table's")
        if os.listdir(os.path.join(work, "world-queue")):
            fail("the queue still holds %r" % os.listdir(os.path.join(work, "world-queue")))
    finally:
        server.terminate()
        server.wait(timeout=30)


def case_unsaved_table(game, sim, files):
    """A save that fails is said in one line naming the file and the system's reason, and in a
    notice in the strip: the settings when their folder is not there (M: "SETTINGS NOT SAVED"),
    and a game that makes the table while its recording cannot be kept (a file in the place of the
    recordings folder: "RECORDING NOT SAVED"); that game is on the table without a recording."""
    work = harness.make_workdir(files, own_sheet=True)
    write_score(work, 0)
    blocker = os.path.join(work, "recordings")
    with open(blocker, "w") as f:
        f.write("not a folder\n")
    config = os.path.join(work, "gone", "karvold.cfg")

    def notice(text):
        poll("the notice %r" % text, lambda: text in " ".join(strip(session)), timeout=2)

    with harness.Session() as session:
        session.start_game(game, work, config=True, args=["--config", config])
        session.find_window()
        session.key("m")
        notice("SETTINGS NOT SAVED")
        session.key("space")
        session.wait_caption(STATUS)
        run_into_an_enemy(session)
        over = session.caption()
        settle_entry(session, over)
        session.key("Return")
        notice("RECORDING NOT SAVED")
        lines = table_lines(work)
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape ended the game with status %d" % session.game.returncode)
        out = session.output().decode().splitlines()
    said = ["karvold: cannot save the settings to '%s': No such file or directory" % config,
            "karvold: cannot save the game's recording to 'recordings': not a folder; the table "
            "keeps the game without it"]
    if [line for line in out if "cannot save" in line] != said:
        fail("the game said %r, not %r" % (out, said))
    if len(lines) != 3 or lines[1].split()[5] != "-":
        fail("the table reads %r" % lines)
    if read(blocker) != b"not a folder\n" or os.path.exists(os.path.dirname(config)):
        fail("a failed save wrote where it could not save")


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


def title_picture(session):
    """The window's rows once the title picture is in it. The window shows with its caption
    before the first tick draws the title, so the caption alone does not say the picture is
    there; a fixed wait after it only guessed how long a loaded machine takes."""
    def probe():
        side, pixel = arena_shot(session)
        return side > 0 and any(pixel(x, y) for y in range(0, side, 8) for x in range(0, side, 8))
    poll("the title picture", probe)
    return session.screenshot_rows()


def ink_pixels(session):
    """The table's ink in the arena, above the title's menu row (whose ink is the same)."""
    side, pixel = arena_shot(session)
    return sum(1 for y in range(0, side * 235 // 256, 2) for x in range(0, side, 2)
               if pixel(x, y) == INK)


def colour_rows(session, colour):
    """The rows of the arena's place that hold the colour."""
    side, pixel = arena_shot(session)
    return {y for y in range(side) for x in range(side) if pixel(x, y) == colour}


def case_attract(game, sim, files):
    """After 10 s on the idle title the table shows in the status font, marking in red the games
    whose recordings fail (one that does not reach its score, one that is missing) but not the
    one that proves its score; then a demo of that game plays (the rules' captions come and go);
    a key then brings back the title at once, picture and caption as they were, and starts no
    game. On the table Down and Enter replay a game, any key ends it; Space there starts a game
    at once. Nothing of it is saved: the high score and the table are as they were."""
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
        title = title_picture(session)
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
        session.key("a")
        session.wait_caption("HI-SCORE:42", timeout=15)
        time.sleep(1.0)
        if session.caption() != "HI-SCORE:42" or session.screenshot_rows() != title:
            fail("after the demo the window shows %r and another picture" % session.caption())
        # Watching a table game: Down chooses the second, Enter plays it, a key ends it.
        poll("the table again", lambda: ink_pixels(session) > 50, timeout=15)
        session.key("Down")
        session.key("Return")
        session.wait_caption(STATUS, timeout=15)
        session.key("a")
        session.wait_caption("HI-SCORE:42", timeout=15)
        poll("the table after the replay", lambda: ink_pixels(session) > 50, timeout=15)
        session.key("a")
        poll("the title after the table", lambda: session.screenshot_rows() == title, timeout=15)
        # Space on the table starts a game at once, as the title promises.
        poll("the table once more", lambda: ink_pixels(session) > 50, timeout=15)
        session.key("space")
        session.wait_caption(STATUS, timeout=5)
        session.key("Escape")  # the pause menu
        session.wait_caption(STATUS + " (PAUSED)")
        session.key("Escape")  # and the second one quits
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
        title = title_picture(session)
        time.sleep(13)
        if session.screenshot_rows() != title or session.caption() != "HI-SCORE:42":
            fail("the classic title did not stand still (caption %r)" % session.caption())
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape ended the game with status %d" % session.game.returncode)


def case_odd_recordings(game, sim, files):
    """A FIFO in the place of a table game's recording and of the shipped demo never freezes the
    window: the check behind the title and the demo open neither to wait on it. The table marks
    the game red, no demo plays (none is left), and the title comes back and closes at once."""
    work = harness.make_workdir(files)
    os.mkdir(os.path.join(work, "recordings"))
    os.mkfifo(os.path.join(work, "recordings", "1.rec"))
    os.mkfifo(os.path.join(work, "karv_demo.rec"))
    with open(os.path.join(work, "karv_top.txt"), "wb") as f:
        f.write(b"karvold top-ten 1\n5 3 FIF 2026-12-18 100 1\nend\n")
    write_score(work, 42)
    with harness.Session() as session:
        session.start_game(game, work)
        session.find_window()
        session.wait_caption("HI-SCORE:42")
        title = title_picture(session)
        poll("the table on the idle title", lambda: ink_pixels(session) > 50 or
             colour_rows(session, RED), timeout=15)
        if not colour_rows(session, RED):
            fail("the game whose recording is a FIFO is not marked red")
        poll("the title after the table, with no demo", lambda: session.screenshot_rows() == title,
             timeout=20)
        if session.caption() != "HI-SCORE:42":
            fail("a demo played: the caption is %r" % session.caption())
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape ended the game with status %d" % session.game.returncode)


CASES = {
    "initials": case_initials,
    "attract": case_attract,
    "classic": case_classic,
    "odd_recordings": case_odd_recordings,
    "unsaved_table": case_unsaved_table,
    "world": case_world,
}

if __name__ == "__main__":
    if len(sys.argv) < 5 or sys.argv[1] not in CASES:
        sys.exit(__doc__)
    FONT_TXT = sys.argv[4]
    files_dir = sys.argv[5] if len(sys.argv) > 5 else None
    try:
        CASES[sys.argv[1]](sys.argv[2], sys.argv[3], files_dir)
    except AssertionError as error:
        print("FAIL:", error)
        sys.exit(1)
    print("ok")
