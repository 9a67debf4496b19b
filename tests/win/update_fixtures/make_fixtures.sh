#!/usr/bin/env bash
# Makes the signed files of the update tests from the stand-in program:
#   test_root.cer          DER certificate of the test root the tests trust for their run
#   unsigned.exe           the stand-in program as built
#   signed_publisher.exe   signed by "Quillbay Test Publisher", issued by the test root
#   signed_other.exe       signed by "Other Test Publisher", issued by the test root
#   signed_untrusted.exe   signed by "Quillbay Test Publisher", issued by a root nobody trusts
# Every run makes new keys and certificates (valid for 100 years, no time stamp needed).
# Usage: make_fixtures.sh STAND_IN_EXE OUTPUT_FOLDER
set -eu
program=$1
out=$2
work=$out/keys
rm -rf "$work"
mkdir -p "$work"

# A CA certificate: make_root NAME SUBJECT
make_root() {
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 36500 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
}

# A code-signing certificate issued by a root: make_signer NAME SUBJECT ROOT
make_signer() {
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=$2" \
    -keyout "$work/$1.key" -out "$work/$1.csr" 2>/dev/null
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" > "$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$3.pem" -CAkey "$work/$3.key" \
    -CAcreateserial -days 36500 -sha256 -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
  cat "$work/$1.pem" "$work/$3.pem" > "$work/$1.chain.pem"
}

# sign SIGNER OUTPUT
sign() {
  rm -f "$out/$2"
  osslsigncode sign -h sha256 -certs "$work/$1.chain.pem" -key "$work/$1.key" \
    -in "$program" -out "$out/$2" >/dev/null
}

make_root root "Quillbay Test Root"
make_root stranger "Quillbay Untrusted Test Root"
make_signer publisher "Quillbay Test Publisher" root
make_signer other "Other Test Publisher" root
make_signer impostor "Quillbay Test Publisher" stranger

openssl x509 -in "$work/root.pem" -outform DER -out "$out/test_root.cer"
cp "$program" "$out/unsigned.exe"
sign publisher signed_publisher.exe
sign other signed_other.exe
sign impostor signed_untrusted.exe

# No private key outlives the build step: nothing else can ever be signed by these certificates.
rm -rf "$work"
