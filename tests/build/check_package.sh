#!/usr/bin/env bash
# Builds the Debian package of the build with cpack and checks it:
# - it holds the installed tree under /usr (binary, plug-in, headers, CMake
#   package, pkg-config file, manual page) and nothing else;
# - its control fields name it, its version and this machine's architecture,
#   Depends names exactly the packages of the libraries tuk needs: libc6
#   (in a sanitizer build the sanitizers' runtimes and the shared C++
#   runtime besides); Recommends names libedit2 exactly when tuk was built
#   with line editing (TUK_LINE_EDITING=1), since it opens libedit only on
#   a terminal and reads plain lines without it;
# - unpacked into a directory of its own, tuk runs from there with the
#   plug-in from there, the packaged (stripped) object still exports exactly
#   its interface and needs only libc, and a program builds against the
#   packaged headers and pkg-config file.
# Skipped (status 77) without cpack, dpkg-deb or dpkg.
#   check_package.sh BUILD_DIR TUK VERSION CONSUMER_SOURCE_DIR EXPORTS_DIR C_COMPILER [sanitize]
set -euo pipefail
build=$1 tuk=$2 version=$3 consumer=$4 exports=$5 cc=$6 sanitize=${7:-}
for tool in cpack dpkg-deb dpkg; do
  if ! command -v $tool >/dev/null; then
    echo "$tool not found (Debian: cmake, dpkg): the package is not checked"
    exit 77
  fi
done
work=$(mktemp -d /tmp/tuk-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack failed"; exit 1; }
debs=("$work"/out/*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made [${debs[*]}]"
  exit 1
fi
deb=${debs[0]}

# What it holds: the files, with the directories that lead to them.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
expected=$(sort <<'EOF'
./usr/bin/tuk
./usr/include/tuk/list.h
./usr/include/tuk/tuk-plugin.h
./usr/include/tuk/tuk-sys-utils.h
./usr/lib/cmake/tuk/tukConfig.cmake
./usr/lib/cmake/tuk/tukConfigVersion.cmake
./usr/lib/cmake/tuk/tukTargets.cmake
./usr/lib/pkgconfig/tuk.pc
./usr/lib/tuk/glob_expansion.so
./usr/share/man/man1/tuk.1
EOF
)
# The imported target's per-configuration file is named after the build type.
got=$(echo "$files" | grep -v -x -E '\./usr/lib/cmake/tuk/tukTargets-[a-z]+\.cmake')
[ "$got" = "$expected" ] ||
  fail "files differ (< expected, > packaged):"$'\n'"$(diff <(echo "$expected") <(echo "$got") || true)"
grep -q -x -E '\./usr/lib/cmake/tuk/tukTargets-[a-z]+\.cmake' <<<"$files" ||
  fail "no per-configuration tukTargets file"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tuk ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"

# Depends, as package names without versions, against what tuk needs.
depends=$(field Depends)
names=$(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/ //g' | grep . | sort -u)
want=libc6
if [ -n "$sanitize" ]; then
  names=$(echo "$names" | grep -v -E '^(libasan[0-9]+|libubsan[0-9]+|libstdc\+\+6|libgcc-s1)$' || true)
fi
[ "$names" = "$want" ] ||
  fail "Depends: $depends; expected exactly: $(echo "$want" | tr '\n' ' ')"
recommends=$(field Recommends)
if [ "${TUK_LINE_EDITING:-0}" = 1 ]; then
  [ "$recommends" = libedit2 ] || fail "Recommends: [$recommends], not libedit2"
else
  [ -z "$recommends" ] || fail "Recommends: [$recommends] without line editing"
fi

# Unpacked elsewhere, as a clean system would have it under /usr.
root=$work/root
dpkg -x "$deb" "$root"
mkdir "$work/files" "$work/home"
touch "$work/files/b.c" "$work/files/a.c"
banner="Plugin 'glob_expansion' initialized..."
out=$(cd "$work/files" && HOME=$work/home "$root/usr/bin/tuk" -c 'echo *.c' 2>&1) || true
[ "$out" = "$banner"$'\n'"a.c b.c" ] || fail "the packaged tuk printed [$out]"
maps=$(cd "$work/files" && HOME=$work/home "$root/usr/bin/tuk" -c \
  "sh -c 'grep -o \"/[^ ]*glob_expansion.so\" /proc/\$PPID/maps | sort -u'" 2>&1) || true
[ "$maps" = "$banner"$'\n'"$root/usr/lib/tuk/glob_expansion.so" ] ||
  fail "the packaged tuk loaded [$maps]"

"$(dirname "$0")/check_object.sh" "$root/usr/lib/tuk/glob_expansion.so" "$exports" ${sanitize:+"$sanitize"} ||
  fail "the packaged object's interface"

export PKG_CONFIG_PATH=$root/usr/lib/pkgconfig
cflags=""
[ -n "$sanitize" ] && cflags="-fsanitize=address,undefined"
if command -v pkg-config >/dev/null; then
  # shellcheck disable=SC2046,SC2086
  "$cc" -Wall -Werror $cflags $(pkg-config --cflags tuk) "$consumer/consumer.c" \
    -o "$work/consumer" $(pkg-config --libs tuk) || fail "the consumer does not build"
  out=$("$work/consumer" 2>/dev/null) || true
  [ "$out" = "1 2 3 size 3 record 48" ] || fail "the consumer printed [$out]"
else
  echo "pkg-config not found: no consumer built against the package"
fi

[ $status -eq 0 ] && echo "package $(basename "$deb"): contents, Depends ($depends) and unpacked tuk as expected"
exit $status
