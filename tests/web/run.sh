#!/usr/bin/env bash
# The browser page's tests: builds the page from this build's game files into the build tree and
# runs page_test.mjs in headless Chromium. Exits 77 (skipped) only where emscripten, node or
# Chromium is not installed.
# usage: run.sh BUILD_DIR KARVOLD_SIM GAME_FILES_DIR
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1 sim=$2 game_files=$3
for tool in em++ node; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -x /usr/bin/chromium ] || { echo "skipped: /usr/bin/chromium is not installed"; exit 77; }
if [ ! -d "$repo/tests/web/node_modules/playwright-core" ]; then
  (cd "$repo/tests/web" && npm ci --no-audit --no-fund)
fi
bash "$repo/scripts/web.sh" --build-only --out "$build/web" --game-files "$game_files" >"$build/web-build.log" 2>&1 ||
  { tail -30 "$build/web-build.log"; echo "the page did not build"; exit 1; }
status=0
node "$repo/tests/web/page_test.mjs" "$build/web/site" "$sim" "$game_files" || status=1
node "$repo/tests/web/site_test.mjs" "$build/web/site" || status=1
node "$repo/tests/web/page_shell_test.mjs" "$build/web/site" || status=1
exit $status
