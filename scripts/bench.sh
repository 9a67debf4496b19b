#!/usr/bin/env bash
# Builds the benchmarks (Release, no sanitizers) and runs one: by default storing and restoring a
# 1 GiB file through the record engine against cp of the same file, with peak memory; with a first
# argument naming another (verify_bench: Verify Database against openssl dgst -sha256), that one.
# Environment: BUILD_DIR (default build/bench), QB_BENCH_BYTES, QB_BENCH_DIR (see the benchmark).
set -eu
cd "$(dirname "$0")/.."
scripts/ensure_deps.sh
dir=${BUILD_DIR:-build/bench}
[ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQB_BENCHMARKS=ON -DQB_SANITIZE=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
bench=store_restore_bench
case "${1:-}" in *_bench) bench=$1; shift ;; esac
cmake --build "$dir" --target "$bench"
"$dir/$bench" "$@"
