#!/usr/bin/env bash
# Builds the fuzz preset and runs every target for a bounded time, starting
# from the committed seeds (plus whatever a previous run in the same build
# tree found).  Fails on the first crash, leak, sanitizer report or broken
# invariant; the input that did it is left in build/fuzz/artifacts/.
#
#   fuzz/run.sh [seconds per target]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

build=$PWD/build/fuzz
mkdir -p "$build/artifacts"
# The targets make their fixtures under TMPDIR; a crash leaves them behind.
scratch=$(mktemp -d /tmp/tuk-fuzz-run.XXXXXX)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

status=0
for target in pipeline list parse; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzzing $target for ${seconds}s"
  # Paths are absolute: the pipeline target works inside its fixture.
  if ! TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
         -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
         -artifact_prefix="$build/artifacts/$target-" \
         "$corpus" "$PWD/fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
    tail -n 60 "$build/$target.log"
    echo "== $target: FAILED (log: $build/$target.log)"
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$build/$target.log" || true
  fi
done
exit $status
