#!/bin/bash
# The built tuk against dash and bash on what a shell spends its time on:
#
#   start-up      `SHELL -c ''`, 100 times per round
#   /bin/true     a script of 2,000 lines `/bin/true` (a program each)
#   true          a script of 2,000 lines `true`
#   echo          a script of 2,000 lines `echo x > /dev/null`
#   echo * 100k   `echo * > /dev/null` in a directory of 100,000 files
#   echo * 300k   the same over 300,000 files
#
#   bench/shell_bench.sh BUILD_DIR [ROUNDS]
#
# The machine is shared, so everything runs on one core (TUK_BENCH_CPU, by
# default 2) and interleaved: every round runs each workload once in each
# shell, the shells in an order that rotates from round to round.  The table
# gives the median of the rounds with the least and the greatest, and the
# ratios to dash taken within each round.  A shell that fails a workload (a
# status other than 0) is shown as failing, with its status.
#
# The directories of files are made once under TUK_BENCH_DIR (the layout is
# the expansion benchmark's, so both can share one) and kept; without it
# they go into a temporary directory that is removed at the end.
set -eu

usage () { echo "usage: $0 BUILD_DIR [ROUNDS]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
build=$(cd "$1" && pwd) || usage
rounds=${2:-7}
tuk=$build/host/tuk
[ -x "$tuk" ] || { echo "$0: no $tuk: build first" >&2; exit 2; }
for s in dash bash; do
  command -v $s >/dev/null || { echo "$0: $s is needed" >&2; exit 2; }
done

cpu=${TUK_BENCH_CPU:-2}
if [ -z "${TUK_BENCH_PINNED:-}" ]; then
  TUK_BENCH_PINNED=1 exec taskset -c "$cpu" "$0" "$@"
fi
export LC_ALL=C

work=$(mktemp -d /tmp/tuk-shell-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ -n "${TUK_BENCH_DIR:-}" ]; then
  mkdir -p "$TUK_BENCH_DIR"
  files=$(cd "$TUK_BENCH_DIR" && pwd)
else
  files=$work/files
fi

# The directory of N empty files file-NNNNNNN.txt, made unless it is there.
make_files () {
  local dir=$files/$1
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && seq -f 'file-%07g.txt' 0 $(($1 - 1)) | xargs touch)
    mv "$dir.tmp" "$dir"
  fi
}
make_files 100000
make_files 300000

for i in $(seq 2000); do echo /bin/true; done >"$work/programs"
for i in $(seq 2000); do echo true; done >"$work/builtins"
for i in $(seq 2000); do echo 'echo x > /dev/null'; done >"$work/echo"

shells=(dash bash "$tuk")
names=(dash bash tuk)
workloads=(start-up /bin/true true echo "echo * 100k" "echo * 300k")

# run WORKLOAD SHELL: the microseconds it took, or "fail:STATUS".
run () {
  local sh=$2 start end status=0 i
  start=${EPOCHREALTIME/./}
  case $1 in
    start-up)
      for ((i = 0; i < 100; i++)); do
        "$sh" -c '' >/dev/null 2>&1 || status=$?
      done ;;
    /bin/true) "$sh" "$work/programs" >/dev/null 2>&1 || status=$? ;;
    true) "$sh" "$work/builtins" >/dev/null 2>&1 || status=$? ;;
    echo) "$sh" "$work/echo" >/dev/null 2>&1 || status=$? ;;
    "echo * 100k")
      (cd "$files/100000" && "$sh" -c 'echo * > /dev/null') >/dev/null 2>&1 \
        || status=$? ;;
    "echo * 300k")
      (cd "$files/300000" && "$sh" -c 'echo * > /dev/null') >/dev/null 2>&1 \
        || status=$? ;;
  esac
  end=${EPOCHREALTIME/./}
  if [ $status -ne 0 ]; then echo "fail:$status"; else echo $((end - start)); fi
}

# Round 0 warms the caches and is not counted.  Results go to one line per
# measurement: WORKLOAD-INDEX SHELL-INDEX ROUND VALUE.
results=$work/results
: >"$results"
for ((r = 0; r <= rounds; r++)); do
  for ((w = 0; w < ${#workloads[@]}; w++)); do
    for ((k = 0; k < 3; k++)); do
      s=$(((k + r) % 3))
      v=$(run "${workloads[w]}" "${shells[s]}")
      [ $r -eq 0 ] || echo "$w $s $r $v" >>"$results"
    done
  done
done

# median (min–max) of the numbers on standard input, scaled by $1.
summary () {
  sort -g | awk -v scale="$1" -v fmt="$2" '
    { v[NR] = $1 * scale }
    END {
      if (NR == 0) { printf "–"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf fmt " (" fmt "–" fmt ")", m, v[1], v[NR]
    }'
}

echo "$rounds interleaved rounds on CPU $cpu; median (min–max); ratios to dash" \
  "taken within each round; start-up is per run, of 100 per round"
echo
echo "| work | dash | bash | tuk | bash ÷ dash | tuk ÷ dash |"
echo "|---|---:|---:|---:|---:|---:|"
for ((w = 0; w < ${#workloads[@]}; w++)); do
  row="| \`${workloads[w]}\` |"
  for ((s = 0; s < 3; s++)); do
    fails=$(awk -v w=$w -v s=$s '$1 == w && $2 == s && $4 ~ /^fail/' "$results" \
      | awk '{ sub("fail:", "", $4); print $4 }' | sort -u | tr '\n' ' ')
    if [ -n "$fails" ]; then
      row+=" fails (status ${fails% }) |"
      continue
    fi
    scale=0.001 # ms
    [ $w -eq 0 ] && scale=0.00001 # ms per run, of 100
    row+=" $(awk -v w=$w -v s=$s '$1 == w && $2 == s { print $4 }' "$results" \
      | summary $scale '%.2f') ms |"
  done
  for s in 1 2; do
    ratio=$(awk -v w=$w -v s=$s '
      $1 == w && $2 == 0 { d[$3] = $4 }
      $1 == w && $2 == s { x[$3] = $4 }
      END {
        for (r in d)
          if ((r in x) && d[r] !~ /^fail/ && x[r] !~ /^fail/ && d[r] > 0)
            print x[r] / d[r]
      }' "$results" | summary 1 '%.2f')
    row+=" $ratio |"
  done
  echo "$row"
done
