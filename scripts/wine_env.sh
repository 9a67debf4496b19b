# The environment every Wine run of the project starts from; sourced by the scripts that run Wine.
# Wine keeps its files under the home folder; a bare environment may not name it.
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
# File names outside ASCII need a UTF-8 locale for Wine to map them to the disk.
[ -n "${LC_ALL:-}${LANG:-}" ] || export LANG=C.UTF-8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wine-prefix}
