#!/usr/bin/env bash
# The browser page's budgets (about a minute): builds the page and measures it in headless
# Chromium: the whole page's gzip size, the first title frame, a tick's median cost and the pace.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$repo/scripts/web.sh" --build-only "$@" >/dev/null
[ -d "$repo/tests/web/node_modules/playwright-core" ] || (cd "$repo/tests/web" && npm ci --no-audit --no-fund --silent)
out="$repo/build-web"
for ((i = 1; i <= $#; i++)); do [ "${!i}" = "--out" ] && { j=$((i + 1)); out=${!j}; }; done
node "$repo/tests/web/measure.mjs" "$out/site"
