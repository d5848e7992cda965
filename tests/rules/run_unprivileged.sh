#!/bin/sh
# Runs the given tests of a test program as an unprivileged user, so that the permission cases
# (a read-only file, an unwritable folder, a file that may not be read) bind: root may read and
# write anything, and CI runs as root. As root the program is copied into a scratch folder that
# user owns and run there through setpriv; as anyone else it runs as it is. A skipped case fails
# the run, since here it must count.
# usage: run_unprivileged.sh PROGRAM GTEST_FILTER
set -eu
program=$1
filter=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if [ "$(id -u)" -eq 0 ]; then
  scratch=$(mktemp -d /tmp/karvold-unprivileged-XXXXXX)
  trap 'rm -f "$log"; rm -rf "$scratch"' EXIT
  cp "$program" "$scratch/tests"
  chown -R nobody "$scratch"
  chmod 0755 "$scratch" "$scratch/tests"
  (cd "$scratch" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
     ./tests --gtest_filter="$filter") >"$log" 2>&1 || { cat "$log"; exit 1; }
else
  "$program" --gtest_filter="$filter" >"$log" 2>&1 || { cat "$log"; exit 1; }
fi
cat "$log"
if grep -q '^\[  SKIPPED \]' "$log"; then
  echo "a permission case was skipped: it must run" >&2
  exit 1
fi
grep -q '^\[  PASSED  \] [1-9]' "$log"
