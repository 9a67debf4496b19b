#!/usr/bin/env bash
# Builds a release of the committed sources (HEAD) and writes dist/quillbay-<version>-win64.zip and
# dist/SHA256SUMS. The sources are exported from git into a fresh folder and built there in
# Release, so nothing of the working tree (changes, an old build) gets in, and the same commit
# gives the same bytes wherever and whenever it is built: the time stamp in everything is the
# commit's (SOURCE_DATE_EPOCH), and no folder name reaches the programs.
#
#   scripts/release.sh [--out DIR] [--keep-build DIR] [signing options]
#
# --out DIR         where the zip and SHA256SUMS go (default: dist, in the folder it is started in)
# --keep-build DIR  build in DIR (made fresh; kept afterwards) instead of a temporary folder
# Signing options are those of tools/publish_update.py (--pkcs12 FILE | --cert FILE --key FILE,
# --password-file FILE, --timestamp URL, --signer NAME): the programs in the zip are then signed.
set -eu
start=$(pwd)
cd "$(dirname "$0")/.."
scripts/ensure_deps.sh

out=dist
build_dir=
signing=()
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --keep-build) build_dir=$2; shift 2 ;;
    # Files named from where the script was started.
    --pkcs12|--cert|--key|--password-file) signing+=("$1" "$(cd "$start" && realpath "$2")"); shift 2 ;;
    --timestamp|--signer) signing+=("$1" "$2"); shift 2 ;;
    *) echo "release.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$out" in /*) ;; *) out=$start/$out ;; esac
mkdir -p "$out"

commit=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: note: uncommitted changes are not in the release (it builds $commit)" >&2
fi

if [ -n "$build_dir" ]; then
  case "$build_dir" in /*) work=$build_dir ;; *) work=$start/$build_dir ;; esac
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir "$work/src"
git archive "$commit" | tar -x -C "$work/src"

cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_EXE_LINKER_FLAGS=-s >/dev/null
cmake --build "$work/build" --target quillbay quillbay_dump >/dev/null
python3 "$work/src/tools/make_release_zip.py" ${signing[@]+"${signing[@]}"} "$work/build" "$out"
