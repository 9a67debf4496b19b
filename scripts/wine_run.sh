#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's test prefix (made by scripts/wine_prefix.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -d "$WINEPREFIX/drive_c" ] || "$here/wine_prefix.sh" >&2
exec wine "$@"
