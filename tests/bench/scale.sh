#!/usr/bin/env bash
# Stores one large file with the real quillbay.exe under Wine ("quiet" command-line run), with the
# backup copy on (the default) and off, and prints each time against cp + sync of the same file
# measured in the same run: once as measured, once without Wine's start-up (a quiet run that
# stores an empty file), together with the program's peak resident memory and the size of the
# record it appended. Usage: tests/bench/scale.sh [bytes] (default 1 GiB).
set -eu
cd "$(dirname "$0")/../.."
# One virtual display and wineserver for the whole run, so that each store pays only its own start.
if [ -z "${QB_BENCH_DISPLAY:-}" ]; then
  scripts/build.sh windows >/dev/null
  QB_BENCH_DISPLAY=1 exec scripts/with_display.sh bash tests/bench/scale.sh "$@"
fi
bytes=${1:-1073741824}
work=$(mktemp -d /tmp/qb-scale.XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c "$bytes" /dev/urandom > "$work/big.bin"
: > "$work/empty.bin"

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
# A fresh program folder with the given EnableBackup value.
program_folder() {
  rm -rf "$work/program"
  mkdir "$work/program"
  cp build/windows/quillbay.exe "$work/program/"
  printf '[All]\r\nEnableBackup=%s\r\n' "$1" > "$work/program/quillbay.ini"
}
# Stores the named file in a quiet run; the program's peak resident memory (KiB) goes to
# $work/peak. The window is created (never shown) even in a quiet run, so Wine needs a display.
store() {
  seconds sh -c "/usr/bin/time -f %M -o '$work/peak' \
    scripts/wine_run.sh '$work/program/quillbay.exe' quiet 'Z:${work//\//\\}\\$1' && sync"
}

copy=$(seconds sh -c "cp '$work/big.bin' '$work/copy.bin' && sync")
rm -f "$work/copy.bin"
printf 'file: %d bytes; cp + sync %.2f s\n' "$bytes" "$copy"
for backup in 1 0; do
  program_folder "$backup"
  empty=$(store empty.bin)
  program_folder "$backup"
  time=$(store big.bin)
  peak=$(cat "$work/peak")
  record=$(stat -c %s "$work/program/data/_torveldata.bin")
  [ "$record" -eq $((bytes + 500)) ]
  awk -v s="$time" -v e="$empty" -v c="$copy" -v b="$backup" -v p="$peak" -v r="$record" 'BEGIN {
    printf "EnableBackup %d: store %.2f s = %.2f x cp + sync; without Wine start-up (%.2f s) %.2f x;", b, s, s / c, e, (s - e) / c
    printf " peak memory %.1f MiB; record %d bytes\n", p / 1024, r }'
done
