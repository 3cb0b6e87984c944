// Word expansion end to end: the built tuk beside bash (and dash where the
// line is POSIX) on the same line and fixture, patterns made by expansions
// going through the plug-in there.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "diff_sh.h"
#include "host_support.h"

namespace hosttest
{

namespace
{

// Field splitting, the positional parameters, and patterns that come
// from expansions or mix quoted characters in, through the plug-in.
const sh_row rows[] = {
  { "IFS=:; v='a::b'; printf '[%s]' $v; echo", true },
  { "IFS=:; v=':a:b:'; printf '[%s]' $v; echo", true },
  { "IFS=': '; v=' a : b  :: c '; printf '[%s]' $v; echo", true },
  { "IFS=; v='a b'; printf '[%s]' $v; echo", true },
  { "unset IFS; v='  a  b  '; printf '[%s]' $v; echo", true },
  { "IFS=:; v=a:b; printf '[%s]' \"$v\"$v x$v; echo", true },
  { "e=; printf '[%s]' $e \"\" $e; echo", true },
  { "set -- a 'b c'; IFS=-; echo \"$*\"; printf '[%s]' $* \"$@\"; echo",
    true },
  { "set -- a 'b c'; IFS=; echo \"$*\"; printf '[%s]' $*; echo", true },
  // Leading zeros count for nothing in a parameter's number.
  { "set -- a b c d e f g h i j k; echo ${011} ${01} ${010:-x} ${012:-x} ${#011}; [ \"${00}\" = \"$0\" ] && echo zero", true },
  { "set --; printf '[%s]' \"$@\"; echo", true },
  { "v='*.c'; echo $v \"$v\"", true },
  { "v='[ab].c'; echo $v", true },
  { "v=sub/*.c; echo $v", true },
  { "v='*\\*.c'; printf '%s\\n' $v", true },
  { ": > 'x*.c'; v='*\\*.c'; printf '%s\\n' $v", true },
  { "v='*\\.c'; printf '%s\\n' $v", true },
  { "v='a\\b'; printf '%s\\n' $v", true },
  { "v='\\*'; printf '%s\\n' $v", true },
  { "echo [a\"-\"c].c [\"!\"a].c [!\"a\"].c", true },
  { ": > -.c; echo [a\"-\"c].c", true },
  { "echo \"*\".c '*'.c \\*.c", true },
  { "set -f; echo *.c; v='*'; echo $v; set +f; echo *.c", true },
  { "echo $PPID | grep -c '^[0-9][0-9]*$'", true },
  // ~ in assignment values, at the start and after each unquoted :, and
  // in the command name, from the shell's HOME.
  { "HOME=/h; P=/a:~/b:~:x~:\"~\"/q:~nosuchuser/x; echo $P", true },
  { "HOME=/h; B=~/bk; echo $B; x=~; echo $x; echo ~ ~/z", true },
  { "mkdir d; printf '#!/bin/sh\\necho ran\\n' > d/p; chmod +x d/p; "
    "HOME=$PWD; ~/d/p",
    true },
};
TUK_DIFF_SH_SUITE (DiffExpand, rows);

// Every parameter form, command substitution, arithmetic, here-documents
// and brace expansion, with patterns from them through the plug-in.
const sh_row forms[] = {
  { "x=abc; e=; echo ${x:-d} ${u:-d e} \"${u:-\"q r\"}\" ${e:-f} ${e-g}.", true },
  { "echo ${u=set} $u; e=; echo ${e:=full} $e", true },
  { "printf '[%s]' ${u:-\"a  b\"} ${u:-a  b} ${u:-x\"a  b\"y} ${u:-\"\"} \"${u:-a  b}\"; echo", true },
  { "IFS=,; x=a,b; printf '[%s]' ${u:-$x} \"${u:-$x}\" ${u:-c,d}; x=1; printf '[%s]' ${x:+a b} \"${x:+a b}\"; echo", true },
  { "HOME=/h; v='~'; echo ${x:-~} ${x:-~/a} \"${x:-~}\" a${x:-~} a${x:-~/b} ${x:-$v}; y=${x:-~}; echo $y", true },
  { "x=abc; e=; echo ${x:+alt} ${u:+alt}. ${e+set} ${e:+set}.", true },
  { "echo ${u:?no u here}; echo never", false },
  { "e=; echo ${e:?}; echo never", false },
  { "echo ${u?}; echo never", false },
  { "x=abcabc; echo ${#x} ${x#*b} ${x##*b} ${x%b*} ${x%%b*}", true },
  { "x='a*b'; echo ${x#\"a*\"} ${x#a\\*} ${x%'*b'}", true },
  { "x=/usr/lib/x.tar.gz; echo ${x##*/} ${x%.*} ${x%%.*} ${x#/*/}", true },
  { "x=abcabc; echo ${x/b/X} ${x//b/X} ${x/#a/X} ${x/%c/X} ${x//b}", false },
  { "x=abcabc; echo \"${x//b/<&>}\" \"${x//b/\"&\"}\"", false },
  { "x=abcdef; echo ${x:2} ${x:2:2} ${x: -2} ${x:1:-2} ${x:(-3):1}", false },
  { "x=abcdef; echo ${x:4:-3}; echo never", false },
  { "set -- a b c d; echo ${#@} \"${@:2}\" ${@: -1} ${*:1:2}", false },
  { "set -- a.c b.c; echo ${@%.c} \"${*/./-}\"", false },
  { "v='*'; echo ${v}.c ${u:-*.c} \"${u:-*.c}\"", true },
  { "p='?.c'; x=a.c; echo ${x#$p}. ${x#\"$p\"}", true },
  { "echo $(echo a   b) \"$(echo a   b)\" `echo c` $(echo $(echo nested))", true },
  { "x=$(printf 'a\\n\\n\\n'); echo \"[$x]\"; echo \"[$(printf '\\n')]\"", true },
  { "x=$(exit 3); echo $?; x=1 y=$(exit 4); echo $?; x=1; echo $?", true },
  { "echo $(case a in a) echo in;; esac) $(echo ')' \"(\")", true },
  { "echo $(printf '*.c')", true },
  { "echo $((1+2*3)) $((7/2)) $((-7%3)) $((1<<4)) $((x=5)) $x $((x+=1))", true },
  { "x=3; echo $((x++ + ++x)) $x $(( x > 4 ? 10 : 20 ))", false },
  { "n=0x10; echo $((n)) $(($n + 010))", true },
  { "echo $((2**10)) $((16#ff)) $((2#101))", false },
  { "echo $((9223372036854775807 + 1))", true },
  { "echo $((1/0)); echo never", false },
  { "echo $((1 +)); echo never", false },
  // An expression reads as in double quotes: a backslash before another
  // character stays, and the evaluator refuses it.
  { "x=3; echo $(( \"$x\" + \\$x ))", false },
  { "echo \"$(( 1 \\+ 2 ))\"; echo never", false },

  { "cat <<EOF\na $((1+1)) $(echo c) ${u:-d} \\$x \\\\ \"q\" '\n\\`x\\`\nEOF", true },
  { "cat <<'EOF'\na $((1+1)) $u\nEOF", true },
  // A command's assignments are expanded in order, each seeing those
  // before it, but not its words; a substitution's own assignment wins.
  { "s2=hello s3=\"$s2\"; echo \"<$s3>\"; n=1 m=$((n+1)); echo $m; u=1 u=$u$u; echo $u", true },
  { "a=1 b=$(a=5; echo $a); echo $b; x=1; x=2 y=$x env | grep '^y='; x=3 echo $x", true },
  // An arithmetic or := assignment to a name the command assigns before
  // changes that assignment, as though it were made already.
  { "x=5 y=$((x=x+2)) z=$x; echo $x $y $z; x= y=${x:=9} z=$x; echo \"$x $y $z\"; unset x; x=1 y=$((x+=1)) z=$((x+=1)); echo $x $y $z", true },
  { "x=0; x=5 y=$((x=x+2)) sh -c 'echo $x $y'; echo $x", true,
    "before a command, bash keeps an arithmetic assignment to one of the command's own names in the shell after it",
    "7 7\n0\n", "", 0, "7 7\n7\n", "", 0 },
  // The substitution's child sees them too, as variables and, when
  // exported, in the environment of what it runs.
  { "a=0; a=1 b=$(echo $a) c=`echo $a$a`; echo $b $c; export e=0; e=2 f=$(printenv e); echo $f", true },
  { "cat <<-EOF\n\tindented $((2))\n\tEOF", true },
  { "echo {a,b}{1..2} x{a..c}y {1..10..3} {01..3}", false },
  { "echo {a,b}.c sub/{x,y}.c", false },
  { "set +B; echo {a,b}; set -B; echo {a,b}", false },
  { "for i in {1..3}; do echo $i; done", false },
  { "x=abc; echo \"${x}\" \"$x$x\" ${x}def", true },
  { "set -u; echo ${u-fine} ${#}; echo $u; echo never", false },
  { "x=a.b.c; p='*.'; echo \"${x%.*}\" \"${x#*.}\" \"${x%\".*\"}\" \"${x#$p}\"", true },
  { "x=a.c; case $x in $(echo '*.c')) echo pattern;; esac; p='*'; case a in $p) echo star;; esac", true },
  { "p='*'; case a in \"$p\") echo star;; *) echo literal;; esac", true },
  { "printf '%s|' $'a\\tb' $'x\\0y' $'\\c?' $'it\\'s' $'\\101\\x42'; echo", false },
  { "echo $LINENO; echo \"$LINENO\"\nif true; then\n  echo $LINENO\nfi\nx=$LINENO; echo $x", false },
  { "set -- 'a b' c; for w in \"$@\"; do echo \"[$w]\"; done; set --; for w in \"$@\"; do echo x; done", true },
  // The plug-ins see a pipeline whole before it runs, so every stage's
  // words are expanded in the shell itself, not in the stage's child.
  { "echo ${v:=w} | cat; echo \"v=$v\"; false; echo `echo a` | echo $?", true,
    "a pipeline's words are expanded in the shell before its stages start: their assignments stay, "
    "and a substitution in one stage sets the $? that a later stage reads",
    "w\nv=w\n0\n", "", 0, "w\nv=\n1\n", "", 0 },
};
TUK_DIFF_SH_SUITE (DiffExpandForms, forms);

// Runs ARGV (a shell and its -c line) in a fixture holding names with
// multibyte characters, under LOCALE.
std::string
run_in_locale (const std::vector<std::string> &argv, const char *locale)
{
  fixture_dir dir;
  mkdir (dir.file ("m").c_str (), 0755);
  for (const char *name :
       { "h\xc3\xa9llo.txt", "hallo.txt", "\xc3\xa9t\xc3\xa9", "zeta" })
    write_file (dir.file (std::string ("m/") + name), "");
  tuk::child_result r = tuk::run_in_child ([&] () {
    if (chdir (dir.path.c_str ()) != 0)
      _exit (98);
    clearenv ();
    setenv ("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    setenv ("HOME", dir.home.c_str (), 1);
    setenv ("LC_ALL", locale, 1);
    std::vector<const char *> args;
    for (const std::string &a : argv)
      args.push_back (a.c_str ());
    args.push_back (nullptr);
    execv (args[0], const_cast<char **> (args.data ()));
    _exit (97);
  });
  return without_banner (r.out) + "|" + without_banner (r.err);
}

// tuk takes the locale from the environment as bash does: under UTF-8 a ?
// matches one multibyte character and \u prints in UTF-8; under C a ?
// is one byte and \u stays an escape.
TEST (ExpandLocale, PatternsAndEscapesFollowTheLocale)
{
  const std::string line = "cd m; echo h?llo.txt; echo ?t?; echo *; "
                           "printf '%b\\n' '\\u03bc'";
  struct
  {
    const char *locale, *expected;
  } cases[] = {
    { "C.UTF-8", "hallo.txt h\xc3\xa9llo.txt\n\xc3\xa9t\xc3\xa9\n"
                 "hallo.txt h\xc3\xa9llo.txt zeta \xc3\xa9t\xc3\xa9\n"
                 "\xce\xbc\n|" },
    { "C", "hallo.txt\n?t?\n"
           "hallo.txt h\xc3\xa9llo.txt zeta \xc3\xa9t\xc3\xa9\n"
           "\\u03BC\n|" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.locale);
      std::vector<std::string> tuk = tuk_command ();
      tuk.push_back ("-c");
      tuk.push_back (line);
      EXPECT_EQ (run_in_locale (tuk, c.locale), c.expected);
      if (access ("/bin/bash", X_OK) == 0)
        {
          EXPECT_EQ (run_in_locale ({ "/bin/bash", "-c", line }, c.locale),
                     c.expected);
        }
    }
}

// Bad input through the built tuk: each a clear error with bash's status,
// or a value, never a crash or a hang.
TEST (ExpandBadInput, ClearErrors)
{
  const size_t n = 100000;
  std::string nested, parens;
  for (size_t i = 0; i < n; i++)
    nested += "$((";
  nested += "1";
  for (size_t i = 0; i < n; i++)
    nested += "))";
  parens = "$((" + std::string (n, '(') + "1" + std::string (n, ')') + "))";
  std::string defaults;
  for (size_t i = 0; i < n; i++)
    defaults += "${a:-";
  defaults += "x" + std::string (n, '}');
  struct
  {
    std::string script;
    std::string err_contains;
    int status;
    std::string out;
  } cases[] = {
    { "echo " + nested + "\n", "syntax error: arithmetic nested too deeply",
      2, "" },
    { "echo " + parens + "; echo never\n",
      "expression recursion level exceeded", 1, "" },
    { "echo ${x\n", "unexpected EOF while looking for matching `}'", 2, "" },
    { "echo " + defaults + "\n", "nested too deeply", 2, "" },
    { "echo $((1/0)); echo never\n",
      "tuk: 1/0: division by 0 (error token is \"0\")\n", 1,
      "" },
    { "echo $((9223372036854775807 * 3)) $((-9223372036854775807 - 3))\n",
      "", 0, "9223372036854775805 9223372036854775806\n" },
    { "echo {1..10000000}; echo never\n",
      "brace expansion: more than 1000000 words", 1, "" },
  };
  for (const auto &c : cases)
    {
      fixture_dir dir;
      write_file (dir.file ("script"), c.script);
      tuk::child_result r = run_tuk (dir, { "script" });
      SCOPED_TRACE (c.script.substr (0, 60));
      EXPECT_TRUE (exited (r.status, c.status)) << r.describe ();
      EXPECT_NE (without_banner (r.err).find (c.err_contains),
                 std::string::npos)
          << without_banner (r.err).substr (0, 300);
      EXPECT_EQ (without_banner (r.out), c.out);
    }
}

// A substitution printing 1 GB under a 400 MB address-space limit: a clear
// error, the writer not left blocked, the shell ending cleanly.
TEST (ExpandBadInput, SubstitutionBeyondMemory)
{
  if (const char *why = tuk::address_limit_refused ())
    GTEST_SKIP () << why;
  if (getenv ("TUK_HOST_VALGRIND") != nullptr)
    GTEST_SKIP () << "valgrind needs more address space than the limit";
  fixture_dir dir;
  write_file (dir.file ("script"),
              "x=$(head -c 1000000000 /dev/zero | tr '\\0' x); echo never\n");
  tuk::child_result r = run_tuk (dir, { "script" }, nullptr, [] () {
    struct rlimit limit = { 400u << 20, 400u << 20 };
    setrlimit (RLIMIT_AS, &limit);
  });
  EXPECT_TRUE (exited (r.status, 1)) << r.describe ();
  EXPECT_NE (r.err.find ("command substitution: output too large for memory"),
             std::string::npos)
      << r.err;
  EXPECT_EQ (without_banner (r.out), "");
}

} // namespace

} // namespace hosttest
