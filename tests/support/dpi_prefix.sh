#!/usr/bin/env bash
# Runs a command in a Wine prefix of its own whose screen has the given DPI, with a wineserver of
# its own. Wine takes the DPI from HKCU\Control Panel\Desktop\LogPixels when a process starts, for
# every process of the prefix: the shared test prefix stays at 96 DPI for the tests beside it.
# The prefix is made once (under a lock) and kept.
# Usage: dpi_prefix.sh DPI PREFIX_FOLDER COMMAND...
set -eu
dpi=$1 prefix=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.logpixels-$dpi" ]; then
    rm -rf "$prefix"
    "$root/scripts/wine_prefix.sh"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
      >/dev/null 2>&1
    wineserver -w || true
    touch "$prefix/.logpixels-$dpi"
  fi
) 9>"$prefix.lock"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
trap 'exit 130' INT TERM
# The prefix's background services start now, detached from our output (as in
# scripts/with_display.sh): otherwise the test runner waits for them.
wineserver -p >/dev/null 2>&1 || true
wine wineboot >/dev/null 2>&1 </dev/null || true
status=0
"$@" || status=$?
exit $status
