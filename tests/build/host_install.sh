#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix elsewhere,
# runs the installed tuk there and builds a small consumer against the
# installed package, with find_package and with pkg-config.
#   host_install.sh BUILD_DIR CONSUMER_SOURCE_DIR C_COMPILER [EXTRA_C_FLAGS]
set -euo pipefail
build=$1 consumer=$2 cc=$3 cflags=${4:-}
work=$(mktemp -d /tmp/tuk-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/staged" >/dev/null
# Nothing may point back into the build tree or the prefix given at install.
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
for f in bin/tuk lib/tuk/glob_expansion.so include/tuk/list.h \
  include/tuk/tuk-sys-utils.h include/tuk/tuk-plugin.h include/tuk/glob_expansion.h \
  lib/cmake/tuk/tukConfig.cmake lib/pkgconfig/tuk.pc share/man/man1/tuk.1; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done

# The installed tuk, with its own plug-in found by itself.
mkdir "$work/files" "$work/home"
touch "$work/files/b.c" "$work/files/a.c"
cd "$work/files"
export HOME=$work/home
banner="Plugin 'glob_expansion' initialized..."
out=$("$prefix/bin/tuk" -c 'echo *.c' 2>"$work/err")
[ "$out" = "a.c b.c" ] || fail "installed tuk printed [$out]"
[ "$(cat "$work/err")" = "$banner" ] || fail "installed tuk's banner [$(cat "$work/err")]"
maps=$("$prefix/bin/tuk" -c "sh -c 'cat /proc/\$PPID/maps'" 2>/dev/null |
  grep -o "/[^ ]*glob_expansion.so" | sort -u)
[ "$maps" = "$prefix/lib/tuk/glob_expansion.so" ] ||
  fail "installed tuk loaded [$maps]"

expected_out="1 2 3 size 3 record 48 hook 1"
expected_err="consumer: No such file or directory"
check_consumer() {
  local got_out got_err
  got_out=$("$1" 2>"$work/err")
  got_err=$(cat "$work/err")
  [ "$got_out" = "$expected_out" ] || fail "$1 printed [$got_out]"
  [ "$got_err" = "$expected_err" ] || fail "$1 reported [$got_err]"
}

cmake -S "$consumer" -B "$work/cmake-consumer" -G Ninja \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Werror $cflags" >/dev/null
cmake --build "$work/cmake-consumer" >/dev/null
check_consumer "$work/cmake-consumer/consumer"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cc" -Wall -Werror $cflags $(pkg-config --cflags tuk) "$consumer/consumer.c" \
  -o "$work/pc-consumer" $(pkg-config --libs tuk)
check_consumer "$work/pc-consumer"
echo "installed tree, tuk and both consumers as expected"
