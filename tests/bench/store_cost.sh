#!/usr/bin/env bash
# The store's cost against an earlier commit, side by side, on the same disk at the same time:
#  - the engine: tests/bench/store_cost_bench.cpp (Release, no sanitizers) built from this tree and,
#    with the same benchmark file, from the commit BASE (default: main); a 1 GiB file, and 10,000
#    small files in one store command;
#  - the real program under Wine: quillbay.exe of this tree and of BASE each storing a folder of
#    10,000 files of 100 to 8,000 bytes (tests/bench/many_files.py) with "quiet", EnableBackup 0,
#    less the same program's quiet store of an empty folder (its start-up).
# Each is run in turns, ROUNDS times (default 3); prints the medians and head / base.
# Usage: tests/bench/store_cost.sh [BASE]. Environment: ROUNDS, and QB_BENCH_BYTES, QB_BENCH_FILES,
# QB_BENCH_DIR (see the benchmark).
set -eu
cd "$(dirname "$0")/../.."
if [ -z "${QB_BENCH_DISPLAY:-}" ]; then
  QB_BENCH_DISPLAY=1 exec scripts/with_display.sh bash tests/bench/store_cost.sh "$@"
fi
base=${1:-main}
rounds=${ROUNDS:-3}
work=build/store_cost
mkdir -p "$work"
rm -rf "$work/base_src"
mkdir -p "$work/base_src"
git archive "$base" | tar -x -C "$work/base_src"
cp tests/bench/store_cost_bench.cpp tests/bench/bench_files.h "$work/base_src/tests/bench/"
build() {  # build <source folder> <build folder>
  [ -f "$2/build.ninja" ] || cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQB_BENCHMARKS=ON -DQB_SANITIZE=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$2" --target store_cost_bench >/dev/null
}
build "$work/base_src" "$work/base"
build . "$work/head"
windows() {  # windows <source folder> <build folder>: the program, cross-compiled
  [ -f "$2/build.ninja" ] || cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$2" --target quillbay >/dev/null
}
windows "$work/base_src" "$work/base_windows"
windows . "$work/head_windows"
for ((i = 1; i <= rounds; i++)); do
  for which in base head; do
    "$work/$which/store_cost_bench" --benchmark_format=csv 2>/dev/null |
      awk -F, -v w="$which" '$1 ~ /^"store/ {gsub(/"/, "", $1); sub(/\/.*/, "", $1); print w "," $1 "," $3}'
  done
done >"$work/results.csv"

# The real program: a quiet store of 10,000 files, less its start-up.
files=$work/files
rm -rf "$files" "$work/empty"
python3 tests/bench/many_files.py files "$files" 10000
mkdir -p "$work/empty"
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
quiet_store() {  # quiet_store <which> <folder>: seconds
  rm -rf "$work/program"
  mkdir "$work/program"
  cp "$work/${1}_windows/quillbay.exe" "$work/program/"
  printf '[All]\r\nEnableBackup=0\r\n' >"$work/program/quillbay.ini"
  local start end
  start=$(date +%s.%N)
  scripts/wine_run.sh "$work/program/quillbay.exe" quiet "$(windows_path "$2")" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
for ((i = 1; i <= rounds; i++)); do
  for which in base head; do
    whole=$(quiet_store "$which" "$files")
    start_up=$(quiet_store "$which" "$work/empty")
    awk -v w="$which" -v a="$whole" -v b="$start_up" \
      'BEGIN { printf "%s,quillbay.exe quiet 10000 files,%.1f\n", w, (a - b) * 1000 }'
  done
done >>"$work/results.csv"
python3 - "$work/results.csv" <<'SUMMARY'
import statistics
import sys
times = {}
for line in open(sys.argv[1]):
    which, name, ms = line.strip().split(",")
    times.setdefault(name, {}).setdefault(which, []).append(float(ms))
for name, by in sorted(times.items()):
    base, head = statistics.median(by["base"]), statistics.median(by["head"])
    print("%-32s base %9.1f ms   head %9.1f ms   head/base %.3f   (medians of %d)"
          % (name, base, head, head / base, len(by["head"])))
SUMMARY
