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
  { "HOME=/h; for w in ~\"\" ~/g; do echo $w; done", true },
  { "HOME=/h; case ~\"\" in ~) echo home;; '~') echo tilde;; esac", true },
  // case takes the shell's HOME, not the password database's, and a home
  // that holds pattern characters is matched as written.
  { "HOME=/h; case ~ in /h) echo h;; *) echo other;; esac; case /h/a in ~/a) echo a;; *) echo no;; esac", true },
  { "HOME='/x*'; case /xyz in ~) echo globbed;; \"/x*\") echo literal;; esac; case '/x*/[b]' in ~/\"[b]\") echo b;; esac", true },
};
TUK_DIFF_SH_SUITE (DiffTilde, rows);

} // namespace

} // namespace hosttest
