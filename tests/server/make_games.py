"""Plays games with a small bot through karvold-sim and writes them as recordings.

    python3 make_games.py SIM OUT_DIR [--seeds 1-8] [--hiscore V] [--speed P] [--max-ticks N]

Each seed is one game (or, with --until-ticks, games one after another): the bot starts it with Space, steers away from the nearest enemy when it
is close and lines up with it to fire otherwise, and the game's own over screen ends it; a short
wait later it closes with Escape, as the window's close is written. The recordings are the
fixtures of the server tests and the games of the load tool.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

DODGE = int(os.environ.get("DODGE", "90"))
KEYS = ("left", "right", "up", "down")


class Bot:
    def __init__(self, sim, cwd, hiscore):
        self.process = subprocess.Popen([os.path.abspath(sim)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, cwd=cwd)
        self.lines = []
        self.pending = 0
        self.ticks = 0
        self.held = set()
        self.state = None
        if hiscore:
            self.send("hiscore %d" % hiscore, record=False)

    def send(self, line, record=True):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        if record:
            self.lines.append(line)

    def key(self, word, down):
        if down == (word in self.held):
            return
        self.flush_ticks()
        self.send("%s %s" % ("down" if down else "up", word))
        (self.held.add if down else self.held.discard)(word)

    def tick(self):
        self.process.stdin.write("tick\n")
        self.process.stdin.flush()
        self.state = json.loads(self.process.stdout.readline())
        self.pending += 1
        self.ticks += 1
        return self.state

    def flush_ticks(self):
        if self.pending:
            self.lines.append("tick %d" % self.pending if self.pending > 1 else "tick")
            self.pending = 0

    def close(self):
        self.flush_ticks()
        self.lines.append("down escape")
        self.process.stdin.close()
        self.process.wait(timeout=30)


def steer(bot, rng):
    """One decision from the last trace line: the keys to hold and whether to fire."""
    s = bot.state
    px, py = s["player"]["x"] + 12, s["player"]["y"] + 12
    best = None
    for e in s["enemies"]:
        ex, ey = e[2] + 12, e[3] + 12
        d = abs(ex - px) + abs(ey - py)
        if best is None or d < best[0]:
            best = (d, ex - px, ey - py)
    want = set()
    fire = False
    if best is not None:
        d, dx, dy = best
        if d < DODGE:
            if dx != 0:
                want.add("left" if dx > 0 else "right")
            if dy != 0:
                want.add("up" if dy > 0 else "down")
        elif abs(dx) < abs(dy):
            if abs(dx) > 6:
                want.add("right" if dx > 0 else "left")
            else:
                want.add("down" if dy > 0 else "up")
                fire = True
        else:
            if abs(dy) > 6:
                want.add("down" if dy > 0 else "up")
            else:
                want.add("right" if dx > 0 else "left")
                fire = True
    if rng.random() < 0.15:
        want = {rng.choice(KEYS)}
    return want, fire or rng.random() < 0.1


def play(sim, seed, hiscore, speed, max_ticks, version, until_ticks=0):
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as scratch:
        bot = Bot(sim, scratch, hiscore)
        bot.tick()
        bot.key("space", True)
        bot.tick()
        bot.key("space", False)
        over_at = None
        while bot.ticks < max_ticks:
            s = bot.state
            if s["gameOver"]:
                if over_at is None:
                    over_at = bot.ticks
                    for word in list(bot.held):
                        bot.key(word, False)
                if bot.ticks - over_at >= 20:
                    if bot.ticks >= until_ticks:
                        break
                    # Another game in the same recording: Space held leaves the over screen,
                    # a fresh press on the title starts the next game.
                    bot.key("space", True)
                    while bot.tick()["playing"]:
                        pass
                    bot.key("space", False)
                    bot.tick()
                    bot.key("space", True)
                    bot.tick()
                    bot.key("space", False)
                    over_at = None
                    continue
                bot.tick()
                continue
            if s["clearCountdown"] or not s["enemies"]:
                bot.key("z", not ("z" in bot.held))
                bot.tick()
                continue
            want, fire = steer(bot, rng)
            for word in KEYS:
                bot.key(word, word in want)
            if fire:
                bot.key("z", True)
            for _ in range(3):
                bot.tick()
                if "z" in bot.held:
                    bot.key("z", False)
        ended = bot.state["gameOver"] == 1
        score, level = bot.state["score"], bot.state["level"]
        bot.close()
    header = ["# karvold %s recording" % version, "# hiscore %d" % hiscore, "# speed %d" % speed,
              "# rules 1",
              "# a game of the test bot, seed %d" % seed]
    return "\n".join(header + bot.lines) + "\n", ended, score, level, bot.ticks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sim")
    parser.add_argument("out")
    parser.add_argument("--seeds", default="1-8")
    parser.add_argument("--hiscore", type=int, default=0)
    parser.add_argument("--speed", type=int, default=100)
    parser.add_argument("--max-ticks", type=int, default=20000)
    parser.add_argument("--version", default="1.2.0")
    parser.add_argument("--until-ticks", type=int, default=0,
                        help="play game after game in one recording until this many ticks")
    args = parser.parse_args()
    first, _, last = args.seeds.partition("-")
    os.makedirs(args.out, exist_ok=True)
    for seed in range(int(first), int(last or first) + 1):
        text, ended, score, level, ticks = play(args.sim, seed, args.hiscore, args.speed,
                                                args.max_ticks, args.version, args.until_ticks)
        name = os.path.join(args.out, "bot-%d.rec" % seed)
        with open(name, "w") as out:
            out.write(text)
        print("%s: score %d level %d ticks %d ended %s" % (name, score, level, ticks,
                                                           "yes" if ended else "no"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
