#!/usr/bin/env bash
# Builds the Windows game with mingw-w64 into build-win32/ and packs it for players:
# build-win32/karvold-VERSION-windows-x86_64.zip (karvold.exe, its data folder, a README for
# Windows and the licence).
#   --test            also run its tests under Wine, in a private prefix inside a private Xvfb
#   --measure         also measure the budgets (scripts/measure-windows.py) under Wine there
#   --out DIR         build into DIR instead of build-win32
#   --native DIR      take the game files and the simulator from the native build in DIR
#                     instead of making them in DIR/host
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

run_tests=0
measure=0
out="$repo/build-win32"
native=""
usage() {
  echo "karvold: $1" >&2
  echo "usage: bash scripts/windows.sh [--test] [--measure] [--out DIR] [--native DIR]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --test) run_tests=1; shift ;;
    --measure) measure=1; shift ;;
    --out) [ $# -ge 2 ] || usage "--out needs a folder"; out=$2; shift 2 ;;
    --native) [ $# -ge 2 ] || usage "--native needs a build folder"; native=$2; shift 2 ;;
    *) usage "unknown option '$1'" ;;
  esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The cross compilers and Windows' headers and libraries; for the game files, what a native
# build needs; for the tests, Wine, a private X server and its tools.
packages=(cmake g++ make pkg-config libsdl2-dev zlib1g-dev python3 zip
          g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
if [ "$run_tests" -eq 1 ] || [ "$measure" -eq 1 ]; then
  packages+=(googletest wine wine64 xvfb xdotool x11-apps util-linux)
fi
bash "$repo/scripts/install-packages.sh" "${packages[@]}"

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
if [ -z "$native" ]; then
  native="$out/host"
  cmake -S "$repo" -B "$native" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
  cmake --build "$native" -j "$jobs" --target karvold_game_files karvold-sim
fi
native=$(cd "$native" && pwd)
game_files="$native/game-files"
[ -f "$game_files/karv.bmp" ] || usage "no game files in $game_files"

build="$out/windows"
testing=OFF
[ "$run_tests" -eq 1 ] && testing=ON
cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$testing -DKARVOLD_WERROR=ON \
  -DKARVOLD_GAME_FILES="$game_files" -DKARVOLD_SIM="$native/tools/sim/karvold-sim" \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$build" -j "$jobs"

# The zip: the program stripped, its files beside it in data/, the README and the licence with
# Windows line ends. No portable.txt: the README says how to make the game portable.
version=$(sed -n 's/^project(karvold VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
name="karvold-$version-windows-x86_64"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/data"
x86_64-w64-mingw32-strip -o "$stage/karvold.exe" "$build/platform/win32/karvold.exe"
for f in karv.bmp karv_t.bmp missile.wav hit.wav kill.wav ouch.wav win.wav karv_demo.rec; do
  cp "$game_files/$f" "$stage/data/"
done
sed "s/@VERSION@/$version/" "$repo/platform/win32/README-windows.txt" | sed 's/$/\r/' >"$stage/README.txt"
sed 's/$/\r/' "$repo/LICENSE" >"$stage/LICENSE.txt"
touch -d "@$(git -C "$repo" log -1 --format=%ct 2>/dev/null || echo 0)" "$stage" "$stage"/* "$stage"/data/* 2>/dev/null || true
(cd "$out" && zip -q -9 -X -r "$name.zip" "$name")
echo "karvold: $out/$name.zip ($(stat -c %s "$out/$name.zip") bytes; karvold.exe $(stat -c %s "$stage/karvold.exe") bytes)"

[ "$run_tests" -eq 1 ] || [ "$measure" -eq 1 ] || exit 0

# The tests: one Xvfb and one Wine prefix for the whole run, made before ctest and taken down
# after it, whatever happens. As root (CI) Wine runs as nobody (tests/win32/wine.sh).
base=$(mktemp -d /tmp/karvold-wine-XXXXXX)
xvfb_pid=""
as_player=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$base"
  as_player=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
wine_env=(env WINEPREFIX="$base/prefix" HOME="$base/home" WINEDEBUG=-all
          WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d;winebus.sys=d")
teardown() {
  "${as_player[@]}" "${wine_env[@]}" wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$base"
}
trap teardown EXIT
# Interrupted, the set-up still comes down: the exit runs the trap above.
trap 'exit 130' INT TERM HUP
exec 3>"$base/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$base/display" ] && break; sleep 0.1; done
[ -s "$base/display" ] || { echo "karvold: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$base/display")"
mkdir -p "$base/home"
[ "$(id -u)" -ne 0 ] || chown nobody "$base/home"
# The prefix: no window manager here, so Wine's own frames (Managed=N, which also spares 2 s at
# every close); a crash ends the program with its code instead of opening the debugger.
player_wine() { "${as_player[@]}" "${wine_env[@]}" "$@" </dev/null >/dev/null 2>&1; }
# The server first, kept up for the whole run, then the prefix with the services it starts: all
# with their output away from ctest's pipes (ctest waits for every process holding its pipe, and
# a service a test started would hold it for ever), so that no test starts one or waits for a
# cold start.
mkdir -p "$base/prefix"
[ "$(id -u)" -ne 0 ] || chown nobody "$base/prefix"
player_wine wineserver -p
player_wine wine wineboot -i
player_wine wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
player_wine wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f
player_wine wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
export KARVOLD_WINE_BASE="$base"
if [ "$run_tests" -eq 1 ]; then
  # KARVOLD_WINDOWS_TESTS: a ctest -R pattern, to run some of the tests only.
  ctest --test-dir "$build" -L win32 --output-on-failure ${KARVOLD_WINDOWS_TESTS:+-R "$KARVOLD_WINDOWS_TESTS"}
fi
if [ "$measure" -eq 1 ]; then
  /usr/bin/python3 "$repo/scripts/measure-windows.py" "$stage" "$out/$name.zip" "$game_files"
fi
