// Tilde prefixes end to end: the built tuk beside bash and dash on the same
// line, with HOME set by the line itself.  A ~ whose prefix holds a quoted
// character or an expansion names no user and stays as written, in words,
// in the command name and in assignment values alike.
#include <gtest/gtest.h>

#include "diff_sh.h"

namespace hosttest
{

namespace
{

const sh_row rows[] = {
  { "HOME=/h; echo ~ ~/a ~\"\" ~'' ~\"/a\" ~'/a' ~$u ~$u/a ~\"\"/a", true },
  { "HOME=/h; u=/x; echo ~$u ~${u} ~$(echo /y) ~`echo /z`", true },
  { "HOME=/h; echo ~nosuchuser\"\" ~nosuchuser/a x~ a~/b", true },
  { "HOME=/h; a=~$u b=~\"\" c=x:~\"\":~/d e=a:b:~/f:~; echo $a $b $c $e", true },
  // Nor does a ~ after an empty expansion or empty quotes, which leave it
  // at the field's start.
  { "HOME=/h; e=; echo $e~ \"\"~ $e~/a ''~/b; x=a:\"\"~/b y=$e~; echo $x $y", true },
  // The word of ${u:-w} starts with a prefix of its own, outside quotes.
  { "HOME=/h; e=; echo ${e:-~} a${e:-~/b} \"${e:-~}\" ${e:-x~}; z=${e:-~}; echo $z", true },
  { "HOME=/h; echo ${x:=~} ${y:=~/a}x; echo $x \"$y\"; (: ${u:?~}) 2>&1 | sed 's/.* u: /u: /'", true },
  // In an assignment the word of ${u:-w} and ${v:+w} has homes after each
  // ':' as the value itself does; the word of ${w=c} and a quoted one not.
  { "HOME=/h; u=; v=1; x=${u:-a:~} y=${v:+b:~/c} z=${u-${u:-n:~}}; echo $x $y $z; echo ${u:-a:~}", true },
  { "HOME=/h; x=${w=c:~} y=\"${u:-q:~}\" z=${u:-'a:~'}; export e=${u:-e:~}; echo $x $w $y $z $e", true },
  { "HOME=/h; for w in ~\"\" ~/g; do echo $w; done", true },
  { "HOME=/h; case ~\"\" in ~) echo home;; '~') echo tilde;; esac", true },
  // case takes the shell's HOME, not the password database's, and a home
  // that holds pattern characters is matched as written.
  { "HOME=/h; case ~ in /h) echo h;; *) echo other;; esac; case /h/a in ~/a) echo a;; *) echo no;; esac", true },
  { "HOME='/x*'; case /xyz in ~) echo globbed;; \"/x*\") echo literal;; esac; case '/x*/[b]' in ~/\"[b]\") echo b;; esac", true },
  // export, readonly and local take NAME=value as an assignment: homes
  // after the '=' and each ':', no splitting, no pattern; the others
  // (quoted, or not NAME=) are words as any command's.
  { "HOME=/h; x='1 2'; export y=$x P=~/bin:~ z=a\"$x\"~:~ k=~\"x\" \"q=~\"; echo \"[$y]\" $P \"$z\" $k $q", true },
  { "HOME=/h; x='1 2'; readonly r=~ s=$x; echo $r \"[$s]\"; f() { local l=~/q:~ n=$x; echo $l \"[$n]\"; }; f", true },
  { "touch a=1; export a=* b=a=*; echo \"[$a]\" \"[$b]\"", true },
  { "x='1 2'; (export $x) 2>/dev/null || echo refused", false },
  { "HOME=/h; export m={1,2}; echo $m", false },
  // Only for them: bash outside its POSIX mode takes any NAME=~ argument
  // for an assignment's.
  { "HOME=/h; echo a=~ b=x:~", true, "bash expands ~ in NAME=~ arguments of every command",
    "a=~ b=x:~\n", "", 0, "a=/h b=x:/h\n", "", 0 },
};
TUK_DIFF_SH_SUITE (DiffTilde, rows);

} // namespace

} // namespace hosttest
