#!/usr/bin/env bash
# Builds the benchmarks (Release, no sanitizers) and runs them: storing and restoring a 1 GiB file
# through the record engine against cp of the same file, with peak memory.
# Environment: BUILD_DIR (default build/bench), QB_BENCH_BYTES, QB_BENCH_DIR (see the benchmark).
set -eu
cd "$(dirname "$0")/.."
scripts/ensure_deps.sh
dir=${BUILD_DIR:-build/bench}
[ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQB_BENCHMARKS=ON -DQB_SANITIZE=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" --target store_restore_bench
"$dir/store_restore_bench" "$@"
