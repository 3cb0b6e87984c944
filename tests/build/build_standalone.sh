#!/usr/bin/env bash
# Builds the project from its sources in a fresh build tree, away from the
# build under test, the two ways other people build it:
#   bare        the README's first command on a machine without GoogleTest,
#               Google Benchmark and libedit: each part off with a message,
#               tuk built (warnings still errors) and working;
#   subproject  a parent project that pulls tuk in with add_subdirectory and
#               links the object by the name the installed package gives
#               it, with its programs in bin/ and libraries in lib/ as many
#               parents have them: no tests or benchmarks of ours in it,
#               warnings not errors, tuk finding the object, and the
#               object's diagnostics naming its files relative to its own
#               source tree, not the parent's.
#   build_standalone.sh bare|subproject SOURCE_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
mode=$1 src=$2 cc=$3 cxx=$4
work=$(mktemp -d /tmp/tuk-standalone-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

banner="Plugin 'glob_expansion' initialized..."
mkdir "$work/files" "$work/home"
touch "$work/files/b.c" "$work/files/a.c"
# tuk_runs TUK: the built shell starts, finds its plug-in and expands (the
# banner on standard output or standard error, so both are taken).
tuk_runs() {
  local out
  out=$(cd "$work/files" && HOME=$work/home "$1" -c 'echo *.c' 2>&1) ||
    fail "$1 failed: [$out]"
  [ "$out" = "$banner"$'\n'"a.c b.c" ] || fail "$1 printed [$out]"
}
# no_tests BUILD_DIR: nothing of tests/ or bench/ was configured.
no_tests() {
  local n
  n=$(ctest --test-dir "$1" -N | sed -n 's/^Total Tests: //p')
  [ "${n:-0}" = 0 ] || fail "$1 has $n tests"
  for t in list_basic host_test list_sort_bench expand_bench; do
    if cmake --build "$1" --target help | grep -q -w "^$t:"; then
      fail "$1 has a target $t"
    fi
  done
}

case $mode in
bare)
  cd "$src"
  cmake --preset default -B "$work/build" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure failed"; }
  for part in "GoogleTest not found" "Google Benchmark not found"; do
    grep -q "^-- $part" "$work/configure.log" ||
      { cat "$work/configure.log"; fail "configure did not say: $part"; }
  done
  grep -q "tuk: libedit not found" "$work/configure.log" ||
    { cat "$work/configure.log"; fail "configure did not say: libedit not found"; }
  cmake --build "$work/build" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "build failed"; }
  no_tests "$work/build"
  tuk_runs "$work/build/host/tuk"
  ;;
subproject)
  mkdir "$work/parent"
  cat >"$work/parent/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES C CXX)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/lib)
add_subdirectory("$src" tuk)
add_executable(consumer "$src/tests/build/host_consumer/consumer.c")
target_link_libraries(consumer PRIVATE tuk::glob_expansion)
EOF
  cmake -S "$work/parent" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure failed"; }
  cmake --build "$work/build" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "build failed"; }
  if grep -q -e '-Werror' "$work/build/build.ninja"; then
    fail "warnings are errors in a parent's build"
  fi
  no_tests "$work/build"
  tuk_runs "$work/build/bin/tuk"
  out=$("$work/build/bin/consumer" 2>"$work/err") || true
  [ "$out" = "1 2 3 size 3 record 48 hook 1" ] || fail "consumer printed [$out]"
  [ "$(cat "$work/err")" = "consumer: No such file or directory" ] ||
    fail "consumer reported [$(cat "$work/err")]"
  # Without debug information the only paths in the object are those of
  # its diagnostics.
  if strings -a "$work/build/lib/glob_expansion.so" | grep -F "$src/"; then
    fail "the object names its files by absolute path"
  fi
  # Not grep -q: it would stop reading at the first match, strings would
  # die of SIGPIPE, and pipefail would take that for a failure.
  strings -a "$work/build/lib/glob_expansion.so" | grep -x 'src/list.cpp' >/dev/null ||
    fail "the object does not name src/list.cpp"
  ;;
*) fail "unknown mode $mode" ;;
esac
echo "$mode build as expected"
