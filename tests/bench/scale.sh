#!/usr/bin/env bash
# Stores one large file with the real quillbay.exe under Wine ("quiet" command-line run) and
# prints the time against cp of the same file measured in the same run, and the size of the
# record the program appended. Usage: tests/bench/scale.sh [bytes] (default 1 GiB).
set -eu
cd "$(dirname "$0")/../.."
bytes=${1:-1073741824}
scripts/build.sh windows >/dev/null
work=$(mktemp -d /tmp/qb-scale.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp build/windows/quillbay.exe "$work/"
printf '[All]\r\nEnableBackup=0\r\n' > "$work/quillbay.ini"
head -c "$bytes" /dev/urandom > "$work/big.bin"

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
copy=$(seconds sh -c "cp '$work/big.bin' '$work/copy.bin' && sync")
rm -f "$work/copy.bin"
# The window is created (never shown) even in a quiet run, so Wine needs a display.
store=$(seconds scripts/with_display.sh sh -c \
  "scripts/wine_run.sh '$work/quillbay.exe' quiet 'Z:${work//\//\\}\\big.bin' && sync")
record=$(stat -c %s "$work/data/_torveldata.bin")
printf 'file: %d bytes; record appended: %d bytes (header 500)\n' "$bytes" "$record"
awk -v s="$store" -v c="$copy" \
  'BEGIN { printf "store with quillbay.exe under Wine: %.2f x the time of cp + sync of the same file\n", s / c }'
[ "$record" -eq $((bytes + 500)) ]
