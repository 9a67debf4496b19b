#!/usr/bin/env bash
# Creates the Wine prefix that the tests and the start command use: no Mono or Gecko prompts, and
# windows that need no window manager (otherwise every hide waits for one).
set -eu
# Wine keeps its files under the home folder; a bare environment may not name it.
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
# File names outside ASCII need a UTF-8 locale for Wine to map them to the disk.
[ -n "${LC_ALL:-}${LANG:-}" ] || export LANG=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wineserver -w || true
