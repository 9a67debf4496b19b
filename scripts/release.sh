#!/usr/bin/env bash
# Builds a release of the committed sources (HEAD) and writes dist/quillbay-<version>-win64.zip and
# dist/SHA256SUMS. The sources are exported from git into a fresh folder and built there in
# Release, so nothing of the working tree (changes, an old build) gets in, and the same commit
# gives the same bytes wherever and whenever it is built: the time stamp in everything is the
# commit's (SOURCE_DATE_EPOCH), and no folder name reaches the programs.
#
#   scripts/release.sh [--out DIR] [--keep-build DIR] [update options] [signing options]
#
# --out DIR         where the zip and SHA256SUMS go (default: dist, in the folder it is started in)
# --keep-build DIR  build in DIR (made fresh; kept afterwards) instead of a temporary folder
# Update options, built into the program (without a key, its Online Update says that it is not
# set up and downloads nothing; the zip's README says which of the two a build is):
# --update-cert FILE   the publisher's code-signing certificate (PEM or DER): its key's pin is
#                      built in, and its subject's common name unless --update-signer is given
# --update-pin PIN     a key pin as `tools/publish_update.py --print-pin CERT` prints it; with
#                      --update-cert or a second --update-pin, the next key (two at most)
# --update-signer NAME the subject name an update's certificate must have (default
#                      "Quillbay Software")
# --update-host HOST   the update server, asked at http://HOST/files/ (default
#                      updates.quillbay.example)
# --help-url URL       the online help page, https:// (default
#                      https://www.quillbay.example/sw/quillbay.htm)
# Signing options are those of tools/publish_update.py (--pkcs12 FILE | --cert FILE --key FILE,
# --password-file FILE, --timestamp URL, --signer NAME): the programs in the zip are then signed.
set -eu
start=$(pwd)
cd "$(dirname "$0")/.."
scripts/ensure_deps.sh

out=dist
build_dir=
signing=()
settings=()
pins=()
signer=
cert_signer=
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --keep-build) build_dir=$2; shift 2 ;;
    # Files named from where the script was started.
    --pkcs12|--cert|--key|--password-file) signing+=("$1" "$(cd "$start" && realpath "$2")"); shift 2 ;;
    --timestamp|--signer) signing+=("$1" "$2"); shift 2 ;;
    --update-cert)
      cert=$(cd "$start" && realpath "$2")
      pins+=("$(python3 tools/publish_update.py --print-pin "$cert")")
      # The common name of the certificate's subject, from PEM or DER.
      cert_signer=$({ openssl x509 -in "$cert" -noout -subject -nameopt RFC2253 2>/dev/null ||
        openssl x509 -inform DER -in "$cert" -noout -subject -nameopt RFC2253; } |
        sed -n 's/^subject=//; s/.*\(^\|,\)CN=\([^,]*\).*/\2/p')
      [ -n "$cert_signer" ] || { echo "release.sh: $2 has no common name" >&2; exit 2; }
      shift 2 ;;
    --update-pin) pins+=("$2"); shift 2 ;;
    --update-signer) signer=$2; shift 2 ;;
    --update-host) settings+=("-DQUILLBAY_UPDATE_HOST=$2"); shift 2 ;;
    --help-url) settings+=("-DQUILLBAY_HELP_URL=$2"); shift 2 ;;
    *) echo "release.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
case "$out" in /*) ;; *) out=$start/$out ;; esac
[ -n "$signer" ] || signer=$cert_signer
[ -z "$signer" ] || settings+=("-DQUILLBAY_UPDATE_SIGNER=$signer")
settings+=("-DQUILLBAY_UPDATE_KEYS=$(IFS=';'; echo "${pins[*]-}")")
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
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_EXE_LINKER_FLAGS=-s "${settings[@]}" \
  >/dev/null
cmake --build "$work/build" --target quillbay quillbay_dump >/dev/null
python3 "$work/src/tools/make_release_zip.py" ${signing[@]+"${signing[@]}"} "$work/build" "$out"
