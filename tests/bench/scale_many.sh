#!/usr/bin/env bash
# The many-files benchmark: the real quillbay.exe under Wine against tar of the same data, in the
# same run. For each count (default 1000 and 10000 files of 100 to 8,000 bytes) it stores a folder
# with the command line ("quiet", backup copies on and off) against tar cf and against the floor
# under Wine (the folder's files read by plain Win32 calls and one settings key written per file
# by the profile function; with backup copies, also as many new files written into one folder; the
# store's figure also holds the program's start, about 0.2 s), restores every checked row against tar xf and against the floor
# under Wine (as many new files written into one folder by plain Win32 calls), runs Delete Checked against one pass over the headers with one flush, and a
# Search that matches every row against a reload of the same rows; then a start-up with
# QB_BENCH_STARTUP_ROWS records (default 100000) against an empty one, with peak memory. The row
# commands run in the real window through build/windows/many_rows_bench.exe. Prints each figure,
# its ratio to the reference and the growth from the first count to the last.
# Usage: tests/bench/scale_many.sh [count...]; QB_BENCH_WORK names the folder for the data
# (default /tmp), QB_BENCH_STARTUP_ROWS the start-up's records.
set -eu
cd "$(dirname "$0")/../.."
if [ -z "${QB_BENCH_DISPLAY:-}" ]; then
  scripts/build.sh windows >/dev/null
  QB_BENCH_DISPLAY=1 exec scripts/with_display.sh bash tests/bench/scale_many.sh "$@"
fi
counts=("$@"); [ ${#counts[@]} -gt 0 ] || counts=(1000 10000)
startup_rows=${QB_BENCH_STARTUP_ROWS:-100000}
data=tests/bench/many_files.py
driver=build/windows/many_rows_bench.exe
# QB_BENCH_WORK: where the data and the program folders go (default /tmp), for example a
# case-insensitive folder.
work=$(mktemp -d "${QB_BENCH_WORK:-/tmp}/qb-many.XXXXXX")
trap 'rm -rf "$work"' EXIT

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
# The figure "name rows seconds" that a driver test printed.
run_driver() {
  local test=$1; shift
  env "$@" scripts/wine_run.sh "$driver" --gtest_filter="ManyRows.$test" >"$work/driver.log" 2>&1 ||
    { cat "$work/driver.log" >&2; echo "many_rows_bench $test failed" >&2; exit 1; }
  grep '^QB_BENCH ' "$work/driver.log" | tr -d '\r'
}
figure() { awk -v n="$1" '$2 == n { print $4 }' "$work/figures"; }
results=$work/results  # "work count seconds reference"
: >"$results"
compare() {  # work count seconds reference-name reference-seconds
  awk -v w="$1" -v n="$2" -v s="$3" -v r="$4" -v rs="$5" \
    'BEGIN { printf "%-26s %6d files: %9.3f s   %-14s %8.3f s   ratio %7.1f x\n", w, n, s, r, rs, s / rs }'
}
report() {  # the same, and the figure is kept for the growth
  echo "$1 $2 $3 $5" >>"$results"
  compare "$@"
}
labels=("store EnableBackup 0" "store (backup copies on)")  # by EnableBackup
store_seconds=(0 0)

for n in "${counts[@]}"; do
  src=$work/src$n
  python3 "$data" files "$src" "$n"
  tar_c=$(seconds tar cf "$work/ref.tar" -C "$src" .)
  mkdir "$work/x"
  tar_x=$(seconds tar xf "$work/ref.tar" -C "$work/x")
  rm -rf "$work/x" "$work/ref.tar"
  expected=$(python3 "$data" bytes "$n")

  # The floors under Wine: the files read by plain Win32 calls, one profile write per file (the
  # File ID counter), and as many new files written into one folder.
  target=$work/restore$n
  mkdir "$target"
  run_driver PlainFileReads QB_BENCH_SOURCE="$(windows_path "$src")" >"$work/figures"
  plain_reads=$(figure plain_reads)
  run_driver PlainProfileWrites QB_BENCH_FILES="$n" >"$work/figures"
  profile_writes=$(figure profile_writes)
  run_driver PlainFileWrites QB_BENCH_TARGET="$(windows_path "$target")" QB_BENCH_FILES="$n" \
    >"$work/figures"
  plain_writes=$(figure plain_writes)
  rm -rf "$target"
  sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a + b }'; }
  floor_without=$(sum "$plain_reads" "$profile_writes")
  floor_with=$(sum "$floor_without" "$plain_writes")

  for backup in 1 0; do
    program=$work/program$n-$backup
    mkdir -p "$program"
    cp build/windows/quillbay.exe "$program/"
    [ "$backup" = 1 ] || printf '[All]\r\nEnableBackup=0\r\n' >"$program/quillbay.ini"
    store=$(seconds scripts/wine_run.sh "$program/quillbay.exe" quiet "$(windows_path "$src")")
    stored=$(stat -c %s "$program/data/_torveldata.bin")
    [ "$stored" -eq "$expected" ] || { echo "store of $n files: $stored bytes, not $expected" >&2; exit 1; }
    report "${labels[$backup]}" "$n" "$store" "tar cf" "$tar_c"
    store_seconds[$backup]=$store
    rm -rf "$program"
  done
  compare "${labels[1]}" "$n" "${store_seconds[1]}" "Win32 floor" "$floor_with"
  compare "${labels[0]}" "$n" "${store_seconds[0]}" "Win32 floor" "$floor_without"
  report "plain Win32 reads" "$n" "$plain_reads" "tar cf" "$tar_c"
  report "profile writes" "$n" "$profile_writes" "tar cf" "$tar_c"
  report "floor, backup on" "$n" "$floor_with" "tar cf" "$tar_c"
  report "floor, EnableBackup 0" "$n" "$floor_without" "tar cf" "$tar_c"

  target=$work/restore$n
  mkdir "$target"
  python3 "$data" database "$work/db$n.bin" "$n" "$(windows_path "$target")"
  environment=(QB_BENCH_DATABASE="$(windows_path "$work/db$n.bin")" QB_BENCH_TARGET="$(windows_path "$target")")
  run_driver RestoreAllChecked "${environment[@]}" >"$work/figures"
  restore=$(figure restore)
  report "restore all checked" "$n" "$restore" "tar xf" "$tar_x"
  report "check all" "$n" "$(figure check_all)" "tar xf" "$tar_x"
  compare "restore all checked" "$n" "$restore" "Win32 writes" "$plain_writes"
  report "plain Win32 writes" "$n" "$plain_writes" "tar xf" "$tar_x"
  rm -rf "$target"

  cp "$work/db$n.bin" "$work/mark.bin"
  mark=$(python3 "$data" mark "$work/mark.bin")
  rm -f "$work/mark.bin"
  run_driver DeleteChecked "${environment[@]}" >"$work/figures"
  report "Delete Checked" "$n" "$(figure delete)" "1 pass+flush" "$mark"

  run_driver SearchMatchingAll "${environment[@]}" >"$work/figures"
  reload=$(figure reload)
  report "Search matching all" "$n" "$(figure search)" "reload" "$reload"
  rm -f "$work/db$n.bin"
  rm -rf "$src"
done

first=${counts[0]} last=${counts[${#counts[@]} - 1]}
if [ "$first" != "$last" ]; then
  echo
  echo "growth from $first to $last files (linear: $((last / first)) x the time):"
  awk -v a="$first" -v b="$last" '
    { key = $1; for (i = 2; i < NF - 2; ++i) key = key " " $i }
    $(NF - 2) == a { t[key, "a"] = $(NF - 1); order[++count] = key }
    $(NF - 2) == b { t[key, "b"] = $(NF - 1) }
    END { for (i = 1; i <= count; ++i) { k = order[i]
            if (t[k, "a"] > 0) printf "  %-26s %6.1f x  (n^%.2f)\n", k, t[k, "b"] / t[k, "a"],
              log(t[k, "b"] / t[k, "a"]) / log(b / a) } }' "$results"
fi

echo
python3 "$data" database "$work/start.bin" "$startup_rows" 'Z:\nowhere'
run_driver StartUp >"$work/figures"
empty_start=$(figure startup) empty_peak=$(figure peak_mib)
run_driver StartUp QB_BENCH_DATABASE="$(windows_path "$work/start.bin")" >"$work/figures"
full_start=$(figure startup) full_peak=$(figure peak_mib)
printf -v listed '%s' "$(awk '$2 == "startup" { print $3 }' "$work/figures")"
awk -v s="$full_start" -v e="$empty_start" -v p="$full_peak" -v q="$empty_peak" -v n="$listed" \
  'BEGIN { printf "start-up with %d rows: %.3f s, empty start %.3f s: %.3f s above empty (goal <= 1 s)\n", n, s, e, s - e
           printf "peak working set: %.1f MiB with %d rows, %.1f MiB empty (goal <= 150 MiB)\n", p, n, q }'
