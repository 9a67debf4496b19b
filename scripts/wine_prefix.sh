#!/usr/bin/env bash
# Creates the Wine prefix that the tests and the start command use: no Mono or Gecko prompts, and
# windows that need no window manager (otherwise every hide waits for one).
set -eu
. "$(dirname "$0")/wine_env.sh"
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wineserver -w || true
