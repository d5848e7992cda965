"""End-to-end tests of the shell's menus in a real X server (Xvfb), read back from the window's
pixels with the font's source: the whole menu tree walked by a controller's buttons alone and by
mouse clicks alone, a notice for a table that cannot be saved, and a controller button remapped
in the button setup that then fires.

usage: shell_test.py CASE GAME FONT_TXT [GAME_FILES_DIR]"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import fail, poll  # noqa: E402
from input_test import lines_of, run_into_an_enemy  # noqa: E402
from settings_test import setting_lines, wait_setting  # noqa: E402
from window_test import STATUS  # noqa: E402

FONT = None
SCALE = 2  # the default window on the 1024 x 768 screen
YELLOW = 0xFFFF40  # the item chosen
TITLE_ITEMS = ["PLAY", "TOP TEN", "OPTIONS", "KEYS", "HELP", "QUIT"]
TITLE_ROW_TOP = 238


def title_lefts():
    """Where each item of the title's row starts (arena pixels): 6 pixels a character, 12 between
    items, the row centred."""
    widths = [6 * len(label) - 1 for label in TITLE_ITEMS]
    x = (256 - sum(widths) - 12 * (len(widths) - 1)) // 2
    lefts = []
    for width in widths:
        lefts.append(x)
        x += width + 12
    return lefts, widths


def arena_line(session, x, y):
    """The light grey text of the arena's line whose first cell is at (x, y) in arena pixels."""
    width, _, pixel = session.screenshot()
    return FONT.read_line(pixel, x * SCALE, y * SCALE, SCALE, 256 * SCALE)


def strip_words(session):
    return harness.window_strip(FONT, session.screenshot(), SCALE)[1]


def title_choice(session):
    """The title row's chosen item (the one in yellow), or None where no row is shown."""
    _, _, pixel = session.screenshot()
    y = (TITLE_ROW_TOP + 3) * SCALE + 1
    lefts, widths = title_lefts()
    for i, (left, width) in enumerate(zip(lefts, widths)):
        if any(pixel(x * SCALE + 1, y) == YELLOW for x in range(left, left + width)):
            return i
    return None


def wait_line(session, x, y, start, what):
    last = [None]

    def probe():
        last[0] = arena_line(session, x, y)
        return last[0].startswith(start)
    try:
        poll(what, probe, timeout=10)
    except AssertionError:
        fail("%s: the line at (%d, %d) reads %r" % (what, x, y, last[0]))


# The screens, each known by a line of its own in light grey: (x, y, start).
OPTIONS_LINE = (24, 45, "SOUND")  # the second item, under the chosen first
KEYS_LINE = (2, 28, "UP         UP, W, KEYPAD 8 / DPAD UP")
HELP_LINE = (2, 24, "UP         UP, W, KEYPAD 8 / DPAD UP")
TABLE_LINE = (0, 120, "")  # "NO GAMES YET", centred


def open_pad(session, work):
    fifo = os.path.join(work, "pad")
    pad = open(fifo, "w")

    def send(*commands):
        pad.write("".join(c + "\n" for c in commands))
        pad.flush()
    return pad, send


def press(send, button):
    send("button %s 1" % button, "button %s 0" % button)


def case_menus_pad(game, files):
    """The controller alone: the d-pad walks the title's row, A opens OPTIONS (an option changed
    there is saved), KEYS, HELP and TOP TEN, B comes back from each; A on PLAY starts a game,
    Back opens the pause menu, Start resumes, and QUIT in it ends the game."""
    work = harness.make_workdir(files)
    config = os.path.join(work, "karvold.cfg")
    os.mkfifo(os.path.join(work, "pad"))
    with harness.Session() as session:
        session.start_game(game, work, config=True, args=["--config", config],
                           extra_env={"KARVOLD_TEST_VIRTUAL_PAD": os.path.join(work, "pad")})
        session.find_window()
        pad, send = open_pad(session, work)
        send("attach")
        poll("the title's row", lambda: title_choice(session) == 0)
        # A device just plugged in is opened a moment later: the d-pad is pressed until it counts.
        sent = [0]

        def moved():
            if title_choice(session) != 0:
                return True
            press(send, "dpright")
            sent[0] += 1
            return False
        poll("the d-pad to move along the row", moved, every=0.3)
        target = {"OPTIONS": 2, "KEYS": 3, "HELP": 4, "TOP TEN": 1}

        def choose(item):
            while title_choice(session) != target[item]:
                before = title_choice(session)
                press(send, "dpright" if before < target[item] else "dpleft")
                poll("the row to move", lambda: title_choice(session) not in (None, before))
            press(send, "a")

        choose("OPTIONS")
        wait_line(session, *OPTIONS_LINE, "options by A")
        for _ in range(3):
            press(send, "dpdown")  # CALM FLASHES
        press(send, "a")
        wait_setting(config, "calm-flashes", "yes")
        press(send, "b")
        poll("B back to the title", lambda: title_choice(session) == 2)
        for item, line in (("KEYS", KEYS_LINE), ("HELP", HELP_LINE)):
            choose(item)
            wait_line(session, *line, "%s by A" % item)
            press(send, "b")
            poll("B back from %s" % item, lambda: title_choice(session) == target[item])
        choose("TOP TEN")
        poll("the table", lambda: title_choice(session) is None)
        press(send, "b")
        poll("the title after the table", lambda: title_choice(session) == 1)
        press(send, "dpleft")
        poll("PLAY chosen", lambda: title_choice(session) == 0)
        press(send, "a")
        session.wait_caption(STATUS)
        press(send, "back")
        session.wait_caption(STATUS + " (PAUSED)")
        wait_line(session, 0, 90, "", "the pause menu")
        press(send, "start")
        session.wait_caption(STATUS)
        press(send, "back")
        session.wait_caption(STATUS + " (PAUSED)")
        for _ in range(3):
            press(send, "dpdown")
        press(send, "a")
        if session.wait_exit() != 0:
            fail("QUIT ended the game with status %d" % session.game.returncode)
        pad.close()


def case_menus_mouse(game, files):
    """The mouse alone: a click on OPTIONS opens them, a click on SOUND turns it off (saved), a
    click on BACK returns; KEYS and HELP likewise; a click on PLAY starts a game, and in the
    pause menu a click on RESUME plays on and one on QUIT ends the game."""
    work = harness.make_workdir(files)
    config = os.path.join(work, "karvold.cfg")
    with harness.Session() as session:
        session.start_game(game, work, config=True, args=["--config", config])
        session.find_window()
        poll("the title's row", lambda: title_choice(session) == 0)
        lefts, widths = title_lefts()

        def click(x, y):
            session.tool("xdotool", "mousemove", "--window", session.window, str(x * SCALE),
                         str(y * SCALE), "click", "1")

        def click_title(item):
            i = TITLE_ITEMS.index(item)
            click(lefts[i] + widths[i] // 2, TITLE_ROW_TOP + 3)

        click_title("OPTIONS")
        wait_line(session, *OPTIONS_LINE, "options by a click")
        click(60, 34 + 11 + 3)  # SOUND: a click turns it off
        wait_setting(config, "muted", "yes")
        click(60, 34 + 11 * 9 + 3)  # BACK
        poll("a click on BACK", lambda: title_choice(session) == 2)
        for item, line, back in (("KEYS", KEYS_LINE, 132 + 33), ("HELP", HELP_LINE, 236)):
            click_title(item)
            wait_line(session, *line, "%s by a click" % item)
            click(128, back + 3)
            poll("a click on BACK from %s" % item,
                 lambda: title_choice(session) == TITLE_ITEMS.index(item))
        click_title("PLAY")
        session.wait_caption(STATUS)
        session.key("Escape")
        session.wait_caption(STATUS + " (PAUSED)")
        click(128, 108 + 3)  # RESUME
        session.wait_caption(STATUS)
        session.key("Escape")
        session.wait_caption(STATUS + " (PAUSED)")
        click(128, 108 + 33 + 3)  # QUIT
        if session.wait_exit() != 0:
            fail("QUIT ended the game with status %d" % session.game.returncode)


def case_unsaved_notice(game, files):
    """A data folder that cannot take the table (XDG_DATA_HOME names a file): the lost game's
    initials, kept as "???" by Escape, cannot be saved, and the strip says so."""
    data = harness.make_workdir(files, own_sheet=True)
    work = tempfile.mkdtemp(prefix="karvold-notice-")
    blocker = os.path.join(work, "not-a-folder")
    with open(blocker, "w") as f:
        f.write("a file where the data folder should be\n")
    with harness.Session() as session:
        session.start_game(game, work, args=["--data", data],
                           extra_env={"XDG_DATA_HOME": blocker})
        session.find_window()
        session.key("space")
        session.wait_caption(STATUS)
        run_into_an_enemy(session)
        poll("the initials entry",
             lambda: strip_words(session).startswith("NEW HIGH SCORE - YOUR INITIALS:"))
        session.key("Escape")
        poll("the notice", lambda: strip_words(session) == "TABLE NOT SAVED: NO FOLDER")
        session.key("Escape")
        session.wait_exit()
    want = ("karvold: cannot save the top-ten table to '%s/karvold/karv_top.txt': "
            "Not a directory" % blocker)
    if want not in session.output().decode():
        fail("standard error says %r" % session.output())


def case_remapped_button(game, files):
    """The button setup by the controller alone (KEYS, then SET BUTTONS): Back keeps up, down,
    left and right, Y joins fire, Back keeps start. The file holds it, and in a game Y fires
    (recorded as the fire key)."""
    work = harness.make_workdir(files)
    config = os.path.join(work, "karvold.cfg")
    recording = os.path.join(work, "game.rec")
    os.mkfifo(os.path.join(work, "pad"))
    with harness.Session() as session:
        session.start_game(game, work, config=True,
                           args=["--config", config, "--record", recording],
                           extra_env={"KARVOLD_TEST_VIRTUAL_PAD": os.path.join(work, "pad")})
        session.find_window()
        pad, send = open_pad(session, work)
        send("attach")
        poll("the title's row", lambda: title_choice(session) == 0)

        def opened():
            if title_choice(session) == 3:
                return True
            press(send, "dpleft" if (title_choice(session) or 0) > 3 else "dpright")
            return False
        poll("KEYS chosen", opened, every=0.3)
        press(send, "a")
        wait_line(session, *KEYS_LINE, "the keys screen")
        press(send, "dpdown")  # SET BUTTONS
        press(send, "a")
        poll("the button setup", lambda: strip_words(session).startswith("PRESS A BUTTON FOR UP"))
        for button in ("back", "back", "back", "back", "y", "back"):
            press(send, button)
        wait_setting(config, "buttons.fire", "Y, A, B, X")
        press(send, "b")
        poll("the title again", lambda: title_choice(session) == 3)
        session.key("space")
        session.wait_caption(STATUS)
        # Space is let go of first: while it is down it holds fire itself.
        poll("Space let go", lambda: "up space" in lines_of(recording))
        mark = len(lines_of(recording))
        send("button y 1")
        try:
            poll("Y as fire", lambda: "down z" in lines_of(recording)[mark:])
        except AssertionError:
            fail("Y as fire: the recording ends %r" % lines_of(recording)[-6:])
        send("button y 0")
        poll("Y let go", lambda: "up z" in lines_of(recording)[mark:])
        pad.close()
        session.key("Escape", "Escape")
        session.wait_exit()
    if setting_lines(config).get("buttons.fire") != "Y, A, B, X":
        fail("the settings hold %r" % setting_lines(config))


def with_font(case):
    """A case of the command line, which names the font's source before the game files."""
    def run(game, font_txt, files):
        global FONT
        FONT = harness.Font(font_txt)
        case(game, files)
    return run


CASES = {
    "menus_pad": with_font(case_menus_pad),
    "menus_mouse": with_font(case_menus_mouse),
    "unsaved_notice": with_font(case_unsaved_notice),
    "remapped_button": with_font(case_remapped_button),
}

if __name__ == "__main__":
    harness.run_case(CASES, __doc__, 2)
