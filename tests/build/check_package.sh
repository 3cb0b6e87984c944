#!/usr/bin/env bash
# Builds the Debian packages of the build with cpack and checks them:
# - two packages, split as Debian splits a library: tuk (the binary, the
#   plug-in, the manual page) and tuk-dev (the headers, the CMake package,
#   the pkg-config file), each holding its part of the installed tree under
#   /usr and nothing else;
# - their control fields name them, their version and this machine's
#   architecture; tuk's Depends names exactly the packages of the libraries
#   tuk needs: libc6 (in a sanitizer build the sanitizers' runtimes and the
#   shared C++ runtime besides); its Recommends names libedit2 exactly when
#   tuk was built with line editing (TUK_LINE_EDITING=1), since it opens
#   libedit only on a terminal and reads plain lines without it; tuk-dev
#   depends on exactly tuk of the same version;
# - unpacked into a directory of their own, tuk runs from there with the
#   plug-in from there, the packaged (stripped) object still exports exactly
#   its interface and needs only libc, and a program builds against the
#   packaged headers and pkg-config file;
# - installed by dpkg into a scratch root (a database and an /etc/shells of
#   its own; the maintainer scripts run outside a chroot with DPKG_ROOT set,
#   which add-shell and remove-shell honour): tuk-dev waits for tuk, tuk is
#   listed in /etc/shells once, also after a reinstall, tuk cannot go while
#   tuk-dev needs it, and removing or purging tuk leaves /etc/shells as it
#   was.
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
arch=$(dpkg --print-architecture)
debs=("$work"/out/*.deb)
deb=$work/out/tuk_${version}_$arch.deb
dev=$work/out/tuk-dev_${version}_$arch.deb
if [ "${debs[*]}" != "$dev $deb" ]; then
  echo "FAIL: cpack made [${debs[*]}], not [$dev $deb]"
  exit 1
fi

# What each holds: the files, with the directories that lead to them.  The
# imported target's per-configuration file is named after the build type.
files() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' |
    sed -E 's|^(\./usr/lib/cmake/tuk/tukTargets-)[a-z]+(\.cmake)$|\1CONFIG\2|' | sort
}
expect_files() {
  local got
  got=$(files "$1")
  [ "$got" = "$2" ] ||
    fail "$(basename "$1"): files differ (< expected, > packaged):"$'\n'"$(diff <(echo "$2") <(echo "$got") || true)"
}
expect_files "$deb" "$(sort <<'EOF'
./usr/bin/tuk
./usr/lib/tuk/glob_expansion.so
./usr/share/man/man1/tuk.1
EOF
)"
expect_files "$dev" "$(sort <<'EOF'
./usr/include/tuk/glob_expansion.h
./usr/include/tuk/list.h
./usr/include/tuk/tuk-plugin.h
./usr/include/tuk/tuk-sys-utils.h
./usr/lib/cmake/tuk/tukConfig.cmake
./usr/lib/cmake/tuk/tukConfigVersion.cmake
./usr/lib/cmake/tuk/tukTargets-CONFIG.cmake
./usr/lib/cmake/tuk/tukTargets.cmake
./usr/lib/pkgconfig/tuk.pc
EOF
)"

field() { dpkg-deb -f "$1" "$2"; }
expect_field() {
  [ "$(field "$1" "$2")" = "$3" ] ||
    fail "$(basename "$1"): $2: [$(field "$1" "$2")], not [$3]"
}
expect_field "$deb" Package tuk
expect_field "$dev" Package tuk-dev
for d in "$deb" "$dev"; do
  expect_field "$d" Version "$version"
  expect_field "$d" Architecture "$arch"
done
expect_field "$deb" Section shells
expect_field "$dev" Section libdevel
expect_field "$dev" Depends "tuk (= $version)"
expect_field "$dev" Recommends ""

# tuk's Depends, as package names without versions, against what tuk needs.
depends=$(field "$deb" Depends)
names=$(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/ //g' | grep . | sort -u)
want=libc6
if [ -n "$sanitize" ]; then
  names=$(echo "$names" | grep -v -E '^(libasan[0-9]+|libubsan[0-9]+|libstdc\+\+6|libgcc-s1)$' || true)
fi
[ "$names" = "$want" ] ||
  fail "Depends: $depends; expected exactly: $(echo "$want" | tr '\n' ' ')"
if [ "${TUK_LINE_EDITING:-0}" = 1 ]; then
  expect_field "$deb" Recommends libedit2
else
  expect_field "$deb" Recommends ""
fi

# The maintainer scripts, with their modes: tuk's two, none in tuk-dev.
scripts() {
  dpkg-deb --ctrl-tarfile "$1" | tar -tvf - |
    awk '$6 != "./" && $6 != "./control" && $6 != "./md5sums" { print $1, $6 }' | sort
}
[ "$(scripts "$deb")" = "-rwxr-xr-x ./postinst"$'\n'"-rwxr-xr-x ./postrm" ] ||
  fail "tuk's maintainer scripts: [$(scripts "$deb")]"
[ -z "$(scripts "$dev")" ] || fail "tuk-dev's maintainer scripts: [$(scripts "$dev")]"

# Unpacked elsewhere, as a clean system would have it under /usr.
root=$work/root
dpkg -x "$deb" "$root"
dpkg -x "$dev" "$root"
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
  [ "$out" = "1 2 3 size 3 record 48 hook 1" ] || fail "the consumer printed [$out]"
else
  echo "pkg-config not found: no consumer built against the package"
fi

# Installed by dpkg itself into a scratch root.  tuk's own dependencies
# (libc6) are not in the scratch database and are forced; tuk-dev's never.
if command -v add-shell >/dev/null && command -v remove-shell >/dev/null; then
  sys=$work/sysroot
  mkdir -p "$sys/etc" "$sys/var/lib/dpkg/info" "$sys/var/lib/dpkg/updates"
  touch "$sys/var/lib/dpkg/status"
  shells_before=$'# /etc/shells: valid login shells\n/bin/sh\n/usr/bin/sh'
  echo "$shells_before" >"$sys/etc/shells"
  run_dpkg() {
    dpkg --root="$sys" --force-script-chrootless --force-not-root --log=/dev/null "$@" \
      >>"$work/dpkg.log" 2>&1
  }
  listed() { grep -c -x /usr/bin/tuk "$sys/etc/shells" || true; }
  shells() { cat "$sys/etc/shells"; }
  ! run_dpkg -i "$dev" || fail "tuk-dev was configured without tuk"
  run_dpkg --force-depends -i "$deb" || fail "dpkg could not install tuk"
  [ "$(listed)" = 1 ] || fail "after install, /etc/shells is [$(shells)]"
  run_dpkg --configure tuk-dev || fail "tuk-dev not configured once tuk was there"
  run_dpkg --force-depends -i "$deb" || fail "dpkg could not reinstall tuk"
  [ "$(listed)" = 1 ] || fail "after a reinstall, /etc/shells is [$(shells)]"
  ! run_dpkg -r tuk || fail "tuk was removed while tuk-dev depends on it"
  run_dpkg -r tuk-dev tuk || fail "dpkg could not remove tuk-dev and tuk"
  [ "$(shells)" = "$shells_before" ] || fail "after removal, /etc/shells is [$(shells)]"
  [ ! -e "$sys/usr/bin/tuk" ] || fail "tuk is still there after its removal"
  { run_dpkg --force-depends -i "$deb" && run_dpkg -P tuk; } ||
    fail "dpkg could not install and purge tuk"
  [ "$(shells)" = "$shells_before" ] || fail "after purge, /etc/shells is [$(shells)]"
  [ $status -eq 0 ] || cat "$work/dpkg.log"
else
  echo "add-shell not found (Debian: debianutils): the maintainer scripts are not run"
fi

[ $status -eq 0 ] && echo "packages $(basename "$deb") and $(basename "$dev"): contents, Depends ($depends), maintainer scripts, unpacked, installed and removed as expected"
exit $status
