#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's test prefix (made by scripts/wine_prefix.sh).
set -eu
. "$(dirname "$0")/wine_env.sh"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -d "$WINEPREFIX/drive_c" ] || "$here/wine_prefix.sh" >&2
exec wine "$@"
