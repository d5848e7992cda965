"""Scenario tests: karvold-sim driven by short scripts, checked as a player would see the game."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from simdriver import SIM, LiveSim, run

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "window"))
import harness  # noqa: E402 - the window tests' reader of the strip against the font's source

STATUS_LEVEL_1 = "LEVEL:1 SCORE:0 LIFE:0"


class TitleAndStartTest(unittest.TestCase):
    def test_title_shows_once_and_only_space_starts(self):
        code, t, _ = run("tick\ndown z\nup z\ntick\ndown space\ntick\nup space\ntick\n")
        self.assertEqual(code, 0)
        self.assertEqual([x["titles"] for x in t], [1, 0, 0, 0])
        self.assertEqual(t[0]["caption"], "karvold")
        # Z latches fire only; the title screen does not read it.
        self.assertEqual(t[1]["playing"], 0)
        self.assertEqual(t[1]["keys"][0], [0, 1])
        # The Space tick starts the game without a frame, and that press fires no shot.
        self.assertEqual((t[2]["playing"], t[2]["level"], t[2]["enemiesLeft"]), (1, 1, 3))
        self.assertEqual(t[2]["caption"], "karvold")
        self.assertEqual(t[3]["caption"], STATUS_LEVEL_1)
        self.assertEqual(t[3]["shots"], [])
        self.assertEqual(t[3]["cues"], [])
        self.assertEqual(t[3]["player"]["counter"], 21)

    def test_stored_high_score_greets_only_when_positive(self):
        cases = [(b"\x07\x00\x00\x00", "HI-SCORE:7", 7), (b"\xff\xff\xff\xff", "karvold", -1),
                 (b"\x2a\x00\x00", "karvold", 0), (b"\x2a\x00\x00\x00\x01\x02", "HI-SCORE:42", 42)]
        for stored, caption, value in cases:
            with self.subTest(stored=stored), tempfile.TemporaryDirectory() as cwd:
                with open(os.path.join(cwd, "karv_s.dat"), "wb") as f:
                    f.write(stored)
                code, t, _ = run("tick\n", cwd=cwd)
                self.assertEqual(code, 0)
                self.assertEqual((t[0]["caption"], t[0]["hiScore"]), (caption, value))

    def test_escape_closes_and_saves_the_high_score(self):
        with tempfile.TemporaryDirectory() as cwd:
            code, t, _ = run("hiscore 42\ntick\ndown escape\ntick\n", cwd=cwd)
            self.assertEqual(code, 0)
            self.assertEqual(len(t), 1, "nothing runs after the close")
            with open(os.path.join(cwd, "karv_s.dat"), "rb") as f:
                self.assertEqual(f.read(), b"\x2a\x00\x00\x00")
            self.assertEqual(sorted(os.listdir(cwd)), ["karv_s.dat"])


class ScriptProtocolTest(unittest.TestCase):
    def test_comments_blank_lines_and_tick_counts(self):
        code, t, _ = run("# a comment\n\n   \ntick 3\nlevel 2\ntick\n")
        self.assertEqual(code, 0)
        self.assertEqual([x["tick"] for x in t], [1, 2, 3, 4])
        self.assertEqual(t[3]["level"], 2)

    def test_bad_lines_stop_the_run_and_name_the_line(self):
        cases = ["jump", "tick 0", "tick -1", "tick x", "tick 1 2", "level 0", "down", "down f1",
                 "up space space", "score 2147483648", "lives -2147483649", "hiscore",
                 "score +3", "level 1.5", "score -", "tick -", "level -"]
        for bad in cases:
            with self.subTest(line=bad):
                code, t, err = run("tick\n# fine so far\n" + bad + "\ntick\n")
                self.assertEqual(code, 2)
                self.assertEqual(len(t), 1, "nothing past the bad line runs")
                self.assertTrue(err.startswith("karvold-sim: 3: "), err)

    def test_level_hook_starts_a_new_game_on_that_level(self):
        code, t, _ = run("tick\nscore 5\nlives 4\nhiscore 9\nlevel 3\ntick\n")
        self.assertEqual(code, 0)
        state = {k: t[1][k] for k in ("playing", "level", "score", "lives", "hiScore", "gameOver")}
        self.assertEqual(state, {"playing": 1, "level": 3, "score": 0, "lives": 0, "hiScore": 9,
                                 "gameOver": 0})

    def test_number_range_edges_are_accepted(self):
        code, t, _ = run("score 2147483647\nlives -2147483648\ntick\n")
        self.assertEqual(code, 0)
        self.assertEqual((t[0]["score"], t[0]["lives"]), (2147483647, -2147483648))

    def test_bad_command_line(self):
        for args in (["--nope"], ["--frames"], ["/no/such/script"], ["a", "b"],
                     ["--strip"]):
            with self.subTest(args=args):
                code, _, err = run("tick\n", args=args)
                self.assertEqual(code, 2)
                self.assertTrue(err.startswith("karvold-sim: "), err)


class FaultsTest(unittest.TestCase):
    def test_messages_name_what_is_wrong(self):
        cases = [("bogus", "unknown command 'bogus'"), ("DOWN z", "unknown command 'DOWN'"),
                 ("down Z", "unknown key 'Z'"), ("up", "'up' needs a key"),
                 ("tick\0", "a NUL byte in the line"), ("tick " + "1" * 5000, "line too long"),
                 ("level", "'level' needs a number"),
                 ("level x\x1b", "'level' needs a signed 32-bit number, not 'x\\x1B'"),
                 ("lives 1 2", "too many words")]
        for bad, message in cases:
            with self.subTest(line=bad[:20]):
                code, t, err = run("tick\n" + bad + "\ntick\n")
                self.assertEqual(code, 2)
                self.assertEqual(len(t), 1)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn("karvold-sim: 2: " + message, err)

    def test_what_cannot_be_read_or_written_is_a_failure(self):
        """A script that cannot be read is a bad command line (2); a trace or frame that
        cannot be written ends the run (1). One message each."""
        with tempfile.TemporaryDirectory() as cwd:
            frames = os.path.join(cwd, "frames")
            os.makedirs(os.path.join(frames, "tick-000002.png"))  # in the way of the 2nd frame
            files = os.environ.get("KARVOLD_GAME_FILES", "")
            have_sheet = os.path.exists(os.path.join(files, "karv.bmp"))
            if have_sheet:
                os.symlink(os.path.join(files, "karv.bmp"), os.path.join(cwd, "karv.bmp"))
            cases = [("a directory as the script", [cwd], None, 2, "cannot read the script"),
                     ("trace to a full disk", [], "/dev/full", 1, "cannot write the trace"),
                     ("close with the trace to a full disk", [], "/dev/full", 1,
                      "cannot write the trace")]
            if have_sheet:
                cases.append(("a frame that cannot be written", ["--frames", frames], None, 1,
                              "cannot write the frame"))
            for name, args, out, status, message in cases:
                with self.subTest(name):
                    script = "tick\ntick\ntick\n" + ("down escape\n" if "close" in name else "")
                    sink = open(out, "w") if out else subprocess.PIPE
                    done = subprocess.run([SIM, *args], input=script, text=True, stdout=sink,
                                          stderr=subprocess.PIPE, cwd=cwd, timeout=60)
                    if out:
                        sink.close()
                    self.assertEqual(done.returncode, status, done.stderr)
                    self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                    self.assertIn("karvold-sim: " + message, done.stderr)
                    if "frame" in name:
                        self.assertEqual(len(done.stdout.splitlines()), 1, "the tick before stands")

    def test_a_save_that_fails_is_a_failed_output(self):
        with tempfile.TemporaryDirectory() as cwd:
            os.mkdir(os.path.join(cwd, "karv_s.dat"))
            code, t, err = run("hiscore 9\ntick\ndown escape\n", cwd=cwd)
            self.assertEqual((code, len(t)), (1, 1))
            self.assertEqual(err, "karvold-sim: cannot save the high score to 'karv_s.dat': "
                                  "Is a directory\n")

    def test_frames_never_go_through_links_or_wait_on_fifos(self):
        """A name in the frames folder that is not a regular file is a failed frame, with the
        reason; nothing outside the folder is written, and nothing blocks."""
        files = os.environ.get("KARVOLD_GAME_FILES", "")
        if not os.path.exists(os.path.join(files, "karv.bmp")):
            self.skipTest("no built sprite sheet")
        cases = [("FIFO", lambda path, outside: os.mkfifo(path), "not a regular file"),
                 ("link to a file", lambda path, outside: (open(outside, "w").close(),
                                                           os.symlink(outside, path)),
                  "not a regular file"),
                 ("dangling link", lambda path, outside: os.symlink(outside, path),
                  "not a regular file"),
                 ("directory", lambda path, outside: os.mkdir(path), "Is a directory")]
        for name, make, reason in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as cwd:
                os.symlink(os.path.join(files, "karv.bmp"), os.path.join(cwd, "karv.bmp"))
                os.mkdir(os.path.join(cwd, "f"))
                outside = os.path.join(cwd, "outside")
                make(os.path.join(cwd, "f", "tick-000002.png"), outside)
                code, t, err = run("tick 3\n", cwd=cwd, args=["--frames", "f"])
                self.assertEqual((code, len(t)), (1, 1), err)
                self.assertEqual(err, "karvold-sim: cannot write the frame "
                                      "f/tick-000002.png: %s\n" % reason)
                self.assertFalse(os.path.exists(outside) and os.path.getsize(outside),
                                 "written through the link")

    def test_odd_game_files_never_block(self):
        """FIFOs in place of the high-score file and the pictures count as missing."""
        files = os.environ.get("KARVOLD_GAME_FILES", "")
        have_sheet = os.path.exists(os.path.join(files, "karv.bmp"))
        cases = [("karv_s.dat", [], 0), ("karv_t.bmp", ["--frames", "f"], 0),
                 ("karv.bmp", ["--frames", "f"], 2)]
        for name, args, status in cases:
            if args and not have_sheet:
                continue
            with self.subTest(name), tempfile.TemporaryDirectory() as cwd:
                for picture in ("karv.bmp", "karv_t.bmp"):
                    if have_sheet and picture != name:
                        os.symlink(os.path.join(files, picture), os.path.join(cwd, picture))
                os.mkfifo(os.path.join(cwd, name))
                code, t, err = run("hiscore 9\ntick\ndown escape\n", cwd=cwd, args=args)
                self.assertEqual(code, status, err)
                if status == 2:
                    self.assertIn("karv.bmp", err)
                    continue
                self.assertEqual(t[0]["titles"], 1)
                with open(os.path.join(cwd, "karv_s.dat"), "rb") as f:
                    self.assertEqual(f.read(), struct.pack("<i", 9))
                if args:
                    _, pixel = png_pixels(os.path.join(cwd, "f", "tick-000001.png"))
                    self.assertEqual({pixel(x, x) for x in range(256)}, {(0, 0, 0)},
                                     "a title that is not a file leaves the picture black")

    def test_huge_row_levels_fill_the_pool_and_stop(self):
        """Every tenth level asks for level / 2 columns; past the full pool nothing more is
        placed, drawn or counted, so a level in the billions is laid out like level 60's pool
        but at step 0."""
        for number in (2000000000, 2147483640):
            with self.subTest(level=number):
                code, t, _ = run("level %d\ntick\n" % number)
                self.assertEqual(code, 0)
                first = t[0]
                self.assertEqual(first["enemiesLeft"], 50)
                kinds_and_rows = [(e[1], e[3]) for e in first["enemies"]]
                # Slots in order: top, bottom, top, ... before the first move.
                self.assertEqual(len(kinds_and_rows), 50)
                self.assertEqual({k for k, _ in kinds_and_rows}, {5})


class RecordingTest(unittest.TestCase):
    """A script whose first line is the header --record writes is someone's game played again."""
    HEADER = "# karvold 1.1.0 recording\n# hiscore 5\n"
    GAME = "down space\ntick 3\nup space\ndown left\ntick 4\nup left\ntick 2\n"

    def test_windows_line_ends_read_as_the_plain_ones(self):
        for name, script in [("script", "hiscore 7\n" + self.GAME),
                             ("recording", self.HEADER + self.GAME)]:
            with self.subTest(name):
                plain = run(script)
                crlf = run(script.replace("\n", "\r\n"))
                self.assertEqual(plain[0], 0, plain[2])
                self.assertEqual(crlf, plain)

    def test_a_recording_saves_nothing_a_script_saves(self):
        """Replaying someone's game leaves the folder's best as it was (none stays none);
        the trace is the same as the script's without the header."""
        body = self.GAME + "hiscore 50\ndown escape\n"
        for header, stored, left in [(self.HEADER, b"\x02\0\0\0", b"\x02\0\0\0"),
                                     (self.HEADER, None, None),
                                     ("", b"\x02\0\0\0", b"\x32\0\0\0")]:
            with self.subTest(header=bool(header), stored=stored), \
                    tempfile.TemporaryDirectory() as cwd:
                path = os.path.join(cwd, "karv_s.dat")
                if stored is not None:
                    with open(path, "wb") as f:
                        f.write(stored)
                code, t, err = run(header + body, cwd=cwd)
                self.assertEqual((code, err), (0, ""))
                got = open(path, "rb").read() if os.path.exists(path) else None
                self.assertEqual(got, left)
        self.assertEqual(run(self.HEADER + body)[1], run(body)[1], "the trace is the same")

    def test_a_cut_last_line_of_a_recording_is_left_out(self):
        """Killed or out of disk mid-line: the good lines before stand, one warning, status 0.
        Any other bad line, or a cut line in a script that is not a recording, stays fatal."""
        cases = [(self.HEADER + "tick 3\nup ri", 0, 3, "4: the recording's last line is cut off"),
                 (self.HEADER + "tick 3\ntick 2", 0, 5, None),
                 (self.HEADER + "tick 3\nup ri\n", 2, 3, "4: unknown key 'ri'"),
                 (self.HEADER + "up ri\ntick 3", 2, 0, "3: unknown key 'ri'"),
                 ("tick 3\nup ri", 2, 3, "2: unknown key 'ri'"),
                 (self.HEADER.replace("\n", "\r\n") + "tick 3\r\nti", 0, 3, "4: the recording")]
        for script, status, ticks, message in cases:
            with self.subTest(script=script[-12:]):
                code, t, err = run(script)
                self.assertEqual(code, status, err)
                self.assertEqual(len(t), ticks)
                if message is None:
                    self.assertEqual(err, "")
                else:
                    self.assertEqual(err.count("\n"), 1, err)
                    self.assertTrue(err.startswith("karvold-sim: " + message), err)

    def test_past_the_tick_cap_or_with_other_rules_a_recording_is_refused(self):
        """The line that takes a recording past its tick cap, or a header naming other rules,
        refuses it before a tick of that line runs: a replay stops there with status 2, and
        --verify says at once that it is not whole (status 2) instead of keeping a core busy
        for minutes. --help states the caps."""
        cases = [(self.HEADER + "tick 3\ntick 2147483647\ndown escape\n", 3, 4,
                  "more than 10000000 ticks, the most a recording holds"),
                 (self.HEADER + "tick 9999990\ntick 11\n", None, 4,
                  "more than 10000000 ticks, the most a recording holds"),
                 (self.HEADER + "tick 2147483647\n", 0, 3,
                  "more than 10000000 ticks, the most a recording holds"),
                 (self.HEADER + "# rules 2\ntick 3\ndown escape\n", 0, 3,
                  "made with rules 2; this game replays rules 1")]
        with tempfile.TemporaryDirectory() as cwd:
            path = os.path.join(cwd, "game.rec")
            for script, ticks, line, message in cases:
                with self.subTest(script=script[-24:]):
                    if ticks is not None:
                        code, t, err = run(script)
                        self.assertEqual((code, len(t)), (2, ticks), err)
                        self.assertEqual(err, "karvold-sim: %d: %s\n" % (line, message))
                    with open(path, "w") as f:
                        f.write(script)
                    done = subprocess.run([SIM, "--verify", path], capture_output=True,
                                          text=True, cwd=cwd, timeout=120)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn("line %d: %s" % (line, message), done.stderr)
                    # Not whole: where it ended is said as for any recording that plays.
                    whole_header = "rules" not in message
                    self.assertEqual(done.stdout.startswith("score 0 level 0 ticks "), whole_header,
                                     done.stdout)
                    self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
        done = subprocess.run([SIM, "--help"], capture_output=True, text=True, timeout=60)
        self.assertIn("at most 10000000 ticks and\n16 MiB", done.stdout)


class TwoGamesTest(unittest.TestCase):
    def test_two_games_closing_together_keep_the_higher_best(self):
        """Two simulators in one folder, each with its own best, closed at the same moment:
        the file always ends with the higher of the two and the stored one, in four bytes."""
        runs = 300
        with tempfile.TemporaryDirectory() as cwd:
            path = os.path.join(cwd, "karv_s.dat")
            for i in range(runs):
                stored, a, b = (i * 7919) % 1000, (i * 104729) % 1000, (i * 1299709) % 1000
                with open(path, "wb") as f:
                    f.write(struct.pack("<i", stored))
                games = [subprocess.Popen([SIM], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                          cwd=cwd) for _ in range(2)]
                for game, best in zip(games, (a, b)):
                    game.stdin.write(b"hiscore %d\n" % best)
                    game.stdin.flush()
                for game in games:
                    game.stdin.write(b"down escape\n")
                for game in games:
                    game.stdin.close()
                for game in games:
                    self.assertEqual(game.wait(timeout=60), 0)
                with open(path, "rb") as f:
                    data = f.read()
                self.assertEqual(len(data), 4, "run %d" % i)
                self.assertEqual(struct.unpack("<i", data)[0], max(stored, a, b),
                                 "run %d: stored %d, games %d and %d" % (i, stored, a, b))
                self.assertEqual(os.listdir(cwd), ["karv_s.dat"])


def aligned(player, enemy):
    """Whether a horizontal shot from the player would cross the enemy's rows."""
    return abs(enemy[3] - player["y"]) <= 10


class Autopilot:
    """Steers the player toward the nearest enemy's rows and fires along them."""

    def __init__(self, sim):
        self.sim = sim
        self.held = set()

    def hold(self, wanted):
        for key in self.held - wanted:
            self.sim.send("up " + key)
        for key in wanted - self.held:
            self.sim.send("down " + key)
        self.held = set(wanted)

    def step(self, trace):
        player, enemies = trace["player"], trace["enemies"]
        if not enemies or trace["clearCountdown"] or trace["gameOver"]:
            self.hold(set())
            return self.sim.tick()
        target = min(enemies, key=lambda e: abs(e[3] - player["y"]))
        if aligned(player, target):
            toward = "right" if target[2] > player["x"] else "left"
            facing = 13 if toward == "right" else -13
            if player["faceX"] == facing and player["faceY"] == 0:
                self.hold({"z"})
            else:
                self.hold({toward})
        else:
            self.hold({"down" if target[3] > player["y"] else "up"})
        trace = self.sim.tick()
        self.hold(set())  # each fire needs a fresh key-down
        return trace


class WholeGameTest(unittest.TestCase):
    def test_title_play_clear_next_level_game_over_and_back(self):
        with tempfile.TemporaryDirectory() as cwd:
            sim = LiveSim(cwd)
            t = sim.tick()
            self.assertEqual(t["titles"], 1)
            sim.send("down space")
            t = sim.tick()
            sim.send("up space")
            self.assertEqual(t["level"], 1)

            pilot = Autopilot(sim)
            cues, kills = [], 0
            for _ in range(600):
                before = t["enemiesLeft"]
                t = pilot.step(t)
                cues += t["cues"]
                kills += before - t["enemiesLeft"] if before > t["enemiesLeft"] else 0
                if t["clearCountdown"]:
                    break
            self.assertEqual(t["clearCountdown"], 40, "level 1 was cleared")
            self.assertEqual((t["score"], t["lives"]), (3, 1))
            self.assertIn(0, cues)  # shots
            self.assertIn(2, cues)  # kills
            self.assertEqual(t["caption"], "LEVEL:1 SCORE:3 LIFE:1")

            # 39 more frames, the clear cue at the 39th, then the wait holds until a key is down.
            clear_cue_at = None
            for n in range(1, 45):
                t = sim.tick()
                if 4 in t["cues"]:
                    clear_cue_at = n
            self.assertEqual(clear_cue_at, 39)
            self.assertEqual((t["clearCountdown"], t["level"]), (1, 1))
            sim.send("down z")
            t = sim.tick()
            sim.send("up z")
            self.assertEqual((t["level"], t["clearCountdown"], t["enemiesLeft"]), (2, 0, 3))
            t = sim.tick()
            self.assertEqual(t["caption"], "LEVEL:2 SCORE:3 LIFE:1")

            # Walk into enemies until both lives are gone.
            touches = 0
            for _ in range(2000):
                if t["gameOver"]:
                    break
                enemies = t["enemies"]
                p = t["player"]
                keys = set()
                if enemies:
                    e = min(enemies, key=lambda e: abs(e[2] - p["x"]) + abs(e[3] - p["y"]))
                    if e[2] > p["x"] + 6: keys.add("right")
                    if e[2] < p["x"] - 6: keys.add("left")
                    if e[3] > p["y"] + 6: keys.add("down")
                    if e[3] < p["y"] - 6: keys.add("up")
                pilot.hold(keys)
                t = sim.tick()
                touches += t["cues"].count(3)
            pilot.hold(set())
            self.assertEqual(t["gameOver"], 1)
            self.assertEqual(touches, 2)
            self.assertEqual(t["player"]["frame"], 3)
            self.assertEqual(t["hiScore"], t["score"])
            best = t["hiScore"]
            over_caption = "LEVEL:2 SCORE:%d HI-SCORE:%d" % (t["score"], t["score"])
            self.assertEqual(t["caption"], over_caption)

            # Space held through the countdown returns to the title on the 30th tick.
            sim.send("down space")
            ticks, countdown = 0, [t["gameOverCountdown"]]
            while t["playing"]:
                t = sim.tick()
                countdown.append(t["gameOverCountdown"])
                ticks += 1
                self.assertLess(ticks, 40)
            self.assertEqual(ticks, 30)
            self.assertEqual(countdown, list(range(30, -1, -1)))
            self.assertEqual((t["titles"], t["caption"]), (1, over_caption))
            # The title needs a fresh press: a held Space does not start again.
            t = sim.tick()
            self.assertEqual(t["playing"], 0)
            sim.send("up space")
            sim.send("down space")
            t = sim.tick()
            self.assertEqual((t["playing"], t["level"], t["score"]), (1, 1, 0))
            sim.send("down escape")
            self.assertEqual(sim.close(), 0)
            with open(os.path.join(cwd, "karv_s.dat"), "rb") as f:
                self.assertEqual(struct.unpack("<i", f.read()), (best,))


def png_pixels(path):
    """Decodes an 8-bit RGB PNG with filter 0 rows (as the simulator writes them)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, size = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    width, height = size
    rows = [raw[r * (width * 3 + 1) + 1:(r + 1) * (width * 3 + 1)] for r in range(height)]
    return size, lambda x, y: tuple(rows[y][x * 3:x * 3 + 3])


def as_rgb(pixel):
    """png_pixels' pixel as the window tests read one: 0xRRGGBB."""
    return lambda x, y: int.from_bytes(bytes(pixel(x, y)), "big")


class FramesTest(unittest.TestCase):
    def copy_game_files(self, cwd):
        files = os.environ.get("KARVOLD_GAME_FILES", "")
        if not os.path.exists(os.path.join(files, "karv.bmp")):
            self.skipTest("game files not built")
        for name in ("karv.bmp", "karv_t.bmp"):
            with open(os.path.join(files, name), "rb") as src, \
                    open(os.path.join(cwd, name), "wb") as dst:
                dst.write(src.read())

    def test_frames_are_written_for_every_tick(self):
        with tempfile.TemporaryDirectory() as cwd:
            self.copy_game_files(cwd)
            frames = os.path.join(cwd, "frames")
            code, t, err = run("tick\ndown space\ntick\ntick\n", cwd=cwd, args=["--frames", frames])
            self.assertEqual(code, 0, err)
            self.assertEqual(sorted(os.listdir(frames)),
                             ["tick-000001.png", "tick-000002.png", "tick-000003.png"])
            size, pixel = png_pixels(os.path.join(frames, "tick-000003.png"))
            self.assertEqual(size, (256, 256))
            # The first frame of a game: the shield disc, radius 46, centred on the player.
            self.assertEqual(t[2]["player"]["counter"], 21)
            for x, y in ((128, 128), (84, 128), (128, 171)):
                self.assertEqual(pixel(x, y), (255, 255, 255), (x, y))
            # The title frame is not the arena frame.
            _, title = png_pixels(os.path.join(frames, "tick-000001.png"))
            self.assertNotEqual([title(x, 128) for x in range(256)],
                                [pixel(x, 128) for x in range(256)])

    def test_strip_frames_are_the_window_at_scale_1(self):
        """--strip: each frame is the plain frame of its tick with the window's strip below it
        (the frame's grey row, then the caption and the state words, read against the font's
        source), and the trace is the same."""
        font = harness.Font(os.path.join(HERE, "..", "..", "assets", "src", "font.txt"))
        script = "tick\ndown space\ntick\nup space\ntick 2\n"
        header = "# karvold 1.1.0 recording\n# hiscore 5\n"
        title = "SPACE: PLAY  P: PAUSE  M: SOUND  F11: FULL"
        cases = [("plain", script, [], None),
                 ("strip", script, ["--strip"], [["KARVOLD", title], [STATUS_LEVEL_1, ""]]),
                 ("replay", header + script, ["--strip"], [None, [STATUS_LEVEL_1, "REPLAY"]])]
        with tempfile.TemporaryDirectory() as cwd:
            self.copy_game_files(cwd)
            traces, plain = [], None
            for name, text, args, lines in cases:
                frames = os.path.join(cwd, name)
                code, t, err = run(text, cwd=cwd, args=["--frames", frames, *args])
                self.assertEqual((code, err), (0, ""))
                traces.append(t)
                shots = [png_pixels(os.path.join(frames, "tick-%06d.png" % n)) for n in (1, 3)]
                if plain is None:
                    plain = [[[px(x, y) for x in range(256)] for y in range(256)]
                             for _, px in shots]
                    continue
                for k, ((width, height), px) in enumerate(shots):
                    with self.subTest(run=name, frame=k):
                        self.assertEqual((width, height), (256, 256 + 19))
                        self.assertEqual([[px(x, y) for x in range(256)] for y in range(256)],
                                         plain[k], "the arena is the plain frame")
                        self.assertEqual({px(x, 256) for x in range(256)}, {(0x50, 0x50, 0x50)})
                        self.assertLessEqual({px(x, y) for x in range(256)
                                              for y in range(257, height)},
                                             {(0, 0, 0), (0xC0, 0xC0, 0xC0)})
                        if lines[k] is not None:
                            read = harness.window_strip(font, (width, height, as_rgb(px)), 1)
                            self.assertEqual(read, lines[k])
            self.assertEqual(traces[0], traces[1], "--strip changes no trace line")

    def test_a_frame_that_cannot_be_written_ends_the_run_at_its_tick(self):
        # The frames are written on worker threads; the outcome must be that of writing them in
        # turn: the trace stops before the tick, the file is named, and nothing after it runs.
        script = "tick 2\ndown space\ntick 1\nup space\ntick 30\ntick 20\nhiscore 9\ndown escape\n"
        with tempfile.TemporaryDirectory() as cwd:
            self.copy_game_files(cwd)
            frames = os.path.join(cwd, "frames")
            os.makedirs(os.path.join(frames, "tick-000040.png"))  # a directory: cannot be written
            path = os.path.join(cwd, "script.txt")
            with open(path, "w") as f:
                f.write(script)
            for args, stdin in ((["--frames", frames, path], ""), (["--frames", frames], script)):
                code, t, err = run(stdin, cwd=cwd, args=args)
                self.assertEqual(code, 1)
                self.assertEqual(err, "karvold-sim: cannot write the frame %s/tick-000040.png: "
                                 "Is a directory\n" % frames)
                self.assertEqual([line["tick"] for line in t], list(range(1, 40)))
                self.assertFalse(os.path.exists(os.path.join(cwd, "karv_s.dat")))

    def test_frames_without_a_sprite_sheet_is_refused(self):
        with tempfile.TemporaryDirectory() as cwd:
            code, _, err = run("tick\n", cwd=cwd, args=["--frames", os.path.join(cwd, "f")])
            self.assertEqual(code, 2)
            self.assertIn("karv.bmp", err)


if __name__ == "__main__":
    unittest.main()
