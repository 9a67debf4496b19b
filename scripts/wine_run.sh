#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's test prefix (made by scripts/wine_prefix.sh).
set -eu
# Wine keeps its files under the home folder; a bare environment may not name it.
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
# File names outside ASCII need a UTF-8 locale for Wine to map them to the disk.
[ -n "${LC_ALL:-}${LANG:-}" ] || export LANG=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -d "$WINEPREFIX/drive_c" ] || "$here/wine_prefix.sh" >&2
exec wine "$@"
