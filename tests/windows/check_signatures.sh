#!/usr/bin/env bash
# Every file named is signed with the build's certificate: osslsigncode
# verifies its Authenticode signature against CA (the certificate itself, or
# the authority that issued it) and finds a SHA-256 digest.
# Usage: check_signatures.sh OSSLSIGNCODE CA FILE...
set -uo pipefail
osslsigncode=$1
ca=$2
shift 2
failures=0
for file in "$@"; do
  report=$("$osslsigncode" verify -CAfile "$ca" -in "$file" 2>/dev/null)
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $file: no valid signature (osslsigncode verify exits $status)"
    failures=$((failures + 1))
  elif ! grep -q -E '^Message digest algorithm *: SHA256' <<<"$report"; then
    echo "FAIL: $file: signed, but not with SHA-256"
    failures=$((failures + 1))
  else
    echo "ok: $file is signed (SHA-256)"
  fi
done
exit $((failures > 0))
