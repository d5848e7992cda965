#!/usr/bin/env bash
# The house checks that need no build: every C++ file follows .clang-format, and the static
# checker (cppcheck) finds nothing. Run by scripts/test.sh; exits non-zero on the first finding.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

mapfile -t sources < <(find game input storage draw shell platform tools server tests \
  -name '*.cpp' -o -name '*.h' | sort)

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

echo "cppcheck: game input storage draw shell platform tools server"
# Warnings, performance and portability findings fail the run; style remarks do not.
# The generated includes (icon, font) are the asset build's, not the checker's.
cppcheck --std=c++17 --enable=warning,performance,portability --error-exitcode=1 \
  --inline-suppr --quiet -I . game input storage draw shell platform tools server
