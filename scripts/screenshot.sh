#!/usr/bin/env bash
# Makes docs/level-in-play.png, the README's picture: level 15 in play, drawn by the simulator
# with the built game files. Run after a build (scripts/test.sh or scripts/play.sh).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/game-files/karv.bmp "$build"/game-files/karv_t.bmp "$work"/
{
  echo "level 15"
  echo "tick 19"
  echo "down right"; echo "tick 1"; echo "up right"
  for _ in 1 2 3 4; do echo "down z"; echo "tick 1"; echo "up z"; echo "tick 1"; done
} > "$work/play.txt"
(cd "$work" && "$build/tools/sim/karvold-sim" --frames frames play.txt > /dev/null)
mkdir -p "$repo/docs"
cp "$work/frames/tick-000028.png" "$repo/docs/level-in-play.png"
echo "wrote docs/level-in-play.png"
