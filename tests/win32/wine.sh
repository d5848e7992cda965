#!/bin/sh
# Runs a Windows program under Wine in the tests' private prefix, which scripts/windows.sh
# --test makes (KARVOLD_WINE_BASE: the folder holding it), from the program's own folder. As
# root (CI) it runs as nobody, so that permissions bind as they would for a player (root may
# write into any folder): a program in a folder nobody owns runs there, any other from a copy
# in a folder of nobody's, so that a build folder nobody cannot read does not matter. Its
# output goes through a file: a helper process Wine starts keeps what it inherits open, and
# ctest waits for every holder of its pipe.
# usage: wine.sh PROGRAM.exe [ARGUMENT]...
set -eu
if ! command -v wine >/dev/null 2>&1; then
  echo "wine.sh: skipped, wine is not installed" >&2
  exit 77
fi
base=${KARVOLD_WINE_BASE:?"wine.sh: KARVOLD_WINE_BASE is unset; run the tests through scripts/windows.sh --test"}
export WINEPREFIX="$base/prefix" WINEDEBUG=-all HOME="$base/home"
# No Mono or Gecko prompts, no sound drivers' messages, no pad driver's polling.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d;winebus.sys=d"
program=$1
shift
folder=$(cd "$(dirname "$program")" && pwd)
name=$(basename "$program")
run=$(mktemp -d "$base/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
as=""
if [ "$(id -u)" -eq 0 ]; then
  as="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
  if [ "$(stat -c %u "$folder")" != "$(id -u nobody)" ]; then
    cp "$program" "$run/"
    folder=$run
  fi
  chown -R nobody "$run"
fi
cd "$folder"
status=0
$as wine "./$name" "$@" </dev/null >"$run/output" 2>&1 || status=$?
cat "$run/output"
exit $status
