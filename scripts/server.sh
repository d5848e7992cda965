#!/usr/bin/env bash
# The world table's command: installs what the server needs, builds karvold-server and the
# browser page, and serves both at http://127.0.0.1:8700/ (the table at /, the game at
# /index.html), keeping the table in build/server-data/karvold-server.db (SQLite).
#   --listen HOST:PORT  listen there instead
#   --data DIR          keep the table in DIR instead
#   --no-page           serve the table only (no emscripten needed)
# Any other option goes to karvold-server (see its --help).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

listen=127.0.0.1:8700
data="$repo/build/server-data"
page=1
rest=()
usage() {
  echo "karvold: $1" >&2
  echo "usage: bash scripts/server.sh [--listen HOST:PORT] [--data DIR] [--no-page] [SERVER OPTIONS]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --listen) [ $# -ge 2 ] || usage "--listen needs HOST:PORT"; listen=$2; shift 2 ;;
    --data) [ $# -ge 2 ] || usage "--data needs a folder"; data=$2; shift 2 ;;
    --no-page) page=0; shift ;;
    *) rest+=("$1"); shift ;;
  esac
done

bash "$repo/scripts/install-packages.sh" cmake g++ make pkg-config libsdl2-dev zlib1g-dev \
  libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev

cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKARVOLD_SERVER=ON >/dev/null
cmake --build "$repo/build" -j"$(nproc)" --target karvold-server karvold_game_files

site=()
if [ "$page" -eq 1 ]; then
  bash "$repo/scripts/web.sh" --build-only --game-files "$repo/build/game-files"
  site=(--site "$repo/build-web/site")
fi

mkdir -p "$data"
echo "karvold: the world table at http://$listen/ (Ctrl+C stops it)" >&2
exec "$repo/build/server/karvold-server" --listen "$listen" --data "$data" "${site[@]}" "${rest[@]}"
