"""End-to-end tests of the controller and of recordings, in a real X server (Xvfb): a virtual
controller plugged into the game, a game recorded in the window and replayed by karvold-sim and
by the window, a recording killed mid-game.

usage: input_test.py CASE GAME SIM [GAME_FILES_DIR]"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import fail, poll  # noqa: E402
from window_test import (CLASSIC, STATUS, close_with_escape, maps_seen,  # noqa: E402
                         stored_score, watch_maps)

RED = 0xFF2020  # the throwaway sheet's player colour
GREEN = 0x20FF20  # and its enemies' (shots and blasts too)
START_SCORE = 5


def points_of(shot, colour, step=1):
    width, height, pixel = shot
    return [(x, y) for y in range(0, height, step) for x in range(0, width, step)
            if pixel(x, y) == colour]


def player_box(shot, step=1):
    """The box (left, top, right, bottom) of the player's red pixels, or None."""
    points = points_of(shot, RED, step)
    if not points:
        return None
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return (min(xs), min(ys), max(xs), max(ys))


def run_into_an_enemy(session):
    """Steers the player at the nearest enemy in the picture (the throwaway sheet's colours)
    until the game is over: a player that stands still may outlive every enemy's path."""
    held = set()
    end = time.monotonic() + 60
    while "HI-SCORE" not in (session.caption() or ""):
        if time.monotonic() > end:
            fail("the game did not end (caption %r)" % session.caption())
        shot = session.screenshot()
        box, enemies = player_box(shot, 2), points_of(shot, GREEN, 3)
        want = set()
        if box and enemies:
            cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
            tx, ty = min(enemies, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
            want = {k for k, far in (("Right", tx - cx > 6), ("Left", cx - tx > 6),
                                     ("Down", ty - cy > 6), ("Up", cy - ty > 6)) if far}
        changes = ([a for k in held - want for a in ("keyup", k)] +
                   [a for k in want - held for a in ("keydown", k)])
        if changes:
            session.tool("xdotool", *changes)
        held = want
    if held:
        session.tool("xdotool", *[a for k in held for a in ("keyup", k)])


def write_score(work, value):
    with open(os.path.join(work, "karv_s.dat"), "wb") as f:
        f.write(struct.pack("<i", value))


def lines_of(path):
    with open(path, "rb") as f:
        return f.read().decode().splitlines()


class CaptionWatch:
    """Polls the window's caption in a thread, keeping each change in order."""

    def __init__(self, session):
        self.session = session
        self.seen = []
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            text = self.session.caption()
            if text and (not self.seen or self.seen[-1] != text):
                self.seen.append(text)
            time.sleep(0.005)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.seen


def run_sim(sim, script, score, work):
    """karvold-sim on the script in a fresh folder with work's pictures, whose karv_s.dat holds
    score; returns the trace, the status, the score the simulator saved and its last frame."""
    folder = tempfile.mkdtemp(prefix="karvold-sim-", dir=work)
    for name in ("karv.bmp", "karv_t.bmp"):
        shutil.copy(os.path.join(work, name), folder)
    write_score(folder, score)
    result = subprocess.run([sim, "--frames", "frames", script], cwd=folder, capture_output=True,
                            timeout=60)
    trace = [json.loads(line) for line in result.stdout.decode().splitlines()]
    frames = os.path.join(folder, "frames")
    last = sorted(os.listdir(frames))[-1] if trace else None
    picture = png_pixels(os.path.join(frames, last)) if last else None
    return trace, result.returncode, stored_score(folder), picture


def trace_captions(trace):
    captions = []
    for line in trace:
        if not captions or captions[-1] != line["caption"]:
            captions.append(line["caption"])
    return captions


def expect_in_order(seen, captions, what):
    """Every caption seen appears in captions, in the same order; the last ones agree."""
    at = 0
    for text in seen:
        while at < len(captions) and captions[at] != text:
            at += 1
        if at == len(captions):
            fail("%s: caption %r is not in the trace in this order (seen %r, trace %r)"
                 % (what, text, seen, captions))
    if seen[-1] != captions[-1]:
        fail("%s: last caption %r, the trace ends on %r" % (what, seen[-1], captions[-1]))


def expect_same_picture(shot, picture, what):
    width, height, pixel = shot
    differ = sum(1 for y in range(height) for x in range(width) if pixel(x, y) != picture[y][x])
    if differ:
        fail("%s: the replay's last frame differs from the window in %d pixels" % (what, differ))


def record_game(session, game, work, args=()):
    """Plays a short game with --record (and args): start, move, fire, until the game is over,
    then Escape. Returns the recording's path, the captions the window showed and its picture at
    the end, which stands still once the game is over."""
    recording = os.path.join(work, "game.rec")
    write_score(work, START_SCORE)
    session.start_game(game, work, args=CLASSIC + ["--record", recording] + list(args))
    session.find_window()
    watch = CaptionWatch(session)
    session.key("space")
    session.wait_caption(STATUS)
    session.tool("xdotool", "keydown", "Down", "sleep", "0.15", "keyup", "Down")
    for _ in range(5):
        session.key("z")
        time.sleep(0.1)
    run_into_an_enemy(session)
    time.sleep(0.3)
    shot = session.screenshot()
    # The first Escape ends the top-ten table's initials entry (the game makes the empty table).
    session.key("Escape")
    time.sleep(0.3)
    session.key("Escape")
    if session.wait_exit() != 0:
        fail("Escape ended the recorded game with status %d" % session.game.returncode)
    return recording, watch.stop(), shot


def case_record(game, sim, files):
    """A game recorded in the window replays in karvold-sim: the captions the window showed
    appear in the trace in the same order, the last ones agree, and both saved the same high
    score; the simulator's last frame is the picture the window ended on. The recording starts
    with the version and the high score read at start-up."""
    work = harness.make_workdir(files, own_sheet=True)
    with harness.Session() as session:
        recording, seen, shot = record_game(session, game, work)
    lines = lines_of(recording)
    if not lines[0].startswith("# karvold ") or lines[1] != "# hiscore %d" % START_SCORE:
        fail("the recording's header is %r" % lines[:2])
    if lines[-1] != "down escape":
        fail("the recording ends with %r, not the Escape" % lines[-1])
    if not any(line.startswith("down down") for line in lines):
        fail("the move is not in the recording")
    trace, status, saved, picture = run_sim(sim, recording, START_SCORE, work)
    if status != 0 or not trace:
        fail("karvold-sim ran the recording with status %d" % status)
    expect_in_order(seen, trace_captions(trace), "karvold-sim")
    expect_same_picture(shot, picture, "karvold-sim")
    if saved != stored_score(work) or trace[-1]["hiScore"] != saved:
        fail("the window saved %d, karvold-sim %d (its hiScore %d)"
             % (stored_score(work), saved, trace[-1]["hiScore"]))


def case_record_slow(game, sim, files):
    """A game recorded at 60 % speed says so in its header and replays in karvold-sim to the
    same end: every tick is the same at any speed, only the time between them is longer."""
    work = harness.make_workdir(files, own_sheet=True)
    with harness.Session() as session:
        recording, seen, shot = record_game(session, game, work, ["--speed", "60"])
    lines = lines_of(recording)
    if lines[:3] != [lines[0], "# hiscore %d" % START_SCORE, "# speed 60"]:
        fail("the recording's header is %r" % lines[:3])
    trace, status, saved, picture = run_sim(sim, recording, START_SCORE, work)
    if status != 0 or not trace:
        fail("karvold-sim ran the recording with status %d" % status)
    expect_in_order(seen, trace_captions(trace), "karvold-sim")
    expect_same_picture(shot, picture, "karvold-sim")
    if saved != stored_score(work):
        fail("the window saved %d, karvold-sim %d" % (stored_score(work), saved))


def case_replay(game, sim, files):
    """--replay shows the recorded game's captions in order, starting from the recording's high
    score, stays on the last frame until closed, and saves nothing."""
    work = harness.make_workdir(files, own_sheet=True)
    with harness.Session() as session:
        recording, recorded, shot = record_game(session, game, work)
    trace, _, _, _ = run_sim(sim, recording, START_SCORE, work)
    captions = trace_captions(trace)
    write_score(work, 999)  # neither read by the replay nor written by it
    with harness.Session() as session:
        session.start_game(game, work, args=CLASSIC + ["--replay", recording])
        session.find_window()
        watch = CaptionWatch(session)
        session.wait_caption(recorded[-1], timeout=60)
        time.sleep(0.5)
        if session.game.poll() is not None:
            fail("the replay did not stay open at its end")
        expect_same_picture(session.screenshot(), picture_of(shot), "--replay")
        seen = watch.stop()
        close_with_escape(session, work, 999)
    expect_in_order(seen, captions, "--replay")
    if seen[-1] != recorded[-1]:
        fail("the replay ends on %r, the recorded game on %r" % (seen[-1], recorded[-1]))


def png_pixels(path):
    """An RGB PNG of karvold-sim (every row filter 0) as a list of rows of 0xRRGGBB."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width = struct.unpack(">I", body[:4])[0]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    return [[(raw[r + 1 + 3 * x] << 16) | (raw[r + 2 + 3 * x] << 8) | raw[r + 3 + 3 * x]
             for x in range(width)] for r in range(0, len(raw), stride)]


def case_killed(game, sim, files):
    """A recording killed mid-game ends on a complete line and replays to the very picture the
    window showed when the game was killed: no tick of the fold is lost."""
    work = harness.make_workdir(files, own_sheet=True)
    recording = os.path.join(work, "killed.rec")
    with harness.Session() as session:
        session.start_game(game, work, args=CLASSIC + ["--record", recording])
        session.find_window()
        root = session.root_window()
        session.key("space")
        session.wait_caption(STATUS)
        session.tool("xdotool", "keydown", "Left", "sleep", "0.1", "keyup", "Left", "key", "z",
                     "sleep", "0.2", "windowfocus", root)
        time.sleep(0.3)  # the game stands still now: no tick runs without the focus
        shot = session.screenshot()
        session.game.send_signal(signal.SIGKILL)
        session.game.wait(10)
    with open(recording, "rb") as f:
        data = f.read()
    if not data.endswith(b"\n"):
        fail("the killed recording ends in the middle of a line: %r" % data[-40:])
    trace, status, _, picture = run_sim(sim, recording, 0, work)
    if status != 0 or not trace:
        fail("karvold-sim ran the killed recording with status %d" % status)
    expect_same_picture(shot, picture, "killed")


def picture_of(shot):
    width, height, pixel = shot
    return [[pixel(x, y) for x in range(width)] for y in range(height)]


def case_controller(game, sim, files):
    """A virtual controller plugged in after start-up: Start starts a game, the d-pad moves the
    player in the picture, pulling it out releases what it held, so does losing the focus; a
    stray Back does nothing, Back with Start held closes the game and saves."""
    work = harness.make_workdir(files, own_sheet=True)
    fifo = os.path.join(work, "pad")
    os.mkfifo(fifo)
    recording = os.path.join(work, "pad.rec")
    with harness.Session() as session:
        session.start_game(game, work, args=CLASSIC + ["--record", recording],
                           extra_env={"KARVOLD_TEST_VIRTUAL_PAD": fifo})
        session.find_window()
        pad = open(fifo, "w")

        def send(*commands):
            pad.write("".join(c + "\n" for c in commands))
            pad.flush()

        def recorded(line, after=0):
            return line in lines_of(recording)[after:]
        def until(what, probe, *commands):
            """Sends the commands in turn, one at each try, until probe holds: a device just
            plugged in is opened by the game a moment later, and what it does before is lost."""
            sent = [0]

            def step():
                if probe():
                    return True
                send(commands[sent[0] % len(commands)])
                sent[0] += 1
                return False
            poll(what, step, every=0.2)
        send("attach")
        until("Start to start a game", lambda: session.caption() == STATUS,
              "button start 1", "button start 0")
        mark = len(lines_of(recording))
        send("button start 0")
        poll("Start's release", lambda: recorded("up space", mark))
        # Each button and stick direction as the key it stands for, in the recording.
        for press, release, word in [("button a 1", "button a 0", "z"),
                                     ("button b 1", "button b 0", "z"),
                                     ("button x 1", "button x 0", "enter"),
                                     ("button dpleft 1", "button dpleft 0", "left"),
                                     ("button dpup 1", "button dpup 0", "up"),
                                     ("button dpright 1", "button dpright 0", "right"),
                                     ("axis leftx 30000", "axis leftx 0", "right"),
                                     ("axis lefty -30000", "axis lefty 0", "up"),
                                     ("axis lefty 30000", "axis lefty 0", "down")]:
            mark = len(lines_of(recording))
            send(press)
            poll("%r as down %s" % (press, word), lambda: recorded("down " + word, mark))
            send(release)
            poll("%r as up %s" % (release, word), lambda: recorded("up " + word, mark))
        # The press is waited for in the recording, not in the picture alone: the player
        # already stood below where it started, and a detach read together with the press could
        # pull the pad out before the press was ever an event.
        top = player_box(session.screenshot())[1]
        mark = len(lines_of(recording))
        send("button dpdown 1")
        poll("the d-pad's down", lambda: recorded("down down", mark))
        poll("the player moving down", lambda: (player_box(session.screenshot()) or
                                                 (0, 0))[1] > top)
        mark = len(lines_of(recording))
        send("detach")
        poll("the d-pad's release after the pull", lambda: recorded("up down", mark))
        send("attach")
        until("the stick's left", lambda: recorded("down left", mark),
              "axis leftx 0", "axis leftx -30000")
        mark = len(lines_of(recording))
        session.tool("xdotool", "windowfocus", session.root_window())
        poll("the stick's release at the focus loss", lambda: recorded("up left", mark))
        session.tool("xdotool", "windowfocus", session.window)
        send("axis leftx 0", "button back 1")
        time.sleep(0.3)
        send("button back 0")
        time.sleep(0.3)
        if session.game.poll() is not None:
            fail("a stray Back closed the game")
        send("button start 1")
        until("Back with Start held to close", lambda: session.game.poll() is not None,
              "button back 1", "button back 0")
        status = session.wait_exit()
        pad.close()
    if status != 0 or not os.path.exists(os.path.join(work, "karv_s.dat")):
        fail("Back with Start: status %d, or no high score saved" % status)
    if lines_of(recording)[-1] != "down escape":
        fail("the close is not in the recording")


def case_bad_files(game, sim, files):
    """A recording that cannot be created ends the start with status 1, a replay that is not a
    recording with status 2: one line on standard error each, before any window is shown."""
    work = harness.make_workdir(files)
    with open(os.path.join(work, "hooked.rec"), "w") as f:
        f.write("# hiscore 3\ntick 2\ndown space\nlevel 4\n")
    with open(os.path.join(work, "bad.rec"), "w") as f:
        f.write("tick 2\ndown shift\n")
    os.mkfifo(os.path.join(work, "fifo.rec"))
    with open(os.path.join(work, "karv.bmp"), "rb") as f:
        sheet = f.read()
    cases = [(["--record", os.path.join(work, "no-such-folder", "game.rec")], 1, "cannot record"),
             (["--record", work], 1, "cannot record"),
             (["--record", "karv.bmp"], 1, "'karv.bmp': it is one of the game's own files"),
             (["--record", "karv_s.dat"], 1, "'karv_s.dat': it is one of the game's own files"),
             (["--record", "karv_s.dat.tmp.1.2"], 1, "it is one of the game's own files"),
             (["--record", "fifo.rec"], 1, "'fifo.rec': not a regular file"),
             (["--replay", os.path.join(work, "missing.rec")], 2, "cannot open"),
             (["--replay", work], 2, "not a regular file"),
             (["--replay", "hooked.rec"], 2, "hooked.rec:4: 'level' is a test hook"),
             (["--replay", "bad.rec"], 2, "bad.rec:2: unknown key 'shift'")]
    for args, expected, words in cases:
        with harness.Session() as session:
            watcher = watch_maps(session, work)
            session.start_game(game, work, args=args)
            status = session.wait_exit()
            time.sleep(0.3)
            harness.stop(watcher)
            out = session.output().decode()
            if status != expected or out.count("\n") != 1 or words not in out:
                fail("%s: status %d, output %r" % (args, status, out))
            if maps_seen(work):
                fail("%s: a window was shown" % args)
            if os.path.exists(os.path.join(work, "karv_s.dat")):
                fail("%s: karv_s.dat was written" % args)
            with open(os.path.join(work, "karv.bmp"), "rb") as f:
                if f.read() != sheet:
                    fail("%s: the sprite sheet was touched" % args)
            if os.path.exists(os.path.join(work, "karv_s.dat.tmp.1.2")):
                fail("%s: a refused recording was left behind" % args)
    # A start that fails after the recording was chosen leaves it as it was, or not made.
    old = os.path.join(work, "old.rec")
    with open(old, "w") as f:
        f.write("# karvold 1.0.0 recording\ntick 3\ndown escape\n")
    for name, before in (("old.rec", "# karvold 1.0.0 recording\ntick 3\ndown escape\n"),
                         ("new.rec", None)):
        with harness.Session() as session:
            session.start_game(game, work, args=["--data", "/no/such/folder", "--record", name])
            if session.wait_exit() != 1:
                fail("a start without a sprite sheet: status %d" % session.game.returncode)
        path = os.path.join(work, name)
        now = open(path).read() if os.path.exists(path) else None
        if now != before:
            fail("a failed start left %s as %r" % (name, now))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def case_replay_title(game, sim, files):
    """A recording of nothing but title ticks replays at the frame period, sleeping between
    them, instead of keeping a core busy for as long as it lasts: under 20% of a core here,
    against 100% when the ticks run unpaced (scripts measure the real figure)."""
    work = harness.make_workdir(files)
    recording = os.path.join(work, "title.rec")
    with open(recording, "w") as f:
        # The most ticks a recording may hold: about 97 hours of the title.
        f.write("# karvold 1.1.0 recording\ntick %d\n" % 10000000)
    with harness.Session() as session:
        session.start_game(game, work, args=["--replay", recording])
        session.find_window()
        time.sleep(0.5)
        pid, start = session.game.pid, time.monotonic()
        used = cpu_seconds(pid)
        time.sleep(3)
        share = (cpu_seconds(pid) - used) / (time.monotonic() - start)
        close_with_escape(session, work, None)
    if share > 0.2:
        fail("a replayed title took %.0f%% of a core" % (share * 100))


CASES = {
    "bad_files": case_bad_files,
    "controller": case_controller,
    "record": case_record,
    "record_slow": case_record_slow,
    "replay": case_replay,
    "killed": case_killed,
    "replay_title": case_replay_title,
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
