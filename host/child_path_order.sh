#!/bin/bash
# Writes host/child_path.order: the functions of tuk that its forked
# children run (command substitutions, subshells, built-ins in pipelines),
# the most common first, one symbol a line, for the linker to lay out
# together at the start of the code.
#
# Why: a fork copies no page tables of code, so a child faults in again
# every 64 KiB window of code it runs.  Spread over the whole binary, the
# few dozen functions of `x=$(echo y)` touched six or seven windows; laid
# out together they touch one or two.
#
#   host/child_path_order.sh BUILD_DIR
#
# BUILD_DIR holds a built tuk (build/default).  Needs valgrind.  Run it
# again when the code on that path changes much: a name that is gone is
# skipped by the linker, and a function missing from the list only costs
# the child a fault more, never a difference in what tuk does.
set -eu

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
tuk=$(cd "$1" && pwd)/host/tuk
[ -x "$tuk" ] || { echo "$0: no $tuk: build first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "$0: valgrind is needed" >&2; exit 2; }
out=$(cd "$(dirname "$0")" && pwd)/child_path.order

work=$(mktemp -d /tmp/tuk-child-order-XXXXXX)
trap 'rm -rf "$work"' EXIT

# What scripts run in children of the shell: substitutions of built-ins,
# of functions, of pipelines and compound commands, subshells, built-ins
# in pipelines.
cat >"$work/children.sh" <<'EOF'
f () { echo "f:$1"; }
x=$(echo y)
y=$(printf '%s\n' a b)
z=$(echo a | cat)
( cd /; pwd ) >/dev/null
v=$(f 1)
w=$(test -n x && echo ok)
case $(echo a) in a) ;; esac
n=$((1 + 2)); m=$(echo "$n")
echo a | read q
a=`echo b`
: $(:)
$(true)
h=$(cat <<EOT
hi $x
EOT
)
k=$(for i in 1 2; do echo $i; done)
l=$([ -d / ] && echo dir)
s=$(set -- a b; echo "$#" "$@")
p=$(echo "${x#y}${y%b}")
echo "$x$y$z$v$w$m$a$h$k$l$s$p$q" | wc -c >/dev/null
true | true
EOF

# Each fork dumps the counts so far and starts them again, so a child's
# file holds only what the child ran.
cd "$work"
LC_ALL=C valgrind --tool=callgrind --demangle=no --dump-instr=no \
  --dump-before=_Fork --callgrind-out-file="$work/cg.%p" \
  "$tuk" children.sh >/dev/null 2>&1
parent=$(ls cg.* | awk -F. '{ print $2 }' | sort | uniq -c | sort -rn \
  | awk 'NR == 1 { print $2 }')

# The functions with a cost in any child's file, counted once per child,
# that tuk's own binary defines (callgrind_annotate leaves the object off
# some lines, so the binary's own list decides).
nm --defined-only "$tuk" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >defined
for f in cg.*; do
  case $f in cg.$parent | cg.$parent.*) continue ;; esac
  callgrind_annotate --threshold=100 --inclusive=no "$f" 2>/dev/null \
    | sed -E "s/^ *([0-9,]+) (\([^)]*\) )? *[^:]*:([^ ']+).*/\1 \3/" \
    | awk '{ gsub (",", "", $1) }
           $1 > 0 && $2 ~ /^[A-Za-z_][A-Za-z0-9_.$]*$/ { print $2 }' | sort -u
done | sort | uniq -c | sort -k1,1nr -k2 | awk '{ print $2 }' \
  | grep -Fx -f defined >"$work/order" || true

[ -s "$work/order" ] || { echo "$0: no child's functions found" >&2; exit 1; }
mv "$work/order" "$out"
echo "$out: $(wc -l <"$out") functions"
