#!/usr/bin/env bash
# The seal of a file stored by the real program under Wine, against sha256sum of the file:
# `quillbay.exe quiet <file>` stores it, quillbay_dump.exe prints the record's SHA-256, which must be
# sha256sum's; `quillbay.exe verify` exits 0, and 1 once a byte of the stored content is flipped,
# naming the file and its File ID. The file is larger than one chunk (hashed beside the copy) and
# a second, small one is stored in the same run.
# Usage: seal_sha256sum_test.sh <quillbay.exe> <quillbay_dump.exe>
set -euo pipefail
here=$(cd "$(dirname "$0")/../../scripts" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1" "$dir/quillbay.exe"
head -c 3000017 /dev/urandom >"$dir/Large Sample.bin"
printf 'a small file\r\n' >"$dir/small.txt"
win() { "$here/wine_run.sh" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
fail() { echo "seal_sha256sum_test: $*" >&2; exit 1; }

"$here/wine_run.sh" "$dir/quillbay.exe" quiet "$(win "$dir/Large Sample.bin")" "$(win "$dir/small.txt")" ||
  fail "the quiet store failed"
database="$dir/data/_torveldata.bin"
[ -f "$database" ] || fail "no database file"
dump=$("$here/wine_run.sh" "$2" "$(win "$database")" | tr -d '\r') || fail "the dump found damage"
for file in "Large Sample.bin" small.txt; do
  sum=$(sha256sum "$dir/$file" | cut -d' ' -f1)
  grep -q "Seal          $sum check [0-9A-F]\{8\} (intact)" <<<"$dump" ||
    fail "the dump does not show sha256sum's $sum for $file: $dump"
done

report=$("$here/wine_run.sh" "$dir/quillbay.exe" verify | tr -d '\r') || fail "verify of an intact database: $report"
grep -q "Intact:		2" <<<"$report" || fail "verify does not count two intact records: $report"

# One bit of the large file's content, well inside it.
offset=$((500 + 1234567))
byte=$(od -An -tu1 -j "$offset" -N1 "$database" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$database" bs=1 seek="$offset" conv=notrunc 2>/dev/null
if report=$("$here/wine_run.sh" "$dir/quillbay.exe" verify | tr -d '\r'); then
  fail "verify exits 0 on a changed record: $report"
fi
grep -q "Large Sample.bin (File ID 1, byte offset 0): its content has changed since it was stored" <<<"$report" ||
  fail "verify does not name the changed record: $report"
echo "seal_sha256sum_test: passed"
