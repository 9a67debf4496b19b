#!/usr/bin/env bash
# Runs a command with a virtual X display (Xvfb) and a running wineserver, both ended afterwards.
set -eu
. "$(dirname "$0")/wine_env.sh"
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
[ -d "$WINEPREFIX/drive_c" ] || "$here/wine_prefix.sh"
n=90
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# Ended however the command ends (also when it is interrupted or timed out).
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill $xvfb 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
export DISPLAY=:$n
wineserver -p >/dev/null 2>&1 || true
# Start the prefix's background services now, detached from our output: otherwise they inherit the
# first test program's output pipe and the test runner waits for them forever.
wine wineboot >/dev/null 2>&1 </dev/null || true
status=0
"$@" || status=$?
exit $status
