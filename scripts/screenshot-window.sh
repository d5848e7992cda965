#!/usr/bin/env bash
# Makes the README's fullscreen picture: the window game under Xvfb (1920 x 1080) and openbox,
# in fullscreen (scale 4) with the status line below the arena, a moment into level 1 with shots in
# flight. Writes docs/fullscreen.png. Needs xvfb, openbox, xdotool, x11-apps and imagemagick;
# run after a build (scripts/test.sh or scripts/play.sh); the build folder may be given.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath "${1:-$repo/build}")
for tool in Xvfb openbox xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "screenshot-window: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build"/game-files/*.bmp "$build"/game-files/*.wav "$work"/

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

(cd "$work" && SDL_AUDIODRIVER=dummy exec "$build/platform/karvold" --fullscreen) &
game=$!
pids+=("$game")
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot-window: the game window did not appear" >&2; exit 1; }
sleep 1
xdotool key space
sleep 1.2
xdotool key z; sleep 0.15; xdotool key z
sleep 0.1
mkdir -p "$repo/docs"
xwd -id "$window" -silent | convert xwd:- "$repo/docs/fullscreen.png"
echo "wrote docs/fullscreen.png"
