#!/usr/bin/env bash
# Builds karvold and runs every test: installs the Debian packages it needs, builds a plain
# build and a sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer), runs all tests in
# the first (the window tests in a private Xvfb) and the unit tests and the soak in the second.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(cmake g++ make pkg-config libsdl2-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
          python3 xvfb xdotool x11-utils x11-apps imagemagick
          clang-format cppcheck
          desktop-file-utils appstream lintian dpkg-dev file man-db openbox)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The formatter and the static checker first: they need no build.
bash "$repo/scripts/check-style.sh"

jobs=$(nproc)
# The system python, whatever else is first on PATH.
python=/usr/bin/python3

cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKARVOLD_WERROR=ON \
  -DPython3_EXECUTABLE=$python
cmake --build "$repo/build" -j "$jobs"
ctest --test-dir "$repo/build" --output-on-failure -j "$jobs"

cmake -S "$repo" -B "$repo/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKARVOLD_SANITIZE=ON -DBUILD_TESTING=ON -DKARVOLD_WERROR=ON \
  -DKARVOLD_BENCHMARKS=OFF -DPython3_EXECUTABLE=$python
cmake --build "$repo/build-sanitize" -j "$jobs"
# The window and install tests run once, on the plain build: the package is made from it.
ctest --test-dir "$repo/build-sanitize" --output-on-failure -j "$jobs" -LE 'window|install'
