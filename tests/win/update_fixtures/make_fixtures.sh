#!/usr/bin/env bash
# Makes the signed files of the update tests from the stand-in programs (Quillbay 1.10, 1.08 and
# 1.09, and "Other Tool" 1.10):
#   test_root.cer          DER certificate of the test root the tests trust for their run
#   unsigned.exe           the stand-in Quillbay 1.10 as built
#   unsigned_older.exe     the stand-in Quillbay 1.08 as built
#   signed_publisher.exe   Quillbay 1.10 signed by "Quillbay Test Publisher", issued by the test root
#   signed_other.exe       Quillbay 1.10 signed by "Other Test Publisher", issued by the test root
#   signed_same_name.exe   Quillbay 1.10 signed by another "Quillbay Test Publisher" with a key of
#                          its own, issued by the test root too
#   publisher.pin          the SHA-256 of the publisher's SubjectPublicKeyInfo (hex), the key the
#                          tests pin; other.pin the same for "Other Test Publisher"
#   signed_untrusted.exe   Quillbay 1.10 signed by "Quillbay Test Publisher", issued by a root
#                          nobody trusts
#   signed_revoked.exe     Quillbay 1.10 signed by another "Quillbay Test Publisher" whose
#                          certificate the test root has revoked; revoked.pin its key
#   signed_unchecked.exe   Quillbay 1.10 signed by another "Quillbay Test Publisher" whose
#                          certificate names a revocation list nobody serves; unchecked.pin its key
#   root.crl               the test root's revocation list (DER), listing the revoked signer only
#   revocation_address     the loopback address whose port 80 the tests serve root.crl on, as
#                          http://ADDRESS/root.crl; the unchecked signer's list is at the next
#                          address, where nothing listens
#   signed_older.exe       Quillbay 1.08, signed_same.exe Quillbay 1.09, signed_foreign.exe
#                          "Other Tool" 1.10, each signed by "Quillbay Test Publisher"
#   published/files/       quillbay.ver and quillbay.new, Quillbay 1.10 published by
#                          tools/publish_update.py with the publisher's certificate
# Every run makes new keys and certificates (valid for 100 years, no time stamp needed). Every
# certificate the test root issues names the root's revocation list at an address chosen at random
# for the run: another build's tests may serve their own list at the same time, and Wine keeps a
# fetched list in the prefix's URL cache, so no list of an earlier run can answer for this one.
# Usage: make_fixtures.sh STAND_IN OLDER SAME FOREIGN OUTPUT_FOLDER
set -eu
program=$1
older=$2
same=$3
foreign=$4
out=$5
tools=$(cd "$(dirname "$0")/../../../tools" && pwd)
work=$out/keys
rm -rf "$work"
mkdir -p "$work"
block=127.$((RANDOM % 254 + 1)).$((RANDOM % 254 + 1))
revocation_address=$block.250
unserved_address=$block.251

# A CA certificate: make_root NAME SUBJECT
make_root() {
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 36500 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
}

# A code-signing certificate issued by a root, naming the revocation list at ADDRESS when given:
# make_signer NAME SUBJECT ROOT [ADDRESS]
make_signer() {
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=$2" \
    -keyout "$work/$1.key" -out "$work/$1.csr" 2>/dev/null
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" > "$work/$1.ext"
  if [ -n "${4:-}" ]; then
    echo "crlDistributionPoints=URI:http://$4/root.crl" >> "$work/$1.ext"
  fi
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$3.pem" -CAkey "$work/$3.key" \
    -CAcreateserial -days 36500 -sha256 -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
  cat "$work/$1.pem" "$work/$3.pem" > "$work/$1.chain.pem"
}

# The pin of a certificate's key, as the program and the publishing tool compute it: pin NAME
pin() {
  openssl x509 -in "$work/$1.pem" -pubkey -noout | openssl pkey -pubin -outform DER |
    sha256sum | cut -d' ' -f1
}

# sign SIGNER OUTPUT [PROGRAM]
sign() {
  rm -f "$out/$2"
  osslsigncode sign -h sha256 -certs "$work/$1.chain.pem" -key "$work/$1.key" \
    -in "${3:-$program}" -out "$out/$2" >/dev/null
}

make_root root "Quillbay Test Root"
make_root stranger "Quillbay Untrusted Test Root"
make_signer publisher "Quillbay Test Publisher" root "$revocation_address"
make_signer other "Other Test Publisher" root "$revocation_address"
make_signer impostor "Quillbay Test Publisher" stranger
make_signer namesake "Quillbay Test Publisher" root "$revocation_address"
make_signer revoked "Quillbay Test Publisher" root "$revocation_address"
make_signer unchecked "Quillbay Test Publisher" root "$unserved_address"
pin publisher > "$out/publisher.pin"
pin other > "$out/other.pin"
pin revoked > "$out/revoked.pin"
pin unchecked > "$out/unchecked.pin"

# The root's revocation list: the revoked signer's certificate and no other, valid for 100 years.
mkdir -p "$work/ca"
: > "$work/ca/index.txt"
printf '%s\n' "[ca]" "default_ca=root" "[root]" "database=$work/ca/index.txt" \
  "certificate=$work/root.pem" "private_key=$work/root.key" "default_md=sha256" \
  "default_crl_days=36500" "crlnumber=$work/ca/crlnumber" > "$work/ca/ca.cnf"
echo 01 > "$work/ca/crlnumber"
openssl ca -config "$work/ca/ca.cnf" -revoke "$work/revoked.pem" 2>/dev/null
openssl ca -config "$work/ca/ca.cnf" -gencrl -out "$work/root.crl.pem" 2>/dev/null
openssl crl -in "$work/root.crl.pem" -outform DER -out "$out/root.crl"
echo "$revocation_address" > "$out/revocation_address"
# The pins that the test programs pass to the update functions, in the form of the program's own
# list, for the publishing tool.
printf 'inline constexpr const char* UpdateSignerKeys[] = {\n    "%s",\n    "",\n};\n' \
  "$(cat "$out/publisher.pin")" > "$work/test_signer_keys.h"

openssl x509 -in "$work/root.pem" -outform DER -out "$out/test_root.cer"
cp "$program" "$out/unsigned.exe"
cp "$older" "$out/unsigned_older.exe"
sign publisher signed_publisher.exe
sign other signed_other.exe
sign namesake signed_same_name.exe
sign impostor signed_untrusted.exe
sign revoked signed_revoked.exe
sign unchecked signed_unchecked.exe
sign publisher signed_older.exe "$older"
sign publisher signed_same.exe "$same"
sign publisher signed_foreign.exe "$foreign"
rm -rf "$out/published"
python3 "$tools/publish_update.py" --cert "$work/publisher.chain.pem" --key "$work/publisher.key" \
  --pins-from "$work/test_signer_keys.h" "$program" "$out/published" >/dev/null

# No private key outlives the build step: nothing else can ever be signed by these certificates.
rm -rf "$work"
