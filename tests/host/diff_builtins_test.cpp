// The built-ins that scripts use, side by side with bash (and dash where
// the behaviour is POSIX): set and shift, the declaring built-ins, read,
// getopts, trap, umask, times, command, type, hash and alias.  Every
// remaining difference is a row of its own, both shells' results exact.
// Then the numbers these built-ins read, at the edges where a silent cast
// would hide: each an error or bash's result, never a value cut to fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diff_sh.h"

namespace
{

using hosttest::sh_row;

// POSIX ends a shell that is not interactive on a special built-in's
// error, and dash does; bash goes on.
const char special_error_ends[]
    = "a name or an option that export, readonly, unset or set refuses ends a shell "
      "that is not interactive, as POSIX and dash have it; bash goes on";

// In the rows that give this reason, both shells print 2, exit with status 0 and agree on the
// "invalid option" line; only the usage line after it differs. The whole text of both is spelled
// out in each row, so giving tuk another option means changing its usage text here as well.
const char usage_difference[]
    = "the usage line names the options tuk has, not bash's";

// A row is the script and the dash mark; one that differs from bash goes on with the reason, then
// output, error text and status for tuk, then the same three for bash. A final `echo $?` puts the
// status under test into the output, and the shell's own status is then 0. Parentheses keep an
// error that ends the shell inside a subshell: `(export 1a); echo $?` still reaches its echo,
// while `export 1a; echo never` prints nothing in tuk and ends with status 1. Rows that read the
// file f write it first, so they do not lean on one another.
const sh_row rows[] = {
  // set: options, the positional parameters and the listings.
  { "set a b c; echo $# $2", true },
  { "set -- ; echo $#", true },
  { "set -- -x y; echo $1 $2", true },
  { "set - a b; echo $# $1", true },
  { "set -x -; set -o | grep xtrace", false },
  { "set +o | grep -e noglob -e xtrace", true },
  { "set -o nounset; set -o | grep nounset; set +u; set -o | grep nounset", false },
  { "set -eo pipefail; set -o | grep -e errexit -e pipefail", false },
  { "set -o noglob; echo *.c; set +f; echo *.c", true },
  { "(set -o bogus); echo $?", false },
  { "set -a; x=1; sh -c 'echo $x'", true },
  { "set -a; set +a; y=2; sh -c 'echo \"[$y]\"'", true },
  { "x='a b'; y=\"it's\"; z=; set | grep -e '^x=' -e '^y=' -e '^z='", false },
  { "echo \"[$IFS]\" $OPTIND; sh -c 'echo ${IFS+set}'", true },
  // $- in bash's order, c for -c.
  { "echo $-", false },
  { "set -eu; echo $-; set +eu; echo $-", false },
  { "set -aC; set -f; echo $-; set +aCf; echo $-", false },
  { "set -o pipefail; echo $-; set +h; echo $-; set +B; echo $-", false },
  { "set -m; echo $-", false },
  { "(set -Z); echo $?", false, usage_difference, "2\n",
    "tuk: set: -Z: invalid option\n"
    "set: usage: set [-aefhmnuvxBC] [-o option-name] [--] [-] [arg ...]\n",
    0, "2\n",
    "tuk: set: -Z: invalid option\n"
    "set: usage: set [-abefhkmnptuvxBCEHPT] [-o option-name] [--] [-] [arg ...]\n",
    0 },
  // shift.
  { "set -- a b c; shift 2; echo $# $1", true },
  { "set -- a; shift 0; echo $#", true },
  { "set -- a b; shift 5; echo $? $#", false },
  { "shift; echo $?", false },
  { "set -- a b; shift x; echo $? $#", false },
  { "set -- a b; shift -1; echo $? $#", false },
  { "set -- a b; shift 1 2; echo $? $#", false },
  // export, readonly, unset, local.
  { "export a=1 b; b=2; sh -c 'echo $a $b'", true },
  { "export x=1; export -n x; sh -c 'echo \"[$x]\"'", false },
  { "(export 1a); echo $?", false },
  { "(export 'a b=1'); echo $?", false },
  { "x=1; readonly x; x=2; echo $?", false },
  { "readonly z; z=1; echo $?", false },
  { "x=1; readonly x; (unset x); echo $? $x", false },
  { "x=1; readonly x; (export x=2); echo $? $x", false },
  { "(readonly 1a); echo $?", false },
  { "unset -v PATH; echo \"[$PATH]\"", true },
  // A name or an option that export, readonly, unset or set refuses ends
  // a shell that is not interactive; not when `command` runs the built-in.
  { "export 1a; echo never", false, special_error_ends,
    "", "tuk: export: `1a': not a valid identifier\n", 1,
    "never\n", "tuk: export: `1a': not a valid identifier\n", 0 },
  { "x=$(readonly r=1; readonly r=2; echo sub); echo \"[$x]\"; set -o bogus 2>/dev/null; echo never",
    false, special_error_ends,
    "[]\n", "tuk: r: readonly variable\n", 2,
    "[sub]\nnever\n", "tuk: r: readonly variable\n", 0 },
  { "f(){ unset a-b; echo in; }; f; echo never", false, special_error_ends,
    "", "tuk: unset: `a-b': not a valid identifier\n", 1, "in\nnever\n", "", 0 },
  { "command export 1a; command unset a-b; echo still $?", false,
    "unset refuses a name that is no variable's, as dash; bash takes it silently",
    "still 1\n", "tuk: export: `1a': not a valid identifier\ntuk: unset: `a-b': not a valid identifier\n", 0,
    "still 0\n", "tuk: export: `1a': not a valid identifier\n", 0 },

  { "x=1; unset -f x; echo $x", true },
  { "unset nosuch; echo $?", true },
  { "local x; echo $?", false },
  // An assignment before a built-in is undone exactly: a caller's local
  // without a value stays local.
  { "f(){ local y; g; echo \"[${y-unset}]\"; y=2; }; g(){ y=1 read z </dev/null; }; y=global; f; echo \"$y\"",
    false },
  // local alone lists the function's own locals, sorted, as bash's declare
  // lines: attributes, and values quoted to read back.
  { "f() { local z=1 a=2 q; local \"w=x y\\$\\`\\\"\\\\\" e=; export z; readonly a;"
    " local c=$'x\\ny\\001'; local; echo \"st $?\"; g; }; g() { local; echo \"g $?\"; }; f",
    false },
  { "x=1 true; echo \"[$x]\"", true },
  { "x=1 local y; echo $?", false },
  { "f(){ x=1 local y=2; echo $y; }; f; echo \"[$y]\"", true },
  // Assignments before a function last while it runs, exported, and are
  // put back after it, whatever it made of them.
  { "f(){ echo \"f:$x\"; sh -c 'echo child:$x'; x=inner; }; x=0; x=3 f; echo \"after:$x\"; "
    "g(){ y=set; }; y=tmp g; echo \"[${y-unset}]\"; h(){ local z=l; }; z=1 h; echo \"[${z-unset}]\"",
    true },

  { "x=0; x=1 command printf '%s\\n' \"$x\"; x=2 command sh -c 'echo $x'; echo $x", true },
  { "export E=1; E=2 true; sh -c 'echo $E'; set -a; q=1 true; sh -c 'echo \"[$q]\"'", true },
  { "readonly y=1; echo $y; readonly -p | grep ' y='", false,
    "readonly -p lists as dash does", "1\nreadonly y='1'\n", "", 0,
    "1\ndeclare -r y=\"1\"\n", "", 0 },
  { "(unset a-b); echo $?", false,
    "unset refuses a name that is no variable's, as dash; bash takes it silently",
    "1\n", "tuk: unset: `a-b': not a valid identifier\n", 0, "0\n", "", 0 },
  { "x=1 export y=2; echo $x $y", true,
    "an assignment before a special built-in stays, as POSIX and dash have it", "1 2\n",
    "", 0, "2\n", "", 0 },
  { "x=1 :; echo \"[$x]\"", true,
    "an assignment before a special built-in stays, as POSIX and dash have it",
    "[1]\n", "", 0, "[]\n", "", 0 },
  { "(export -z); echo $?", false, usage_difference, "2\n",
    "tuk: export: -z: invalid option\n"
    "export: usage: export [-n] [name[=value] ...] or export -p\n",
    0, "2\n",
    "tuk: export: -z: invalid option\n"
    "export: usage: export [-fn] [name[=value] ...] or export -p\n",
    0 },
  { "(readonly -z); echo $?", false, usage_difference, "2\n",
    "tuk: readonly: -z: invalid option\n"
    "readonly: usage: readonly [name[=value] ...] or readonly -p\n",
    0, "2\n",
    "tuk: readonly: -z: invalid option\n"
    "readonly: usage: readonly [-aAf] [name[=value] ...] or readonly -p\n",
    0 },
  { "(unset -z); echo $?", false, usage_difference, "2\n",
    "tuk: unset: -z: invalid option\n"
    "unset: usage: unset [-f] [-v] [name ...]\n",
    0, "2\n",
    "tuk: unset: -z: invalid option\n"
    "unset: usage: unset [-f] [-v] [-n] [name ...]\n",
    0 },
  // local: dynamic scope.  `set | grep -c` tells unset from empty.
  { "x=g; f(){ local x; set | grep -c '^x='; x=l; g; echo f:$x; };"
    " g(){ echo g:$x; x=changed; }; f; echo $x",
    false },
  { "x=g; f(){ local x=l; unset x; set | grep -c '^x='; x=2; }; f; echo $x", true },
  { "x=g; f(){ local x=l; g; echo \"f:[$x]\"; }; g(){ unset x; echo \"g:[$x]\"; }; f; echo $x",
    false },
  { "f(){ local a=1 b; echo \"$a\"; set | grep -c '^b='; }; f; set | grep -c '^a='", true },
  { "f(){ local x=1; f2; }; f2(){ local x=2; echo $x; }; f; set | grep -c '^x='", true },
  { "f(){ local x=1; local x; echo $x; }; f", true },
  { "f(){ local x; x=1; }; x=0; f; echo $x", true },
  { "IFS=:; f(){ local IFS=' '; set -- a:b c; echo $#; }; f x; echo \"[$IFS]\"", true },
  { "export E=1; f(){ local E=2; sh -c 'echo $E'; }; f; sh -c 'echo $E'", true },
  { "f(){ local HOME=/elsewhere; echo ~; }; f; echo ~", false },
  { "set -- a b c; f(){ echo $#; shift 2; echo $1; }; f 1 2 3 4; echo $1 $#", true },
  { "f(){ unset -f f; echo gone; }; f; f; echo $?", false },
  { "f(){ echo in; }; unset f; f; echo $?", false },
  { "f(){ echo in f; }; command f; echo $?; unset -f f; type f; echo $?", false },
  { "echo(){ printf 'fn\\n'; }; echo a; command echo real", true },
  { "f() { echo f; }; type f", false,
    "type names a function without its body: tuk keeps no text of it",
    "f is a function\n", "", 0, "f is a function\nf () \n{ \n    echo f\n}\n", "", 0 },
  { "f() { echo f; }; set | grep -c '^f ()'", true,
    "set lists the variables, not the functions' bodies", "0\n", "", 1, "1\n", "", 0 },
  // read: IFS splitting, backslashes, the end of input.
  { "printf 'a b\\nc d\\n' > f; while read x y; do echo \"[$x][$y]\"; done < f", true },
  { "printf 'a\\nb\\n' | while read l; do echo \"<$l>\"; done", true },
  { "printf '1\\n2\\n3\\n' > f; while read n; do [ $n = 2 ] && cat; done < f", true },
  { "printf 'x\\n y \\n' > f; while IFS= read -r l; do printf '<%s>' \"$l\"; done < f; echo",
    true },
  { "printf '  a b  c \\n' > f; read x y < f; echo \"[$x][$y]\"", true },
  { "printf 'a:b:c:\\n' > f; IFS=: read x y < f; echo \"[$x][$y]\"", true },
  { "printf 'a:b:\\n' > f; IFS=: read x y < f; echo \"[$x][$y]\"", true },
  { "printf 'a:b::\\n' > f; IFS=: read x y < f; echo \"[$x][$y]\"", true },
  { "printf 'a : \\n' > f; IFS=' :' read x y < f; echo \"[$x][$y]\"", true },
  { "printf 'a:\\n' > f; IFS=: read x y z < f; echo \"[$x][$y][$z]\"", true },
  { "printf ' x : y:z \\n' > f; IFS=' :' read a b c < f; echo \"[$a][$b][$c]\"", true },
  { "printf 'x:y:  \\n' > f; IFS=: read a b < f; echo \"[$a][$b]\"", true },
  { "printf 'a b\\n' > f; IFS= read x y < f; echo \"[$x][$y]\"", true },
  { "printf 'a:b\\n' > f; IFS=: read x y < f; echo \"[$IFS]\"", true },
  { "printf 'a\\\\\\nb c\\n' > f; read x y < f; echo \"[$x][$y]\"", true },
  { "printf 'a\\\\b\\\\ c\\n' > f; read x y < f; echo \"[$x][$y]\"", true },
  { "printf 'a\\\\b\\\\ c\\n' > f; read -r x y < f; echo \"[$x][$y]\"", false },
  { "printf 'x\\\\:y:z\\n' > f; IFS=: read a b < f; echo \"[$a][$b]\"", true },
  { "printf '\\\\ a\\n' > f; read x < f; echo \"[$x]\"", true },
  { "printf 'a\\\\ \\n' > f; read x < f; echo \"[$x]\"", true },
  { "printf 'a\\\\' > f; read x < f; echo $? \"[$x]\"", true },
  { "printf 'abc' > f; read x < f; echo $? \"[$x]\"", true },
  { ": > f; read x < f; echo $? \"[$x]\"", true },
  { "printf 'x\\0y\\n' > f; read x < f; echo \"[$x]\"", true },
  { "printf 'one\\ntwo\\n' > f; read a < f; read b < f; echo \"[$a][$b]\"", true },
  { "printf '  a b  \\n' > f; read < f; echo \"[$REPLY]\"", false },
  { "printf 'p\\n' > f; read -p 'PROMPT ' x < f; echo \"[$x]\"", false },
  { "printf 'a b\\n' > f; read -rp 'x' v w < f; echo \"[$v][$w]\"", false },
  { "printf 'a\\n' > f; readonly r; read r < f; echo $?", false },
  { "printf 'x y\\n' | read a; echo \"[$a]\"", true },
  { "read 1x < /dev/null; echo $?", false },
  { "read -z x; echo $?", false, usage_difference, "2\n",
    "tuk: read: -z: invalid option\nread: usage: read [-r] [-p prompt] [name ...]\n", 0,
    "2\n",
    "tuk: read: -z: invalid option\nread: usage: read [-ers] [-a array] [-d delim] "
    "[-i text] [-n nchars] [-N nchars] [-p prompt] [-t timeout] [-u fd] [name ...]\n",
    0 },
  // getopts: one option a call, OPTIND and OPTARG, the silent mode.
  { "getopts ab: o -a -bx; echo \"$o\" $OPTIND; getopts ab: o -a -bx;"
    " echo \"$o\" $OPTARG $OPTIND; getopts ab: o -a -bx; echo $? \"$o\" $OPTIND",
    true },
  { "getopts :ab: o -z; echo \"$o\" $OPTARG $OPTIND", true },
  { "getopts :ab: o -b; echo \"$o\" $OPTARG $OPTIND", true },
  { "getopts ab: o -z; echo \"$o\" \"[$OPTARG]\" $OPTIND", false },
  { "getopts ab: o -b; echo \"$o\" \"[$OPTARG]\" $OPTIND", false },
  { "getopts a o -- -a; echo $? \"$o\" $OPTIND", true },
  { "getopts a o x -a; echo $? \"$o\" $OPTIND", true },
  { "getopts a o -; echo $? \"$o\" $OPTIND", true },
  { "getopts a o; echo $? \"$o\" $OPTIND", true },
  { "getopts ab: o -bval; echo \"$o\" $OPTARG $OPTIND", true },
  { "getopts a: o -a ''; echo $? \"$o\" \"[$OPTARG]\" $OPTIND", true },
  { "getopts a o -a; OPTIND=1; getopts a o -a; echo $? \"$o\" $OPTIND", true },
  { "set -- -a; getopts a o; set -- -a; OPTIND=1; getopts a o; echo \"$o\" $OPTIND", true },
  { "getopts : o -:; echo \"$o\" $OPTARG", false },
  { "OPTERR=0; getopts a o -z; echo $? \"$o\"", false },
  { "getopts a; echo $?", false },
  { "getopts a 1x -a; echo $?", false },
  { "set -- -ab -c; getopts abc o; echo \"$o\" $OPTIND; getopts abc o; echo \"$o\" $OPTIND;"
    " getopts abc o; echo \"$o\" $OPTIND",
    false },
  { "f(){ OPTIND=1; while getopts a o; do echo \"$o\"; done; }; f -a; f -a", true },
  { "f(){ getopts a o \"$@\"; echo $? \"$o\" $OPTIND; }; f -a; f -a", false },
  // trap: commands, ignoring, resetting, the listings.
  { "trap 'echo t' EXIT; (echo sub; exit 3); echo $?", true },
  { "trap 'echo t' USR1; (trap; kill -USR1 $$; echo sub); echo main", false },
  { "(trap 'echo subexit' EXIT; echo in); echo out", true },
  { "trap 'echo parent' EXIT; (trap 'echo child' EXIT); echo done", true },
  { "f(){ trap 'echo ret' EXIT; }; f; echo after", true },
  { "trap 'echo usr' USR1; f(){ kill -USR1 $$; echo in f; }; f; echo out", true },
  { "trap 'echo hi' EXIT; trap '' INT; trap 'echo u' USR1; trap", false },
  { "trap 'echo a' 0 int sigterm 15; trap -p", false },
  { "trap 'echo \"it'\\''s\"' EXIT; trap", false },
  { "trap -p INT; trap 'echo z' INT; trap -p INT TERM", false },
  { "trap 'echo z' INT; trap - INT; trap", true },
  { "trap 'echo z' INT; trap INT; trap; trap 2; echo $?", true },
  { "trap 'echo a' 1 2 3; trap - 1 2; trap", false },
  { "trap 'echo x' FOO; echo $?", false },
  { "trap 'echo t' 65; echo $?", false },
  { "trap echo; echo $?", false },
  { "trap -z; echo $?", false },
  { "trap -l", false },
  { "trap 'echo x' RTMIN+3 SIGRTMAX-2 35; trap", false },
  { "trap 'echo t' USR1; kill -USR1 $$; echo after", true },
  { "trap 'echo in trap $?' USR1; false; kill -USR1 $$; echo $?", true },
  { "trap 'echo e' EXIT; exit 3", true },
  { "trap 'echo e; exit 5' EXIT; exit 3", true },
  { "trap 'echo $?' EXIT; false", true },
  { "trap 'echo one' EXIT; trap 'echo two' EXIT", true },
  { "trap '' EXIT; echo x", true },
  { "trap -- 'echo dd' EXIT", true },
  { "trap '' TERM; sh -c 'kill -TERM $$; echo survived'", true },
  { "trap 'echo got' TERM; kill $$; echo after", true },
  { "trap 'exit 7' TERM; kill $$; echo after", true },
  { "trap 'echo a; trap - USR1' USR1; kill -USR1 $$; kill -USR1 $$; echo alive", true },
  { "trap 'echo $x' EXIT; x=late", true },
  { "set -e; trap 'echo trapped' EXIT; false; echo no", true },
  // A trapped signal ends a wait at once, 128 + its number, then the trap
  // runs.
  { "trap 'echo got' USR1; sleep 2 & p=$!; (sleep 0.1; kill -USR1 $$) & wait $p;"
    " echo waited $?; kill $p",
    true },
  { "trap 'echo t' HUP; sh -c trap", true },
  // umask: octal and symbolic, -S and -p.
  { "umask 022; umask; umask -S; umask -p", false },
  { "umask 022; umask -pS; umask -Sp --; umask -- 027; umask", false },
  { "umask -x; echo $?; umask -S -q 022; echo $?; umask", false },
  { "umask 022; umask -pS 027; umask -p 077; umask -p", false },
  { "umask 077; umask; umask -S", true },
  { "umask u=rwx,g=rx,o=; umask", true },
  { "umask 022; umask g-r; umask; umask o+w; umask", true },
  { "umask a=r; umask", true },
  { "umask 022; umask +w; umask", true },
  { "umask 022; umask =; umask", true },
  { "umask 022; umask u=rwx,u-x; umask", true },
  { "umask 022; umask ug=rw,o-rwx; umask", true },
  { "umask 07777; umask", true },
  { "umask 1 2; echo $?; umask", true },
  { "umask -S 027", false },
  { "umask 022; umask -p -S", false },
  { "umask 8; echo $?", false },
  { "umask 1x; echo $?", false },
  { "umask u=z; echo $?", false },
  { "umask x+r; echo $?", false },
  { "umask 022; umask g=u; umask", false },
  { "umask -z; echo $?", false },
  { "umask 022; umask u+r-w; umask", true,
    "several operators after one who, as POSIX and dash read a mode", "0222\n", "", 0,
    "0022\n", "tuk: umask: `-': invalid symbolic mode character\n", 0 },
  { "times | sed 's/[0-9]/N/g'", false },
  // command, type, hash.
  { "command echo hi; command command echo two", true },
  { "command -p ls /dev/null", true },
  { "command; echo $?", true },
  { "command -v; echo $?", true },
  { "command nosuch; echo $?", false },
  { "command -x ls; echo $?", false },
  { "x=1 command env | grep ^x=", true },
  { "command -v if set echo ls nosuch; echo $?; command -v nosuch; echo $?", false },
  { "command -V if set ls nosuch; echo $?", false },
  { "command -v /bin/ls; command -v ./nosuch; echo $?", false },
  { "type if; type set; type echo; type ls; ls >/dev/null; type ls; hash; type nosuch; echo $?",
    false },
  { "type cd; type [ ; type local; type read", false },
  { "type -t if set echo ls nosuch; echo $?", false },
  { "type -p ls; type -P echo; type -t ls; type -p echo; echo $?", false },
  { "type /bin/ls ./nosuch; echo $?", false },
  { "type; echo $?", true },
  { "type -a echo; ls >/dev/null; type -a ls; type -ap echo; type -at echo; type -a nosuch;"
    " echo $?",
    false },
  { "type -a if; type -aP ls; type -a /bin/ls", false },
  { "echo(){ :; }; type -f echo; type -t echo; type -af echo", false },
  { "ls(){ :; }; type -f ls; type -at ls", false },
  { "type -z; echo $?", false },
  { "hash; hash ls; hash; hash nosuch; echo $?; hash -r; hash", false },
  { "ls >/dev/null; hash; type ls >/dev/null; hash; command -v ls >/dev/null; hash", false },
  { "ls >/dev/null; ls > /dev/null; hash; PATH=$PATH; hash", false },
  { "hash echo; echo $?; hash /bin/ls; echo $?; hash", false },
  { "hash -z; echo $?", false, usage_difference, "2\n",
    "tuk: hash: -z: invalid option\nhash: usage: hash [-r] [name ...]\n", 0, "2\n",
    "tuk: hash: -z: invalid option\nhash: usage: hash [-lr] [-p pathname] [-dt] [name ...]\n",
    0 },
  // alias and unalias: storage and listing (a script expands none).
  { "alias ll='ls -l' x=y; alias; alias ll; alias nosuch; echo $?", false },
  { "alias q=\"it's\"; alias q", false },
  { "alias ll='ls -l'; type ll; command -v ll", false },
  { "alias 'a b=c'; echo $?; alias 'a/b=c'; echo $?", false },
  { "alias -x=1; echo $?", false },
  { "unalias; echo $?", false },
  { "unalias nosuch; echo $?", false },
  { "alias a=1 b=2; unalias -a; alias; echo $?", true },
};

// No test body is written here: the macro gets the suite's name and the table, so a further case
// is a further row above.
TUK_DIFF_SH_SUITE (DiffBuiltins, rows);

// What needs a shell started by another: standard input shared with the
// commands after read, a signal ignored before the shell starts.  @SH@ is
// the shell under test; /bin/sh runs the line around it.
struct started_row
{
  // Two shells read this text in turn. /bin/sh takes off the outer single quotes, and what was
  // inside them reaches the shell under test as its -c script. Where that script starts a third
  // shell inside double quotes, `\$\$` loses its backslashes only in the shell under test, so the
  // third shell expands `$$` itself and signals itself, not its parent.
  const char *line;
  bool dash; // dash agrees too
};

// In the first rows, read must set x to a and leave b for cat or for the next read. A pipe cannot
// be rewound, so a read that took more than its line would lose b, and cat would print nothing.
// When the script itself comes on standard input, x must become hello, printed as [hello], and
// hello must not be run as a command. In the trap rows the outer /bin/sh ignores USR1 first; an
// ignored signal stays ignored across exec, which is how the shell under test comes to start with
// it ignored.
const started_row started_rows[] = {
  // read takes its line and no more, from a pipe and from a file.
  { "printf 'a\\nb\\n' | @SH@ -c 'read x; echo \"[$x]\"; cat'", true },
  { "printf 'a\\nb\\n' > f; @SH@ -c 'read x; echo \"[$x]\"; cat' < f", true },
  { "printf 'a\\nb\\n' > f; @SH@ -c 'read x; read y; echo \"[$x][$y]\"' < f", true },
  // The shell reading its commands from the same input as read: POSIX
  // has read start right after the command, as bash does; dash has read
  // ahead of it.
  { "printf 'read x\\nhello\\necho \"[$x]\"\\n' | @SH@", false },
  { "printf 'read x\\nhello\\necho \"[$x]\"\\n' > s; @SH@ < s", false },
  // A signal ignored when a script starts stays ignored, for the shell
  // and the programs it starts, whatever trap says.
  { "trap '' USR1; @SH@ -c 'trap \"echo x\" USR1; kill -USR1 $$; echo alive $?;"
    " sh -c \"kill -USR1 \\$\\$; echo child alive\"'",
    true },
  { "trap '' USR1; @SH@ -c 'trap; trap - USR1; trap \"echo x\" USR1; trap'", false },
};

// Works on a copy, so one row can be filled in for each shell in turn; a line without the marker
// comes back unchanged. With /bin/bash, `@SH@ < s` becomes `/bin/bash < s`. The path goes in
// without quotes, so it has to be a single word to /bin/sh.
std::string
with_shell (const char *line, const std::string &shell)
{
  std::string out = line;
  // Each search starts again at the front of the text, and the loop ends when no marker is left.
  // This needs a path that does not itself contain @SH@, or the loop would go on for ever. The 4
  // in the replacement is the marker's length and has to change with it.
  for (size_t p; (p = out.find ("@SH@")) != std::string::npos;)
    out.replace (p, 4, shell);
  return out;
}

// Bash is run afresh for each row and its result is the expected one, so these rows hold no
// expected text. The checks are EXPECT ones: a mismatch is recorded and the remaining checks and
// rows still run.
TEST (BuiltinStarted, SameAsBash)
{
  for (const started_row &r : started_rows)
    {
      // The trace shows the row with @SH@ still in it, since the same row is run for two or three
      // shells.
      SCOPED_TRACE (r.line);
      // /bin/sh runs the surrounding line for every shell, so the path put in for @SH@ is the one
      // thing that differs between the runs being compared.
      hosttest::shell_run tuk = hosttest::run_shell ("/bin/sh", with_shell (r.line, TUK_HOST_PATH));
      hosttest::shell_run bash = hosttest::run_shell ("/bin/sh", with_shell (r.line, "/bin/bash"));
      EXPECT_EQ (tuk.out, bash.out);
      EXPECT_EQ (tuk.err, bash.err);
      // This is the status /bin/sh ends with after the whole line. For a row with a pipeline, that
      // is the status of the shell under test, which stands last in it.
      EXPECT_EQ (tuk.status, bash.status);
      // Rows where dash is known to behave otherwise stop here, having been compared with bash
      // alone.
      if (!r.dash)
        continue;
      // Dash is held to output and status only. Its error text is left out of the comparison, as
      // dash words its messages in its own way.
      hosttest::shell_run dash = hosttest::run_shell ("/bin/sh", with_shell (r.line, "/bin/dash"));
      // The left-hand side is the same as in the comparison with bash, so the word "dash" in the
      // failure message tells the two apart.
      EXPECT_EQ (tuk.out, dash.out) << "dash";
      EXPECT_EQ (tuk.status, dash.status) << "dash";
    }
}

// The number arguments of the built-ins at the edges where a number that
// does not fit could be cut down to one that does.  Each value in each
// built-in's line, tuk beside bash.
const char *const edge_values[] = {
  "0",          "-1",          "2147483648", "4294967296",           "9223372036854775808",
  "18446744073709551616",      "1000000000000000000000",             "+1",
  " 1",         "1x",
};

// One script with a gap for the value. The test combines every one of these with every edge value,
// so a new entry adds one script for each value in edge_values.
struct number_use
{
  // A label, not necessarily a command: "trap" and "trap reset" both run trap. It is matched as
  // text against the builtin field of number_differences, so renaming it here alone would detach
  // the rows listed there.
  const char *builtin;
  // The quotes keep " 1" one argument with its leading blank. Only the first @ is replaced, so the
  // script must have exactly one.
  const char *line; // @ is where the value goes, quoted
};

// Each script prints a status and then the state that a wrongly accepted value would change. Take
// 4294967296, which is 2^32: cut to 32 bits it is 0, and shift would print "0 3", just as for a
// real 0, instead of reporting an error. For trap, 0 means EXIT, so the same cut would set an exit
// trap that shows in the listing and prints t at the end. The umask script starts from 022, so
// that a mask left alone can be recognised. The getopts script prints "0 a" when it starts at the
// first word and "1 ?" when it finds no option left.
const number_use number_uses[] = {
  { "shift", "set -- a b c; shift '@'; echo $? $#" },
  { "umask", "umask 022; umask '@'; echo $?; umask" },
  { "trap", "trap 'echo t' '@'; echo $?; trap" },
  { "trap reset", "trap 'echo t' INT; trap '@'; echo $?; trap" },
  { "getopts", "set -- -a -b; OPTIND='@'; getopts ab o; echo $? \"$o\"" },
};

// What differs, value by value; everything else must be bash's.
struct number_difference
{
  // The first two fields together are the key and must be spelled exactly as in number_uses and
  // edge_values, blanks and signs included. A row whose key matches no pair is never looked at,
  // and the test does not report it. The reason is printed when one of the row's checks fails.
  const char *builtin, *value, *why;
  const char *tuk_out, *tuk_err;
  int tuk_status;
  // Bash's side is written down too, so a bash that no longer behaves this way makes the test
  // fail, and the row cannot outlive the difference it describes.
  const char *bash_out, *bash_err;
  int bash_status;
};

// In a 32-bit int, 2^31 becomes -2147483648 and 2^32 becomes 0. Neither is the number of a word,
// and bash begins again at the first one.
const char optind_wraps[]
    = "bash keeps OPTIND in an int: 2^31 and 2^32 wrap to values it takes for "
      "\"start again\"; tuk takes OPTIND past every word as the end of the options";

// With the words -a and -b, an OPTIND of 2147483648 lies past both, so in tuk getopts returns 1
// and sets o to ?, printed as "1 ?". Bash begins again and finds a, printed as "0 a". For 1x, bash
// gives up before the echo, which is why its output is empty and its status 1, while tuk reaches
// the echo and ends with 0. Larger values such as 9223372036854775808 have no row, so there tuk
// must give exactly what bash gives.
const number_difference number_differences[] = {
  { "getopts", "2147483648", optind_wraps, "1 ?\n", "", 0, "0 a\n", "", 0 },
  { "getopts", "4294967296", optind_wraps, "1 ?\n", "", 0, "0 a\n", "", 0 },
  { "getopts", "1x",
    "bash evaluates OPTIND as arithmetic and gives up on the script; tuk starts "
    "from the first word, as for an unset OPTIND",
    "0 a\n", "", 0, "", "tuk: 1x: value too great for base (error token is \"1x\")\n", 1 },
};

// Fills in one script: for shift and "-1" the result is `set -- a b c; shift '-1'; echo $? $#`.
std::string
line_for (const number_use &use, const char *value)
{
  std::string line = use.line;
  // The script must contain an @: without one, find returns npos and replace throws
  // std::out_of_range. The value lands between single quotes, so it must not contain one itself.
  line.replace (line.find ('@'), 1, value);
  return line;
}

// Five scripts with ten values make 50 lines, each run once by tuk and once by bash. For the three
// pairs in number_differences, both results are checked against the row; for the other 47, tuk is
// checked against bash.
TEST (BuiltinNumbers, EdgeValuesAsBashOrAnError)
{
  for (const number_use &use : number_uses)
    for (const char *value : edge_values)
      {
        std::string line = line_for (use, value);
        SCOPED_TRACE (line);
        // Here the shell under test gets the line directly, with no /bin/sh around it, so the
        // status is its own.
        hosttest::shell_run tuk = hosttest::run_shell (TUK_HOST_PATH, line);
        hosttest::shell_run bash = hosttest::run_shell ("/bin/bash", line);
        // Staying null means that no difference is expected for this pair.
        const number_difference *listed = nullptr;
        // The names are compared as text, since the two tables hold separate pointers. The search
        // does not stop at a match, so if two rows had the same key, the later one would count.
        for (const number_difference &d : number_differences)
          if (std::string (d.builtin) == use.builtin && std::string (d.value) == value)
            listed = &d;
        // A listed pair is checked against the row in full, and the reason goes with each check,
        // so a failure says which known difference no longer holds.
        if (listed != nullptr)
          {
            EXPECT_EQ (tuk.out, listed->tuk_out) << listed->why;
            EXPECT_EQ (tuk.err, listed->tuk_err) << listed->why;
            EXPECT_EQ (tuk.status, listed->tuk_status) << listed->why;
            EXPECT_EQ (bash.out, listed->bash_out) << listed->why;
            EXPECT_EQ (bash.err, listed->bash_err) << listed->why;
            EXPECT_EQ (bash.status, listed->bash_status) << listed->why;
            // The comparison below would fail for a listed pair, whose results are meant to
            // differ.
            continue;
          }
        // Error text counts as well as output and status, so a value that both shells refuse must
        // also be refused in the same words.
        EXPECT_EQ (tuk.out, bash.out);
        EXPECT_EQ (tuk.err, bash.err);
        EXPECT_EQ (tuk.status, bash.status);
      }
}

} // namespace
