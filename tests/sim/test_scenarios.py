"""Scenario tests: karvold-sim driven by short scripts, checked as a player would see the game."""
import os
import struct
import tempfile
import unittest
import zlib

from simdriver import LiveSim, run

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
        for args in (["--nope"], ["--frames"], ["/no/such/script"], ["a", "b"]):
            with self.subTest(args=args):
                code, _, err = run("tick\n", args=args)
                self.assertEqual(code, 2)
                self.assertTrue(err.startswith("karvold-sim: "), err)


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


class FramesTest(unittest.TestCase):
    def test_frames_are_written_for_every_tick(self):
        files = os.environ.get("KARVOLD_GAME_FILES", "")
        if not os.path.exists(os.path.join(files, "karv.bmp")):
            self.skipTest("game files not built")
        with tempfile.TemporaryDirectory() as cwd:
            for name in ("karv.bmp", "karv_t.bmp"):
                with open(os.path.join(files, name), "rb") as src, \
                        open(os.path.join(cwd, name), "wb") as dst:
                    dst.write(src.read())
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

    def test_frames_without_a_sprite_sheet_is_refused(self):
        with tempfile.TemporaryDirectory() as cwd:
            code, _, err = run("tick\n", cwd=cwd, args=["--frames", os.path.join(cwd, "f")])
            self.assertEqual(code, 2)
            self.assertIn("karv.bmp", err)


if __name__ == "__main__":
    unittest.main()
