#!/usr/bin/env bash
# Builds both targets and runs every test: the native unit tests under sanitizers and the fuzz
# corpus, then the Windows unit, program and GUI tests under Wine in a virtual display.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh native windows
ctest --test-dir build/native --output-on-failure -j "$(nproc)"
# The Windows tests run in parallel too: those that share something (the Recycle Bin, the root
# store) take turns through CTest resource locks, those that need the keyboard focus have a display
# and a desktop of their own (cmake/windows.cmake).
scripts/with_display.sh ctest --test-dir build/windows --output-on-failure -j "$(nproc)"
