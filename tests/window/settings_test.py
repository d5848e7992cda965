"""End-to-end tests of the settings in a real X server (Xvfb): a rebinding made in the key setup
by key presses, the settings a player changes kept across starts, and the command line over the
file. Every game here reads and writes a settings file of the test's own (--config).

usage: settings_test.py CASE GAME [GAME_FILES_DIR]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import fail, frame_extents, poll  # noqa: E402

STATUS = "LEVEL:1 SCORE:0 LIFE:0"


def read(path):
    with open(path) as f:
        return f.read()


def setting_lines(path):
    """The file's settings as a dict, name to value."""
    found = {}
    for line in read(path).splitlines():
        if "=" in line and not line.lstrip().startswith("#"):
            name, _, value = line.partition("=")
            found[name.strip()] = value.strip()
    return found


def wait_setting(path, name, value):
    poll("%s = %s in the settings file" % (name, value),
         lambda: os.path.exists(path) and setting_lines(path).get(name) == value)


def start(session, game, work, config, *args, classic=True, **kwargs):
    """The original's window (--classic), square at every scale, whose sizes these tests check;
    with classic=False the file's own (classic = yes there keeps it square too)."""
    session.start_game(game, work, config=True,
                       args=["--config", config] + (["--classic"] if classic else []) + list(args),
                       **kwargs)
    session.find_window()


def close(session):
    session.key("Escape")
    if session.wait_exit() != 0:
        fail("Escape ended the game with status %d" % session.game.returncode)


def recorded_since(recording, mark):
    with open(recording) as f:
        return f.read().splitlines()[mark:]


def line_count(recording):
    with open(recording) as f:
        return len(f.read().splitlines())


def case_rebind(game, files):
    """F2's key setup by key presses: a window key (P) and a key of another action (S) are
    refused, Backspace then I makes I the only key for up, Escape keeps every other action's
    keys. In play I moves up and Up no longer does; the file holds the new keys after the close,
    and the next start plays with them."""
    work = harness.make_workdir(files, own_sheet=True)
    config = os.path.join(work, "keys.cfg")
    recording = os.path.join(work, "game.rec")
    with harness.Session() as session:
        start(session, game, work, config, "--record", recording)
        session.key("F2")
        # The classic window has no strip: its title asks.
        session.wait_caption("PRESS A KEY FOR UP (ESCAPE: KEEP, BACKSPACE: CLEAR)")
        session.key("p")
        session.wait_caption("P IS THE WINDOW'S - PRESS A KEY FOR UP")
        # The comma is the file's separator between keys: refused. Modifiers and Num Lock
        # change nothing (the question stays up's).
        session.key("comma")
        session.wait_caption(", CANNOT BE SAVED - PRESS A KEY FOR UP")
        for name in ("Alt_L", "Control_R", "Num_Lock", "Num_Lock", "s"):
            session.key(name)
        session.wait_caption("S IS FOR DOWN - PRESS A KEY FOR UP")
        for name in ("BackSpace", "i"):
            session.key(name)
        for _ in range(5):  # down, left, right, fire, start: kept
            session.key("Escape")
        wait_setting(config, "keys.up", "I")
        session.key("space")
        session.wait_caption(STATUS)
        mark = line_count(recording)
        session.tool("xdotool", "keydown", "i", "sleep", "0.2", "keyup", "i")
        poll("I as up in the recording",
             lambda: "down up" in recorded_since(recording, mark) and
             "up up" in recorded_since(recording, mark))
        mark = line_count(recording)
        session.tool("xdotool", "keydown", "Up", "sleep", "0.2", "keyup", "Up", "key", "s")
        poll("S as down in the recording", lambda: "up down" in recorded_since(recording, mark))
        if "down up" in recorded_since(recording, mark):
            fail("the Up arrow still moves up")
        close(session)
    settings = setting_lines(config)
    expected = {"keys.up": "I"}
    if settings != expected:
        fail("the settings file holds %r, not %r" % (settings, expected))
    # The next start reads the keys back.
    with harness.Session() as session:
        start(session, game, work, config, "--record", recording)
        session.key("space")
        session.wait_caption(STATUS)
        mark = line_count(recording)
        session.tool("xdotool", "keydown", "i", "sleep", "0.2", "keyup", "i")
        poll("I as up after a new start", lambda: "up up" in recorded_since(recording, mark))
        close(session)
    # Alt+F4 in the setup closes the window through the window manager: its Alt is no key for
    # up, and the file keeps what it held.
    with harness.Session() as session:
        session.start_window_manager()
        start(session, game, work, config)
        session.key("F2")
        session.wait_caption("PRESS A KEY FOR UP (ESCAPE: KEEP, BACKSPACE: CLEAR)")
        session.key("alt+F4")
        if session.wait_exit() != 0:
            fail("Alt+F4 ended the game with status %d" % session.game.returncode)
    settings = setting_lines(config)
    if settings != expected:
        fail("after Alt+F4 in the key setup the settings file holds %r" % settings)


def case_remembered(game, files):
    """Scale (Ctrl+=), mute (M), volume (- and =) and fullscreen (F11) set in one game are how
    the next start begins: a window twice as large, muted, the volume where it was left, and
    then fullscreen. Ctrl+- makes the window smaller again, and no larger than the screen.
    --classic then ignores the saved scale, place and fullscreen: the original's 256 x 256 window
    at (100, 80), still muted."""
    work = harness.make_workdir(files)
    config = os.path.join(work, "karvold.cfg")
    out_path = os.path.join(work, ".audio.raw")
    with open(config, "w") as f:
        f.write("classic = yes\n")

    def start(session, *args, **kwargs):
        globals()["start"](session, game, work, config, *args, classic=False, **kwargs)

    # 1280 x 1024: scale 3 with the window manager's frame fits, scale 4 does not.
    with harness.Session("1280x1024") as session:
        session.start_window_manager()
        start(session)
        width = session.geometry()[2]
        session.key("ctrl+equal")
        poll("Ctrl+= to make the window twice as large",
             lambda: session.geometry()[2:] == (2 * width, 2 * width))
        for name in ("m", "minus", "minus", "minus", "equal"):
            session.key(name)
        wait_setting(config, "volume", "80")
        wait_setting(config, "muted", "yes")
        wait_setting(config, "scale", "2")
        close(session)

        # The next start: the window at scale 2, muted, volume 80 (= makes it 90).
        start(session, audio="disk", extra_env={"SDL_DISKAUDIOFILE": out_path})
        if session.geometry()[2:] != (2 * width, 2 * width):
            fail("the second start's window is %s, not scale 2" % (session.geometry(),))
        session.key("equal")
        wait_setting(config, "volume", "90")
        session.key("space")
        session.wait_caption(STATUS)
        start_bytes = len(open(out_path, "rb").read())
        session.key("z")
        wanted = start_bytes + 22050 * 2
        poll("the audio driver to write on", lambda: len(open(out_path, "rb").read()) >= wanted)
        if any(open(out_path, "rb").read()[start_bytes:wanted]):
            fail("the second start is not muted: the shot was heard")
        # One Ctrl+= at a time, each once the window has its new size: a resize under the
        # pointer makes the X server send the game a KeymapNotify, and SDL takes the modifiers
        # from the keyboard as it is when it reads that, so a Ctrl+= sent meanwhile could lose
        # its Ctrl and turn the volume up (90 became 100 under a loaded run).
        session.key("ctrl+equal")  # scale 3 fits 1280 x 1024, scale 4 does not
        poll("Ctrl+= to scale 3", lambda: session.geometry()[2:] == (3 * width, 3 * width))
        session.key("ctrl+equal")
        session.key("ctrl+equal")
        # Had one of them gone past scale 3, Ctrl+- would not come back to 2.
        session.key("ctrl+minus")
        poll("Ctrl+- back to scale 2 (not past the largest scale that fits before)",
             lambda: session.geometry()[2:] == (2 * width, 2 * width))
        wait_setting(config, "scale", "2")
        session.key("F11")
        wait_setting(config, "fullscreen", "yes")
        close(session)

        # The third start is fullscreen.
        start(session)
        poll("the third start to cover the screen",
             lambda: session.geometry() == (0, 0, 1280, 1024))
        close(session)
    settings = setting_lines(config)
    expected = {"scale": "2", "muted": "yes", "volume": "90", "fullscreen": "yes"}
    if {name: settings.get(name) for name in expected} != expected:
        fail("the settings file holds %r" % settings)
    with open(config, "a") as f:
        f.write("window = 300, 200\n")
    with harness.Session("1280x1024") as session:
        session.start_window_manager()
        session.start_game(game, work, config=True, args=["--config", config, "--classic"],
                           audio="disk", extra_env={"SDL_DISKAUDIOFILE": out_path})
        session.find_window()
        poll("--classic to open the original's window",
             lambda: session.geometry() == (100, 80, 256, 256))
        start_bytes = len(open(out_path, "rb").read())
        session.key("space")
        session.wait_caption(STATUS)
        session.key("z")
        wanted = start_bytes + 22050 * 2
        poll("the audio driver to write on", lambda: len(open(out_path, "rb").read()) >= wanted)
        if any(open(out_path, "rb").read()[start_bytes:wanted]):
            fail("--classic dropped the saved mute: the shot was heard")
        close(session)
    settings = setting_lines(config)
    if {name: settings.get(name) for name in expected} != expected or settings["window"] != "300, 200":
        fail("after --classic the settings file holds %r" % settings)


def case_options_win(game, files):
    """The command line wins over the file for its run and is not saved: the file's scale 2
    gives way to --scale 3, and after M only the muted line has changed; the comment, the
    unknown line and the bad value stay as they were, the bad one named on standard error with
    its file and line."""
    work = harness.make_workdir(files)
    config = os.path.join(work, "mine.cfg")
    text = "# my settings\nscale = 2\nbackground = purple\nvolume = loud\nmuted = no\n"
    with open(config, "w") as f:
        f.write(text)
    with harness.Session() as session:
        start(session, game, work, config, "--scale", "3")
        geometry = session.geometry()
        if geometry[2:] != (768, 768):
            fail("--scale 3 over the file's scale 2 gave %s" % (geometry,))
        session.key("m")
        wait_setting(config, "muted", "yes")
        close(session)
        output = session.output().decode()
    if read(config) != text.replace("muted = no", "muted = yes"):
        fail("the settings file became %r" % read(config))
    warning = "karvold: %s:4: bad value 'loud' for volume; the default is used\n" % config
    if output != warning:
        fail("the game wrote %r, not the one warning %r" % (output, warning))
    # --no-config reads and writes nothing: not beside the portable game's files, not in the
    # user's settings folder.
    home = os.path.join(work, "config-home")
    before = sorted(os.listdir(work))
    with harness.Session() as session:
        session.start_game(game, work, extra_env={"XDG_CONFIG_HOME": home})
        session.find_window()
        session.key("m")
        session.key("ctrl+equal")
        close(session)
    made = sorted(set(os.listdir(work)) - set(before) - {".game-output", "karv_s.dat"})
    if made or read(config) != text.replace("muted = no", "muted = yes"):
        fail("--no-config wrote %s" % (made or "the settings file"))


def case_window_keys(game, files):
    """F3 on the title (100 to 80), F4 (calm flashes) and F5 (the strip off, the window square)
    are saved as they change; F3 in a game changes nothing. The next start plays at 80 (its
    --record header says so, and F3 cannot change it under that recording) without the strip,
    and F5 gives the strip back."""
    work = harness.make_workdir(files)
    config = os.path.join(work, "keys.cfg")
    recording = os.path.join(work, "game.rec")

    def start_strip_window(session, *args):
        session.start_game(game, work, config=True, args=["--config", config] + list(args))
        session.find_window()

    with harness.Session() as session:
        start_strip_window(session)
        width, height = session.geometry()[2:]
        if height <= width:
            fail("the window with its strip is %dx%d" % (width, height))
        session.key("F3")
        wait_setting(config, "speed", "80")
        session.key("F4")
        wait_setting(config, "calm-flashes", "yes")
        session.key("F5")
        wait_setting(config, "status-strip", "no")
        poll("F5 to take the strip away", lambda: session.geometry()[2:] == (width, width))
        session.key("space")
        session.wait_caption(STATUS)
        session.key("F3", "F4")
        wait_setting(config, "calm-flashes", "no")  # F4 works in play; F3 came before it
        close(session)
    expected = {"speed": "80", "calm-flashes": "no", "status-strip": "no"}
    if setting_lines(config) != expected:
        fail("the settings file holds %r, not %r" % (setting_lines(config), expected))

    def header_speeds():
        return [line for line in read(recording).splitlines() if line.startswith("# speed")]

    with harness.Session() as session:
        start_strip_window(session, "--record", recording)
        poll("the recording's header", lambda: header_speeds() != [])
        if session.geometry()[2:] != (width, width):
            fail("the next start's window is %s, not without its strip" % (session.geometry(),))
        session.key("F3", "F4", "F5")
        wait_setting(config, "status-strip", "yes")
        wait_setting(config, "calm-flashes", "yes")
        poll("F5 to give the strip back", lambda: session.geometry()[2:] == (width, height))
        close(session)
    if header_speeds() != ["# speed 80"] or setting_lines(config)["speed"] != "80":
        fail("the recorded run's speed: %r, the file's %r" % (header_speeds(), read(config)))
    if any(line.endswith(("f3", "f4", "f5")) for line in read(recording).splitlines()):
        fail("a window key reached the recording: %r" % read(recording))

def case_window_place(game, files):
    """The window's place under a window manager: a start and close with no move writes none;
    after a move by the player the close writes the frame's corner, and the next start puts the
    frame's corner there again (the client area where it was). A saved place that would leave
    part of the window off the screen is dropped: the window is centred, all of it on the
    screen."""
    work = harness.make_workdir(files)
    config = os.path.join(work, "place.cfg")
    with harness.Session("1024x768") as session:
        session.start_window_manager()
        start(session, game, work, config, classic=False)
        poll("the window at (100, 80)", lambda: session.geometry()[:2] == (100, 80))
        close(session)
        if os.path.exists(config) and "window" in setting_lines(config):
            fail("a start and close with no move wrote %r" % read(config))

        start(session, game, work, config, classic=False)
        poll("the window at (100, 80)", lambda: session.geometry()[:2] == (100, 80))
        session.tool("xdotool", "windowmove", session.window, "200", "150")
        poll("the window to move", lambda: session.geometry()[:2] not in ((100, 80), (None, None)))
        moved = session.geometry()
        left, right, top, bottom = frame_extents(session)
        close(session)
        wait_setting(config, "window", "%d, %d" % (moved[0] - left, moved[1] - top))

        start(session, game, work, config, classic=False)
        poll("the next start's window where it was moved to, %s" % (moved,),
             lambda: session.geometry() == moved)
        close(session)

        # 600 high at scale 2: from (800, 400) most of the window would be off the screen.
        with open(config, "w") as f:
            f.write("window = 800, 400\n")
        start(session, game, work, config, classic=False)
        poll("the window at scale 2", lambda: session.geometry()[2:] == (512, 550))
        left, right, top, bottom = frame_extents(session)
        centred = ((1024 - 512 - left - right) // 2 + left, (768 - 550 - top - bottom) // 2 + top)
        poll("the window centred at %s (frame %s), not at %s" % (centred, (left, right, top, bottom),
                                                                session.geometry()),
             lambda: session.geometry()[:2] == centred)
        close(session)
        if read(config) != "window = 800, 400\n":
            fail("the settings file became %r" % read(config))


CASES = {
    "window_place": case_window_place,
    "rebind": case_rebind,
    "remembered": case_remembered,
    "options_win": case_options_win,
    "window_keys": case_window_keys,
}

if __name__ == "__main__":
    harness.run_case(CASES, __doc__, 1)
