// The grammar and the compound commands side by side with bash (and dash
// where the line is POSIX), row by row (diff_sh.h): loops over patterns,
// case, functions with "$@" and local, subshells that must not leak, set -e
// in each of its exceptions, traps, read loops, redirections on compound
// commands, here-documents, eval, . and exec; then the differences that
// remain, each a row of its own.
#include "diff_sh.h"

namespace hosttest
{
namespace
{

const sh_row rows[] = {
  // Loops over patterns and word lists; break and continue with counts.
  { "for f in *.c; do echo \"<$f>\"; done", true },
  { "for f in *.txt; do echo \"[$f]\"; done", true },
  { "for f in nomatch*.q; do echo \"$f\"; done", true },
  { "for f in a.c \"*.c\" '*'; do echo \"$f\"; done", true },
  { "for x; do echo $x; done; echo end", true },
  { "set -- a 'b c'; for x; do echo \"<$x>\"; done", true },
  { "for i in 1 2 3; do if [ $i = 2 ]; then continue; fi; echo $i; done", true },
  { "for i in 1 2 3; do for j in a b; do [ $j = b ] && break 2; echo $i$j; done; done; echo out", true },
  { "for i in 1 2; do for j in a b; do continue 2; echo no; done; echo no; done; echo ok", true },
  { "for i in 1 2; do break 99; done; echo $i", true },
  // while and until; $? after compound commands.
  { "i=0; while [ $i != 0xxx ]; do i=${i}x; done; echo $i", true },
  { "i=; until [ \"$i\" = ... ]; do i=$i.; done; echo $i", true },
  { "while false; do :; done; echo $?", true },
  { "if false; then :; fi; echo $?", true },
  { "if false; then echo a; elif true; then echo b; else echo c; fi", true },
  { "if true; then false; fi; echo $?", true },
  // case: patterns, quoting, ;& and ;;& (bash's, dash has neither).
  { "case abc in a*) echo A;; *) echo B;; esac", true },
  { "case abc in x|ab?) echo one;; (abc) echo two;; esac", true },
  { "case a.c in \"*.c\") echo quoted;; *.c) echo pattern;; esac", true },
  { "case x in y) echo y;; esac; echo $?", true },
  { "case '*' in '*') echo star;; esac", true },
  { "case a in a) echo 1;& b) echo 2;& c) echo 3;; d) echo 4;; esac", false },
  { "case ab in a*) echo 1;;& *b) echo 2;;& x) echo 3;; esac", false },
  // Functions: positional parameters, "$@", return, local's dynamic scope.
  { "f() { echo \"$#:$1:$2\"; }; f a 'b c'; f", true },
  { "f() { for a in \"$@\"; do echo \"<$a>\"; done; }; f 1 '2 3' ''", true },
  { "f() { g \"$@\"; }; g() { echo \"$# $*\"; }; f x y z", true },
  { "f() { return 3; echo no; }; f; echo $?", true },
  // A return under ! leaves with its own status: nothing is left to turn.
  { "f() { ! return 1; }; f; echo $?; g() { ! { return 3; }; }; g; echo $?; "
    "h() { for i in 1; do ! return 2; done; }; h; echo $?; ! true; echo $?", true },
  { "f() { x=in; }; x=out; f; echo $x", true },
  { "f() { local x=in; echo $x; }; x=out; f; echo $x", true },
  { "f() { local x; x=2; g; }; g() { echo $x; }; x=1; f; echo $x", true },
  { "f() { echo $1; shift; echo $1; }; set -- p q; f a b; echo $1", true },
  { "f() { (exit 5); }; f; echo $?", true },
  { "f () { echo sp; }; f", true },
  { "f() { echo fn; }; f | cat", true },
  { "f() { echo out; echo err >&2; } 2>/dev/null; f", true },
  // Brace groups and subshells that must not leak.
  { "{ echo a; echo b; } > out; cat out", true },
  { "{ echo a; false; }; echo $?", true },
  { "(echo sub; exit 3); echo $?", true },
  { "x=1; (x=2; echo $x); echo $x", true },
  { "(cd sub; pwd) > o; cat o; pwd", true },
  { "(exit 7) || echo failed $?", true },
  { "true && (false || echo inner)", true },
  // ! and read loops.
  { "! true; echo $?", true },
  { "! false; echo $?", true },
  { "! { false; }; echo $?", true },
  { "echo a | while read l; do echo \"got $l\"; done", true },
  { "while read l; do echo \"line $l\"; done < in", true },
  { "while read a b; do echo \"$b-$a\"; done <<EOF\none two\nthree four\nEOF", true },
  // Here-documents.
  { "cat <<EOF\nhome is $HOME\nEOF", true },
  { "cat <<'EOF'\n$HOME stays\nEOF", true },
  { "cat <<-EOF\n\ttabs go\n\tEOF", true },
  { "cat <<A; cat <<B\na\nA\nb\nB", true },
  { "x=v; cat <<EOF\n\\$x is $x \\ \\`\nEOF", true },
  { "for f in *.c; do cat <<E\n[$f]\nE\ndone", true },
  // Redirections on compound commands and descriptors 3 to 9.
  { "{ echo out; echo err >&2; } 2>&1 | cat", true },
  { "if true; then echo yes; fi > o; cat o", true },
  { "while read l; do echo $l; done < in > o; cat o", true },
  { "for i in 1 2; do echo $i; done | tr 12 ab", true },
  { "echo a > f1; echo b >> f1; cat f1", true },
  { "echo x 3>f3; echo $?; cat f3", true },
  { "exec 3>f4; echo to3 >&3; exec 3>&-; cat f4", true },
  { "echo hi 2>/dev/null >&2", true },
  { "cat <&- 2>/dev/null; echo $?", true },
  { "echo data > rw; cat 0<>rw", true },
  { "cat <<< \"here string\"", false },
  { "set -C; echo a > nc; echo b > nc; echo $?; echo c >| nc; cat nc", false },
  { "true | false; echo $?", true },
  // set -e and each of its exceptions.
  { "set -e; false || true; echo still", true },
  { "set -e; if false; then :; fi; echo still", true },
  { "set -e; ! true; echo still", true },
  { "set -e; false && true; echo still", true },
  { "set -e; f() { false; echo in-f; }; f || echo caught", true },
  { "set -e; while false; do :; done; echo still", true },
  { "set -e; false; echo never", true },
  { "set -e; (false); echo never", true },
  { "set -e; true | false; echo never", true },
  // Traps around subshells.
  { "trap 'echo exiting' EXIT; echo body", true },
  { "trap 'echo got' USR1; kill -USR1 $$; echo after", true },
  { "(trap 'echo sub-exit' EXIT; echo in-sub); echo parent", true },
  { "trap 'echo t' EXIT; (echo in-sub); echo parent", true },
  // eval, . and exec.
  { "eval 'echo a; echo b'", true },
  { "eval \"x=5\"; echo $x", true },
  { "echo 'echo sourced $1' > s.sh; . ./s.sh arg", false },
  { "echo 'return 4; echo no' > r.sh; . ./r.sh; echo $?", true },
  { "echo 'x=dotted' > d.sh; . ./d.sh; echo $x", true },
  { "exec echo replaced; echo never", true },
  { "(exec echo in-sub); echo after", true },
  { "x=$$; (test $$ = $x && echo same)", true },
  // $LINENO, in loops and functions; aliases are a terminal's only.
  { "echo $LINENO\nf() {\n  echo $LINENO\n}\nfor i in 1; do\n  f; echo $LINENO\ndone", false },
  { "alias e=echo; e hi; echo $?", false },
  // set -x after the plug-ins, PS4, pipefail, set -n.
  { "PS4='> '; set -x; echo hi", true },
  { "set -o pipefail; false | true; echo $?; true | sh -c 'exit 3' | true; echo $?", false },
  { "set -o pipefail; { false; } | { true; }; echo $?", false },
  { "set -n; echo no; echo $?", true },
  // Reserved words only in command position; comments; newlines where sh
  // allows them.
  { "echo if then else", true },
  { "echo a #comment", true },
  { "echo a\\\nb", true },
  { "if\ntrue\nthen\necho multi\nfi", true },
  { "f()\n{\necho body\n}\nf", true },
  { "a=1 b=2; echo $a$b", true },
  { "echo x | { read v; echo \"<$v>\"; }", true },
  { "f() { echo $#; }; f \"$@\"; set -- 1 2; f \"$@\"", true },
  // The differences that remain.  Where bash and dash disagree, POSIX
  // says: a syntax error in eval or in a script of `.`, and a `.` whose
  // file is not there, end a shell that is not interactive (dash).
  { "eval \"echo (\"; echo after $?", false,
    "a syntax error in eval ends the shell, as POSIX and dash have it",
    "", "tuk: eval: line 1: syntax error near unexpected token `newline'\n"
        "tuk: eval: line 1: `echo ('\n", 2,
    "after 2\n", "tuk: eval: line 1: syntax error near unexpected token `newline'\n"
                 "tuk: eval: line 1: `echo ('\n", 0 },
  { "echo 'echo (' > bad.sh; . ./bad.sh; echo after $?", false,
    "a syntax error in a script of . ends the shell, as POSIX and dash have it",
    "", "tuk: ./bad.sh: line 1: syntax error near unexpected token `newline'\n"
        "tuk: ./bad.sh: line 1: `echo ('\n", 2,
    "after 2\n", "./bad.sh: line 1: syntax error near unexpected token `newline'\n"
                 "./bad.sh: line 1: `echo ('\n", 0 },
  { ". ./nosuch.sh; echo after $?", false,
    "a . without its file ends the shell, as POSIX and dash have it",
    "", "tuk: ./nosuch.sh: No such file or directory\n", 1,
    "after 1\n", "tuk: ./nosuch.sh: No such file or directory\n", 0 },
  { "set -x; echo a \"b c\" *.c; x=1; for i in 1 *.c; do echo $i; done", false,
    "set -x shows a for's words once, as the plug-ins made them; bash shows "
    "them as written before each round",
    "a b c a.c b.c\n1\na.c\nb.c\n",
    "+ echo a 'b c' a.c b.c\n+ x=1\n+ for i in 1 a.c b.c\n+ echo 1\n+ echo a.c\n"
    "+ echo b.c\n", 0,
    "a b c a.c b.c\n1\na.c\nb.c\n",
    "+ echo a 'b c' a.c b.c\n+ x=1\n+ for i in 1 *.c\n+ echo 1\n+ for i in 1 *.c\n"
    "+ echo a.c\n+ for i in 1 *.c\n+ echo b.c\n", 0 },
};

TUK_DIFF_SH_SUITE (DiffGrammar, rows);

} // namespace
} // namespace hosttest
