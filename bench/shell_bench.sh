#!/bin/bash
# The built tuk against dash and bash on what a shell spends its time on.
#
# Time, in interleaved rounds:
#   start-up      `SHELL -c ''`, 100 times per round
#   /bin/true     a script of 2,000 lines `/bin/true` (a program each)
#   true          a script of 2,000 lines `true`
#   echo          a script of 2,000 lines `echo x > /dev/null`
#   echo * 100k   `echo * > /dev/null` in a directory of 100,000 files
#   echo * 300k   the same over 300,000 files
#   while 100k    `i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done`
#   function 10k  10,000 calls of a function of one assignment, in such a loop
#   for-case 100k `for f in *` over 100,000 files, a `case` in the body
#   $(echo) 1k    a script of 1,000 lines `x=$(echo y)` (a fork each)
#   heredoc 10M   a here-document of 10 MB through `wc -c`
#   true 1M       a script of 1,000,000 lines `true`
# Peak memory (the largest resident set of the shell or any of its
# processes, GNU time's %M), in interleaved rounds:
#   while 10k, while 1M   the loop above over 10,000 and 1,000,000 turns:
#                         memory is flat when both are the same
#   pipeline 1000         `true | true | ...`, 1,000 stages
# Instructions per line (callgrind; the same on a busy machine, so counted
# once): scripts of 20,000 lines of `true`, `x=1`, `[ a = a ]`, `: $HOME`
# and `cd .`, less the empty script, over 20,000.
#
#   bench/shell_bench.sh BUILD_DIR [ROUNDS]
#
# The machine is shared, so everything runs on one core (TUK_BENCH_CPU, by
# default 2) and interleaved: every round runs each workload once in each
# shell, the shells in an order that rotates from round to round.  The tables
# give the median of the rounds with the least and the greatest, and the
# ratios to dash taken within each round.  A shell that fails a workload (a
# status other than 0; the loops check what they counted) is shown as
# failing, with its status; one that does not run the construct at all (a
# short probe of it fails) as unsupported, and is not timed.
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
[ -x /usr/bin/time ] || { echo "$0: GNU time (/usr/bin/time) is needed" >&2; exit 2; }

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

# repeat N LINE: LINE N times, fast.
repeat () { yes -- "$2" | head -n "$1"; }

repeat 2000 /bin/true >"$work/programs"
repeat 2000 true >"$work/builtins"
repeat 2000 'echo x > /dev/null' >"$work/echo"
repeat 1000000 true >"$work/true-1M"
for n in 100000 10000 1000000; do
  echo "i=0; while [ \$i -lt $n ]; do i=\$((i+1)); done; [ \$i -eq $n ]" >"$work/while-$n"
done
echo 'f () { r=$1; }
i=0; while [ $i -lt 10000 ]; do f $i; i=$((i+1)); done; [ "$r" -eq 9999 ]' >"$work/function"
# One name in ten ends in 7.
echo 'n=0; for f in *; do case $f in *7.txt) n=$((n+1)) ;; file-*) ;; *) exit 3 ;; esac; done
[ $n -eq 10000 ]' >"$work/for-case"
{ repeat 1000 'x=$(echo y)'; echo '[ "$x" = y ]'; } >"$work/cmdsub"
{ echo 'wc -c <<EOF'; repeat 100000 "$(printf '%099d' 0)"; echo EOF; } >"$work/heredoc"
{ printf 'true'; repeat 999 ' | true' | tr -d '\n'; echo; } >"$work/pipeline"

# Whether SHELL runs a construct: each workload's probe must print ok.
probe_of () {
  case $1 in
    while*) echo 'i=0; while [ $i -lt 2 ]; do i=$((i+1)); done; [ $i = 2 ] && echo ok' ;;
    function*) echo 'f () { r=$1; }; f ok; echo $r' ;;
    for-case*) echo 'for f in a b; do case $f in b) echo ok ;; esac; done' ;;
    '$(echo)'*) echo 'x=$(echo ok); echo $x' ;;
    heredoc*) printf 'cat <<EOF\nok\nEOF\n' ;;
    *) echo 'echo ok' ;;
  esac
}
supports () {
  [ "$("$2" -c "$(probe_of "$1")" 2>/dev/null | grep -v "^Plugin 'glob_expansion'")" = ok ]
}

shells=(dash bash "$tuk")
names=(dash bash tuk)
timed=(start-up /bin/true true echo "echo * 100k" "echo * 300k" "while 100k" "function 10k"
       "for-case 100k" '$(echo) 1k' "heredoc 10M" "true 1M")
sized=("while 10k" "while 1M" "pipeline 1000")

# One workload's command in SHELL, its output thrown away.
workload () {
  local sh=$2 i status=0
  case $1 in
    start-up)
      for ((i = 0; i < 100; i++)); do "$sh" -c '' || status=$?; done
      return $status ;;
    /bin/true) "$sh" "$work/programs" ;;
    true) "$sh" "$work/builtins" ;;
    echo) "$sh" "$work/echo" ;;
    "echo * 100k") cd "$files/100000" && "$sh" -c 'echo * > /dev/null' ;;
    "echo * 300k") cd "$files/300000" && "$sh" -c 'echo * > /dev/null' ;;
    "while 100k") "$sh" "$work/while-100000" ;;
    "function 10k") "$sh" "$work/function" ;;
    "for-case 100k") cd "$files/100000" && "$sh" "$work/for-case" ;;
    '$(echo) 1k') "$sh" "$work/cmdsub" ;;
    "heredoc 10M") "$sh" "$work/heredoc" ;;
    "true 1M") "$sh" "$work/true-1M" ;;
  esac
}

# time WORKLOAD SHELL: the microseconds it took, or "fail:STATUS".
run_time () {
  local start end status=0
  start=${EPOCHREALTIME/./}
  (workload "$1" "$2") >/dev/null 2>&1 || status=$?
  end=${EPOCHREALTIME/./}
  if [ $status -ne 0 ]; then echo "fail:$status"; else echo $((end - start)); fi
}

# size WORKLOAD SHELL: the peak resident set in kB, or "fail:STATUS".  GNU
# time runs the shell itself, so nothing else's memory is counted.
run_size () {
  local status=0 script
  case $1 in
    "while 10k") script=$work/while-10000 ;;
    "while 1M") script=$work/while-1000000 ;;
    "pipeline 1000") script=$work/pipeline ;;
  esac
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$2" "$script") >/dev/null 2>&1 \
    || status=$?
  if [ $status -ne 0 ]; then echo "fail:$status"; else tail -n 1 "$work/rss"; fi
}

# Round 0 warms the caches and is not counted.  Results go to one line per
# measurement: TABLE WORKLOAD-INDEX SHELL-INDEX ROUND VALUE.
results=$work/results
: >"$results"
declare -A unsupported
for ((s = 0; s < 3; s++)); do
  for w in "${timed[@]}" "${sized[@]}"; do
    supports "$w" "${shells[s]}" || unsupported["$w/$s"]=1
  done
done
for ((r = 0; r <= rounds; r++)); do
  for table in timed sized; do
    declare -n list=$table
    for ((w = 0; w < ${#list[@]}; w++)); do
      for ((k = 0; k < 3; k++)); do
        s=$(((k + r) % 3))
        [ -z "${unsupported["${list[w]}/$s"]:-}" ] || continue
        if [ $table = timed ]; then
          v=$(run_time "${list[w]}" "${shells[s]}")
        else
          v=$(run_size "${list[w]}" "${shells[s]}")
        fi
        [ $r -eq 0 ] || echo "$table $w $s $r $v" >>"$results"
      done
    done
    unset -n list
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

# The rows of TABLE (timed or sized), values scaled by SCALE into UNIT.
table () {
  local table=$1 unit=$3 w s row fails ratio scale
  declare -n list=$table
  echo "| work | dash | bash | tuk | bash ÷ dash | tuk ÷ dash |"
  echo "|---|---:|---:|---:|---:|---:|"
  for ((w = 0; w < ${#list[@]}; w++)); do
    row="| \`${list[w]}\` |"
    for ((s = 0; s < 3; s++)); do
      if [ -n "${unsupported["${list[w]}/$s"]:-}" ]; then
        row+=" unsupported |"
        continue
      fi
      fails=$(awk -v t=$table -v w=$w -v s=$s '$1 == t && $2 == w && $3 == s && $5 ~ /^fail/' \
        "$results" | awk '{ sub("fail:", "", $5); print $5 }' | sort -u | tr '\n' ' ')
      if [ -n "$fails" ]; then
        row+=" fails (status ${fails% }) |"
        continue
      fi
      scale=$2
      [ "${list[w]}" = start-up ] && scale=0.00001 # ms per run, of 100
      row+=" $(awk -v t=$table -v w=$w -v s=$s '$1 == t && $2 == w && $3 == s { print $5 }' \
        "$results" | summary "$scale" '%.2f') $unit |"
    done
    for s in 1 2; do
      ratio=$(awk -v t=$table -v w=$w -v s=$s '
        $1 == t && $2 == w && $3 == 0 { d[$4] = $5 }
        $1 == t && $2 == w && $3 == s { x[$4] = $5 }
        END {
          for (r in d)
            if ((r in x) && d[r] !~ /^fail/ && x[r] !~ /^fail/ && d[r] > 0)
              print x[r] / d[r]
        }' "$results" | summary 1 '%.2f')
      row+=" $ratio |"
    done
    echo "$row"
  done
}

echo "$rounds interleaved rounds on CPU $cpu; median (min–max); ratios to dash" \
  "taken within each round; start-up is per run, of 100 per round"
echo
table timed 0.001 ms
echo
echo "Peak resident set, the largest of the shell's processes:"
echo
table sized 0.0009765625 MiB

# Instructions per line, by callgrind: dash and tuk (and bash, for scale).
if command -v valgrind >/dev/null; then
  lines=20000
  per_line=('true' 'x=1' '[ a = a ]' ': $HOME' 'cd .')
  : >"$work/empty"
  for ((i = 0; i < ${#per_line[@]}; i++)); do
    repeat $lines "${per_line[i]}" >"$work/lines-$i"
  done
  instructions () {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" "$2" 2>&1 >/dev/null \
      | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  echo
  echo "Instructions per line (callgrind), a script of $lines lines less the empty script:"
  echo
  echo "| line | dash | bash | tuk | tuk ÷ dash |"
  echo "|---|---:|---:|---:|---:|"
  for ((i = 0; i < ${#per_line[@]}; i++)); do
    script=$work/lines-$i
    row="| \`${per_line[i]}\` |"
    per=()
    for ((s = 0; s < 3; s++)); do
      base=$(instructions "${shells[s]}" "$work/empty")
      full=$(instructions "${shells[s]}" "$script")
      per[s]=$(awk -v a="$full" -v b="$base" -v n=$lines 'BEGIN { printf "%.0f", (a - b) / n }')
      row+=" ${per[s]} |"
    done
    row+=" $(awk -v a="${per[2]}" -v b="${per[0]}" 'BEGIN { printf "%.2f", a / b }') |"
    echo "$row"
  done
fi
