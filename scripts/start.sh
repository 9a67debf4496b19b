#!/usr/bin/env bash
# Builds Quillbay and starts it: under Wine on Linux (in a virtual display when none is set).
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh windows
if [ -n "${DISPLAY:-}" ]; then
  exec scripts/wine_run.sh build/windows/quillbay.exe "$@"
fi
echo "No DISPLAY set: starting Quillbay in a virtual display." >&2
exec scripts/with_display.sh scripts/wine_run.sh build/windows/quillbay.exe "$@"
