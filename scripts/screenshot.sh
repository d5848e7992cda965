#!/usr/bin/env bash
# Makes the README's pictures with the simulator and the built game files: docs/title.png (the
# first tick, the title picture) and docs/level-in-play.png (level 15 with shots and a blast).
# Run after a build (scripts/test.sh or scripts/play.sh); the build folder may be given.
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
(cd "$work" && echo tick | "$build/tools/sim/karvold-sim" --frames title - > /dev/null)
cp "$work/title/tick-000001.png" "$repo/docs/title.png"
echo "wrote docs/title.png and docs/level-in-play.png"
