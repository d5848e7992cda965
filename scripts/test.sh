#!/usr/bin/env bash
# Builds karvold and runs every test: installs the Debian packages it needs, builds a plain
# build and a sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer), runs all tests in
# the first (the window tests in a private Xvfb) and the unit tests and the soak in the second,
# then runs the fuzz targets briefly under clang.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(cmake g++ make pkg-config libsdl2-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
          python3 xvfb xdotool x11-utils x11-apps imagemagick
          clang-format cppcheck clang libclang-rt-14-dev
          desktop-file-utils appstream lintian dpkg-dev file man-db openbox
          emscripten chromium nodejs libglib2.0-bin flatpak-builder
          libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev postgresql wrk
          g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine wine64 zip util-linux)
# npm comes with some installs of node; Debian's own npm only where there is none.
command -v npm >/dev/null 2>&1 || packages+=(npm)
bash "$repo/scripts/install-packages.sh" "${packages[@]}"

# The browser tests' driver, from the lock file.
(cd "$repo/tests/web" && npm ci --no-audit --no-fund --silent)

# The formatter and the static checker first: they need no build.
bash "$repo/scripts/check-style.sh"

jobs=$(nproc)
# A private PostgreSQL cluster for the server tests (label server), stopped by its own data folder
# whatever way the script ends.
pg_scratch=$(mktemp -d)
chmod 755 "$pg_scratch"
trap 'bash "$repo/scripts/pg-cluster.sh" stop "$pg_scratch/cluster"; rm -rf "$pg_scratch"' EXIT
KARVOLD_TEST_PG=$(bash "$repo/scripts/pg-cluster.sh" start "$pg_scratch/cluster")
export KARVOLD_TEST_PG
# Every ctest run's tally, for the closing line.
passed=0
counted() {
  local log
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log"
  local total
  total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -1)
  passed=$((passed + ${total:-0}))
  rm -f "$log"
}
# The system python, whatever else is first on PATH.
python=/usr/bin/python3

cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKARVOLD_WERROR=ON \
  -DKARVOLD_SERVER=ON -DPython3_EXECUTABLE=$python
cmake --build "$repo/build" -j "$jobs"
counted --test-dir "$repo/build" --output-on-failure -j "$jobs"

# The Windows game, cross-built with mingw-w64 from the plain build's game files, and its tests
# under Wine in a private prefix and Xvfb.
windows_log=$(mktemp)
bash "$repo/scripts/windows.sh" --test --native "$repo/build" 2>&1 | tee "$windows_log"
windows_total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$windows_log" | tail -1)
passed=$((passed + ${windows_total:-0}))
rm -f "$windows_log"

cmake -S "$repo" -B "$repo/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKARVOLD_SANITIZE=ON -DBUILD_TESTING=ON -DKARVOLD_WERROR=ON \
  -DKARVOLD_BENCHMARKS=OFF -DKARVOLD_SERVER=ON -DPython3_EXECUTABLE=$python
cmake --build "$repo/build-sanitize" -j "$jobs"
# The window, install and browser tests run once, on the plain build: the package is made from it.
counted --test-dir "$repo/build-sanitize" --output-on-failure -j "$jobs" -LE 'window|install|web'

# The fuzz targets (the BMP reader, the cue loader, the recording reader, the controller file's
# caps and the server's submission path), about 30 seconds each from their seeds,
# with every allocation of 64 MB or more counted as a failure: no small file may cost that much.
# New inputs go to a scratch folder; the seeds in the repository stay as they are.
if command -v clang++ >/dev/null 2>&1; then
  cmake -S "$repo" -B "$repo/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKARVOLD_FUZZ=ON -DKARVOLD_SANITIZE=ON -DBUILD_TESTING=ON -DKARVOLD_BENCHMARKS=OFF -DKARVOLD_SERVER=ON \
    -DPython3_EXECUTABLE=$python
  cmake --build "$repo/build-fuzz" -j "$jobs" --target raster_fuzz_bitmap raster_fuzz_cue \
    raster_fuzz_recording raster_fuzz_controller server_fuzz_submit
  # Each target is ROOM/NAME: build-fuzz/tests/ROOM/ROOM_fuzz_NAME, seeds in tests/ROOM/corpus/NAME
  # (the server's: a request through the parser and a body through the replay).
  for target in raster/bitmap raster/cue raster/recording raster/controller server/submit; do
    room=${target%/*} name=${target#*/}
    scratch=$(mktemp -d)
    "$repo/build-fuzz/tests/$room/${room}_fuzz_$name" "$scratch" "$repo/tests/$room/corpus/$name" \
      -max_total_time=30 -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$scratch/" \
      2>"$scratch/log" || { tail -40 "$scratch/log"; echo "fuzz target $name failed"; exit 1; }
    grep -E 'number_of_executed_units|peak_rss' "$scratch/log" | sed "s/^/fuzz $name: /"
    rm -rf "$scratch"
  done
fi

# Reached only when every step passed (set -e stops at the first failure).
echo "karvold: $passed passed, 0 failed"
