#!/usr/bin/env bash
# Builds the browser page into build-web/site/ (static files only: the page, its manifest and
# offline worker, and in a folder named after the build its script, the .js and .wasm, the game
# files and icons, each also gzipped) and serves it at http://127.0.0.1:8080/, compressed.
#   --port N         serve on port N instead
#   --build-only     build and exit
#   --out DIR        build into DIR instead of build-web (the tests build their own)
#   --game-files DIR take the game files from DIR instead of making them in a native build
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

port=8080
build_only=0
out="$repo/build-web"
game_files=""
usage() {
  echo "karvold: $1" >&2
  echo "usage: bash scripts/web.sh [--port N] [--build-only] [--out DIR] [--game-files DIR]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --port) [ $# -ge 2 ] || usage "--port needs a number"; port=$2; shift 2 ;;
    --build-only) build_only=1; shift ;;
    --out) [ $# -ge 2 ] || usage "--out needs a folder"; out=$2; shift 2 ;;
    --game-files) [ $# -ge 2 ] || usage "--game-files needs a folder"; game_files=$2; shift 2 ;;
    *) usage "unknown option '$1'" ;;
  esac
done
case "$port" in
  ''|*[!0-9]*) usage "--port takes a number from 1 to 65535" ;;
esac
[ "$port" -ge 1 ] && [ "$port" -le 65535 ] || usage "--port takes a number from 1 to 65535"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The toolchain and, for the game files, what a native build needs.
packages=(cmake g++ make pkg-config libsdl2-dev zlib1g-dev python3 emscripten)
bash "$repo/scripts/install-packages.sh" "${packages[@]}"

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
if [ -z "$game_files" ]; then
  cmake -S "$repo" -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$out/host" -j "$jobs" --target karvold_game_files
  game_files="$out/host/game-files"
fi

# Optimized emscripten links need node to find Debian's acorn.
export NODE_PATH=/usr/share/nodejs
# The status font comes from the same native build as the game files.
font_inc=$(cd "$game_files/.." && pwd)/generated/status_font.inc
[ -f "$font_inc" ] || usage "no status font beside the game files: $font_inc"
# Built for size (the first title frame waits for the .wasm; a tick costs about the same) with
# the small allocator: the page allocates its files and little else.
emcmake cmake -S "$repo" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  "-DCMAKE_CXX_FLAGS=-msimd128 -mbulk-memory" "-DCMAKE_CXX_FLAGS_RELEASE=-Os -DNDEBUG" \
  "-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-Os -sMALLOC=emmalloc" \
  "-DKARVOLD_FONT_INC=$font_inc" -DKARVOLD_WERROR=ON >/dev/null
cmake --build "$out/wasm" -j "$jobs" --target karvold_web

site="$out/site"
python3 "$repo/scripts/web-site.py" "$site" "$repo/platform/web" "$out/wasm/platform/web" "$game_files"
echo "karvold: the page is in $site"

if [ "$build_only" -eq 1 ]; then
  exit 0
fi
exec python3 "$repo/scripts/serve-web.py" --port "$port" "$site"
