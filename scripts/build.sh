#!/usr/bin/env bash
# Builds one or both targets: native (portable core, tests under sanitizers, fuzz target) and
# windows (quillbay.exe and its tests, cross-compiled). Usage: scripts/build.sh [native|windows]...
set -eu
cd "$(dirname "$0")/.."
"scripts/ensure_deps.sh"
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=(native windows)
for t in "${targets[@]}"; do
  case "$t" in
    native)
      [ -f build/native/build.ninja ] || cmake -S . -B build/native -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
      cmake --build build/native ;;
    windows)
      [ -f build/windows/build.ninja ] || cmake -S . -B build/windows -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
      cmake --build build/windows ;;
    *) echo "unknown target: $t" >&2; exit 2 ;;
  esac
done
