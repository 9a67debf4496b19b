#!/usr/bin/env bash
# Runs a command on an X display of its own (a fresh Xvfb), ended afterwards. For the test programs
# that need the keyboard focus: on a shared display, a window that another program activates takes
# the X input focus, and Wine then takes the foreground from the window that had it. QB_SCREEN_SIZE
# (WIDTHxHEIGHT) gives the screen another size than 1600 x 1200, for a window at a high DPI.
set -eu
ready=$(mktemp -u)
mkfifo "$ready"
# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 "${QB_SCREEN_SIZE:-1600x1200}x24" -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$ready"' EXIT
trap 'exit 130' INT TERM
read -r display <"$ready" || true
[ -n "$display" ] || { echo "own_display.sh: Xvfb did not start" >&2; exit 1; }
status=0
DISPLAY=:$display "$@" || status=$?
exit $status
