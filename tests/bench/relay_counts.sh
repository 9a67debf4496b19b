#!/usr/bin/env bash
# The Win32 calls the program's own code makes per file, counted with Wine's relay trace: a
# Restore Checked of every row into their empty folder (many_rows_bench.exe RestoreAllChecked),
# or a quiet store of a folder with backup copies on. Each is run for 50 and for 100 files; the
# difference, divided by 50, is printed per call (library calls of the C runtime left out).
# Usage: tests/bench/relay_counts.sh restore|store
set -eu
cd "$(dirname "$0")/../.."
work=${1:?restore or store}
if [ -z "${QB_BENCH_DISPLAY:-}" ]; then
  scripts/build.sh windows >/dev/null
  QB_BENCH_DISPLAY=1 exec scripts/with_display.sh bash tests/bench/relay_counts.sh "$@"
fi
data=tests/bench/many_files.py
scratch=$(mktemp -d /tmp/qb-relay.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

# The calls whose return address lies in the program's image, one line per call name: "count name".
calls_of() {
  WINEDEBUG=+relay "$@" 2>&1 >/dev/null | grep -a ':Call ' | grep -a ' ret=14' |
    sed -E 's/.*:Call ([A-Za-z0-9_]+\.[A-Za-z0-9_@]+)\(.*/\1/' | sort | uniq -c |
    awk '{ print $2, $1 }' | sort
}
count() {  # files -> counts file
  local n=$1 w=$scratch/$1
  mkdir -p "$w"
  if [ "$work" = restore ]; then
    mkdir "$w/target"
    python3 "$data" database "$w/db.bin" "$n" "$(windows_path "$w/target")"
    QB_BENCH_DATABASE="$(windows_path "$w/db.bin")" QB_BENCH_TARGET="$(windows_path "$w/target")" \
      calls_of scripts/wine_run.sh build/windows/many_rows_bench.exe \
      --gtest_filter=ManyRows.RestoreAllChecked >"$scratch/counts$n"
  else
    python3 "$data" files "$w/src" "$n"
    mkdir "$w/program"
    cp build/windows/quillbay.exe "$w/program/"
    printf '[All]\r\nEnableBackup=1\r\n' >"$w/program/quillbay.ini"
    calls_of scripts/wine_run.sh "$w/program/quillbay.exe" quiet "$(windows_path "$w/src")" \
      >"$scratch/counts$n"
  fi
}
count 50
count 100
join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$scratch/counts50" "$scratch/counts100" |
  awk '$1 !~ /^(msvcrt|ucrtbase)\./ { d = ($3 - $2) / 50; if (d > 0) printf "%8.2f  %s\n", d, $1 }' |
  sort -rn
