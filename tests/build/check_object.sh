#!/usr/bin/env bash
# Checks the built object's dynamic interface: exactly the expected symbols
# are exported (tests/exports/*.txt), and its only needed library is libc
# (sanitizer runtimes aside, in a sanitizer build).
#   check_object.sh OBJECT EXPORTS_DIR [sanitize]
set -euo pipefail
object=$1 exports=$2 sanitize=${3:-}
status=0

expected=$(cat "$exports"/*.txt | sort -u)
# Defined, global or weak, not the symbols every shared object carries.
actual=$(nm -D --defined-only "$object" | awk '$2 ~ /^[A-Z]$/ { print $3 }' |
  sed 's/@.*//' | grep -v -x -E '_init|_fini|_edata|_end|__bss_start' | sort -u)
if [ -n "$sanitize" ]; then
  # AddressSanitizer's one-definition-rule indicators for exported data.
  actual=$(echo "$actual" | grep -v -E '^__odr_asan\.' || true)
fi
if [ "$expected" != "$actual" ]; then
  echo "exports differ (< expected, > actual):"
  diff <(echo "$expected") <(echo "$actual") || true
  status=1
fi

needed=$(readelf -d "$object" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if [ -n "$sanitize" ]; then
  needed=$(echo "$needed" | grep -v -E '^lib(asan|ubsan|lsan)\.so' || true)
fi
if [ "$needed" != "libc.so.6" ]; then
  echo "NEEDED must be libc.so.6 alone, is:"
  echo "$needed"
  status=1
fi
[ $status -eq 0 ] && echo "exports and NEEDED entries as expected"
exit $status
