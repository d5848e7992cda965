#!/usr/bin/env bash
# Makes the README's window pictures: the window game under Xvfb (1280 x 800, a common
# handheld's screen) and openbox, a moment into level 1 with shots in flight: the default window
# (scale 2, its strip below the arena) and fullscreen (scale 3 in its frame, the strip in the
# left margin). Writes docs/window.png and docs/fullscreen.png. Needs xvfb, openbox, xdotool,
# x11-apps and imagemagick; run after a build (scripts/test.sh or scripts/play.sh); the build
# folder may be given.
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
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

mkdir -p "$repo/docs"
# shoot NAME [GAME_OPTION...]: a moment into level 1, two shots in flight, into docs/NAME.png.
shoot() {
  local name=$1
  shift
  (cd "$work" && SDL_AUDIODRIVER=dummy exec "$build/platform/karvold" "$@") &
  local game=$!
  pids+=("$game")
  local window=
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
  xwd -id "$window" -silent | convert xwd:- "$repo/docs/$name.png"
  kill "$game"
  wait "$game" 2>/dev/null || true
  echo "wrote docs/$name.png"
}
shoot window
shoot fullscreen --fullscreen
