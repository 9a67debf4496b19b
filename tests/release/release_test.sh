#!/usr/bin/env bash
# The release of the committed sources (HEAD), as a user gets it:
# - scripts/release.sh run twice, in different folders, time zones and umasks, gives the same
#   programs and the same zip, byte for byte;
# - the zip holds what it should, and its SHA256SUMS (inside and beside) check; with a signing key
#   (the publishing tool's options) its programs carry a valid signature;
# - the builds pin the key of the publisher's certificate they were made for, and the zip's
#   README names that key and the update server; a zip of a build without a key says that its
#   online update is not set up;
# - unpacked into a fresh Wine prefix, the program stores a file in a quiet run (the dump tool finds
#   it in the database), restores it with Check All and Restore, and F1 hands the help page's URL
#   to the shell (a URL handler of the test records what it is given);
# - a copy in a folder that not even root can write (chattr +i) says so and ends with exit code 1.
# - a quiet run started with no display (a fresh Wine server) stores nothing, says so on its
#   standard error and ends with exit code 1.
#
#   tests/release/release_test.sh <release_driver.exe>
set -eu
driver=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
if ! git rev-parse --verify -q HEAD >/dev/null; then
  echo "not a git checkout with a commit: nothing to release"
  exit 77
fi
[ -n "${DISPLAY:-}" ] || { echo "needs an X display (scripts/with_display.sh)" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
immutable=
cleanup() {
  [ -z "$immutable" ] || chattr -i "$immutable" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }

echo "== a publisher's certificate for the test"
keys=$work/keys
mkdir "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Release Test Root" \
  -addext basicConstraints=critical,CA:TRUE -keyout "$keys/root.key" -out "$keys/root.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=Quillbay Release Test" \
  -keyout "$keys/signer.key" -out "$keys/signer.csr" 2>/dev/null
printf 'basicConstraints=critical,CA:FALSE\nextendedKeyUsage=codeSigning\n' >"$keys/signer.ext"
openssl x509 -req -in "$keys/signer.csr" -CA "$keys/root.pem" -CAkey "$keys/root.key" \
  -CAcreateserial -days 2 -sha256 -extfile "$keys/signer.ext" -out "$keys/signer.pem" 2>/dev/null
cat "$keys/signer.pem" "$keys/root.pem" >"$keys/chain.pem"
# Both release builds are made for that publisher's key, a test update server and help page, as
# a publisher makes its releases.
update_options=(--update-cert "$keys/signer.pem" --update-host updates.release-test.example
                --help-url https://help.release-test.example/sw/quillbay.htm)
echo "== two release builds"
(umask 022 && TZ=UTC scripts/release.sh --out "$work/one" --keep-build "$work/b1" \
   "${update_options[@]}")
(umask 077 && TZ=Pacific/Auckland scripts/release.sh --out "$work/two" \
   --keep-build "$work/a/much/longer/folder/b2" "${update_options[@]}")
version=$(sed -n 's/.*kProgramVersion\[\] = L"\([^"]*\)".*/\1/p' ui/command_ids.h)
zip=quillbay-$version-win64.zip
for name in quillbay.exe quillbay_dump.exe; do
  cmp "$work/b1/build/$name" "$work/a/much/longer/folder/b2/build/$name" ||
    fail "$name differs between the two builds"
done
cmp "$work/one/$zip" "$work/two/$zip" || fail "the zips differ"
cmp "$work/one/SHA256SUMS" "$work/two/SHA256SUMS" || fail "the SHA256SUMS differ"
(cd "$work/one" && sha256sum -c SHA256SUMS) || fail "the published sum does not check"

echo "== what the zip holds"
python3 - "$work/one/$zip" "$work/b1/build" "$work/unpacked" <<'EOF'
import sys, zipfile
archive, build, target = sys.argv[1:]
expected = ["Quillbay/" + n for n in (
    "quillbay.exe", "quillbay_dump.exe", "README.txt", "quillbay.htm",
    "licences/mingw-w64-runtime.txt", "licences/gcc-runtime-libraries.txt",
    "licences/GPL-3.txt", "SHA256SUMS")]
with zipfile.ZipFile(archive) as z:
    names = [i.filename for i in z.infolist()]
    assert names == expected, names
    for name in ("quillbay.exe", "quillbay_dump.exe"):
        assert z.read("Quillbay/" + name) == open(build + "/" + name, "rb").read(), name
    times = {i.date_time for i in z.infolist()}
    assert len(times) == 1, times
    z.extractall(target)
EOF
(cd "$work/unpacked/Quillbay" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS in the zip"

echo "== the update the release is made for"
pin=$(python3 tools/publish_update.py --print-pin "$keys/signer.pem")
grep -q "^update_keys=$pin\$" "$work/b1/build/release_settings/release_settings.txt" ||
  fail "the build does not pin the certificate's key: $(cat "$work/b1/build/release_settings/release_settings.txt")"
grep -q '^update_signer=Quillbay Release Test$' "$work/b1/build/release_settings/release_settings.txt" ||
  fail "the build's signer is not the certificate's name"
grep -aq "$pin" "$work/b1/build/quillbay.exe" || fail "the key's pin is not in the program"
readme=$(tr -d '\r' <"$work/unpacked/Quillbay/README.txt")
grep -q 'asks http://updates.release-test.example/files/ for a newer' <<<"$readme" &&
  grep -q "signed by \"Quillbay Release Test\" with the key this" <<<"$readme" &&
  grep -q "$pin" <<<"$readme" || fail "the README does not say which update the build takes"
# The test's own build is made without a key: a zip of it says that online update is not set up.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD) python3 tools/make_release_zip.py \
  "$(dirname "$driver")" "$work/keyless" >/dev/null
python3 -c 'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("Quillbay/README.txt").decode())' \
  "$work/keyless/$zip" | tr -d '\r' | grep -q 'Online update is not set up in this build' ||
  fail "a build without a key: its README does not say that online update is not set up"

echo "== signed with the publishing tool's options"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD) python3 tools/make_release_zip.py \
  --cert "$keys/chain.pem" --key "$keys/signer.key" "$work/b1/build" "$work/signed" >/dev/null
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$work/signed/$zip" "$work/signed/unpacked"
for name in quillbay.exe quillbay_dump.exe; do
  osslsigncode verify -CAfile "$keys/root.pem" -in "$work/signed/unpacked/Quillbay/$name" \
    >"$work/verify.txt" 2>&1 || fail "$name in the signed zip: $(cat "$work/verify.txt")"
done
(cd "$work/signed/unpacked/Quillbay" && sha256sum -c --quiet SHA256SUMS) || fail "signed SHA256SUMS"

echo "== the unpacked program in a fresh Wine prefix"
scripts/wine_prefix.sh
# What ShellExecute is given for an https URL or an .htm file is written to C:\help_url.txt.
wine reg add 'HKCR\https\shell\open\command' /ve /f \
  /d 'C:\windows\system32\cmd.exe /c echo %1> C:\help_url.txt' >/dev/null 2>&1
wine reg add 'HKCR\.htm' /ve /f /d quillbaytesthtm >/dev/null 2>&1
wine reg add 'HKCR\quillbaytesthtm\shell\open\command' /ve /f \
  /d 'C:\windows\system32\cmd.exe /c echo %1> C:\help_url.txt' >/dev/null 2>&1
program=$work/unpacked/Quillbay
printf '[All]\r\nDeleteOriginal=1\r\nUseRecycleBin=0\r\nConfirmationRequired=0\r\n' \
  >"$program/quillbay.ini"
mkdir "$work/files"
head -c 100000 /dev/urandom >"$work/files/letter.doc"
cp "$work/files/letter.doc" "$work/letter.kept"
wine "$program/quillbay.exe" quiet "$(winpath "$work/files/letter.doc")" ||
  fail "the quiet store ended with exit code $?"
[ ! -e "$work/files/letter.doc" ] || fail "Delete Original After Storage left the original"
wine "$program/quillbay_dump.exe" "$(winpath "$program/data/_torveldata.bin")" >"$work/dump.txt" ||
  fail "quillbay_dump found a problem: $(cat "$work/dump.txt")"
grep -q 'letter.doc' "$work/dump.txt" || fail "the record is not in the database: $(cat "$work/dump.txt")"
grep -q '100,000' "$work/dump.txt" || fail "the record's size: $(cat "$work/dump.txt")"
wine "$driver" "$(winpath "$program/quillbay.exe")" "$(winpath "$work/files/letter.doc")" \
  'C:\help_url.txt' || fail "driving the window"
cmp "$work/files/letter.doc" "$work/letter.kept" || fail "the restored file differs"
url=$(tr -d '\r\n' <"$WINEPREFIX/drive_c/help_url.txt")
# The zip ships the help page beside the program: F1 opens that copy, which works offline.
expected_url=$(winpath "$program/quillbay.htm")
[ "${url,,}" = "${expected_url,,}" ] || fail "F1 opened '$url', not '$expected_url'"
echo "F1 opened $url"

echo "== a folder nobody can write"
if mkdir "$work/locked" && cp "$program/quillbay.exe" "$work/locked/" &&
   chattr +i "$work/locked" 2>/dev/null; then
  immutable=$work/locked
  status=0
  wine "$work/locked/quillbay.exe" quiet "$(winpath "$work/letter.kept")" 2>"$work/report.txt" ||
    status=$?
  [ "$status" = 1 ] || fail "exit code $status in a folder that cannot be written"
  grep -q "Quillbay cannot write to its folder" "$work/report.txt" &&
    grep -q "Move the Quillbay folder to a folder you own" "$work/report.txt" ||
    fail "the report says: $(cat "$work/report.txt")"
  chattr -i "$work/locked"
  immutable=
  [ "$(ls "$work/locked")" = quillbay.exe ] || fail "something was written: $(ls "$work/locked")"
else
  echo "(chattr +i is not possible here: that part is skipped)"
fi
echo "== a quiet run with no display"
# A fresh Wine server that was started without a display, as a script run from a text console
# starts it: the window cannot be made, so nothing can be stored, and the run must say so.
wineserver -k 2>/dev/null || true
wineserver -w || true
mkdir "$work/headless"
head -c 1000 /dev/urandom >"$work/headless/note.txt"
status=0
env -u DISPLAY wine "$program/quillbay.exe" quiet "$(winpath "$work/headless/note.txt")" \
  2>"$work/headless.txt" || status=$?
[ "$status" = 1 ] || fail "exit code $status of a quiet run that could not open its window"
grep -q "Quillbay could not open its window" "$work/headless.txt" ||
  fail "the report says: $(cat "$work/headless.txt")"
wine "$program/quillbay_dump.exe" "$(winpath "$program/data/_torveldata.bin")" >"$work/dump.txt" || true
! grep -q 'note.txt' "$work/dump.txt" || fail "a run without a window stored the file"
wineserver -k 2>/dev/null || true
wineserver -w || true
echo "release test passed: $zip $(stat -c %s "$work/one/$zip") bytes, $(cut -d' ' -f1 "$work/one/SHA256SUMS")"
