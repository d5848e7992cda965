"""A long simulator run: many levels, random keys, every trace line checked against invariants.

Run under the sanitizer build it doubles as a memory and undefined-behaviour check of the rules.
"""
import json
import random
import subprocess
import sys

from simdriver import SIM

KEYS = ["left", "right", "up", "down", "z", "enter", "space"]
LEVELS = [1, 2, 9, 10, 11, 12, 19, 20, 49, 50, 60, 131, 132, 141, 144, 470, 1000]


def make_script(seed, segments):
    rng = random.Random(seed)
    lines, held = [], set()
    for n in range(segments):
        lines.append("level %d" % (LEVELS[n] if n < len(LEVELS) else rng.randint(1, 200)))
        if rng.random() < 0.8:
            lines.append("lives %d" % rng.randint(0, 40))
        for _ in range(rng.randint(200, 1200)):
            key = rng.choice(KEYS)
            if key in held and rng.random() < 0.6:
                lines.append("up " + key)
                held.discard(key)
            elif rng.random() < 0.5:
                lines.append("down " + key)
                held.add(key)
            lines.append("tick %d" % rng.randint(1, 3))
    return "\n".join(lines) + "\n"


def check(trace, previous):
    tops = trace["tops"]
    assert -1 <= tops[0] <= 3 and -1 <= tops[1] <= 49 and -1 <= tops[2] <= 49, tops
    if previous:
        assert all(a >= b for a, b in zip(tops, previous["tops"])), "a top index went down"
    p = trace["player"]
    assert 0 <= p["x"] <= 232 and 0 <= p["y"] <= 232 and 0 <= p["counter"] <= 22, p
    assert p["frame"] in (0, 1, 2, 3)
    for e in trace["enemies"]:
        assert e[0] <= tops[1] and 0 <= e[1] <= 5 and 0 <= e[2] <= 232 and 0 <= e[3] <= 232, e
        assert e[6] >= 1 and e[8] in (0, 1), e
        if e[1] == 2:
            assert abs(e[4]) <= 15 and abs(e[5]) <= 15, e
    for s in trace["shots"]:
        assert s[0] <= tops[0] and 0 <= s[1] <= 248 and 0 <= s[2] <= 248 and s[5] in (0, 1, 2), s
    for b in trace["blasts"]:
        assert b[0] <= tops[2] and b[3] in (0, 1, 2, 3), b
    assert trace["enemiesLeft"] == len(trace["enemies"]), "enemiesLeft is not the live count"
    assert all(0 <= c <= 4 for c in trace["cues"])
    assert len(trace["caption"]) < 64 and trace["titles"] in (0, 1)


def main():
    script = make_script(seed=20261218, segments=80)
    done = subprocess.run([SIM], input=script, text=True, capture_output=True, timeout=1800)
    if done.returncode != 0:
        print(done.stderr)
        return 1
    previous, count, levels, overs = None, 0, set(), 0
    for line in done.stdout.splitlines():
        trace = json.loads(line)
        check(trace, previous)
        if trace["gameOver"] and not (previous and previous["gameOver"]):
            overs += 1
        levels.add(trace["level"])
        previous, count = trace, count + 1
    print("soak: %d ticks, %d levels seen, %d games over" % (count, len(levels), overs))
    assert count > 50000 and overs > 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
