// The shell's language side by side with bash (and dash where the line is
// POSIX): the same line by `-c`, in fresh copies of the same fixture, with
// the same environment.  Standard output, standard error (the shell's name
// and bash's "line N:" normalised to "tuk:") and the status must agree; the
// differences that remain are rows of their own, each asserted exactly for
// both shells.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "child.h"
#include "host_support.h"

namespace hosttest
{

namespace
{

struct shell_run
{
  std::string out, err;
  int status = -1;
};

// Runs SHELL -c LINE in a fresh fixture with a clean environment.
shell_run
run_shell (const std::string &shell, const std::string &line)
{
  fixture_dir dir;
  std::string at = dir.path;
  tuk::child_result r = tuk::run_in_child ([&] () {
    if (chdir (dir.path.c_str ()) != 0)
      _exit (98);
    clearenv ();
    setenv ("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    setenv ("HOME", dir.home.c_str (), 1);
    setenv ("LC_ALL", "C", 1);
    std::string name = shell.substr (shell.rfind ('/') + 1);
    const char *argv[] = { name.c_str (), "-c", line.c_str (), nullptr };
    execv (shell.c_str (), const_cast<char **> (argv));
    _exit (97);
  });
  shell_run out;
  out.out = r.out;
  out.err = r.err;
  out.status = WIFEXITED (r.status) ? WEXITSTATUS (r.status) : 128 + WTERMSIG (r.status);
  // The fixture's name differs from run to run, the password database's
  // home from user to user; the rows say @DIR@ and @PW@.
  std::string pw = password_home ();
  for (std::string *text : { &out.out, &out.err })
    {
      for (size_t p; (p = text->find (at)) != std::string::npos;)
        text->replace (p, at.size (), "@DIR@");
      for (size_t p; pw.size () > 1 && (p = text->find (pw)) != std::string::npos;)
        text->replace (p, pw.size (), "@PW@");
    }
  // bash and dash name themselves, bash the line, dash its number.
  out.err = std::regex_replace (out.err, std::regex ("(^|\n)(bash|dash): (line )?([0-9]+: )?"),
                                "$1tuk: ");
  std::string banner_text = banner;
  if (out.err.compare (0, banner_text.size (), banner_text) == 0)
    out.err.erase (0, banner_text.size ());
  return out;
}

struct row
{
  const char *line;
  bool dash; // POSIX: dash agrees too
  // For a difference: what it is, then tuk's and bash's results exactly.
  const char *difference = nullptr;
  const char *tuk_out = "", *tuk_err = "";
  int tuk_status = 0;
  const char *bash_out = "", *bash_err = "";
  int bash_status = 0;
};

// Shown for the case in test listings and failures, instead of its bytes.
void
PrintTo (const row &p, std::ostream *os)
{
  *os << p.line;
}

// Rows that need the plug-in to take a backslash escape out of a word that
// matches nothing, as sh does (a quoted pattern character reaches it
// escaped).
bool
needs_unescaping (const std::string &line)
{
  auto special = [] (char c) { return std::string ("*?[~\\").find (c) != std::string::npos; };
  bool single = false, dbl = false;
  for (size_t i = 0; i < line.size (); i++)
    {
      char c = line[i];
      if (single)
        {
          if (c == '\'')
            single = false;
          else if (special (c))
            return true;
        }
      else if (c == '\\')
        {
          char next = i + 1 < line.size () ? line[i + 1] : '\\';
          if (special (next) || (dbl && std::string ("\"$`\n").find (next) == std::string::npos))
            return true;
          i++;
        }
      else if (dbl)
        {
          if (c == '"')
            dbl = false;
          else if (special (c))
            return true;
        }
      else if (c == '\'')
        single = true;
      else if (c == '"')
        dbl = true;
    }
  return false;
}

const row rows[] = {
  // Lists.
  { "echo hello world", true },
  { "echo a; echo b", true },
  { "echo a ; echo b;", true },
  { "echo a\necho b\n\necho c", true },
  { "false && echo no; echo $?", true },
  { "true && echo yes", true },
  { "false || echo yes", true },
  { "true || echo no; echo $?", true },
  { "false && echo a || echo b", true },
  { "true || false && echo c", true },
  { "echo a &&\necho b", true },
  { "echo a |\ntr a b", true },
  { "true & echo $?", true },
  { "false | true; echo $?", true },
  { "true | false; echo $?", true },
  { "echo a | tr a b | cat", true },
  // Patterns and quoting.
  { "echo *.c", true },
  { "echo *.none", true },
  { "echo '*.c'", true },
  { "echo \"*.c\"", true },
  { "echo \\*.c", true },
  { "echo '*'.c x*", true },
  { "grep -c 'a*' a.c", true },
  { "find . -name '*.c' | sort", true },
  { "ls [ab].c", true },
  { "echo '[ab].c' \"?.c\"", true },
  { "echo 'a b' \"c  d\" e\\ f", true },
  { "echo \"a\\\"b\" 'c\"d' it\\'s", true },
  { "echo 'a\nb'", true },
  { "printf '%s\\n' a b", true },
  { "echo a\\\\b 'c\\d'", false }, // dash's echo reads escapes
  { "echo # comment", true },
  { "echo a#b '#' x", true },
  { "echo ~ ~/docs/*", true },
  { "echo \"~\" '~/docs'", true },
  // Redirections.
  { "echo x > out; cat out", true },
  { "echo x > out; echo y >> out; cat out", true },
  { "ls nosuch 2> err; cat err", true },
  { "ls nosuch 2>/dev/null; echo $?", true },
  { "ls nosuch 2>&1 | wc -l", true },
  { "ls nosuch 2>> err; ls nosuch 2>> err; wc -l < err", true },
  { "echo to-err >&2", true },
  { "echo to-err 1>&2", true },
  { "echo x >&2 2>/dev/null", true },
  { "ls nosuch a.c 2>&1 > out; cat out", true },
  { "echo a > out 2>&1; cat out", true },
  { "cat < in | sort", true },
  { "sort < in > out; cat out", true },
  { "sort<in>out;cat out", true },
  { "echo x > a > b; cat a b", true },
  { "> made; ls made", true },
  { "echo keep > 2; rm nosuch 2>/dev/null; cat 2", true },
  { "echo x 2>out; cat out", true },
  // Parameters and assignments.
  { "x=1; echo $x", true },
  { "x=hello; echo ${x}world $x.c", true },
  { "x='a  b'; echo $x; echo \"$x\"", true },
  { "x='*.c'; echo $x", true },
  { "x='*.c'; echo \"$x\"", true },
  { "echo $nosuch end \"$nosuch\" end", true },
  { "x=5; echo \"$x$x\" '$x'", true },
  { "IFS=,; x=',a,,b,'; printf '<%s>' $x", true },
  { "IFS=' ,'; x=' ,a , b ,, c '; printf '<%s>' $x", true },
  { "IFS=; x='a b'; printf '<%s>' $x", true },
  { "x=' a '; printf '<%s>' b${x}c", true },
  { "x=1 sh -c 'echo $x'; echo \"<$x>\"", true },
  { "export y=2; sh -c 'echo $y'", true },
  { "y=3; export y; sh -c 'echo $y'", true },
  { "y=3; sh -c 'echo \"<$y>\"'", true },
  { "x=1; unset x; echo \"<$x>\"", true },
  { "false; echo $?", true },
  { "sh -c 'exit 7'; echo $?", true },
  { "echo $#", true },
  { "test $$ -gt 0 && echo ok", true },
  // Built-ins.
  { "cd sub; pwd", true },
  { "cd sub; echo $PWD", true },
  { "cd sub; cd ..; pwd", true },
  { "cd sub && echo *", true },
  { "cd sub; cd -", true },
  { "cd sub; cd /; echo $OLDPWD", true },
  { "cd; pwd", true },
  { "cd nosuch; echo $?", false },
  { "cd ''; pwd", true },
  { "PATH=/nonexist ls; echo $?", false },
  { "pwd > out; cat out", true },
  { "cd sub | true; pwd", true },
  { "exit 3; echo no", true },
  { "true; exit", true },
  { "false; exit", true },
  { ": ; echo $?", true },
  { "true; false; echo $?", true },
  // kill, with job specs as bash has them without a terminal.
  { "sleep 10 & kill %1; echo $?", false },
  { "sleep 10 & kill -s KILL %sleep; echo $?", false },
  { "sleep 10 & kill -9 %?ee; echo $?", false },
  { "kill -l 15; kill -l 143; kill -l TERM", false },
  { "kill %3; echo $?", false },
  { "kill abc; echo $?", false },
  { "kill -FOO 1; echo $?", false },
  { "kill; echo $?", false },
  { "kill 2147483647; echo $?", false },
  { "kill -0 $$; echo $?", true },
  { "sleep 1 & sleep 2 & jobs; jobs %-; jobs %+", false },
  // wait: for jobs, pids and pids of jobs that already ended.
  { "sleep 0.2 & wait; echo $?", false },
  { "sh -c 'exit 4' & p=$!; sleep 0.3; wait $p; echo $?", false },
  { "sh -c 'exit 5' & wait %1; echo $?", false },
  { "wait 12345; echo $?", false },
  { "wait %2; echo $?", false },
  { "wait abc; echo $?", false },
  // Errors.
  { "nosuch", false },
  { "nosuch; echo $?", false },
  { "./nosuch", false },
  { "./notexec", false },
  { "echo x > nodir/f; echo $?", false },
  { "cat < nosuch; echo $?", false },
  { "exit abc; echo no", false },
  // The differences that remain.
  { "echo (", false, "a syntax error names what is not supported",
    "", "tuk: syntax error: '(' is not supported: no subshells or functions\n", 2,
    "", "tuk: -c: line 1: syntax error near unexpected token `newline'\ntuk: -c: line 1: `echo ('\n", 2 },
  { "echo a; echo \"b", false, "an open quote at the end of input",
    "", "tuk: syntax error: unterminated double quote\n", 2,
    "", "tuk: -c: line 1: unexpected EOF while looking for matching `\"'\n", 2 },
  { "echo {a,b}", false, "no brace expansion (dash has none either)", "{a,b}\n", "", 0, "a b\n", "", 0 },
  { "echo $0", false, "$0 of -c is the shell's name", "tuk\n", "", 0, "bash\n", "", 0 },
  { "export -p | grep -c PATH=", false, "export lists as dash does",
    "1\n", "", 0, "1\n", "", 0 },
  { "cat < ~/docs/n1; echo $?", false,
    "~ in a redirection name is the password database's home, not $HOME",
    "1\n", "tuk: @PW@/docs/n1: No such file or directory\n", 0, "0\n", "", 0 },
  { "~/docs/n1", false, "so is ~ in a command name",
    "", "tuk: @PW@/docs/n1: No such file or directory\n", 127,
    "", "tuk: @DIR@/home/docs/n1: Permission denied\n", 126 },
  { "x=~; echo $x", false, "no ~ expansion in assignments", "~\n", "", 0, "@DIR@/home\n", "", 0 },

};

class DiffSh : public ::testing::TestWithParam<row>
{
};

bool
plugin_unescapes ()
{
  static int known = -1;
  if (known < 0)
    {
      shell_run r = run_shell (TUK_HOST_PATH, "echo '*x'");
      known = r.out == "*x\n";
    }
  return known == 1;
}

TEST_P (DiffSh, SameAsBash)
{
  const row &c = GetParam ();
  if (needs_unescaping (c.line) && !plugin_unescapes ())
    GTEST_SKIP () << "the plug-in keeps backslash escapes in words that match nothing";
  shell_run tuk = run_shell (TUK_HOST_PATH, c.line);
  shell_run bash = run_shell ("/bin/bash", c.line);
  if (c.difference != nullptr)
    {
      EXPECT_EQ (tuk.out, c.tuk_out) << c.difference;
      EXPECT_EQ (tuk.err, c.tuk_err) << c.difference;
      EXPECT_EQ (tuk.status, c.tuk_status) << c.difference;
      EXPECT_EQ (bash.out, c.bash_out) << c.difference;
      EXPECT_EQ (bash.err, c.bash_err) << c.difference;
      EXPECT_EQ (bash.status, c.bash_status) << c.difference;
      return;
    }
  EXPECT_EQ (tuk.out, bash.out);
  EXPECT_EQ (tuk.err, bash.err);
  EXPECT_EQ (tuk.status, bash.status);
  if (c.dash)
    {
      shell_run dash = run_shell ("/bin/dash", c.line);
      EXPECT_EQ (tuk.out, dash.out) << "dash";
      EXPECT_EQ (tuk.err, dash.err) << "dash";
      EXPECT_EQ (tuk.status, dash.status) << "dash";
    }
}

INSTANTIATE_TEST_SUITE_P (All, DiffSh, ::testing::ValuesIn (rows),
                          [] (const auto &p) {
                            return std::to_string (p.index) + "_"
                                   + tuk::case_name (p.param.line);
                          });

} // namespace
} // namespace hosttest
