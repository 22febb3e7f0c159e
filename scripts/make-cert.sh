#!/usr/bin/env bash
# Writes a self-signed certificate for running the bidder's TLS listener locally and in tests:
#   scripts/make-cert.sh DIR   ->  DIR/cert.pem, DIR/key.pem
# Kept as it is when both files already exist, so repeated runs don't change what clients trust.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir="$1"
cert="$dir/cert.pem"
key="$dir/key.pem"

if [ -s "$cert" ] && [ -s "$key" ]; then
  echo "make-cert: $cert and $key already exist"
  exit 0
fi

mkdir -p "$dir"
# Written beside the targets and moved in only when complete: an interrupted run must not leave
# a key without its certificate, which the check above would later take for a finished pair.
tmp="$(mktemp -d "$dir/.make-cert.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# EC P-256 keeps handshakes cheap; the SAN entries are what TLS clients check, not the CN.
# 825 days is the longest validity that Apple's TLS clients accept for a server certificate.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$tmp/key.pem" -out "$tmp/cert.pem" -days 825 -sha256 \
  -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -addext "basicConstraints=critical,CA:FALSE" \
  -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=serverAuth" 2>"$tmp/openssl.log" ||
  { cat "$tmp/openssl.log" >&2; exit 1; }

chmod 600 "$tmp/key.pem"
mv "$tmp/key.pem" "$key"
mv "$tmp/cert.pem" "$cert"
echo "make-cert: wrote $cert and $key"
