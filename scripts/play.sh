#!/usr/bin/env bash
# The run command: installs what the build needs, builds, and starts the game on its build
# tree's files. The high score lives in the player's data folder, where the installed game
# keeps it too, so it carries over across rebuilds, checkouts and an install.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# zlib1g-dev: the configure step also sets up the simulator, whose frames zlib compresses.
packages=(cmake g++ make libsdl2-dev zlib1g-dev)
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

cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$repo/build" -j"$(nproc)" --target karvold
files=$repo/build/game-files

data_home=${XDG_DATA_HOME:-}
case "$data_home" in /*) ;; *) data_home=$HOME/.local/share ;; esac  # relative means unset
# Earlier versions of this script copied the game files into the data folder and wrote a
# desktop entry that ran this script from its checkout; that entry would hide an installed
# game's own. Take away what is plainly theirs: the entry as they wrote it, and copies
# identical to this build's files. The high score stays.
old_entry=$data_home/applications/karvold.desktop
if [ -f "$old_entry" ] &&
   grep -qx 'Exec=".*/scripts/play\.sh"' "$old_entry" &&
   grep -qx 'Comment=Arcade shooter in one 256 x 256 arena' "$old_entry" &&
   [ "$(wc -l < "$old_entry")" -eq 8 ]; then
  rm -f "$old_entry"
  cmp -s "$files/karvold.png" "$data_home/icons/hicolor/32x32/apps/karvold.png" &&
    rm -f "$data_home/icons/hicolor/32x32/apps/karvold.png"
  echo "karvold: removed the desktop entry an earlier play.sh wrote ($old_entry)" >&2
fi
for file in "$files"/*; do
  copy=$data_home/karvold/$(basename "$file")
  [ "$(basename "$file")" != karv_s.dat ] && cmp -s "$file" "$copy" && rm -f "$copy"
done

# The game says itself why a start failed (no display, a missing sheet, ...).
exec "$repo/build/platform/karvold" --data "$files" "$@"
