"""End-to-end tests of the window around the arena: the status strip read back from the
window's pixels against the font's source, the default size and the placement with the window
manager's frame counted, Escape's confirmation, a replay's strip, and fullscreen's strip and
frame.

usage: strip_test.py CASE GAME FONT_TXT [GAME_FILES_DIR]"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import fail, frame_extents, poll  # noqa: E402
from window_test import STATUS, stored_score  # noqa: E402

TITLE_WORDS = "SPACE: PLAY  P: PAUSE  M: SOUND  F11: FULL"
ARMED_WORDS = "ESCAPE AGAIN TO QUIT - P TO PLAY ON"
PAUSED_WORDS = "PAUSED - P TO PLAY ON"


def strip_of(session, font, scale=2):
    return harness.window_strip(font, session.screenshot(), scale)


def wait_strip(session, font, want, what, scale=2):
    """Waits until the strip's two lines read want; fails with the last lines read."""
    last = [None]

    def probe():
        last[0] = strip_of(session, font, scale)
        return last[0] == want
    try:
        poll(what, probe, timeout=15)
    except AssertionError:
        fail("%s: the strip reads %r, not %r" % (what, last[0], want))


def arena_still(session, seconds=0.4):
    """Whether the arena's pixels stand still over a moment."""
    def arena():
        return [row[:512] for row in session.screenshot_rows()[:512]]
    first = arena()
    time.sleep(seconds)
    return arena() == first


def full_table(work):
    """A top-ten table of ten games better than any a test plays: a lost game asks for no
    initials."""
    with open(os.path.join(work, "karv_top.txt"), "w") as f:
        f.write("karvold top-ten 1\n" + "500 9 ACE 2026-12-18 100 -\n" * 10 + "end\n")


def case_default(game, font_txt, files):
    """On a 1280 x 800 screen under a window manager the window opens at scale 2 at (100, 80),
    its strip below the arena: the caption and the title's words, then the caption in play,
    then GAME OVER once the player (standing still) is hit; Escape there closes at once."""
    font = harness.Font(font_txt)
    work = harness.make_workdir(files)
    full_table(work)
    with harness.Session("1280x800") as session:
        session.start_window_manager()
        session.start_game(game, work)
        session.find_window()
        poll("the window at (100, 80), 512 x 550",
             lambda: session.geometry() == (100, 80, 512, 550))
        session.wait_caption("karvold")
        wait_strip(session, font, ["KARVOLD", TITLE_WORDS], "the title's strip")
        session.key("space")
        session.wait_caption(STATUS)
        wait_strip(session, font, [STATUS, ""], "the strip in play")
        poll("the game to end", lambda: "HI-SCORE" in (session.caption() or ""), timeout=20)
        wait_strip(session, font, [session.caption().upper(), "GAME OVER - HOLD SPACE"],
                   "the strip at the game's end")
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape on the game-over screen did not close the game")
        stored_score(work)


def case_placement(game, font_txt, files):
    """Without --scale the window opens at scale 2 where that window, its frame and its strip
    fit the screen, else at 1; --scale auto takes the largest that fits. The whole frame stays
    on the screen, and the window sits at (100, 80) wherever it fits there."""
    work = harness.make_workdir(files)
    cases = [("1280x800", [], 2, True), ("800x600", [], 2, False), ("640x480", [], 1, True),
             ("1024x768", ["--scale", "auto"], 2, True), ("1920x1080", ["--scale", "auto"], 3, True),
             ("1280x1024", ["--scale", "auto"], 3, True)]
    for screen, args, scale, at_home in cases:
        width, height = (int(v) for v in screen.split("x"))
        with harness.Session(screen) as session:
            session.start_window_manager()
            session.start_game(game, work, args=args)
            session.find_window()
            size = (256 * scale, 275 * scale)
            poll("%s %s: the window at scale %d" % (screen, args, scale),
                 lambda: session.geometry()[2:] == size)
            time.sleep(0.3)  # any move after the frame is known has been made by then
            x, y, w, h = session.geometry()
            left, right, top, bottom = frame_extents(session)
            if x - left < 0 or y - top < 0 or x + w + right > width or y + h + bottom > height:
                fail("%s %s: the framed window %s (frame %s) leaves the screen"
                     % (screen, args, (x, y, w, h), (left, right, top, bottom)))
            if at_home != ((x, y) == (100, 80)):
                fail("%s %s: the window at %s" % (screen, args, (x, y)))
            session.key("Escape")
            session.wait_exit()


def escape_in_play(session, game, work, font):
    """Starts a game and presses Escape once in it: the strip asks for another."""
    session.start_game(game, work)
    session.find_window()
    session.key("space")
    session.wait_caption(STATUS)
    session.key("Escape")
    wait_strip(session, font, [STATUS, ARMED_WORDS], "the first Escape's question")


def case_escape(game, font_txt, files):
    """In a game the first Escape pauses it as P does and the strip asks for another; P plays
    on. While paused by P, Escape asks the same, and the next one closes and saves. A click
    plays on as P does. On the title Escape closes at once."""
    font = harness.Font(font_txt)
    work = harness.make_workdir(files)
    with harness.Session() as session:
        escape_in_play(session, game, work, font)
        session.wait_caption(STATUS + " (PAUSED)")
        if not arena_still(session) or session.game.poll() is not None:
            fail("the first Escape did not leave the game paused and open")
        session.key("p")
        wait_strip(session, font, [STATUS, ""], "P after Escape")
        poll("the game to run on", lambda: not arena_still(session, 0.2))
        session.key("p")
        wait_strip(session, font, [STATUS, PAUSED_WORDS], "the pause by P")
        session.key("Escape")
        wait_strip(session, font, [STATUS, ARMED_WORDS], "Escape while paused")
        time.sleep(0.3)
        if session.game.poll() is not None:
            fail("the first Escape while paused closed the game")
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("the second Escape did not close the game")
        stored_score(work)

    with harness.Session() as session:
        escape_in_play(session, game, work, font)
        session.tool("xdotool", "mousemove", "--window", session.window, "200", "200",
                     "click", "1")
        wait_strip(session, font, [STATUS, ""], "the click after Escape")
        session.key("Escape", "Escape")
        session.wait_exit()

    os.remove(os.path.join(work, "karv_s.dat"))
    with harness.Session() as session:
        session.start_game(game, work)
        session.find_window()
        wait_strip(session, font, ["KARVOLD", TITLE_WORDS], "the title")
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape on the title did not close the game")
        if stored_score(work) != 0:
            fail("the close on the title did not save")


def case_no_strip(game, font_txt, files):
    """With status-strip = no in the settings file the window is the arena alone, as the classic
    one, and Escape in a game closes at once: there is no strip to ask in."""
    work = harness.make_workdir(files)
    config = os.path.join(work, "karvold.cfg")
    with open(config, "w") as f:
        f.write("status-strip = no\n")
    with harness.Session() as session:
        session.start_game(game, work, config=True, args=["--config", config])
        session.find_window()
        poll("the window without its strip", lambda: session.geometry() == (100, 80, 512, 512))
        session.key("space")
        session.wait_caption(STATUS)
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape in a game without the strip did not close it")


# A recorded game that scores one point at its fifth tick and is over at its 44th: the caption
# goes from SCORE:0 to SCORE:1 at the same length, then to the game-over read-out.
SCORING_GAME = (["# a game that scores once", "down space", "tick 1", "up space"] +
                ["down z", "tick 1", "up z", "tick 3"] * 12 + ["tick 30"])


def case_replay(game, font_txt, files):
    """A replay's strip reads REPLAY beside the caption, follows the caption through a change of
    the same length (SCORE:0 to SCORE:1), and reads REPLAY ENDED once the recording has run
    out, the caption still beside it; Escape then closes at once."""
    font = harness.Font(font_txt)
    work = harness.make_workdir(files)
    recording = os.path.join(work, "scoring.rec")
    with open(recording, "w") as f:
        f.write("\n".join(SCORING_GAME) + "\n")
    with harness.Session() as session:
        session.start_game(game, work, args=["--replay", recording])
        session.find_window()
        wait_strip(session, font, ["LEVEL:1 SCORE:1 LIFE:0", "REPLAY"], "the point scored")
        wait_strip(session, font, ["LEVEL:1 SCORE:1 HI-SCORE:1", "REPLAY ENDED - ESCAPE TO CLOSE"],
                   "the replay's end")
        if session.caption() != "LEVEL:1 SCORE:1 HI-SCORE:1":
            fail("the caption at the replay's end is %r" % session.caption())
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("Escape after the replay did not close it")


def ink_runs(rows, keep):
    """The runs of consecutive rows that hold strip ink at columns keep(x, y) allows: (first
    row, height)."""
    runs, start = [], None
    for y, row in enumerate(rows + [()]):
        inked = any(p == harness.STRIP_INK and keep(x, y) for x, p in enumerate(row))
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            runs.append((start, y - start))
            start = None
    return runs


def case_fullscreen(game, font_txt, files):
    """Fullscreen at 1280 x 800, 1024 x 768 and 1920 x 1080: the arena centred at the largest
    scale, a dim grey frame one scaled pixel wide around it, and the strip's text beside it,
    every line whole and at least 14 pixels tall, on the title and in play."""
    work = harness.make_workdir(files)
    for screen in ("1280x800", "1024x768", "1920x1080"):
        width, height = (int(v) for v in screen.split("x"))
        scale = min(width, height) // 256
        ax, ay, side = (width - 256 * scale) // 2, (height - 256 * scale) // 2, 256 * scale
        with harness.Session(screen) as session:
            session.start_window_manager()
            session.start_game(game, work, args=["--fullscreen"])
            session.find_window()
            poll("%s: fullscreen" % screen, lambda: session.geometry() == (0, 0, width, height))
            for stage in ("title", "play"):
                if stage == "play":
                    session.key("space")
                    session.wait_caption(STATUS)
                rows = poll("%s: the strip's text" % screen, lambda: (lambda r: r if any(
                    harness.STRIP_INK in row[:ax] for row in r) else None)(
                        session.screenshot_rows()))
                edges = [(ax - scale + i, y) for i in range(scale) for y in range(ay, ay + side)]
                edges += [(ax + side + i, y) for i in range(scale) for y in range(ay, ay + side)]
                edges += [(x, ay - scale + i) for i in range(scale) for x in range(ax, ax + side)
                          if ay - scale + i >= 0]
                edges += [(x, ay + side + i) for i in range(scale) for x in range(ax, ax + side)
                          if ay + side + i < height]
                wrong = [(x, y) for x, y in edges if rows[y][x] != harness.FRAME_GREY]
                if wrong:
                    fail("%s %s: the frame is not grey at %s" % (screen, stage, wrong[:3]))

                def outside(x, y):
                    return not (ax - scale <= x < ax + side + scale and
                                ay - scale <= y < ay + side + scale)
                runs = ink_runs(rows, outside)
                heights = sorted(set(h for _, h in runs))
                if not runs or heights[0] < 14 or len(heights) != 1 or heights[0] % 7:
                    fail("%s %s: lines of text %r pixels tall" % (screen, stage, runs))
            session.key("Escape", "Escape")
            session.wait_exit()


def case_click(game, font_txt, files):
    """Under a window manager a click on the window ends a pause for the lost focus, but not a
    pause by P, which only P ends."""
    font = harness.Font(font_txt)
    work = harness.make_workdir(files)
    full_table(work)  # a game that ends asks for no initials
    with harness.Session() as session:
        session.start_window_manager()
        # Another window, clear of the game's, to take the focus.
        other = subprocess.Popen(["xlogo", "-geometry", "100x100+900+650"],
                                 env=dict(os.environ, DISPLAY=session.display),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def other_window():
                rc, out = session.tool("xdotool", "search", "--onlyvisible", "--class", "xlogo")
                return out.split()[0].decode() if rc == 0 and out.split() else None
            logo = poll("the other window", other_window)
            session.start_game(game, work)
            session.find_window()

            def active_is(window):
                rc, out = session.tool("xdotool", "getactivewindow")
                return rc == 0 and out.split() and int(out.split()[0]) == int(window)
            session.tool("xdotool", "windowactivate", session.window)
            poll("the game to have the focus", lambda: active_is(session.window))
            session.key("space")
            session.wait_caption(STATUS)
            session.key("p")
            wait_strip(session, font, [STATUS, PAUSED_WORDS], "the pause by P")

            def click():
                session.tool("xdotool", "mousemove", "--window", session.window, "200", "200",
                             "click", "1")
            # The click leaves the pause as it was, so the P after it plays on (had the click
            # played on, P would pause again); the focus then goes to the other window at once,
            # before the game can end.
            click()
            session.key("p")
            session.wait_caption(STATUS)
            session.tool("xdotool", "windowactivate", logo)
            wait_strip(session, font, [STATUS, "PAUSED - CLICK TO PLAY"], "the focus away")
            click()
            last = [None]

            def played_on():
                last[0] = strip_of(session, font)
                # The game runs on from the click (and may end meanwhile, standing still).
                return last[0][1] in ("", "GAME OVER - HOLD SPACE")
            try:
                poll("the click to give the focus back", played_on, timeout=15)
            except AssertionError:
                fail("after the click the strip reads %r" % (last[0],))
            session.key("Escape", "Escape")
            session.wait_exit()
        finally:
            harness.stop(other)


CASES = {
    "click": case_click,
    "default": case_default,
    "placement": case_placement,
    "escape": case_escape,
    "replay": case_replay,
    "fullscreen": case_fullscreen,
    "no_strip": case_no_strip,
}

if __name__ == "__main__":
    harness.run_case(CASES, __doc__, 2)
