#!/usr/bin/env bash
# The many-files benchmark: the real quillbay.exe under Wine against two floors measured in the
# same run, plain Win32 programs under Wine that make only the calls the work needs (both in
# build/windows/many_rows_bench.exe; start-ups excluded on both sides):
#   store floor    list the folder; per file: attributes and times, open, read whole, append a
#                  500-byte header and the bytes to one file; one flush
#   restore floor  per record: create the file new at its path, write its bytes
# For each count (default 1000 and 10000 files of 100 to 8,000 bytes) it stores a folder with the
# command line ("quiet"; EnableBackup 0, and backup copies on), less the same run's start-up (a
# quiet store of an empty folder); restores every checked row into the records' empty folder in
# the real window; runs Delete Checked against one pass over the headers with one flush, and a
# Search that matches every row against a reload of the same rows; each also against tar. Then a
# start-up with QB_BENCH_STARTUP_ROWS records (default 100000) against an empty one, with peak
# memory; and the window's longest unanswered moment during a store of 2,000 files
# (tests/bench/window_answers.sh). Prints each figure, its ratio to the reference, the growth
# from the first count to the last, and Quillbay / floor for every count. The store of one 1 GiB file with the backup copy on
# against cp + sync is tests/bench/scale.sh.
# Usage: tests/bench/scale_many.sh [count...]; QB_BENCH_WORK names the folder for the data
# (default /tmp), QB_BENCH_STARTUP_ROWS the start-up's records, QB_BENCH_RUNS how many times each
# quiet store and its start-up (the median of the differences counts), the restore and the floors
# (the fastest counts) are timed; default 3.
set -eu
cd "$(dirname "$0")/../.."
if [ -z "${QB_BENCH_DISPLAY:-}" ]; then
  scripts/build.sh windows >/dev/null
  QB_BENCH_DISPLAY=1 exec scripts/with_display.sh bash tests/bench/scale_many.sh "$@"
fi
counts=("$@"); [ ${#counts[@]} -gt 0 ] || counts=(1000 10000)
startup_rows=${QB_BENCH_STARTUP_ROWS:-100000}
runs=${QB_BENCH_RUNS:-3}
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
floors=$work/floors    # the lines of the closing summary
: >"$floors"
compare() {  # work count seconds reference-name reference-seconds
  awk -v w="$1" -v n="$2" -v s="$3" -v r="$4" -v rs="$5" \
    'BEGIN { printf "%-26s %6d files: %9.3f s   %-14s %8.3f s   ratio %7.1f x\n", w, n, s, r, rs, s / rs }'
}
report() {  # the same, and the figure is kept for the growth
  echo "$1 $2 $3 $5" >>"$results"
  compare "$@"
}
against_floor() {  # work count seconds floor-name floor-seconds goal
  compare "$1" "$2" "$3" "$4" "$5"
  awk -v w="$1" -v n="$2" -v s="$3" -v f="$5" -v g="$6" \
    'BEGIN { printf "  %-28s %6d files: %8.3f s / %8.3f s = %5.2f x   (goal <= %s x)\n", w, n, s, f, s / f, g }' \
    >>"$floors"
}
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a + b }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a - b }'; }
least() { if [ -z "$1" ]; then echo "$2"; else awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; fi; }
labels=("store EnableBackup 0" "store (backup copies on)")  # by EnableBackup
store_seconds=(0 0)
mkdir "$work/empty"

# A fresh program folder with the given EnableBackup value.
program_folder() {
  rm -rf "$work/program"
  mkdir "$work/program"
  cp build/windows/quillbay.exe "$work/program/"
  printf '[All]\r\nEnableBackup=%s\r\n' "$1" >"$work/program/quillbay.ini"
}
quiet_store() { scripts/wine_run.sh "$work/program/quillbay.exe" quiet "$(windows_path "$1")"; }

for n in "${counts[@]}"; do
  src=$work/src$n
  python3 "$data" files "$src" "$n"
  tar_c=$(seconds tar cf "$work/ref.tar" -C "$src" .)
  mkdir "$work/x"
  tar_x=$(seconds tar xf "$work/ref.tar" -C "$work/x")
  rm -rf "$work/x" "$work/ref.tar"
  expected=$(python3 "$data" bytes "$n")

  store_floor=''
  for _ in $(seq "$runs"); do
    run_driver PlainStore QB_BENCH_SOURCE="$(windows_path "$src")" >"$work/figures"
    store_floor=$(least "$store_floor" "$(figure plain_store)")
  done
  floor_bytes=$(figure plain_store_bytes)
  [ "${floor_bytes%.*}" -eq "$expected" ] ||
    { echo "store floor of $n files: $floor_bytes bytes, not $expected" >&2; exit 1; }
  # The restore floor is timed together with the restore below (the fastest of QB_BENCH_RUNS
  # runs of each, taken in turns); the store with backup copies on is shown against it as well.
  target=$work/restore$n
  restore_floor='' restore='' check_all=''
  python3 "$data" database "$work/db$n.bin" "$n" "$(windows_path "$target")"
  environment=(QB_BENCH_DATABASE="$(windows_path "$work/db$n.bin")" QB_BENCH_TARGET="$(windows_path "$target")")
  for _ in $(seq "$runs"); do
    mkdir "$target"
    run_driver PlainRestore QB_BENCH_TARGET="$(windows_path "$target")" QB_BENCH_FILES="$n" \
      >"$work/figures"
    restore_floor=$(least "$restore_floor" "$(figure plain_restore)")
    rm -rf "$target"
    mkdir "$target"
    run_driver RestoreAllChecked "${environment[@]}" >"$work/figures"
    restore=$(least "$restore" "$(figure restore)")
    check_all=$(least "$check_all" "$(figure check_all)")
    rm -rf "$target"
  done

  for backup in 1 0; do
    # A Wine start-up varies by tenths of a second, as much as a whole store of 1,000 files
    # takes: each of QB_BENCH_RUNS runs times a start-up and the store right after it, in fresh
    # program folders, and the store counts with the median of the differences.
    differences=()
    for _ in $(seq "$runs"); do
      program_folder "$backup"
      start=$(seconds quiet_store "$work/empty")
      program_folder "$backup"
      differences+=("$(minus "$(seconds quiet_store "$src")" "$start")")
    done
    store=$(printf '%s\n' "${differences[@]}" | sort -g | awk '{ v[NR] = $1 }
      END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    stored=$(stat -c %s "$work/program/data/_torveldata.bin")
    [ "$stored" -eq "$expected" ] || { echo "store of $n files: $stored bytes, not $expected" >&2; exit 1; }
    report "${labels[$backup]}" "$n" "$store" "tar cf" "$tar_c"
    store_seconds[$backup]=$store
  done
  rm -rf "$work/program"
  against_floor "${labels[0]}" "$n" "${store_seconds[0]}" "store floor" "$store_floor" 1.5
  # With backup copies on, a store also writes each file anew into the data folder: the store
  # floor and the restore floor (as many new files in one folder) together.
  compare "${labels[1]}" "$n" "${store_seconds[1]}" "floor + copies" "$(sum "$store_floor" "$restore_floor")"
  report "store floor" "$n" "$store_floor" "tar cf" "$tar_c"

  report "restore all checked" "$n" "$restore" "tar xf" "$tar_x"
  report "check all" "$n" "$check_all" "tar xf" "$tar_x"
  against_floor "restore all checked" "$n" "$restore" "restore floor" "$restore_floor" 1.3
  report "restore floor" "$n" "$restore_floor" "tar xf" "$tar_x"

  cp "$work/db$n.bin" "$work/mark.bin"
  mark=$(python3 "$data" mark "$work/mark.bin")
  rm -f "$work/mark.bin"
  run_driver DeleteChecked "${environment[@]}" >"$work/figures"
  report "Delete Checked" "$n" "$(figure delete)" "1 pass+flush" "$mark"

  run_driver Search "${environment[@]}" >"$work/figures"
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

echo
echo "Quillbay / floor (quiet store less its start-up; restore timed in the window):"
cat "$floors"

echo
bash tests/bench/window_answers.sh
