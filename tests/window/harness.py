"""Runs the window game in its own Xvfb: the server, the game process, its window, captions,
screenshots and throwaway game files. Standard library only."""
import atexit
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import wave

GAME_FILES = ("karv.bmp", "karv_t.bmp", "missile.wav", "hit.wav", "kill.wav", "ouch.wav", "win.wav")


def fail(message):
    raise AssertionError(message)


def poll(what, probe, timeout=10.0, every=0.05):
    """Calls probe until it returns something true; returns that, or fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            fail("timed out waiting for " + what)
        time.sleep(every)


def start_xvfb(screen="1024x768"):
    """Starts Xvfb with one screen of that size on a display number it picks itself; returns
    (process, ":N"). -noreset: by
    default the server resets whenever its last client leaves, and a client connecting during
    that reset is refused; the game, started while xdotool polls for its window, then found no
    X display and fell back to SDL's offscreen driver (1 start in 50 under a parallel run)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen + "x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    end = time.monotonic() + 20
    while not number.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([read_end], [], [], left)[0]:
            server.kill()
            fail("Xvfb did not start")
        chunk = os.read(read_end, 16)
        if not chunk:
            server.kill()
            fail("Xvfb exited at start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def write_bmp(path, width, height, pixel):
    """A 24-bit bottom-up BMP; pixel(x, y) gives 0xRRGGBB."""
    row_size = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            c = pixel(x, y)
            row += bytes((c & 255, (c >> 8) & 255, (c >> 16) & 255))
        rows.append(bytes(row) + b"\0" * (row_size - width * 3))
    data = b"".join(rows)
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + data)


def sheet_colour(x, y):
    """The throwaway sheet's colour half: a red diamond in each player cell, green squares
    elsewhere."""
    if y < 24:
        return 0xFF2020 if abs(x % 24 - 11.5) + abs(y - 11.5) < 10 else 0
    return 0x20FF20 if x % 24 < 20 and y % 24 < 20 else 0


def sheet_pixel(x, y):
    if y < 128:
        return sheet_colour(x, y)
    return 0 if sheet_colour(x, y - 128) else 0xFFFFFF


def write_sheet(path):
    write_bmp(path, 96, 256, sheet_pixel)


def write_wav(path, hertz):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        frames = bytearray()
        for i in range(2205):
            frames += struct.pack("<h", 8000 if (i * hertz * 2 // 22050) % 2 == 0 else -8000)
        w.writeframes(bytes(frames))


def make_workdir(files_dir, own_sheet=False):
    """A fresh working directory with the built game files, or throwaway ones where the build
    has none. own_sheet always writes the throwaway sheet, whose pixels sheet_colour knows."""
    work = tempfile.mkdtemp(prefix="karvold-window-")
    atexit.register(shutil.rmtree, work, True)
    for name in GAME_FILES:
        source = os.path.join(files_dir or "", name)
        if files_dir and os.path.isfile(source):
            shutil.copy(source, work)
    if own_sheet or not os.path.isfile(os.path.join(work, "karv.bmp")):
        write_sheet(os.path.join(work, "karv.bmp"))
    if not os.path.isfile(os.path.join(work, "karv_t.bmp")):
        write_bmp(os.path.join(work, "karv_t.bmp"), 256, 256,
                  lambda x, y: 0x2040C0 if (x // 32 + y // 32) % 2 else 0x101010)
    for i, name in enumerate(GAME_FILES[2:]):
        if not os.path.isfile(os.path.join(work, name)):
            write_wav(os.path.join(work, name), 300 + 100 * i)
    return work


def x_tool(display, *args):
    result = subprocess.run(list(args), env=dict(os.environ, DISPLAY=display),
                            capture_output=True, text=False, timeout=20)
    return result.returncode, result.stdout


# The session of the game started last, for the report of a failing test.
current = None


def failure_report():
    """The last game's own output and the last caption seen, for a failing test to print."""
    session = current
    if session is None or session.err_path is None:
        return "no game was started"
    try:
        output = session.output()
    except OSError as error:
        output = str(error).encode()
    status = session.game.poll() if session.game is not None else None
    return "game status: %s\ngame output: %r\nlast caption: %r" % (
        "running" if status is None else status, output[-3000:], session.last_caption)


class Session:
    """One Xvfb (a 1024 x 768 screen unless told) and, once started, one game in it. Use with
    `with`."""

    def __init__(self, screen="1024x768"):
        self.server, self.display = start_xvfb(screen)
        self.game = None
        self.window = None
        self.err_path = None
        self.window_manager = None
        self.last_caption = None

    def __enter__(self):
        return self

    def __exit__(self, failed, *exc):
        if failed is not None and self.window is not None and self.game is not None:
            try:
                self.caption()  # what the window said as the test failed
            except Exception:  # noqa: BLE001 - the report must not hide the failure
                pass
        if self.game is not None:
            stop(self.game)
        if self.window_manager is not None:
            stop(self.window_manager)
        stop(self.server)

    def start_window_manager(self):
        """openbox on the display, for what goes through a window manager (fullscreen). Waited
        for until it has finished starting (its --startup command has run): a game shown while
        openbox was still starting could wait in SDL_ShowWindow for a map that never came (4
        starts in 60 under a loaded run, none in 120 with this wait)."""
        scratch = tempfile.mkdtemp(prefix="karvold-openbox-")
        atexit.register(shutil.rmtree, scratch, True)
        ready = os.path.join(scratch, "ready")
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", "touch " + ready],
            env=dict(os.environ, DISPLAY=self.display),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll("openbox to finish starting", lambda: os.path.exists(ready))

    def start_game(self, game, work, audio="dummy", extra_env=None, args=(), output_dir=None,
                   config=False):
        """output_dir: where the game's output goes, when the working directory must stay
        untouched. Without config the game runs with --no-config, reading and writing no
        settings file; with it, the test's own args say which (--config FILE)."""
        env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER=audio)
        env.pop("WAYLAND_DISPLAY", None)
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [
            env.get("LSAN_OPTIONS"), "suppressions=" + suppressions, "print_suppressions=0"]))
        for name, value in (extra_env or {}).items():
            if value is None:
                env.pop(name, None)  # None takes the variable away
            else:
                env[name] = value
        global current
        current = self
        self.err_path = os.path.join(output_dir or work, ".game-output")
        out = open(self.err_path, "wb")
        args = list(args) if config else ["--no-config"] + list(args)
        self.game = subprocess.Popen([game] + args, cwd=work, env=env, stdout=out, stderr=out)
        out.close()

    def output(self):
        with open(self.err_path, "rb") as f:
            return f.read()

    def wait_exit(self, timeout=10):
        try:
            return self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            fail("the game did not exit")

    def tool(self, *args):
        return x_tool(self.display, *args)

    def find_window(self):
        def probe():
            if self.game.poll() is not None:
                fail("the game exited with status %d, writing %r" % (self.game.returncode,
                                                                    self.output()[:300]))
            rc, out = self.tool("xdotool", "search", "--onlyvisible", "--pid", str(self.game.pid))
            ids = out.split()
            return ids[0].decode() if rc == 0 and ids else None
        self.window = poll("the game window", probe)
        return self.window

    def caption(self):
        rc, out = self.tool("xdotool", "getwindowname", self.window)
        if rc != 0:
            return None
        self.last_caption = out.decode().strip()
        return self.last_caption

    def wait_caption(self, text, timeout=10):
        poll("caption %r (last %r)" % (text, self.caption()),
             lambda: self.caption() == text, timeout)

    def key(self, *names):
        self.tool("xdotool", "key", *names)

    def root_window(self):
        rc, out = self.tool("xwininfo", "-root")
        for line in out.decode().splitlines():
            if "Window id:" in line:
                return line.split("Window id:")[1].split()[0]
        fail("no root window id")

    def geometry(self):
        rc, out = self.tool("xwininfo", "-id", self.window)
        found = {}
        for line in out.decode().splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                found[key] = int(value)
        return (found.get("Absolute upper-left X"), found.get("Absolute upper-left Y"),
                found.get("Width"), found.get("Height"))

    def raw_screenshot(self):
        rc, data = self.tool("xwd", "-id", self.window, "-silent")
        if rc != 0:
            fail("xwd failed")
        return data

    def screenshot(self):
        """The window's pixels as (width, height, function (x, y) -> 0xRRGGBB)."""
        return parse_xwd(self.raw_screenshot())

    def screenshot_rows(self):
        """The window's pixels as a list of rows, each a tuple of 0xRRGGBB."""
        return xwd_rows(self.raw_screenshot())


def frame_extents(session):
    """The window manager's frame around the client: (left, right, top, bottom)."""
    rc, out = session.tool("xprop", "-id", session.window, "_NET_FRAME_EXTENTS")
    text = out.decode()
    if rc != 0 or "=" not in text:
        return (0, 0, 0, 0)
    return tuple(int(v) for v in text.split("=")[1].split(","))


def xwd_layout(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, depth = fields[0], fields[3]
    width, height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    if bits_per_pixel != 32 or depth != 24:
        fail("unexpected screenshot format: %d bits, depth %d" % (bits_per_pixel, depth))
    return (width, height, "<" if byte_order == 0 else ">", bytes_per_line,
            header_size + fields[19] * 12)


def xwd_rows(data):
    width, height, order, bytes_per_line, start = xwd_layout(data)
    row_format = "%s%dI" % (order, width)
    return [tuple(p & 0xFFFFFF for p in struct.unpack_from(row_format, data,
                                                           start + y * bytes_per_line))
            for y in range(height)]


def parse_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    header_size, depth = fields[0], fields[3]
    width, height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    colours = fields[19]
    if bits_per_pixel != 32 or depth != 24:
        fail("unexpected screenshot format: %d bits, depth %d" % (bits_per_pixel, depth))
    start = header_size + colours * 12
    order = "<" if byte_order == 0 else ">"
    pixels = data[start:start + bytes_per_line * height]

    def pixel(x, y):
        return struct.unpack_from(order + "I", pixels, y * bytes_per_line + x * 4)[0] & 0xFFFFFF
    return width, height, pixel


# The status strip's colours (draw/strip.h) and its place in the window: at scale s the strip's
# first line starts 2 s from the left and 258 s from the top (the arena, the frame's row, a
# blank font row), each line 9 s below the one before.
STRIP_INK = 0xC0C0C0
FRAME_GREY = 0x505050
STRIP_PAD = 2
STRIP_LINE_ROWS = 9
GLYPH_ROWS = 7


class Font:
    """The status font read from assets/src/font.txt, with no help from the game: each glyph's
    ink as the strip draws it, centred in a cell as wide as the widest glyph."""

    def __init__(self, path):
        glyphs, current = {}, None
        with open(path) as f:
            for line in f:
                line = line.rstrip("\n")
                if line.startswith("glyph "):
                    name = line[6:]
                    current = " " if name == "space" else name[0]
                    glyphs[current] = []
                elif current is not None and line and not line.startswith("#") and \
                        len(glyphs[current]) < GLYPH_ROWS:
                    glyphs[current].append(line)
        self.cell = max(len(row) for rows in glyphs.values() for row in rows)
        self.advance = self.cell + 1
        self.by_ink = {}
        for char, rows in glyphs.items():
            left = (self.cell - len(rows[0])) // 2
            ink = tuple(tuple(left <= x < left + len(row) and row[x - left] == "X"
                              for x in range(self.cell)) for row in rows)
            self.by_ink[ink] = char

    def read_line(self, pixel, x0, y0, scale, width):
        """The text of the line whose first cell's top-left is at (x0, y0), every font pixel a
        scale x scale block, up to x = width: each cell matched whole against the font (a cell
        that is no glyph of it reads '?'), trailing blanks dropped."""
        text = []
        count = (width - x0) // (self.advance * scale)
        for i in range(count):
            ink = tuple(tuple(pixel(x0 + (i * self.advance + x) * scale + scale // 2,
                                    y0 + y * scale + scale // 2) == STRIP_INK
                              for x in range(self.cell)) for y in range(GLYPH_ROWS))
            text.append(self.by_ink.get(ink, "?"))
        return "".join(text).rstrip()


def window_strip(font, shot, scale):
    """The two lines of the window's strip at scale, read from a screenshot of the window."""
    width, height, pixel = shot
    top = (256 + 2) * scale
    if height < top + (STRIP_LINE_ROWS + GLYPH_ROWS) * scale:
        fail("the window is %d x %d: no strip below the arena at scale %d" % (width, height,
                                                                           scale))
    return [font.read_line(pixel, STRIP_PAD * scale, top + line * STRIP_LINE_ROWS * scale, scale,
                           width) for line in range(2)]
def run_case(cases, usage, fixed_args):
    """The command line of a test file: CASE, then fixed_args arguments (the programs), then
    the game files' folder if given. Runs the case; a failure prints the game's side too and
    exits 1."""
    import sys
    argv = sys.argv
    if len(argv) < 2 + fixed_args or argv[1] not in cases:
        sys.exit(usage)
    programs = argv[2:2 + fixed_args]
    files_dir = argv[2 + fixed_args] if len(argv) > 2 + fixed_args else None
    try:
        cases[argv[1]](*programs, files_dir)
    except Exception as error:  # noqa: BLE001 - any failure gets the game's side printed too
        print("FAIL:", error if isinstance(error, AssertionError) else repr(error))
        print(failure_report())
        sys.exit(1)
