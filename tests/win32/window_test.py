"""The Windows game in its window under Wine, in the display and prefix that scripts/windows.sh
--test sets up (DISPLAY, KARVOLD_WINE_BASE): the title's first frame, a replay's captions
against the simulator's, keys moving the player, Escape's pair, the high score's four bytes and
a save into a read-only folder. Each case runs a portable copy of the game in a folder of its
own (the .exe, portable.txt, data/), so that its files are where the test can see them.

usage: window_test.py CASE KARVOLD_EXE GAME_FILES_DIR [KARVOLD_SIM]"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
import harness  # noqa: E402
from harness import fail, poll  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WINE = os.path.join(HERE, "wine.sh")
DATA_FILES = ("karv.bmp", "karv_t.bmp", "missile.wav", "hit.wav", "kill.wav", "ouch.wav", "win.wav")
STATUS = "LEVEL:1 SCORE:0 LIFE:0"
ROOT = os.getuid() == 0


def nobody_owns(path):
    """As root the game runs as nobody (wine.sh): its folder must be nobody's."""
    if not ROOT:
        return
    import pwd
    entry = pwd.getpwnam("nobody")
    for folder, _, names in os.walk(path):
        os.chown(folder, entry.pw_uid, entry.pw_gid)
        for name in names:
            os.chown(os.path.join(folder, name), entry.pw_uid, entry.pw_gid)


class Game:
    """One run of karvold.exe from a portable folder of its own."""

    def __init__(self, exe, files):
        self.folder = tempfile.mkdtemp(prefix="karvold-win32-", dir=os.environ["KARVOLD_WINE_BASE"])
        os.chmod(self.folder, 0o755)
        shutil.copy(exe, os.path.join(self.folder, "karvold.exe"))
        open(os.path.join(self.folder, "portable.txt"), "w").close()
        os.mkdir(os.path.join(self.folder, "data"))
        for name in DATA_FILES:
            shutil.copy(os.path.join(files, name), os.path.join(self.folder, "data", name))
        self.process = None
        self.out = None
        self.window = None
        self.log = os.path.join(self.folder, "..", os.path.basename(self.folder) + ".log")

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, *args, config=False):
        nobody_owns(self.folder)
        env = dict(os.environ)
        env.pop("WINEPREFIX", None)
        self.out = open(self.log, "wb")
        kept = [] if config else ["--no-config"]
        self.process = subprocess.Popen([WINE, self.path("karvold.exe")] + kept + list(args),
                                        cwd=self.folder, env=env, stdout=self.out,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        self.out.flush()
        with open(self.log, "rb") as f:
            return f.read().decode(errors="replace")

    def find_window(self):
        def probe():
            if self.process.poll() is not None:
                fail("the game ended with %d before its window: %s"
                     % (self.process.returncode, self.output()))
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "karvold"],
                                   capture_output=True, text=True)
            # Wine gives the program's input method window its class too.
            for window in found.stdout.split():
                name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                      text=True).stdout.strip()
                if name and name != "Default IME":
                    return window
            return None
        self.window = poll("the game's window", probe, timeout=30, every=0.02)
        return self.window

    def caption(self):
        result = subprocess.run(["xdotool", "getwindowname", self.window], capture_output=True,
                                text=True)
        return result.stdout.strip() if result.returncode == 0 else None

    def wait_caption(self, text, timeout=15):
        try:
            poll("the caption %r" % text, lambda: self.caption() == text, timeout=timeout)
        except AssertionError:
            fail("the caption is %r, not %r" % (self.caption(), text))

    def focus(self):
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], capture_output=True)

    def key(self, *names, action="key"):
        subprocess.run(["xdotool", action] + list(names), check=True)

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            fail("the game did not end: %s" % self.output())

    def stored(self):
        with open(self.path("karv_s.dat"), "rb") as f:
            return f.read()

    def close(self):
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except OSError:
                pass
            self.process.wait()
        if self.out is not None:
            self.out.close()
        shutil.rmtree(self.folder, True)
        try:
            os.remove(self.log)
        except OSError:
            pass


def screen():
    """The root window's pixels as a function (x, y) -> 0xRRGGBB (24 or 32 bits a pixel)."""
    data = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, byte_order, bits, bytes_per_line = fields[0], fields[7], fields[11], fields[12]
    start = header_size + fields[19] * 12
    step = bits // 8

    def pixel(x, y):
        at = start + y * bytes_per_line + x * step
        b = data[at:at + 3] if byte_order == 0 else data[at + step - 3:at + step]
        return (b[2] << 16 | b[1] << 8 | b[0]) if byte_order == 0 else (b[0] << 16 | b[1] << 8 | b[2])
    return pixel


def bmp_pixels(path):
    """A 24-bit bottom-up BMP's pixels as a function (x, y) -> 0xRRGGBB."""
    with open(path, "rb") as f:
        data = f.read()
    start = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4

    def pixel(x, y):
        at = start + (height - 1 - y) * stride + x * 3
        return data[at] | data[at + 1] << 8 | data[at + 2] << 16
    return pixel


def case_first_frame(exe, files, sim):
    """--classic: the title's picture in a 256 x 256 client area at (100, 80), pixel for pixel,
    as soon as the window is up; the caption "karvold"."""
    game = Game(exe, files)
    try:
        started = time.monotonic()
        game.start("--classic")
        game.find_window()
        # No window manager here hands the new window the focus; the title waits for it.
        game.focus()
        title = bmp_pixels(os.path.join(files, "karv_t.bmp"))

        def shows_title():
            pixel = screen()
            return all(pixel(100 + x, 80 + y) == title(x, y)
                       for y in range(0, 256, 3) for x in range(0, 256, 5))
        try:
            poll("the title picture at (100, 80)", shows_title, timeout=20)
        except AssertionError:
            pixel = screen()
            wrong = [(x, y, hex(pixel(100 + x, 80 + y)), hex(title(x, y)))
                     for y in range(0, 256, 3) for x in range(0, 256, 5)
                     if pixel(100 + x, 80 + y) != title(x, y)]
            fail("the title is not at (100, 80): %d of its pixels differ, first %r"
                 % (len(wrong), wrong[:4]))
        print("first frame after %.0f ms" % ((time.monotonic() - started) * 1000))
        pixel = screen()
        # Nothing of it outside: the client area ends where the arena does.
        edge = [pixel(100 + 256, 80 + y) for y in range(256)]
        if edge == [title(255, y) for y in range(256)]:
            fail("the picture goes on past the 256 x 256 client area")
        game.wait_caption("karvold")
        game.focus()
        game.key("Escape")
        if game.wait_exit() != 0:
            fail("Escape on the title did not close the game with status 0")
    finally:
        game.close()


def case_replay(exe, files, sim):
    """--replay shows, at every moment the test samples, a caption the simulator gives for the
    same recording, in the simulator's order, and ends on the simulator's last caption."""
    if not sim:
        fail("no karvold-sim given")
    game = Game(exe, files)
    try:
        # The demo's first 340 ticks: a start, moves, shots, three points and a life.
        lines = []
        ticks = 0
        with open(os.path.join(files, "karv_demo.rec")) as f:
            for line in f:
                lines.append(line)
                if line.startswith("tick"):
                    parts = line.split()
                    ticks += int(parts[1]) if len(parts) > 1 else 1
                    if ticks >= 340:
                        break
        recording = game.path("game.rec")
        with open(recording, "w") as f:
            f.writelines(lines)
        scratch = tempfile.mkdtemp(prefix="karvold-sim-")
        try:
            traced = subprocess.run([sim, recording], cwd=scratch, capture_output=True,
                                    text=True, check=True).stdout
        finally:
            shutil.rmtree(scratch, True)
        captions = []
        for line in traced.splitlines():
            caption = json.loads(line)["caption"]
            if not captions or captions[-1] != caption:
                captions.append(caption)
        if len(captions) < 3:
            fail("the recording changes the caption only %d times" % len(captions))
        game.start("--replay", "game.rec")
        game.find_window()
        seen = []
        end = time.monotonic() + 60
        while time.monotonic() < end:
            caption = game.caption()
            if caption and (not seen or seen[-1] != caption):
                seen.append(caption)
            if caption == captions[-1]:
                break
        at = 0
        for caption in seen:
            if caption == "karvold" and at == 0:
                continue
            while at < len(captions) and captions[at] != caption:
                at += 1
            if at == len(captions):
                fail("the replay showed %r, which the simulator never gave in that order "
                     "(seen %r, simulator %r)" % (caption, seen, captions))
        if not seen or seen[-1] != captions[-1]:
            fail("the replay ended on %r, not %r" % (seen[-1] if seen else None, captions[-1]))
        if len(seen) < 3:
            fail("the test saw only %r of the replay" % seen)
        game.focus()
        game.key("Escape")
        if game.wait_exit() != 0:
            fail("Escape did not close the replay")
        if os.path.exists(game.path("karv_s.dat")):
            fail("a replay saved a high score")
    finally:
        game.close()


def case_keys(exe, files, sim):
    """Keys sent with xdotool move the player: Space starts, Right held moves; the game's
    recording, replayed in the simulator, shows the player further right than it started."""
    game = Game(exe, files)
    try:
        game.start("--record", "keys.rec")
        game.find_window()
        game.focus()
        game.key("space")
        game.wait_caption(STATUS)
        game.key("Right", action="keydown")
        time.sleep(0.3)  # a few ticks held; how many does not matter
        game.key("Right", action="keyup")
        game.key("Escape", "Escape")
        if game.wait_exit() != 0:
            fail("the game did not close with status 0")
        with open(game.path("keys.rec")) as f:
            recording = f.read()
        for line in ("down space", "down right", "up right", "down escape"):
            if line + "\n" not in recording:
                fail("the recording has no %r: %r" % (line, recording))
        if sim:
            scratch = tempfile.mkdtemp(prefix="karvold-sim-")
            try:
                traced = subprocess.run([sim, game.path("keys.rec")], cwd=scratch,
                                        capture_output=True, text=True, check=True).stdout
            finally:
                shutil.rmtree(scratch, True)
            states = [json.loads(line) for line in traced.splitlines()]
            xs = [s["player"]["x"] for s in states if s["playing"]]
            if not xs or max(xs) <= xs[0]:
                fail("the player never moved right: %r" % xs[:40])
    finally:
        game.close()


def case_escape(exe, files, sim):
    """In a game the first Escape pauses ("(PAUSED)" in the title) and the game stays; the second
    closes it with status 0."""
    game = Game(exe, files)
    try:
        game.start()
        game.find_window()
        game.focus()
        game.key("space")
        game.wait_caption(STATUS)
        game.key("Escape")
        game.wait_caption(STATUS + " (PAUSED)")
        time.sleep(0.2)
        if game.process.poll() is not None:
            fail("the first Escape closed the game")
        game.key("Escape")
        if game.wait_exit() != 0:
            fail("the second Escape did not close the game with status 0")
        if game.stored() != struct.pack("<i", 0):
            fail("the close did not save the high score")
    finally:
        game.close()


def case_hiscore(exe, files, sim):
    """A stored best greets in the caption and is written back at the close as the same four
    bytes, least significant first, as the Linux game writes them."""
    value = 0x12345678
    game = Game(exe, files)
    try:
        with open(game.path("karv_s.dat"), "wb") as f:
            f.write(struct.pack("<i", value))
        game.start()
        game.find_window()
        game.wait_caption("HI-SCORE:%d" % value)
        os.remove(game.path("karv_s.dat"))
        game.focus()
        game.key("Escape")
        if game.wait_exit() != 0:
            fail("Escape on the title did not close the game with status 0")
        if game.stored() != b"\x78\x56\x34\x12":
            fail("karv_s.dat holds %r" % game.stored())
        leftovers = [n for n in os.listdir(game.folder) if n.startswith("karv_s.dat.")]
        if leftovers:
            fail("the save left %r" % leftovers)
    finally:
        game.close()


def case_read_only(exe, files, sim):
    """A save into a read-only folder says so in one line naming the file, ends with status 0,
    and leaves the old file as it was."""
    game = Game(exe, files)
    try:
        old = struct.pack("<i", 7)
        with open(game.path("karv_s.dat"), "wb") as f:
            f.write(old)
        game.start()
        game.find_window()
        game.wait_caption("HI-SCORE:7")
        os.chmod(game.folder, 0o555)
        game.focus()
        game.key("Escape")
        status = game.wait_exit()
        os.chmod(game.folder, 0o755)
        if status != 0:
            fail("a failed save ended the game with status %d" % status)
        if game.stored() != old:
            fail("the old file was changed: %r" % game.stored())
        said = [line for line in game.output().splitlines() if "karv_s.dat" in line]
        if len(said) != 1 or "cannot save the high score" not in said[0]:
            fail("no one line about the save: %r" % game.output())
        if [n for n in os.listdir(game.folder) if n.startswith("karv_s.dat.")]:
            fail("the failed save left a temporary file")
    finally:
        game.close()


def case_key_setup(exe, files, sim):
    """The key setup (F2) takes a key by the name the settings file gives it, saves it in the
    portable game's karvold.cfg as the Linux game writes it, and the key then moves the player:
    the recording has the arrow it stands for."""
    game = Game(exe, files)
    try:
        game.start("--record", "keys.rec", config=True)
        game.find_window()
        game.focus()
        game.wait_caption("karvold")
        # I for up (joining its keys, first), Escape keeps every other action's.
        game.key("F2", "i", "Escape", "Escape", "Escape", "Escape", "Escape")
        wanted = "keys.up = I, Up, W, Keypad 8"

        def saved():
            try:
                with open(game.path("karvold.cfg")) as f:
                    return wanted in f.read().splitlines()
            except OSError:
                return False
        poll("%r in karvold.cfg" % wanted, saved)
        game.key("space")
        game.wait_caption(STATUS)
        game.key("i")
        game.key("Escape", "Escape")
        if game.wait_exit() != 0:
            fail("the game did not close with status 0")
        with open(game.path("keys.rec")) as f:
            recording = f.read()
        if "down up\n" not in recording or "up up\n" not in recording:
            fail("I did not stand for up: %r" % recording)
    finally:
        game.close()


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    case, exe, files = sys.argv[1:4]
    sim = sys.argv[4] if len(sys.argv) > 4 else ""
    missing = [tool for tool in ("wine", "xdotool", "xwd", "setpriv") if not shutil.which(tool)]
    if missing:
        print("window_test.py: skipped, %s not installed" % ", ".join(missing), file=sys.stderr)
        return 77
    if "DISPLAY" not in os.environ or "KARVOLD_WINE_BASE" not in os.environ:
        print("window_test.py: run through scripts/windows.sh --test (DISPLAY, KARVOLD_WINE_BASE)",
              file=sys.stderr)
        return 2
    globals()["case_" + case](exe, files, sim)
    return 0


if __name__ == "__main__":
    sys.exit(main())
