#!/usr/bin/env bash
# Measures the window game under Xvfb: CPU use on the title screen, in play and while the window
# has no focus, and the period between presented frames during play.
# usage: scripts/measure-timing.sh [GAME [GAME_FILES_DIR]]   (defaults: the build/ of this repo)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
game=$(realpath "${1:-$repo/build/platform/karvold}")
files=${2:-$(dirname "$(dirname "$game")")/game-files}
play_seconds=${PLAY_SECONDS:-10}
idle_seconds=${IDLE_SECONDS:-5}
for tool in Xvfb xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "measure-timing: $tool is missing" >&2; exit 1; }
done
[ -x "$game" ] || { echo "measure-timing: no game at $game (build it first)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The built game files, or the tests' throwaway ones.
python3 - "$repo/tests/window" "$files" "$work" <<'PY'
import os, shutil, sys
sys.path.insert(0, sys.argv[1])
import harness
made = harness.make_workdir(sys.argv[2] if os.path.isdir(sys.argv[2]) else None)
for name in os.listdir(made):
    shutil.copy(os.path.join(made, name), sys.argv[3])
shutil.rmtree(made)
PY

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

(cd "$work" && SDL_AUDIODRIVER=dummy KARVOLD_FRAME_LOG="$work/frames.log" exec "$game") &
game_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "measure-timing: the game window did not appear" >&2; exit 1; }

clk_tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
# Prints the share of one core the game used over $1 seconds, in per cent.
cpu_share() {
  local before after
  before=$(cpu_ticks)
  sleep "$1"
  after=$(cpu_ticks)
  awk -v t=$((after - before)) -v hz="$clk_tck" -v s="$1" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

sleep 1
title=$(cpu_share "$idle_seconds")
xdotool key space
sleep 0.5
play=$(cpu_share "$play_seconds")
xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
sleep 0.5
inactive=$(cpu_share "$idle_seconds")
kill -TERM "$game_pid" 2>/dev/null || true
wait "$game_pid" || true
game_pid=

echo "CPU, per cent of one core: title screen $title, in play $play, inactive $inactive"
# Periods between presents in play: the first present is the title's, the next the first frame's.
python3 - "$work/frames.log" <<'PY'
import sys
lines = open(sys.argv[1]).read().split()
frequency = int(lines[1])
times = [int(t) for t in lines[2:]]
periods = sorted((b - a) * 1000.0 / frequency for a, b in zip(times[2:], times[3:]))
if not periods:
    sys.exit("measure-timing: no frames were logged")
def quantile(q):
    return periods[min(len(periods) - 1, int(q * len(periods)))]
print("frame period over %d frames: median %.3f ms, p99 %.3f ms, min %.3f ms, max %.3f ms"
      % (len(periods), quantile(0.5), quantile(0.99), periods[0], periods[-1]))
PY
