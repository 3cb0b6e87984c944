#!/usr/bin/env bash
# Checks the manual page tuk(1):
# - groff formats it without a single warning, and so does man when it is
#   there (what a reader's man shows is what was checked);
# - its title line carries the project's version, as tuk --version does;
# - every option the built tuk's usage lists is documented under OPTIONS.
# Skipped (status 77) when groff is not installed.
#   check_man.sh PAGE VERSION TUK
set -euo pipefail
page=$1 version=$2 tuk=$3
status=0
fail() { echo "FAIL: $*"; status=1; }

if ! command -v groff >/dev/null; then
  echo "groff not found (Debian: groff-base): the manual page is not checked"
  exit 77
fi

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man failed"
  [ -z "$warnings" ] || fail "man warns: $warnings"
else
  echo "man not found: checked with groff alone"
fi

th=$(grep -m 1 '^\.TH ' "$page")
case $th in
  *"\"tuk $version\""*) ;;
  *) fail "the title line does not say version $version: $th" ;;
esac

# What the page says tuk --version prints, where tuk has the option.
if got=$(cd / && "$tuk" --version 2>/dev/null); then
  [ "$got" = "tuk $version" ] || fail "tuk --version printed [$got], not [tuk $version]"
fi

# The page as text, and in it the tags of the OPTIONS section (the lines
# indented by one step that an option's paragraph starts with).
text=$(groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null)
tags=$(echo "$text" | awk '/^[A-Z]/ { in_options = ($0 == "OPTIONS") }
  in_options && /^       [^ ]/ { print }')
usage=$(cd / && "$tuk" -h 2>&1) || fail "tuk -h failed: $usage"
options=$(echo "$usage" | grep -o -E '^ +-{1,2}[a-z][a-z-]*' | tr -d ' ')
[ -n "$options" ] || fail "no options found in tuk -h: $usage"
for o in $options; do
  grep -q -E -e "(^ *|, )$o( |,|$)" <<<"$tags" ||
    fail "$o is in tuk -h but not under OPTIONS"
done

[ $status -eq 0 ] && echo "manual page clean, version $version, every option documented"
exit $status
