#!/usr/bin/env bash
# Copies the screenshots the build makes (build/screenshots: the scenes of dist/screenshots/,
# drawn by the rules and the strip drawing at store size) into docs/screenshots, where the README
# shows them and from where a release publishes them (KARVOLD_SCREENSHOT_URL). Run after a build
# (scripts/test.sh or scripts/play.sh); the build folder may be given.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
cmake --build "$build" --target karvold_screenshots >/dev/null
mkdir -p "$repo/docs/screenshots"
rm -f "$repo"/docs/screenshots/*.png
cp "$build"/screenshots/*.png "$repo/docs/screenshots/"
echo "wrote docs/screenshots: $(cd "$repo/docs/screenshots" && echo *.png)"
