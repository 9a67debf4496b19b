#!/usr/bin/env bash
# A database of a million records of small content (100 to 500 bytes, tests/bench/many_files.py)
# in the real program's window under Wine, for this tree and for the commit BASE (default: main)
# side by side, on the same data at the same time. The driver is build/windows/many_rows_bench.exe
# (the one of scale_many.sh; BASE's is built from BASE with this tree's driver source), and every
# figure is timed inside the process, so without Wine's start-up:
#   open     the start-up (its walk and the list) less an empty start, and the peak working set
#            (goals: 1.5 s above the empty start, 400 MiB)
#   search   a search by name that matches one row, and one that matches every row, each beside a
#            reload of the list in the same run (goal: 1 s)
#   delete   Delete Checked of 10,000 rows, every n/10,000-th, by the window's command: its walk,
#            writes and flush, its progress window and the list's reload after it (goal: 2 s)
#   walk     the start-up's walk alone (LoadList, no list) at a quarter, a half and all of the
#            records, with the growth from each count to the next (linear: 2 x the time), and the
#            open at each count
# Usage: tests/bench/scale_million.sh [records [BASE]] (default 1000000 main); QB_BENCH_WORK names
# the folder for the data (default /tmp; about 1.6 GB for a million records).
set -eu
cd "$(dirname "$0")/../.."
if [ -z "${QB_BENCH_DISPLAY:-}" ]; then
  scripts/build.sh windows >/dev/null
  QB_BENCH_DISPLAY=1 exec scripts/with_display.sh bash tests/bench/scale_million.sh "$@"
fi
records=${1:-1000000}
base=${2:-main}
work=$(mktemp -d "${QB_BENCH_WORK:-/tmp}/qb-million.XXXXXX")
trap 'rm -rf "$work"' EXIT

# BASE's driver: its tree with this tree's driver source.
base_build=build/scale_million
rm -rf "$base_build/src"
mkdir -p "$base_build/src"
git archive "$base" | tar -x -C "$base_build/src"
cp tests/bench/many_rows_bench.cpp "$base_build/src/tests/bench/"
[ -f "$base_build/windows/build.ninja" ] || cmake -S "$base_build/src" -B "$base_build/windows" \
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$base_build/windows" --target many_rows_bench >/dev/null

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
# Runs a test of the driver $driver; its figures "QB_BENCH name rows value" go to $work/figures.
run_driver() {
  local test=$1; shift
  env "$@" scripts/wine_run.sh "$driver" --gtest_filter="ManyRows.$test" >"$work/driver.log" 2>&1 ||
    { cat "$work/driver.log" >&2; echo "$driver $test failed" >&2; exit 1; }
  grep '^QB_BENCH ' "$work/driver.log" | tr -d '\r' >"$work/figures"
}
figure() { awk -v n="$1" '$2 == n { print $4 }' "$work/figures"; }
rows_of() { awk -v n="$1" '$2 == n { print $3 }' "$work/figures"; }
database() { echo "QB_BENCH_DATABASE=$(windows_path "$work/db$1.bin")"; }

quarter=$((records / 4)) half=$((records / 2))
for n in "$quarter" "$half" "$records"; do
  python3 tests/bench/many_files.py database "$work/db$n.bin" "$n" 'Z:\nowhere' 500
done

# All figures of one driver; $1 names it.
figures() {
  echo "== $1"
  # The empty start: the faster of two (the first start after another program's varies most).
  local empty='' empty_peak previous='' walk open peak
  for _ in 1 2; do
    run_driver StartUp
    empty=$(awk -v a="$empty" -v b="$(figure startup)" 'BEGIN { print (a == "" || b < a) ? b : a }')
    empty_peak=$(figure peak_mib)
  done
  printf 'empty start: %.3f s, peak working set %.1f MiB\n' "$empty" "$empty_peak"
  for n in "$quarter" "$half" "$records"; do
    run_driver Walk "$(database "$n")"
    walk=$(figure walk)
    run_driver StartUp "$(database "$n")"
    open=$(figure startup) peak=$(figure peak_mib)
    [ "$(rows_of startup)" -eq "$n" ]
    awk -v n="$n" -v w="$walk" -v o="$open" -v e="$empty" -v p="$peak" -v g="$previous" \
      -v b="$(stat -c %s "$work/db$n.bin")" 'BEGIN {
      printf "%8d records (%d bytes): walk %.4f s", n, b, w
      if (g != "") printf " (%.2f x the count before)", w / g
      printf "; open %.3f s above the empty start, peak %.1f MiB\n", o - e, p }'
    previous=$walk
  done
  awk -v o="$open" -v e="$empty" -v p="$peak" -v n="$records" 'BEGIN {
    printf "open of %d records: %.3f s above the empty start (goal <= 1.5 s); peak %.1f MiB (goal <= 400 MiB)\n", n, o - e, p }'
  local one
  one=$(printf 'f%05d.' "$half")
  run_driver Search "$(database "$records")" QB_BENCH_TERM="$one" QB_BENCH_MATCHES=1
  awk -v s="$(figure search)" -v r="$(figure reload)" -v t="$one" 'BEGIN {
    printf "search by name matching one row (%s): %.3f s (goal <= 1 s); reload %.3f s\n", t, s, r }'
  run_driver Search "$(database "$records")"
  awk -v s="$(figure search)" -v r="$(figure reload)" 'BEGIN {
    printf "search by name matching every row: %.3f s; reload %.3f s\n", s, r }'
  run_driver DeleteChecked "$(database "$records")" QB_BENCH_CHECK_EVERY=$((records / 10000))
  awk -v s="$(figure delete)" -v n="$(rows_of delete)" 'BEGIN {
    printf "Delete Checked of %d rows: %.3f s (goal <= 2 s)\n", n, s }'
}

driver=$base_build/windows/many_rows_bench.exe figures "$base ($(git rev-parse --short "$base"))"
echo
driver=build/windows/many_rows_bench.exe figures "this tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', changed'))"
