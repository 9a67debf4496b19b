#!/usr/bin/env bash
# How long the main window leaves messages unanswered while it stores many files: a folder of
# QB_BENCH_WINDOW_FILES files (default 2000, of 100 to 8,000 bytes, tests/bench/many_files.py) is
# dropped on the real window under Wine, with backup copies off and on, while a thread of the
# driver (build/windows/many_rows_bench.exe, ManyRows.WindowStore) sends WM_NULL to the window
# every 50 ms and keeps the longest wait; then the same during Restore Checked of as many records
# into an empty folder. Prints the longest wait and the command's time for each; the goal is a
# longest wait under 0.2 s. Then the store with backup copies on against the store without (goal:
# within 1.5x), beside the floor under the copies alone (ManyRows.PlainBackupCopies: the same
# files created, written and flushed in one folder by plain Win32 calls). Also run at the end of
# tests/bench/scale_many.sh.
set -eu
cd "$(dirname "$0")/../.."
if [ -z "${QB_BENCH_DISPLAY:-}" ]; then
  scripts/build.sh windows >/dev/null
  QB_BENCH_DISPLAY=1 exec scripts/with_display.sh bash tests/bench/window_answers.sh "$@"
fi
n=${QB_BENCH_WINDOW_FILES:-2000}
work=$(mktemp -d "${QB_BENCH_WORK:-/tmp}/qb-window.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 tests/bench/many_files.py files "$work/src" "$n"
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
source=$(windows_path "$work/src")
for backup in 0 1; do
  env QB_BENCH_SOURCE="$source" QB_BENCH_BACKUP="$backup" scripts/wine_run.sh \
    build/windows/many_rows_bench.exe --gtest_filter=ManyRows.WindowStore >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; echo "many_rows_bench WindowStore failed" >&2; exit 1; }
  tr -d '\r' <"$work/log" | awk -v b="$backup" '
    $1 == "QB_BENCH" && $2 == "window_store" { store = $4; files = $3 }
    $1 == "QB_BENCH" && $2 == "window_unanswered" { longest = $4 }
    END { printf "window store of %d files, backup copies %s: longest unanswered %.3f s (goal < 0.2 s), store %.3f s\n",
                 files, (b == 1 ? "on " : "off"), longest, store }' | tee -a "$work/stores"
done
env QB_BENCH_SOURCE="$source" scripts/wine_run.sh build/windows/many_rows_bench.exe \
  --gtest_filter=ManyRows.PlainBackupCopies >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; echo "many_rows_bench PlainBackupCopies failed" >&2; exit 1; }
tr -d '\r' <"$work/log" | cat "$work/stores" - | awk '
  $1 == "window" && $8 == "off:" { off = $(NF - 1) }
  $1 == "window" && $8 == "on" { on = $(NF - 1) }
  $1 == "QB_BENCH" && $2 == "plain_backup_copies" { floor = $4; files = $3 }
  END { printf "backup copies on against off: %.2fx (goal <= 1.5x); the floor under %d copies alone: %.3f s (%.2fx the store without)\n",
               on / off, files, floor, floor / off }'
python3 tests/bench/many_files.py database "$work/db.bin" "$n" "$(windows_path "$work/target")"
mkdir "$work/target"
env QB_BENCH_DATABASE="$(windows_path "$work/db.bin")" QB_BENCH_TARGET="$(windows_path "$work/target")" \
  scripts/wine_run.sh build/windows/many_rows_bench.exe --gtest_filter=ManyRows.RestoreAllChecked \
  >"$work/log" 2>&1 || { cat "$work/log" >&2; echo "many_rows_bench RestoreAllChecked failed" >&2; exit 1; }
tr -d '\r' <"$work/log" | awk '
  $1 == "QB_BENCH" && $2 == "restore" { restore = $4; rows = $3 }
  $1 == "QB_BENCH" && $2 == "restore_unanswered" { longest = $4 }
  END { printf "Restore Checked of %d records: longest unanswered %.3f s (goal < 0.2 s), restore %.3f s\n",
               rows, longest, restore }'
