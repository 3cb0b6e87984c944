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

# The unprivileged runs of the pipeline target (0x07) reach their fixture
# from its parent directories: let any user through, not in.
chmod 0711 "$scratch"
# The shell's text goes beyond 4 KiB; the expansion target's built-ins
# print, which is not the fuzzer's business.
declare -A max_len=([pipeline]=4096 [list]=4096 [parse]=16384 [expand]=16384)
declare -A extra=([pipeline]="" [list]="" [parse]="" [expand]="-close_fd_mask=2")

status=0
for target in pipeline list parse expand; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzzing $target for ${seconds}s"
  # Paths are absolute: the pipeline target works inside its fixture.
  if ! TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
         -rss_limit_mb=2048 -max_len="${max_len[$target]}" -print_final_stats=1 \
         ${extra[$target]} \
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
