#!/usr/bin/env bash
# Checks how the built and the installed tuk find their libraries and which
# ones they need:
# - RUNPATH and RPATH hold only absolute or $ORIGIN-based directories: an
#   empty or relative entry is searched from the current directory, and tuk
#   is started in directories anyone may have written to;
# - started in a directory that holds a planted libc.so.6, both still run;
# - they need only the object and libc: the C++ runtime is linked in and
#   libedit is opened on a terminal (a sanitizer build, whose runtimes want
#   the shared C++ runtime, is not held to this).
#   check_tuk_binary.sh BUILD_DIR TUK C_COMPILER [sanitize]
set -euo pipefail
build=$1 tuk=$2 cc=$3 sanitize=${4:-}
work=$(mktemp -d /tmp/tuk-binary-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$work/prefix/bin/tuk

# A libc.so.6 with nothing in it: loaded in place of the real one, the
# program stops with a symbol lookup error before main.
mkdir "$work/planted" "$work/home"
"$cc" -shared -nostdlib -o "$work/planted/libc.so.6" -x c /dev/null
cp "$work/planted/libc.so.6" "$work/planted/libstdc++.so.6"
cp "$work/planted/libc.so.6" "$work/planted/glob_expansion.so"

for bin in "$tuk" "$installed"; do
  dynamic=$(readelf -d "$bin")
  paths=$(echo "$dynamic" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
  [ -n "$paths" ] || fail "$bin has no RUNPATH: it cannot find the object"
  while IFS= read -r -d : entry; do
    # shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
    case $entry in
      '') fail "$bin: an empty entry in [$paths]" ;;
      '$ORIGIN' | '$ORIGIN/'* | /*) ;;
      *) fail "$bin: a relative entry '$entry' in [$paths]" ;;
    esac
  done <<<"$paths:"

  needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if [ -z "$sanitize" ]; then
    # Every needed library is loaded and relocated at each start, a
    # script's too: the object and libc only (libedit is opened on a
    # terminal, when it is needed).
    extra=$(echo "$needed" | grep -v -x -E 'glob_expansion\.so|libc\.so\.6|ld-linux[-a-z0-9_.]*\.so\.[0-9]+' || true)
    [ -z "$extra" ] || fail "$bin needs more than the object and libc: [$(echo "$extra" | tr '\n' ' ')]"
  fi

  out=$(cd "$work/planted" && HOME=$work/home "$bin" -c 'echo *.so*' 2>&1) || true
  expected="Plugin 'glob_expansion' initialized..."$'\n'"glob_expansion.so libc.so.6 libstdc++.so.6"
  [ "$out" = "$expected" ] ||
    fail "$bin in a directory with planted libraries printed [$(echo "$out" | tail -n 2)]"
done

[ $status -eq 0 ] && echo "built and installed tuk: runpath and needed libraries as expected"
exit $status
