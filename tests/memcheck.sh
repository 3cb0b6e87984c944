#!/usr/bin/env bash
# Runs every test program of a build under valgrind memcheck, then the
# host suites' second pass with tuk itself under valgrind's leak check (the
# cases labelled valgrind, which the test presets leave out): any memory
# error, and any block definitely or indirectly lost, fails the run.
#
#   tests/memcheck.sh [build directory]      (default: build/default)
#
# The build directory may be anywhere, a relative name taken from where the
# script is called; one not configured yet is configured with the default
# preset and built.
# The build is the optimised one with debug info (the sanitizer build cannot
# run under valgrind).  Each program runs whole, once, in parallel with the
# others; valgrind follows the forks of death tests and child runs, but not
# programs that a test execs (bash, the shell under test's own children).
# Reports go to files, not to stderr, whose exact bytes many tests check.
set -euo pipefail
build=${1:-}
cd "$(dirname "$0")/.."
if [ -z "$build" ]; then
  build=$(pwd -P)/build/default
else
  build=$(cd "$OLDPWD" && mkdir -p "$build" && cd "$build" && pwd -P)
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  cmake --preset default -B "$build"
fi
cmake --build "$build"

logs=$build/memcheck
rm -rf "$logs"
mkdir -p "$logs"
# Children that give up root (to test an unprivileged user) and then fork
# must still be able to open their own report.
chmod 1777 "$logs"

# Cases that cannot mean under valgrind what they mean on the machine, by
# program.  valgrind delivers signals itself, at points of its choosing: a
# signal raised inside a handler is not delivered nested the way the kernel
# does it, which that case checks exactly.
declare -A exclude=(
  [signal_test]='SignalHandler.ReceivesNumberInfoAndContextWithOnlyItsOwnSignalHeld'
)
# The one program that is no GoogleTest suite, the shell's differential
# fuzzer, would take its seed from the clock, and a difference of the
# language on some new program would fail the memory check: it runs the
# first programs its CTest cases check, its findings kept with the reports.
# A fresh seed is .ci/run's own stage.
shell_diff_arguments=(--seed 1 --runs 50 --out "$logs/shell-diff-findings")

# Every program that CTest runs, once: the first word of each test command.
mapfile -t programs < <(ctest --test-dir "$build" -N -V 2>/dev/null |
  sed -n 's/^[0-9]*: Test command: \([^ ]*\).*/\1/p' | sort -u |
  while read -r p; do
    # Only programs built here (not scripts, not the system's tools).
    case $(realpath -m "$p") in "$build"/*) file -b "$p" | grep -q ELF && echo "$p" ;; esac
  done)
if [ ${#programs[@]} -eq 0 ]; then
  echo "memcheck: no test programs in $build" >&2
  exit 1
fi

run () {
  local prog=$1 name extra=()
  name=$(basename "$prog")
  [ "$name" = shell_diff_fuzz ] && extra=("${shell_diff_arguments[@]}")
  # The plug-in suite replaces malloc in its own program, to check the heap
  # contract, and forwards to the C library's __libc_malloc.  valgrind must
  # leave that replacement alone (nouserintercepts) and replace only the C
  # library's entries: every block still reaches valgrind, and the suite
  # still sees every block.
  if valgrind --tool=memcheck --soname-synonyms=somalloc=nouserintercepts \
      --leak-check=full \
      --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
      --error-exitcode=99 --track-fds=no --num-callers=30 \
      --suppressions="$PWD/tests/memcheck.supp" \
      --log-file="$logs/$name.%p.log" \
      "$prog" --gtest_color=no --gtest_filter="-${exclude[$name]:-}" "${extra[@]}" \
      >"$logs/$name.out" 2>&1; then
    echo "memcheck: $name clean"
  else
    echo "memcheck: $name FAILED (exit $?)"
    return 1
  fi
}

pids=()
for p in "${programs[@]}"; do
  run "$p" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done

# A forked child's report counts as much as its parent's.
bad=$(grep -l -E 'ERROR SUMMARY: [1-9]|definitely lost: [1-9]|indirectly lost: [1-9]' "$logs"/*.log || true)
if [ -n "$bad" ]; then
  for f in $bad; do
    echo "---- $f"
    grep -v '^==[0-9]*== *$' "$f" | head -n 80 || true
  done
  status=1
fi
# The programs above do not follow into the tuk they start; these cases run
# tuk under valgrind and fail on its report.
if ! ctest --test-dir "$build" -L '^valgrind$' --no-tests=error -j 8 \
    --output-on-failure \
    >"$logs/valgrind-passes.out" 2>&1; then
  grep -E 'tests failed|\*\*\*Failed|\(Failed\)|\(Timeout\)' "$logs/valgrind-passes.out" || true
  echo "memcheck: the valgrind passes FAILED (their output in $logs/valgrind-passes.out)"
  status=1
else
  echo "memcheck: valgrind passes: $(grep -E 'tests passed' "$logs/valgrind-passes.out")"
fi
if [ $status -ne 0 ]; then
  for f in "$logs"/*.out; do
    grep -q -E '^\[  FAILED  \]' "$f" && { echo "---- $f"; grep -E 'Failure|FAILED|rror' "$f" | head -40 || true; }
  done
  echo "memcheck: FAILED (reports in $logs)"
else
  echo "memcheck: all clean"
fi
exit $status
