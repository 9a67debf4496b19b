#!/usr/bin/env bash
# Back Up Database and Compact Database of a large database with the Windows program under Wine
# (build/windows/window_database_file_bench.exe: the real window, the database made by the
# engine's store, every third 64 MiB record deleted), against cp + sync of files of the same sizes
# measured in the same run: the whole database for the backup, the kept bytes for the compaction.
# Prints each time (the mean of the runs) and its ratio; the goal of both is at most 1.3.
# The native figures are scripts/bench.sh database_file_bench.
# Usage: tests/bench/database_file_scale.sh [bytes] (default 6 GiB). QB_BENCH_WORK names the
# folder for cp's files (default /tmp); QB_BENCH_RUNS how many times each is timed (default 2);
# QB_BENCH_DRIVER another build of the driver (an earlier version's, for a before and after).
# It needs about 2.5 times the bytes free on the disk of the Wine prefix.
set -eu
cd "$(dirname "$0")/../.."
if [ -z "${QB_BENCH_DISPLAY:-}" ]; then
  scripts/build.sh windows >/dev/null
  QB_BENCH_DISPLAY=1 exec scripts/with_display.sh bash tests/bench/database_file_scale.sh "$@"
fi
bytes=${1:-6442450944}
runs=${QB_BENCH_RUNS:-2}
driver=${QB_BENCH_DRIVER:-build/windows/window_database_file_bench.exe}
work=$(mktemp -d "${QB_BENCH_WORK:-/tmp}/qb-database-file.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The driver first, so that its files are gone before cp's are made.
env QB_BENCH_BYTES="$bytes" QB_BENCH_RUNS="$runs" scripts/wine_run.sh \
  "$driver" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; echo "window_database_file_bench failed" >&2; exit 1; }
tr -d '\r' <"$work/log" | awk '$1 == "QB_BENCH"' >"$work/figures"
database=$(awk '$2 == "database_bytes" { print $3 }' "$work/figures")
kept=$(awk '$2 == "kept_bytes" { print $3 }' "$work/figures")

# The mean time of cp + sync of a file of this many bytes (not zeros, which cp could leave as holes).
cp_seconds() {
  yes 'quillbay database file bench' | head -c "$1" >"$work/from.bin"
  local total=0 run start end
  for run in $(seq "$runs"); do
    sync
    start=$(date +%s.%N)
    cp "$work/from.bin" "$work/to.bin" && sync "$work/to.bin"
    end=$(date +%s.%N)
    rm -f "$work/to.bin"
    total=$(awk -v t="$total" -v a="$start" -v b="$end" 'BEGIN { print t + b - a }')
  done
  rm -f "$work/from.bin"
  awk -v t="$total" -v n="$runs" 'BEGIN { print t / n }'
}
cp_database=$(cp_seconds "$database")
cp_kept=$(cp_seconds "$kept")
awk -v d="$database" -v k="$kept" -v cd="$cp_database" -v ck="$cp_kept" '
  $2 == "backup" { backup += $4; backups++; runs_b = runs_b sprintf(" %.2f", $4) }
  $2 == "compact" { compact += $4; compacts++; runs_c = runs_c sprintf(" %.2f", $4) }
  END {
    printf "database %.0f bytes, kept %.0f bytes (under Wine, the mean of %d runs each)\n", d, k, backups
    printf "Back Up Database %.2f s / cp database + sync %.2f s = %.2f (goal <= 1.3)\n", backup / backups, cd, backup / backups / cd
    printf "Compact Database %.2f s / cp kept bytes + sync %.2f s = %.2f (goal <= 1.3)\n", compact / compacts, ck, compact / compacts / ck
    printf "runs: Back Up Database%s; Compact Database%s\n", runs_b, runs_c
  }' "$work/figures"
