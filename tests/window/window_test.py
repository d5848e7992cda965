"""End-to-end tests of the window game in a real X server (Xvfb): geometry, captions, keys,
focus, the picture in the window, sound cues, closing and failed start-ups.

usage: window_test.py CASE GAME [GAME_FILES_DIR]"""
import atexit
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import fail, poll  # noqa: E402

STATUS = "LEVEL:1 SCORE:0 LIFE:0"
WHITE = 0xFFFFFF
# The original's window, which the tests of its picture and geometry look at.
CLASSIC = ["--classic"]


def stored_score(work):
    with open(os.path.join(work, "karv_s.dat"), "rb") as f:
        data = f.read()
    if len(data) != 4:
        fail("karv_s.dat holds %d bytes, not 4" % len(data))
    return struct.unpack("<i", data)[0]


# Per working directory, the windows of the readiness probes, whose maps are not counted.
probe_windows = {}


def mapped_windows(work):
    """The windows the xev log saw mapped, in order."""
    with open(os.path.join(work, ".xev"), "rb") as f:
        return re.findall(rb"MapNotify event,[^\n]*\n\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+)",
                          f.read())


def watch_maps(session, work):
    """xev on the root window, logging every window mapped on the display; returns once it
    listens. A fixed wait for that was a guess a loaded machine could outlast, and a map made
    before xev listened went unseen: a second xev's own window is mapped until the first logs
    it, and maps_seen leaves the probes' windows out."""
    log = open(os.path.join(work, ".xev"), "wb")
    env = dict(os.environ, DISPLAY=session.display)
    watcher = subprocess.Popen(["xev", "-root", "-event", "substructure"], env=env, stdout=log,
                               stderr=subprocess.DEVNULL)
    log.close()
    probes = probe_windows.setdefault(work, set())
    end = time.monotonic() + 20
    while not probes.intersection(mapped_windows(work)):
        if time.monotonic() > end:
            fail("xev on the root window logged no map")
        probe = subprocess.Popen(["xev", "-event", "structure"], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # xev's first line names its window: "Outer window is 0x..., inner window is 0x...".
        first = probe.stdout.readline()
        found = re.search(rb"Outer window is (0x[0-9a-f]+)", first)
        if found:
            probes.add(found.group(1))
            try:
                poll("the probe's map", lambda: found.group(1) in mapped_windows(work),
                     timeout=1)
            except AssertionError:
                pass  # mapped before the watcher listened: another probe
        harness.stop(probe)
        probe.stdout.close()
    return watcher


def maps_seen(work):
    """How many windows but the probes' the xev log saw mapped."""
    probes = probe_windows.get(work, set())
    return sum(1 for window in mapped_windows(work) if window not in probes)


def close_with_escape(session, work, expected_score):
    """Escape twice: in a game the first only pauses (not in the classic window); elsewhere the
    first closes and the second finds no window."""
    session.key("Escape", "Escape")
    status = session.wait_exit()
    if status != 0:
        fail("Escape ended the game with status %d" % status)
    # A game played by a test may end with a point or two: None takes any score.
    if expected_score is not None and stored_score(work) != expected_score:
        fail("karv_s.dat holds %d, not %d" % (stored_score(work), expected_score))


def start_playing(session, game, work, **kwargs):
    session.start_game(game, work, **kwargs)
    session.find_window()
    session.key("space")
    session.wait_caption(STATUS)


def case_startup(game, files):
    """--classic: shown at (100, 80) with a 256 x 256 client area and caption "karvold", and
    under a window manager too; Escape in a game closes at once and saves."""
    work = harness.make_workdir(files)
    with harness.Session() as session:
        watcher = watch_maps(session, work)
        session.start_game(game, work, args=CLASSIC)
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
    with harness.Session() as session:
        session.start_window_manager()
        session.start_game(game, work, args=CLASSIC)
        session.find_window()
        poll("the client area at (100, 80) inside the frame",
             lambda: session.geometry() == (100, 80, 256, 256))
        session.key("space")
        session.wait_caption(STATUS)
        session.key("Escape")
        if session.wait_exit() != 0:
            fail("--classic: Escape in a game did not close it at once")


def case_hiscore(game, files):
    """A stored score greets in the caption; SIGTERM, SIGHUP (the terminal closed) and SIGINT
    close like the close box and save it."""
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        work = harness.make_workdir(files)
        with open(os.path.join(work, "karv_s.dat"), "wb") as f:
            f.write(struct.pack("<i", 42))
        with harness.Session() as session:
            session.start_game(game, work)
            session.find_window()
            session.wait_caption("HI-SCORE:42")
            os.remove(os.path.join(work, "karv_s.dat"))
            session.game.send_signal(sig)
            status = session.wait_exit()
            if status != 0:
                fail("%s ended the game with status %d" % (sig.name, status))
            if stored_score(work) != 42:
                fail("%s: the close did not write the high score back" % sig.name)


def case_unsaved(game, files):
    """A high score that cannot be saved is said on closing, naming the file and the reason;
    the close itself was as asked, so the status stays 0. Here the data folder's parent
    (XDG_DATA_HOME) is a file, and the game runs from its files with --data."""
    data = harness.make_workdir(files)
    work = tempfile.mkdtemp(prefix="karvold-unsaved-")
    atexit.register(shutil.rmtree, work, True)
    blocker = os.path.join(work, "not-a-folder")
    with open(blocker, "w") as f:
        f.write("a file where the data folder should be\n")
    with harness.Session() as session:
        session.start_game(game, work, args=["--data", data],
                           extra_env={"XDG_DATA_HOME": blocker})
        session.find_window()
        session.wait_caption("karvold")
        session.key("Escape")
        status = session.wait_exit()
        out = session.output().decode()
    want = ("karvold: cannot save the high score to '%s/karvold/karv_s.dat': Not a directory\n"
            % blocker)
    if status != 0 or out != want:
        fail("status %d, said %r, not %r" % (status, out, want))
    if sorted(set(os.listdir(work)) - {".game-output"}) != ["not-a-folder"]:
        fail("the score went elsewhere: %s" % os.listdir(work))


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
        session.start_game(game, work, args=CLASSIC)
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
        session.start_game(game, work, args=CLASSIC)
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
    """Every failed start: status 1, one line on standard error that says why (the sheet's full
    path, each place it was looked for, the display variables, the folder --data names), no
    window shown, nothing written."""
    cases = [("no karv.bmp", "remove", [], {}, ["no sprite sheet: ", "/karv.bmp is missing",
                                                 "share/karvold/karv.bmp is missing"]),
             ("broken karv.bmp", "junk", [], {}, ["the sprite sheet ", "/karv.bmp is not a picture"]),
             ("karv.bmp a FIFO", "fifo", [], {}, ["/karv.bmp is not a file"]),
             ("--data without karv.bmp", "remove", ["--data", "."], {},
              ["the sprite sheet ", "/karv.bmp is missing"]),
             ("--data missing", None, ["--data", "no-such-folder"], {},
              ["the data folder 'no-such-folder' does not exist"]),
             ("--data a file", None, ["--data", "karv.bmp"], {},
              ["the data folder 'karv.bmp' is not a folder"]),
             ("no display", None, [], {"DISPLAY": None, "WAYLAND_DISPLAY": None,
                                       "XDG_RUNTIME_DIR": None}, ["no display: ", "DISPLAY",
                                                                  "WAYLAND_DISPLAY"]),
             ("a display that is not there", None, [], {"DISPLAY": ":9999", "WAYLAND_DISPLAY": None,
                                                        "SDL_VIDEODRIVER": "x11"},
              ["cannot open the display (DISPLAY=':9999'"]),
             # No driver is tried that cannot work: the Wayland library's own complaint about
             # XDG_RUNTIME_DIR never comes before the game's line.
             ("a display that is not there, no runtime folder", None, [],
              {"DISPLAY": ":9999", "WAYLAND_DISPLAY": None, "XDG_RUNTIME_DIR": None},
              ["cannot open the display (DISPLAY=':9999'"]),
             ("a Wayland display without its runtime folder", None, [],
              {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-9", "XDG_RUNTIME_DIR": None},
              ["cannot open the display (DISPLAY unset, WAYLAND_DISPLAY='wayland-9')",
               "XDG_RUNTIME_DIR"])]
    for name, sheet, args, env, words in cases:
        work = harness.make_workdir(files)
        sheet_path = os.path.join(work, "karv.bmp")
        if sheet == "remove":
            os.remove(sheet_path)
        elif sheet == "junk":
            with open(sheet_path, "wb") as f:
                f.write(b"BM not really a bitmap")
        elif sheet == "fifo":
            os.remove(sheet_path)
            os.mkfifo(sheet_path)
        with harness.Session() as session:
            watcher = watch_maps(session, work)
            session.start_game(game, work, extra_env=env, args=args)
            status = session.wait_exit()
            time.sleep(0.3)
            harness.stop(watcher)
            out = session.output().decode(errors="replace")
            if status != 1:
                fail("%s: status %d, not 1" % (name, status))
            if not out.startswith("karvold: ") or out.count("\n") != 1 or \
                    any(w not in out for w in words):
                fail("%s: the game wrote %r, not one line with %s" % (name, out[:400], words))
            if sheet and work not in out:
                fail("%s: the line does not name the sheet's full path: %r" % (name, out))
            if maps_seen(work):
                fail("%s: a window was shown" % name)
            if os.path.exists(os.path.join(work, "karv_s.dat")):
                fail("%s: karv_s.dat was written" % name)


def case_sound_off(game, files):
    """Where the sound device cannot be opened (ALSA with no usable configuration, as on a
    machine without a sound card), one line says the sound is off instead of ALSA's own, and the
    game plays on silent."""
    work = harness.make_workdir(files)
    with harness.Session() as session:
        start_playing(session, game, work, audio="alsa",
                      extra_env={"ALSA_CONFIG_PATH": os.path.join(work, "no-such.conf")})
        session.key("z")
        time.sleep(0.3)
        close_with_escape(session, work, None)
        out = session.output().decode(errors="replace")
        if not out.startswith("karvold: sound is off: ") or out.count("\n") != 1:
            fail("the game wrote %r, not one line saying the sound is off" % out[:400])


def case_odd_files(game, files):
    """FIFOs in place of the title, every cue and the high-score file count as missing: the
    window comes up at once, Escape closes it, and a real karv_s.dat takes the FIFO's place."""
    work = harness.make_workdir(files)
    for name in ("karv_t.bmp", "karv_s.dat") + harness.GAME_FILES[2:]:
        path = os.path.join(work, name)
        if os.path.exists(path):
            os.remove(path)
        os.mkfifo(path)
    with harness.Session() as session:
        session.start_game(game, work)
        session.find_window()
        session.wait_caption("karvold")
        close_with_escape(session, work, 0)


def case_controller_file(game, files):
    """An odd gamecontrollerdb.txt never holds up the start: a FIFO or a folder counts as
    missing; a file past 1 MB (a sparse 2 GB one) or past 10,000 lines is ignored with one
    line; a small one is read quietly."""
    big = "# a mapping file\n" * 40000
    cases = [("FIFO", lambda path: os.mkfifo(path), None),
             ("folder", lambda path: os.mkdir(path), None),
             ("sparse 2 GB", lambda path: os.truncate(open(path, "w").name, 2 << 30),
              "larger than 1 MB"),
             ("40000 lines", lambda path: open(path, "w").write(big), "more than 10000 lines"),
             ("small", lambda path: open(path, "w").write("# nothing mapped\n"), None)]
    for name, make, said in cases:
        work = harness.make_workdir(files)
        path = os.path.join(work, "gamecontrollerdb.txt")
        make(path)
        with harness.Session() as session:
            session.start_game(game, work)
            session.find_window()
            session.wait_caption("karvold")
            close_with_escape(session, work, 0)
            out = session.output().decode()
        lines = [line for line in out.splitlines() if "gamecontrollerdb" in line]
        want = ["karvold: '%s' ignored: %s" % ("gamecontrollerdb.txt", said)] if said else []
        if lines != want:
            fail("%s: said %r, not %r" % (name, lines, want))


def title_rows(session):
    """The window's rows once the title picture is in it (before, the window is black)."""
    return poll("the title picture",
                lambda: (lambda rows: rows if any(any(row) for row in rows) else None)(
                    session.screenshot_rows()))


def scaled(rows, scale):
    """rows with every pixel made a scale x scale block."""
    return [tuple(p for p in row for _ in range(scale)) for row in rows for _ in range(scale)]


def reference_title(game, work):
    """The title as the classic window shows it: 256 x 256 rows."""
    with harness.Session() as session:
        session.start_game(game, work, args=CLASSIC)
        session.find_window()
        rows = title_rows(session)
        close_with_escape(session, work, 0)
    return rows


def first_difference(got, want):
    if len(got) != len(want) or any(len(a) != len(b) for a, b in zip(got, want)):
        return "%d x %d pixels, not %d x %d" % (len(got[0]) if got else 0, len(got),
                                                len(want[0]) if want else 0, len(want))
    for y, (a, b) in enumerate(zip(got, want)):
        if a != b:
            x = next(i for i, (p, q) in enumerate(zip(a, b)) if p != q)
            return "(%d, %d) is %06x, not %06x" % (x, y, a[x], b[x])
    return None


def wait_picture(session, want, what, crop=None):
    """Waits until the window's rows (cropped by crop) equal want; fails with the first
    difference seen last. Returns the whole rows."""
    last = []

    def probe():
        # A look while the window manager still hands the window back (F11 out of fullscreen)
        # can fail: that is no picture yet, and the wait goes on.
        try:
            rows = session.screenshot_rows()
        except AssertionError as error:
            last[:] = ["the screenshot failed (%s)" % error]
            return None
        last[:] = [first_difference(crop(rows) if crop else rows, want)]
        return rows if last[0] is None else None
    try:
        return poll(what, probe)
    except AssertionError:
        fail("%s: %s" % (what, last[0]))


def case_scale(game, files):
    """--classic --scale N gives a window N times as large, at (100, 80) where it fits and
    centred where not, whose picture is the scale-1 window's with every pixel an N x N block;
    --scale auto takes the largest scale that fits the 1024 x 768 screen."""
    work = harness.make_workdir(files)
    reference = reference_title(game, work)
    cases = [(["--scale", "2"], 2, (100, 80)), (["--scale", "3"], 3, (128, 0)),
             (["--scale", "auto"], 3, (128, 0)), (["--scale=1"], 1, (100, 80))]
    for args, scale, origin in cases:
        with harness.Session() as session:
            session.start_game(game, work, args=CLASSIC + args)
            session.find_window()
            geometry = session.geometry()
            if geometry != origin + (256 * scale, 256 * scale):
                fail("%s: client area at %s" % (args, geometry))
            wait_picture(session, scaled(reference, scale),
                         "%s: the title scaled %d times" % (args, scale))
            close_with_escape(session, work, 0)


def audio_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def audio_after(session, out_path, action, seconds=1.0):
    """Runs action, then returns what the disk audio driver wrote in the next seconds of
    sound (22050 two-byte samples a second): the audio clock, not the wall clock, says when."""
    start = len(audio_bytes(out_path))
    action()
    wanted = start + int(seconds * 22050 * 2)
    poll("the audio driver to write on", lambda: len(audio_bytes(out_path)) >= wanted)
    return audio_bytes(out_path)[start:wanted]


def sound_work(files):
    """A working directory whose missile.wav starts with a pattern the tests can find."""
    work = harness.make_workdir(files)
    sample = os.path.join(work, "missile.wav")
    harness.write_wav(sample, 440)
    with open(sample, "rb") as f:
        return work, f.read()[44:44 + 400]


def case_fullscreen(game, files):
    """--classic under a window manager: F11 covers the 1024 x 768 screen with the arena at scale 3 centred
    on black and the caption's text in the margin beside it, following the caption; F11 again
    gives the window back as it was. Alt+Enter does the same and fires no shot. --fullscreen
    starts so, and F11 then gives the window that --scale asked for."""
    work, pattern = sound_work(files)
    title = reference_title(game, work)
    reference = scaled(title, 3)
    out_path = os.path.join(work, ".audio.raw")
    with harness.Session() as session:
        session.start_window_manager()
        session.start_game(game, work, audio="disk", extra_env={"SDL_DISKAUDIOFILE": out_path},
                           args=CLASSIC)
        session.find_window()
        title_rows(session)
        windowed = session.geometry()

        def margins(rows):
            """The picture's left margin, and the right one beyond the arena's frame (one
            scaled pixel, 3 wide)."""
            left = [row[:125] for row in rows]
            right = [row[899:] for row in rows]
            return left, right

        margin_seen = []
        for toggle in ("F11", "alt+Return"):
            session.key(toggle)
            poll("%s to cover the screen" % toggle,
                 lambda: session.geometry() == (0, 0, 1024, 768))
            rows = wait_picture(session, reference, "%s: the title centred at scale 3" % toggle,
                                crop=lambda r: [row[128:896] for row in r])
            left, right = margins(rows)
            if not any(any(row) for row in left):
                fail("%s: no status text in the left margin" % toggle)
            if any(any(row) for row in right):
                fail("%s: something drawn right of the arena" % toggle)
            margin_seen.append(left)
            session.key(toggle)
            try:
                poll("%s to give the window back" % toggle, lambda: session.geometry() == windowed)
            except AssertionError:
                fail("%s: the window at %s, not %s" % (toggle, session.geometry(), windowed))
            wait_picture(session, title, "%s: the title in the window again" % toggle)
        if margin_seen[0] != margin_seen[1]:
            fail("the status text differs between F11 and Alt+Enter on the same caption")

        # In play the margin follows the caption, and Alt+Enter latches no fire.
        session.key("space")
        session.wait_caption(STATUS)
        quiet = audio_after(session, out_path, lambda: session.key("alt+Return"))
        poll("fullscreen in play", lambda: session.geometry() == (0, 0, 1024, 768))
        if pattern in quiet:
            fail("Alt+Enter fired a shot")
        poll("the margin to show the status", lambda: margins(
            session.screenshot_rows())[0] not in (margin_seen[0], [row[:128] for row in
                                                                  reference]))
        session.key("z")
        poll("the shot's cue", lambda: pattern in audio_bytes(out_path))
        close_with_escape(session, work, None)

    # The options combine: fullscreen from the start, and F11 gives the scale-2 window.
    with harness.Session() as session:
        session.start_window_manager()
        session.start_game(game, work, args=CLASSIC + ["--scale", "2", "--fullscreen"])
        session.find_window()
        poll("--fullscreen to cover the screen", lambda: session.geometry() == (0, 0, 1024, 768))
        wait_picture(session, reference, "--fullscreen: the title centred at scale 3",
                     crop=lambda r: [row[128:896] for row in r])
        session.key("F11")
        poll("F11 to give the scale-2 window", lambda: session.geometry()[2:] == (512, 512))
        wait_picture(session, scaled(title, 2), "--scale 2 after --fullscreen")
        close_with_escape(session, work, 0)


def case_pause(game, files):
    """P stops the game as a lost focus does: the caption says so, the picture and the score
    stand still, keys pressed meanwhile start nothing; P again gives the game's caption back and
    the picture moves again."""
    work = harness.make_workdir(files)
    paused_status = STATUS + " (PAUSED)"
    with harness.Session() as session:
        session.start_game(game, work)
        session.find_window()
        title_rows(session)
        session.key("p")
        session.wait_caption("karvold (PAUSED)")
        session.key("space")
        time.sleep(0.5)
        session.key("p")
        session.wait_caption("karvold")
        time.sleep(0.5)
        if session.caption() != "karvold":
            fail("Space pressed while paused started a game: %r" % session.caption())

        session.key("space")
        session.wait_caption(STATUS)
        session.key("p")
        session.wait_caption(paused_status)
        frozen = session.raw_screenshot()
        for _ in range(5):
            time.sleep(0.2)
            if session.raw_screenshot() != frozen or session.caption() != paused_status:
                fail("the game went on while paused: %r" % session.caption())
        session.key("p")
        session.wait_caption(STATUS)
        poll("the picture to move again", lambda: session.raw_screenshot() != frozen)
        close_with_escape(session, work, None)


def case_mute(game, files):
    """M silences the cues: a shot then writes only silence to the disk audio driver; M again
    and the next shot is heard."""
    work, pattern = sound_work(files)
    out_path = os.path.join(work, ".audio.raw")
    with harness.Session() as session:
        start_playing(session, game, work, audio="disk",
                      extra_env={"SDL_DISKAUDIOFILE": out_path})
        session.key("m")
        muted = audio_after(session, out_path, lambda: session.key("z"))
        if any(muted):
            fail("a muted shot was heard")
        session.key("m")
        session.key("z")
        poll("the shot's cue after M again", lambda: pattern in audio_bytes(out_path))
        close_with_escape(session, work, None)


CASES = {
    "startup": case_startup,
    "hiscore": case_hiscore,
    "play": case_play,
    "focus": case_focus,
    "sound": case_sound,
    "bad_start": case_bad_start,
    "sound_off": case_sound_off,
    "odd_files": case_odd_files,
    "controller_file": case_controller_file,
    "unsaved": case_unsaved,
    "scale": case_scale,
    "fullscreen": case_fullscreen,
    "pause": case_pause,
    "mute": case_mute,
}

if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in CASES:
        sys.exit(__doc__)
    files_dir = sys.argv[3] if len(sys.argv) > 3 else None
    try:
        CASES[sys.argv[1]](sys.argv[2], files_dir)
    except Exception as error:  # noqa: BLE001 - any failure gets the game's side printed too
        print("FAIL:", error if isinstance(error, AssertionError) else repr(error))
        if not isinstance(error, AssertionError):
            traceback.print_exc(file=sys.stdout)
        print(harness.failure_report())
        sys.exit(1)
    print("ok")
