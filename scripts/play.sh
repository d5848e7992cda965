#!/usr/bin/env bash
# The run command: installs what the build needs, builds, puts the game files in the player's data
# folder and starts the game there, where its high score lives across rebuilds and checkouts.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

packages=(cmake g++ make libsdl2-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then apt=(apt-get); else apt=(sudo apt-get); fi
  "${apt[@]}" update
  "${apt[@]}" install -y "${missing[@]}"
fi

cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$repo/build" -j"$(nproc)" --target karvold

data_home=${XDG_DATA_HOME:-}
case "$data_home" in /*) ;; *) data_home=$HOME/.local/share ;; esac  # relative means unset
data=$data_home/karvold
mkdir -p "$data"
for file in "$repo"/build/game-files/*; do
  # The high score is the player's: never replaced by a build.
  [ "$(basename "$file")" = karv_s.dat ] || cp -f "$file" "$data/"
done
if [ -f "$repo/build/game-files/karvold.png" ]; then
  mkdir -p "$data_home/icons/hicolor/32x32/apps" "$data_home/applications"
  cp -f "$repo/build/game-files/karvold.png" "$data_home/icons/hicolor/32x32/apps/karvold.png"
  cat > "$data_home/applications/karvold.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=karvold
Comment=Arcade shooter in one 256 x 256 arena
Icon=karvold
Exec="$repo/scripts/play.sh"
Terminal=false
Categories=Game;ArcadeGame;
DESKTOP
fi

status=0
(cd "$data" && exec "$repo/build/platform/karvold") || status=$?
if [ "$status" -eq 1 ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "karvold: no display (DISPLAY and WAYLAND_DISPLAY are unset): start it from a desktop session" >&2
  elif [ ! -f "$data/karv.bmp" ]; then
    echo "karvold: the sprite sheet $data/karv.bmp is missing: the asset build did not make it" >&2
  else
    echo "karvold: could not open a window on display ${DISPLAY:-$WAYLAND_DISPLAY} or read $data/karv.bmp" >&2
  fi
fi
exit "$status"
