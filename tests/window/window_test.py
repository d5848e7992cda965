"""End-to-end tests of the window game in a real X server (Xvfb): geometry, captions, keys,
focus, the picture in the window, sound cues, closing and failed start-ups.

usage: window_test.py CASE GAME [GAME_FILES_DIR]"""
import os
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import fail, poll  # noqa: E402

STATUS = "LEVEL:1 SCORE:0 LIFE:0"
WHITE = 0xFFFFFF


def stored_score(work):
    with open(os.path.join(work, "karv_s.dat"), "rb") as f:
        data = f.read()
    if len(data) != 4:
        fail("karv_s.dat holds %d bytes, not 4" % len(data))
    return struct.unpack("<i", data)[0]


def watch_maps(session, work):
    """xev on the root window, logging every window mapped on the display."""
    log = open(os.path.join(work, ".xev"), "wb")
    watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"],
                               env=dict(os.environ, DISPLAY=session.display),
                               stdout=log, stderr=subprocess.DEVNULL)
    log.close()
    time.sleep(0.5)  # xev has selected its events by then
    return watcher


def maps_seen(work):
    with open(os.path.join(work, ".xev"), "rb") as f:
        return f.read().count(b"MapNotify")


def close_with_escape(session, work, expected_score):
    session.key("Escape")
    status = session.wait_exit()
    if status != 0:
        fail("Escape ended the game with status %d" % status)
    if stored_score(work) != expected_score:
        fail("karv_s.dat holds %d, not %d" % (stored_score(work), expected_score))


def start_playing(session, game, work, **kwargs):
    session.start_game(game, work, **kwargs)
    session.find_window()
    session.key("space")
    session.wait_caption(STATUS)


def case_startup(game, files):
    """Shown at (100, 80) with a 256 x 256 client area and caption "karvold"; Escape saves."""
    work = harness.make_workdir(files)
    with harness.Session() as session:
        watcher = watch_maps(session, work)
        session.start_game(game, work)
        session.find_window()
        geometry = session.geometry()
        if geometry != (100, 80, 256, 256):
            fail("client area at %s, not (100, 80, 256, 256)" % (geometry,))
        session.wait_caption("karvold")
        poll("the map of the window", lambda: maps_seen(work) > 0)
        harness.stop(watcher)
        close_with_escape(session, work, 0)
        if session.output():
            fail("the game wrote: %r" % session.output()[:300])


def case_hiscore(game, files):
    """A stored score greets in the caption; SIGTERM closes like the close box and saves it."""
    work = harness.make_workdir(files)
    with open(os.path.join(work, "karv_s.dat"), "wb") as f:
        f.write(struct.pack("<i", 42))
    with harness.Session() as session:
        session.start_game(game, work)
        session.find_window()
        session.wait_caption("HI-SCORE:42")
        os.remove(os.path.join(work, "karv_s.dat"))
        session.game.send_signal(signal.SIGTERM)
        status = session.wait_exit()
        if status != 0:
            fail("SIGTERM ended the game with status %d" % status)
        if stored_score(work) != 42:
            fail("the close did not write the high score back")


def shield_centred(shot):
    """The white disc around (128, 128): the white runs through the centre, across and down,
    are centred on it."""
    width, height, pixel = shot
    if pixel(128, 128) != WHITE:
        return False

    def run(dx, dy):
        x, y = 128, 128
        while 0 <= x + dx < width and 0 <= y + dy < height and pixel(x + dx, y + dy) == WHITE:
            x, y = x + dx, y + dy
        return x if dx else y
    left, right, top, bottom = run(-1, 0), run(1, 0), run(0, -1), run(0, 1)
    across, down = right - left + 1, bottom - top + 1
    return (abs(left + right - 255) <= 2 and abs(top + bottom - 255) <= 2 and
            across >= 8 and down >= 8 and abs(across - down) <= 1 and across <= 96)


def player_frame_at(shot, x0, y0):
    """The player frame (0..3) whose cell of the test sheet fills the 24 x 24 box at (x0, y0)."""
    _, _, pixel = shot
    for frame in range(4):
        if all(pixel(x0 + i, y0 + j) == harness.sheet_colour(24 * frame + i, j)
               for j in range(24) for i in range(24)):
            return frame + 1
    return 0


def start_then_freeze(session, root):
    """Space, and the focus taken away in the same breath: the game stands still within a tick
    or two of its start, however slow the machine is."""
    session.tool("xdotool", "key", "space", "windowfocus", root)


def step_game(session, root, seconds="0.05"):
    """Lets the game run for a moment, a few frames at most, then stills it again."""
    session.tool("xdotool", "windowfocus", session.window, "sleep", seconds, "windowfocus", root)


def case_play(game, files):
    """Alt+Space does nothing; Space starts level 1; the window shows the shield disc centred on
    the player, then the player at (116, 116). The game is advanced a few frames at a time, so
    the 22 frames of the shield are caught on a slow machine too."""
    work = harness.make_workdir(files, own_sheet=True)
    with harness.Session() as session:
        session.start_game(game, work)
        session.find_window()
        session.key("alt+space")
        time.sleep(0.5)
        if session.caption() != "karvold":
            fail("Alt+Space started a game")
        root = session.root_window()
        start_then_freeze(session, root)
        seen_shield = seen_player = False
        for _ in range(300):
            shot = session.screenshot()
            if session.caption() == STATUS:
                if not seen_shield:
                    seen_shield = shield_centred(shot)
                elif player_frame_at(shot, 116, 116):
                    seen_player = True
                    break
            step_game(session, root)
        if not seen_shield:
            fail("no shield disc centred at (128, 128) after Space")
        if not seen_player:
            fail("no player's figure at (116, 116) once the shield was gone")
        session.tool("xdotool", "windowfocus", session.window)
        close_with_escape(session, work, 0)


def case_focus(game, files):
    """Losing the focus stops the ticks, so the picture stands still; focus back resumes."""
    work = harness.make_workdir(files)
    with harness.Session() as session:
        session.start_game(game, work)
        session.find_window()
        start_then_freeze(session, session.root_window())

        def still():
            first = session.raw_screenshot()
            time.sleep(0.3)
            return first if session.raw_screenshot() == first else None
        frozen = poll("the picture to stand still", still, timeout=10, every=0)
        time.sleep(0.7)
        if session.raw_screenshot() != frozen:
            fail("the picture changed while the window had no focus")
        session.tool("xdotool", "windowfocus", session.window)
        poll("the picture to move again", lambda: session.raw_screenshot() != frozen)
        close_with_escape(session, work, 0)


def case_sound(game, files):
    """A shot's cue comes from missile.wav; without the file a beep of the game's own sounds."""
    cases = [("file", True), ("missing file", False)]
    for name, keep in cases:
        work = harness.make_workdir(None)
        for wav in harness.GAME_FILES[2:]:
            os.remove(os.path.join(work, wav))
        sample = os.path.join(work, "missile.wav")
        harness.write_wav(sample, 440)
        with open(sample, "rb") as f:
            pattern = f.read()[44:44 + 400]
        if not keep:
            os.remove(sample)
        out_path = os.path.join(work, ".audio.raw")
        with harness.Session() as session:
            start_playing(session, game, work, audio="disk",
                          extra_env={"SDL_DISKAUDIOFILE": out_path})
            session.key("z")

            def sounded():
                with open(out_path, "rb") as f:
                    data = f.read()
                return (pattern in data) if keep else any(data)
            poll("the shot's cue (%s)" % name, sounded)
            close_with_escape(session, work, 0)


def case_bad_start(game, files):
    """No display, no sheet or a broken sheet: status 1, nothing written, no window shown."""
    cases = [("no karv.bmp", "remove", {}), ("broken karv.bmp", "junk", {}),
             ("no display", None, {"DISPLAY": None, "WAYLAND_DISPLAY": None,
                                   "XDG_RUNTIME_DIR": None})]
    for name, sheet, env in cases:
        work = harness.make_workdir(files)
        sheet_path = os.path.join(work, "karv.bmp")
        if sheet == "remove":
            os.remove(sheet_path)
        elif sheet == "junk":
            with open(sheet_path, "wb") as f:
                f.write(b"BM not really a bitmap")
        with harness.Session() as session:
            watcher = watch_maps(session, work)
            session.start_game(game, work, extra_env=env)
            status = session.wait_exit()
            time.sleep(0.3)
            harness.stop(watcher)
            if status != 1:
                fail("%s: status %d, not 1" % (name, status))
            if session.output():
                fail("%s: the game wrote %r" % (name, session.output()[:300]))
            if maps_seen(work):
                fail("%s: a window was shown" % name)
            if os.path.exists(os.path.join(work, "karv_s.dat")):
                fail("%s: karv_s.dat was written" % name)


CASES = {
    "startup": case_startup,
    "hiscore": case_hiscore,
    "play": case_play,
    "focus": case_focus,
    "sound": case_sound,
    "bad_start": case_bad_start,
}

if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in CASES:
        sys.exit(__doc__)
    files_dir = sys.argv[3] if len(sys.argv) > 3 else None
    try:
        CASES[sys.argv[1]](sys.argv[2], files_dir)
    except AssertionError as error:
        print("FAIL:", error)
        sys.exit(1)
    print("ok")
