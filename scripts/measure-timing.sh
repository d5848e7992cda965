#!/usr/bin/env bash
# Measures window games side by side under one Xvfb: CPU per thread (from schedstat) and context
# switches on the title screen, in play and unfocused, and the period between presented frames
# in play (median, p99, max). The games take turns, run after run; the summary gives the median
# of the runs for each game and its ratio to the first.
#
# usage: scripts/measure-timing.sh [--runs N] [--play-seconds S] [--idle-seconds S] [--busy]
#                                  [GAME...] [-- GAME_OPTION...]
#   GAME        a karvold program (default: build/platform/karvold of this checkout)
#   --busy      also build this checkout with the frame wait as a busy poll (KARVOLD_BUSY_WAIT,
#               in build-busy/) and measure it beside the others
#   -- ...      options passed to every game, e.g. -- --scale 4
# Defaults: 3 runs, 20 s of play, 5 s on the title and unfocused (PLAY_SECONDS, IDLE_SECONDS).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb xdotool xwininfo python3 cmake; do
  command -v "$tool" >/dev/null || { echo "measure-timing: $tool is missing" >&2; exit 1; }
done
exec python3 - "$repo" "$@" <<'PY'
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

repo = sys.argv[1]
args = sys.argv[2:]
runs, play_s, idle_s, busy = 3, float(os.environ.get("PLAY_SECONDS", 20)), \
    float(os.environ.get("IDLE_SECONDS", 5)), False
games, game_options = [], []
while args:
    a = args.pop(0)
    if a == "--":
        game_options, args = args, []
    elif a in ("--runs", "--play-seconds", "--idle-seconds") and args:
        v = args.pop(0)
        if a == "--runs":
            runs = int(v)
        elif a == "--play-seconds":
            play_s = float(v)
        else:
            idle_s = float(v)
    elif a == "--busy":
        busy = True
    elif a.startswith("-"):
        sys.exit("measure-timing: unknown option %s (see the script's head)" % a)
    else:
        games.append(os.path.realpath(a))
if not games:
    games = [os.path.join(repo, "build", "platform", "karvold")]
if busy:
    build = os.path.join(repo, "build-busy")
    print("measure-timing: building the busy-wait game in %s" % build, file=sys.stderr)
    subprocess.run(["cmake", "-S", repo, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DBUILD_TESTING=OFF", "-DKARVOLD_BUSY_WAIT=ON"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j6", "--target", "karvold"], check=True,
                   stdout=subprocess.DEVNULL)
    games.append(os.path.join(build, "platform", "karvold"))
for g in games:
    if not os.access(g, os.X_OK):
        sys.exit("measure-timing: no game at %s (build it first)" % g)

# Every game plays with the same files: the first game's build, or the tests' throwaway ones.
sys.path.insert(0, os.path.join(repo, "tests", "window"))
import harness
files = os.path.join(os.path.dirname(os.path.dirname(games[0])), "game-files")
template = harness.make_workdir(files if os.path.isdir(files) else None)


def tasks(pid):
    """Per thread: name, CPU ns, switches (voluntary + involuntary)."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/comm" % (base, tid)) as f:
                name = f.read().strip()
            with open("%s/%s/schedstat" % (base, tid)) as f:
                ns = int(f.read().split()[0])
            switches = 0
            with open("%s/%s/status" % (base, tid)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except OSError:
            continue  # the thread ended meanwhile
        out[tid] = (name, ns, switches)
    return out


def phase(pid, seconds):
    """CPU share of one core (per cent) for the process and per thread name, and switches/s."""
    before, t0 = tasks(pid), time.monotonic()
    time.sleep(seconds)
    after, t1 = tasks(pid), time.monotonic()
    wall = (t1 - t0) * 1e9
    threads, total_ns, total_sw, main_sw = {}, 0, 0, 0
    for tid, (name, ns, sw) in after.items():
        _, ns0, sw0 = before.get(tid, (name, 0, 0))
        threads[name] = threads.get(name, 0) + 100.0 * (ns - ns0) / wall
        total_ns += ns - ns0
        total_sw += sw - sw0
        if int(tid) == pid:
            main_sw = sw - sw0
    return {"cpu": 100.0 * total_ns / wall, "threads": threads,
            "switches": total_sw / (wall / 1e9), "main_switches": main_sw / (wall / 1e9)}


def measure(game, display):
    work = tempfile.mkdtemp(prefix="karvold-timing-")
    for name in os.listdir(template):
        shutil.copy(os.path.join(template, name), work)
    # A full top-ten table of better games: the game lost in play asks for no initials, and the
    # game-over wait goes on ticking through the measured play, as in a game without the table.
    with open(os.path.join(work, "karv_top.txt"), "w") as f:
        f.write("karvold top-ten 1\n" + "999 9 ACE 2026-12-18 100 -\n" * 10 + "end\n")
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy",
               KARVOLD_FRAME_LOG=os.path.join(work, "frames.log"))
    proc = subprocess.Popen([game, "--no-config", *game_options] if "--no-config" in
                            subprocess.run([game, "--help"], capture_output=True,
                                           text=True).stdout else [game, *game_options],
                            cwd=work, env=env)
    try:
        window = None
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                                   env=env, capture_output=True, text=True).stdout.split()
            if found:
                window = found[0]
                break
            time.sleep(0.1)
        if window is None:
            sys.exit("measure-timing: the game window did not appear")
        time.sleep(1)
        title = phase(proc.pid, idle_s)
        subprocess.run(["xdotool", "key", "space"], env=env, check=True)
        time.sleep(0.5)
        play = phase(proc.pid, play_s)
        root = subprocess.run(["xwininfo", "-root"], env=env, capture_output=True,
                              text=True).stdout
        root_id = [l.split()[3] for l in root.splitlines() if "Window id:" in l][0]
        subprocess.run(["xdotool", "windowfocus", root_id], env=env, check=True)
        time.sleep(0.5)
        unfocused = phase(proc.pid, idle_s)
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=10)
    with open(os.path.join(work, "frames.log")) as f:
        words = f.read().split()
    shutil.rmtree(work, True)
    frequency = int(words[1])
    times = [int(t) for t in words[2:]]
    # The first present is the title's, the next the first frame's; then one a frame.
    periods = sorted((b - a) * 1000.0 / frequency for a, b in zip(times[2:], times[3:]))
    if not periods:
        sys.exit("measure-timing: no frames were logged")
    def quantile(q):
        return periods[min(len(periods) - 1, int(q * len(periods)))]
    median = quantile(0.5)
    return {"title": title, "play": play, "unfocused": unfocused, "frames": len(periods),
            "median": median, "p99": quantile(0.99), "max": periods[-1],
            "per_frame": play["switches"] * median / 1000.0,
            "main_per_frame": play["main_switches"] * median / 1000.0,
            "load": os.getloadavg()[0]}


def threads_text(threads):
    top = sorted(threads.items(), key=lambda kv: -kv[1])
    return " ".join("%s %.2f" % (n, c) for n, c in top if c >= 0.005) or "-"


work = tempfile.mkdtemp(prefix="karvold-xvfb-")
display_file = os.path.join(work, "display")
with open(display_file, "w") as fd:
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(fd.fileno()), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(fd.fileno(),),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    for _ in range(100):
        if os.path.getsize(display_file) > 0:
            break
        time.sleep(0.1)
    display = ":" + open(display_file).read().split()[0]
    results = {g: [] for g in games}
    print("options: %s; %d runs, %g s play, %g s title and unfocused"
          % (" ".join(game_options) or "none", runs, play_s, idle_s))
    for run in range(1, runs + 1):
        for i, g in enumerate(games):
            r = measure(g, display)
            results[g].append(r)
            print("run %d game %d: play %.2f%% of a core (%s), %.1f switches/frame (%.1f on the main "
                  "thread); title %.2f%%, "
                  "unfocused %.2f%% (%s); period over %d frames: median %.3f, p99 %.3f, max %.3f ms;"
                  " load %.1f" % (run, i + 1, r["play"]["cpu"], threads_text(r["play"]["threads"]),
                                  r["per_frame"], r["main_per_frame"], r["title"]["cpu"],
                                  r["unfocused"]["cpu"],
                                  threads_text(r["unfocused"]["threads"]), r["frames"], r["median"],
                                  r["p99"], r["max"], r["load"]), flush=True)
finally:
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(work, True)

print("\nmedian of %d runs (ratio to game 1 in brackets)" % runs)
keys = [("play CPU %", lambda r: r["play"]["cpu"]),
        ("main thread CPU %", lambda r: r["play"]["threads"].get("karvold", 0.0)),
        ("switches/frame", lambda r: r["per_frame"]),
        ("main switches/fr", lambda r: r["main_per_frame"]),
        ("title CPU %", lambda r: r["title"]["cpu"]),
        ("unfocused CPU %", lambda r: r["unfocused"]["cpu"]),
        ("period median ms", lambda r: r["median"]), ("period p99 ms", lambda r: r["p99"]),
        ("period max ms", lambda r: r["max"])]
first = {k: statistics.median(f(r) for r in results[games[0]]) for k, f in keys}
for i, g in enumerate(games):
    print("game %d: %s" % (i + 1, g))
    for k, f in keys:
        m = statistics.median(f(r) for r in results[g])
        ratio = " [%.2f]" % (m / first[k]) if i > 0 and first[k] else ""
        print("  %-17s %9.3f%s" % (k, m, ratio))
PY
