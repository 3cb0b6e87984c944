// tuk end to end: the built binary with the built plug-in, in a fixture
// directory of real files.  Under valgrind (TUK_HOST_VALGRIND) and in the
// sanitizer build the same cases prove the shell leak-free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "child.h"
#include "host_support.h"
#include "pty.h"

namespace hosttest
{

namespace
{

// @HOME@ is $HOME, @PW@ the password database's home, @DIR@ the fixture.
std::string
expand (std::string text, const fixture_dir &dir)
{
  const std::pair<std::string, std::string> marks[]
      = { { "@HOME@", dir.home },
          { "@PW@", password_home () },
          { "@DIR@", dir.path } };
  for (const auto &m : marks)
    for (size_t at; (at = text.find (m.first)) != std::string::npos;)
      text.replace (at, m.first.size (), m.second);
  return text;
}

// ---- -n: what the plug-in made of a line -----------------------------------

struct preview_case
{
  const char *what;
  const char *line;
  const char *out; // after the banner
};

// Shown for the case in test listings and failures, instead of its bytes.
void
PrintTo (const preview_case &p, std::ostream *os)
{
  *os << p.line;
}

const preview_case preview_cases[] = {
  { "pattern sorted", "echo *.c notes.txt", "echo a.c b.c notes.txt\n" },
  { "no match stays, quoted", "ls *.none", "ls '*.none'\n" },
  { "command name never expanded", "*.c x", "'*.c' x\n" },
  { "match with a blank", "ls sp*", "ls 'sp ace.txt'\n" },
  { "tilde in words from HOME", "ls ~/docs/* ~", "ls @HOME@/docs/n1 @HOME@/docs/n2 @HOME@\n" },
  { "tilde in redirections from the password database", "cat < ~/in > ~",
    "cat < @PW@/in > @PW@\n" },
  { "tilde not first stays", "cat < a~b > ./~", "cat < a~b > ./~\n" },
  { "quotes protect patterns", "echo \"*.c\" '*.c' \\*.c '[ab].c' *.c", "echo '*.c' '*.c' '*.c' '[ab].c' a.c b.c\n" },
  { "escapes in double quotes", "echo \"a\\\"b\\\\c\\d\"", "echo 'a\"b\\c\\d'\n" },
  { "quoted tilde stays", "echo '~' \"~/docs\" \\~ ~/docs", "echo ~ ~/docs ~ @HOME@/docs\n" },
  { "quoted tilde in a redirection stays", "cat < '~/in' > \\~", "cat < ~/in > ~\n" },
  { "tilde in other redirections from the password database", "a 2> ~/e | b < ~/i", "a 2> @PW@/e\nb < @PW@/i\n" },
  { "quoting in the output", "echo 'a b' \"it's\" '' x=1,y@z%+-",
    "echo 'a b' 'it'\\''s' '' x=1,y@z%+-\n" },
  { "backslash outside quotes", "echo a\\ b \\' \\|", "echo 'a b' ''\\''' '|'\n" },
  { "blanks are spaces and tabs", "\techo\t a \t\tb  ", "echo a b\n" },
  { "three commands", "cat < in | sort -r | uniq -c > out",
    "cat < in\nsort -r\nuniq -c > out\n" },
  { "operators split words", "cat<in|sort>out", "cat < in\nsort > out\n" },
  { "redirections belong to their command", "a > out | b < in", "a > out\nb < in\n" },
  { "redirection names quoted", "cat > 'o u t' < \"#\"", "cat > 'o u t' < '#'\n" },
  { "descriptor redirections in order", "a 2>&1 >out 2>> log >&2 1>>out",
    "a 2>&1 > out 2>> log >&2 >> out\n" },
  { "a digit glued to an operator is a descriptor", "echo 2>x 0<in a2>b", "echo a2 2> x < in > b\n" },
  { "lists", "a; b && c || d; e &\nf", "a\nb\n&& c\n|| d\ne &\nf\n" },
  { "assignments and parameters", "x=1 y='a b' cmd $x ${y}", "x=1 y='a b' cmd\n" },
  { "control characters shown escaped", "echo \"a\tb\" 'c\nd'", "echo $'a\\tb' $'c\\nd'\n" },
  { "redirections alone", "> made 2>> log", "> made 2>> log\n" },
  { "cd is not run", "cd sub && echo *.c", "cd sub\n&& echo a.c b.c\n" },
  { "comment", "echo a#b #c d", "echo 'a#b'\n" },
  { "quoted hash is a word", "echo '#' \\#x", "echo '#' '#x'\n" },
  { "comment line", "# nothing here", "" },
  { "blank line", "  \t ", "" },
  { "several lines", "echo 1\n\necho *.c", "echo 1\necho a.c b.c\n" },
};

class HostPreview : public ::testing::TestWithParam<preview_case>
{
};

TEST_P (HostPreview, ShowsTheRewrittenPipeline)
{
  fixture_dir dir;
  const preview_case &c = GetParam ();
  tuk::child_result r = run_tuk (dir, { "-n", "-c", c.line });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, expand (c.out, dir));
  EXPECT_EQ (r.err, banner);
  // Nothing ran, so nothing was created.
  EXPECT_FALSE (file_exists (dir.file ("out")));
  EXPECT_FALSE (file_exists (dir.file ("o u t")));
}

INSTANTIATE_TEST_SUITE_P (All, HostPreview, ::testing::ValuesIn (preview_cases),
                          [] (const auto &p) {
                            return tuk::case_name (p.param.what);
                          });

// What the plug-ins are handed: with a plug-in that rewrites nothing the
// preview shows every quoted pattern character escaped, and unquoted
// patterns and expansions as they are; but an expansion's backslash in a
// pattern that matches nothing (*.c\ here) is kept as written, so the
// word comes escaped whole.
TEST (HostQuoting, QuotedPatternCharactersReachThePluginsEscaped)
{
  fixture_dir dir;
  write_file (dir.file ("script"), "echo '*' \"a\\\\b?\" \\~ \\[ x* $1 \"$1\" ~\n");
  tuk::child_result r
      = run_tuk (dir, { "-p", TUK_FIXTURE_PLUGIN, "-n", "script", "*.c\\" });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "echo '\\*' 'a\\\\b\\?' '\\~' '\\[' 'x*' '\\*.c\\\\' '\\*.c\\\\' ~\n");
}

// ---- Running pipelines -------------------------------------------------------

struct run_case
{
  const char *what;
  const char *line;
  const char *out; // after the banner
  const char *err;
  int status;
  const char *file = nullptr; // a file the run must leave ...
  const char *content = nullptr; // ... with exactly this
};

// Shown for the case in test listings and failures, instead of its bytes.
void
PrintTo (const run_case &p, std::ostream *os)
{
  *os << p.line;
}

const run_case run_cases[] = {
  { "output redirection", "sh -c 'echo b; echo a' > made", "", "", 0, "made", "b\na\n" },
  { "append", "echo a > made; echo b >> made", "", "", 0, "made", "a\nb\n" },
  { "standard error to a file", "ls nosuch 2> made; echo $?", "2\n", "", 0, "made",
    "ls: cannot access 'nosuch': No such file or directory\n" },
  { "a descriptor is never a word", "echo keep > 2; rm nosuch 2>/dev/null; cat 2", "keep\n", "",
    0 },
  { "standard error into the pipe", "ls nosuch 2>&1 | wc -l", "1\n", "", 0 },
  { "standard output to standard error", "echo oops >&2", "", "oops\n", 0 },
  { "redirections apply in order", "ls nosuch 2>&1 > made",
    "ls: cannot access 'nosuch': No such file or directory\n", "", 2, "made", "" },
  { "several redirections of one descriptor", "echo x > made > other; cat other", "x\n", "", 0,
    "made", "" },
  { "a redirection alone creates the file", "> made", "", "", 0, "made", "" },
  { "sequence", "echo a; echo b\necho c", "a\nb\nc\n", "", 0 },
  { "and, or, left to right", "false && echo no || echo yes; true || echo no && echo yes2",
    "yes\nyes2\n", "", 0 },
  { "quotes and a backslash go on over lines", "echo 'a\nb' \"c\nd\" e\\\nf", "a\nb c\nd ef\n", "",
    0 },
  { "an operator at the end of a line continues it", "echo a &&\necho b |\ntr b c", "a\nc\n", "", 0 },
  { "background status and $!", "false & echo $?; test -n \"$!\" && echo has-pid", "0\nhas-pid\n",
    "", 0 },
  { "parameters", "x=hello; echo $x ${x}y \"$x\" '$x'", "hello helloy hello $x\n", "", 0 },
  { "special parameters", "false; echo $? $#; test $$ -gt 1 && echo pid", "1 0\npid\n", "", 0 },
  { "unquoted expansions are split", "x='a  b'; printf '<%s>' $x \"$x\"", "<a><b><a  b>", "", 0 },
  { "unquoted expansions are patterns", "p='*.c'; echo $p", "a.c b.c\n", "", 0 },
  { "an empty unquoted expansion is no word", "printf '<%s>' $nothing \"\" x", "<><x>", "", 0 },
  { "assignment for one command", "x=1; x=2 sh -c 'echo $x'; echo $x", "2\n1\n", "", 0 },
  { "export", "y=out; sh -c 'echo \"<$y>\"'; export y; sh -c 'echo \"<$y>\"'; export z=zz; sh -c 'echo $z'",
    "<>\n<out>\nzz\n", "", 0 },
  { "unset", "x=1; unset x; echo \"<$x>\"", "<>\n", "", 0 },
  { "bad names", "(export 1x); unset a-b; echo never", "",
    "tuk: export: `1x': not a valid identifier\ntuk: unset: `a-b': not a valid identifier\n", 1 },
  { "cd keeps PWD and OLDPWD", "cd sub; echo $PWD; cd -; echo $OLDPWD", "@DIR@/sub\n@DIR@\n@DIR@/sub\n",
    "", 0 },
  { "cd - without OLDPWD", "unset OLDPWD; cd -", "", "tuk: cd: OLDPWD not set\n", 1 },
  { "true, false and :", "true; echo $?; false; echo $?; :; echo $?", "0\n1\n0\n", "", 0 },
  { "a built-in's output redirected and put back", "pwd > made; cat made; pwd", "@DIR@\n@DIR@\n", "", 0 },
  { "a built-in's redirection that fails", "pwd > nodir/x; echo $?", "1\n",
    "tuk: nodir/x: No such file or directory\n", 0 },
  { "a built-in in a pipeline runs apart", "x=1 | true; export y=2 | true; echo \"<$x$y>\"", "<>\n", "", 0 },
  { "input, pipes, output", "sort -r < in | head -n 2 | tr a-z A-Z > made", "", "",
    0, "made", "PEAR\nFIG\n" },
  { "no blanks around operators", "cat<in|sort>made", "", "", 0, "made",
    "apple\nfig\npear\n" },
  { "output truncated", "echo new > in", "", "", 0, "in", "new\n" },
  { "expanded words reach the program", "echo *.c ~/docs/*", "a.c b.c @HOME@/docs/n1 @HOME@/docs/n2\n",
    "", 0 },
  { "quoted blanks and operators reach the program", "printf '<%s>' 'a b' \"|\" '<' ''",
    "<a b><|><<><>", "", 0 },
  { "status of the last command", "true | sh -c 'exit 3'", "", "", 3 },
  { "failure before the last command", "false | true", "", "", 0 },
  { "signal status", "true | sh -c 'kill -TERM $$'", "", "Terminated\n", 128 + SIGTERM },
  { "missing input fails only the first command", "cat < missing | wc -l", "0\n",
    "tuk: missing: No such file or directory\n", 0 },
  { "unopenable output", "echo x > nodir/f", "",
    "tuk: nodir/f: No such file or directory\n", 1 },
  { "output onto a directory", "echo x > sub", "", "tuk: sub: Is a directory\n", 1 },
  { "command not found", "nosuchprogram a", "",
    "tuk: nosuchprogram: command not found\n", 127 },
  { "not found in a pipeline", "nosuchprogram | true", "",
    "tuk: nosuchprogram: command not found\n", 0 },
  { "path that does not exist", "./nosuch", "",
    "tuk: ./nosuch: No such file or directory\n", 127 },
  { "cannot be executed", "./notexec", "", "tuk: ./notexec: Permission denied\n", 126 },
  { "a directory cannot be executed", "./sub", "", "tuk: ./sub: Permission denied\n", 126 },
  { "cd into a directory", "cd sub\npwd", "@DIR@/sub\n", "", 0 },
  { "cd alone goes to HOME", "cd\npwd", "@HOME@\n", "", 0 },
  { "failed cd", "cd nosuch\npwd", "@DIR@\n", "tuk: cd: nosuch: No such file or directory\n", 0 },
  { "failed cd status", "cd nosuch", "", "tuk: cd: nosuch: No such file or directory\n", 1 },
  { "cd with two directories", "cd sub .", "", "tuk: cd: too many arguments\n", 1 },
  { "cd in a pipeline changes nothing", "cd sub | true\npwd", "@DIR@\n", "", 0 },
  { "exit with a status ends the shell", "exit 5\necho not reached", "", "", 5 },
  { "exit status modulo 256", "exit 259", "", "", 3 },
  { "exit alone keeps the last status", "sh -c 'exit 4'\nexit\necho no", "", "", 4 },
  { "exit with a bad number ends the shell", "exit x1\necho on", "",
    "tuk: exit: x1: numeric argument required\n", 2 },
  { "exit bad number status", "exit x1", "", "tuk: exit: x1: numeric argument required\n", 2 },
  { "exit with two numbers goes on", "exit 1 2", "", "tuk: exit: too many arguments\n", 1 },
  { "built-in redirection is opened", "cd sub > made", "", "", 0, "made", "" },
  { "lines run in order, status of the last", "false\necho a\nsh -c 'exit 6'", "a\n", "", 6 },
  { "a failed command does not end the shell, a syntax error does",
    "nosuch\necho after\necho 'x\necho never", "after\n",
    "tuk: nosuch: command not found\n"
    "tuk: -c: line 3: unexpected EOF while looking for matching `''\n", 2 },
  { "a syntax error as the last line", "true\necho \"x", "",
    "tuk: -c: line 2: unexpected EOF while looking for matching `\"'\n", 2 },
  { "a syntax error further on does not stop what comes before it",
    "echo one\nif true; then\necho two\nfi fi\necho never", "one\n",
    "tuk: -c: line 4: syntax error near unexpected token `fi'\n"
    "tuk: -c: line 4: `fi fi'\n", 2 },
  { "empty line keeps the status", "sh -c 'exit 7'\n\n# c", "", "", 7 },
};

class HostRun : public ::testing::TestWithParam<run_case>
{
};

TEST_P (HostRun, RunsThePipeline)
{
  fixture_dir dir;
  const run_case &c = GetParam ();
  tuk::child_result r = run_line (dir, c.line);
  EXPECT_TRUE (r.exited (c.status)) << r.describe ();
  EXPECT_EQ (r.out, expand (c.out, dir));
  EXPECT_EQ (r.err, banner + expand (c.err, dir));
  if (c.file != nullptr)
    {
      EXPECT_EQ (read_file (dir.file (c.file)), c.content);
    }
}

INSTANTIATE_TEST_SUITE_P (All, HostRun, ::testing::ValuesIn (run_cases),
                          [] (const auto &p) {
                            return tuk::case_name (p.param.what);
                          });

TEST (HostRunFiles, CreatedWithTheUmask)
{
  fixture_dir dir;
  tuk::child_result r = run_tuk (dir, { "-c", "echo x > made" }, nullptr,
                                 [] () { umask (027); });
  ASSERT_TRUE (r.exited (0)) << r.describe ();
  struct stat st;
  ASSERT_EQ (stat (dir.file ("made").c_str (), &st), 0);
  EXPECT_EQ (st.st_mode & 0777, 0640u);
}

// ---- Syntax errors: the message, status 2, nothing run ------------------------

struct syntax_case
{
  const char *line;
  const char *what;
};

// Shown for the case in test listings and failures, instead of its bytes.
void
PrintTo (const syntax_case &p, std::ostream *os)
{
  *os << p.line;
}

const syntax_case syntax_cases[] = {
  { "echo 'abc > made", "tuk: -c: line 1: unexpected EOF while looking for matching `''\n" },
  { "echo \"abc\\\" > made", "tuk: -c: line 1: unexpected EOF while looking for matching `\"'\n" },
  { "| echo > made", "tuk: -c: line 1: syntax error near unexpected token `|'\ntuk: -c: line 1: `| echo > made'\n" },
  { "echo > made | | cat", "tuk: -c: line 1: syntax error near unexpected token `|'\ntuk: -c: line 1: `echo > made | | cat'\n" },
  { "echo > made |", "tuk: -c: line 2: syntax error: unexpected end of file\n" },
  { "echo >", "tuk: -c: line 1: syntax error near unexpected token `newline'\ntuk: -c: line 1: `echo >'\n" },
  { "cat < | echo > made", "tuk: -c: line 1: syntax error near unexpected token `|'\ntuk: -c: line 1: `cat < | echo > made'\n" },
  { "echo > made; ; echo", "tuk: -c: line 1: syntax error near unexpected token `;'\ntuk: -c: line 1: `echo > made; ; echo'\n" },
  { "echo > made && && echo", "tuk: -c: line 1: syntax error near unexpected token `&&'\ntuk: -c: line 1: `echo > made && && echo'\n" },
  { "echo > made ||", "tuk: -c: line 2: syntax error: unexpected end of file\n" },
  { "if true; then echo > made", "tuk: -c: line 2: syntax error: unexpected end of file\n" },
  { "echo > made; fi", "tuk: -c: line 1: syntax error near unexpected token `fi'\ntuk: -c: line 1: `echo > made; fi'\n" },
  { "if echo > made\nfi", "tuk: -c: line 2: syntax error near unexpected token `fi'\ntuk: -c: line 2: `fi'\n" },
  { "{ echo > made; ", "tuk: -c: line 2: syntax error: unexpected end of file\n" },
  { "echo > made )", "tuk: -c: line 1: syntax error near unexpected token `)'\ntuk: -c: line 1: `echo > made )'\n" },
  { "case x in x) echo > made;; ", "tuk: -c: line 2: syntax error: unexpected end of file\n" },
  { "echo > made $(", "tuk: -c: line 2: unexpected EOF while looking for matching `)'\n" },
  { "x=$(echo > made; fi)", "tuk: -c: line 1: syntax error near unexpected token `fi'\ntuk: -c: line 1: `x=$(echo > made; fi)'\n" },
  { "echo > made ${x", "tuk: -c: line 1: unexpected EOF while looking for matching `}'\n" },
  { "f() echo > made", "tuk: -c: line 1: syntax error near unexpected token `echo'\ntuk: -c: line 1: `f() echo > made'\n" },
  // bash reports these two only when the command runs.
  { "for 1 in a; do echo > made; done", "tuk: -c: line 1: `1': not a valid identifier\n" },
  { "echo ${x!} > made", "tuk: -c: line 1: ${x!}: bad substitution\n" },
  { "echo > made <(ls)", "tuk: -c: line 1: syntax error: process substitution `<(' is not supported\n" },
};

class HostSyntax : public ::testing::TestWithParam<syntax_case>
{
};

TEST_P (HostSyntax, ReportsAndRunsNothing)
{
  fixture_dir dir;
  const syntax_case &c = GetParam ();
  for (const char *mode : { "-c", "-n" })
    {
      std::vector<std::string> args = { c.line };
      args.insert (args.begin (), "-c");
      if (strcmp (mode, "-n") == 0)
        args.insert (args.begin (), "-n");
      tuk::child_result r = run_tuk (dir, args);
      EXPECT_TRUE (r.exited (2)) << mode << ": " << r.describe ();
      EXPECT_EQ (r.out, "") << mode;
      EXPECT_EQ (r.err, banner + std::string (c.what)) << mode;
      EXPECT_FALSE (file_exists (dir.file ("made"))) << mode;
    }
}

INSTANTIATE_TEST_SUITE_P (All, HostSyntax, ::testing::ValuesIn (syntax_cases),
                          [] (const auto &p) {
                            return std::to_string (p.index) + "_"
                                   + tuk::case_name (p.param.line);
                          });

// ---- Where lines come from ---------------------------------------------------

TEST (HostInput, StandardInputLineByLine)
{
  fixture_dir dir;
  // The program reads the shell's standard input from where the shell's
  // line ended: the shell must not read ahead.
  std::string input = "sh -c 'read l; echo got:$l'\nhello\necho *.c\nexit 3\necho no\n";
  tuk::child_result r = run_tuk (dir, {}, &input);
  EXPECT_TRUE (r.exited (3)) << r.describe ();
  EXPECT_EQ (r.out, "got:hello\na.c b.c\n");
  EXPECT_EQ (r.err, banner); // no prompt when standard input is no terminal
}

TEST (HostInput, LastLineWithoutNewline)
{
  fixture_dir dir;
  std::string input = "echo a\nsh -c 'exit 9'";
  tuk::child_result r = run_tuk (dir, {}, &input);
  EXPECT_TRUE (r.exited (9)) << r.describe ();
  EXPECT_EQ (r.out, "a\n");
}

TEST (HostInput, ScriptFile)
{
  fixture_dir dir;
  write_file (dir.file ("script"), "# a script\necho *.c > made\ncat made\nfalse\n");
  tuk::child_result r = run_tuk (dir, { "script" });
  EXPECT_TRUE (r.exited (1)) << r.describe ();
  EXPECT_EQ (r.out, "a.c b.c\n");
  EXPECT_EQ (r.err, banner);
}

// The script is read through a descriptor of the shell's own: the
// descriptors 0 to 9 that a script names are the script's, so closing or
// replacing one of them never cuts the script short.
TEST (HostInput, ScriptKeepsReadingWhenItsDescriptorsChange)
{
  fixture_dir dir;
  write_file (dir.file ("script"),
              "exec 3>f3; echo x >&3; exec 3>&-\n"
              "exec 4<script 5>&-\n"
              "cat f3; echo after\n");
  tuk::child_result r = run_tuk (dir, { "script" });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "x\nafter\n");
  EXPECT_EQ (r.err, banner);
}

TEST (HostInput, MissingScript)
{
  fixture_dir dir;
  tuk::child_result r = run_tuk (dir, { "nosuch" });
  EXPECT_TRUE (r.exited (127)) << r.describe ();
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, "tuk: nosuch: No such file or directory\n");
}

TEST (HostInput, PreviewOfStandardInput)
{
  fixture_dir dir;
  std::string input = "echo *.c > out\n";
  tuk::child_result r = run_tuk (dir, { "-n" }, &input);
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "echo a.c b.c > out\n");
  EXPECT_FALSE (file_exists (dir.file ("out")));
}

TEST (HostInput, ScriptArguments)
{
  fixture_dir dir;
  write_file (dir.file ("script"), "echo $0 $# $1 \"$2\"\nprintf '<%s>' \"$@\" $*\n");
  tuk::child_result r = run_tuk (dir, { "script", "a", "b  c" });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "script 2 a b  c\n<a><b  c><a><b><c>");
}

TEST (HostInput, ScriptThatCannotBeRead)
{
  fixture_dir dir;
  const std::pair<std::string, std::pair<int, std::string> > cases[] = {
    { "nosuch", { 127, "tuk: nosuch: No such file or directory\n" } },
    { "sub", { 126, "tuk: sub: Is a directory\n" } },
  };
  for (const auto &c : cases)
    {
      tuk::child_result r = run_tuk (dir, { c.first });
      EXPECT_TRUE (r.exited (c.second.first)) << c.first << ": " << r.describe ();
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, c.second.second);
    }
}

// A program reads the shell's standard input on from where the shell's
// command ended, when that input is a pipe, which cannot be moved back.
TEST (HostInput, StandardInputFromAPipe)
{
  fixture_dir dir;
  tuk::child_result r = run_tuk (dir, {}, nullptr, [] () {
    int p[2];
    if (pipe (p) != 0)
      _exit (96);
    const char text[] = "sh -c 'read l; echo got:$l'\nhello\necho after\n";
    if (write (p[1], text, sizeof text - 1) != (ssize_t)(sizeof text - 1))
      _exit (96);
    close (p[1]);
    dup2 (p[0], 0);
    close (p[0]);
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "got:hello\nafter\n");
}

// Long scripts are read in blocks; a program started from a script on
// standard input still finds the input where the command ended.
TEST (HostInput, LongScriptOnStandardInput)
{
  fixture_dir dir;
  std::string input;
  for (int i = 0; i < 3000; i++)
    input += "true\n";
  input += "sh -c 'read l; echo got:$l'\nhello\n";
  for (int i = 0; i < 3000; i++)
    input += ": " + std::to_string (i) + "\n";
  input += "echo end\n";
  tuk::child_result r = run_tuk (dir, {}, &input);
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "got:hello\nend\n");
}

TEST (HostInput, NulBytesAreDropped)
{
  fixture_dir dir;
  const char text[] = "echo hi > out.txt\0.bak\ne\0cho done\n";
  std::string input (text, sizeof text - 1);
  tuk::child_result r = run_tuk (dir, {}, &input);
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "done\n");
  EXPECT_EQ (read_file (dir.file ("out.txt.bak")), "hi\n");
  EXPECT_FALSE (file_exists (dir.file ("out.txt")));
}

// A script is read in blocks: a line that one ends inside goes on in the
// next, NUL bytes on both sides of the cut dropped as anywhere else.
TEST (HostInput, LineAcrossTheScriptsBlocks)
{
  fixture_dir dir;
  const size_t block = 64 * 1024; // the reader's
  std::string text;
  while (text.size () < block - 80)
    text += "# filler of the first block\n";
  text += "echo before\n";
  std::string word = std::string ("a\0b", 3) + std::string (100, 'c');
  // The last byte of the first block and the first of the second.
  size_t cut = block - 1 - (text.size () + 5);
  word[cut] = '\0';
  word[cut + 1] = '\0';
  text += "echo " + word + "\necho after";
  write_file (dir.file ("script"), text);
  tuk::child_result r = run_tuk (dir, { "script" });
  std::string shown;
  for (char c : word)
    if (c != '\0')
      shown += c;
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "before\n" + shown + "\nafter\n");
}

// Standard input left non-blocking by the parent: the shell waits for the
// input instead of taking EAGAIN for its end.
TEST (HostInput, NonBlockingStandardInput)
{
  fixture_dir dir;
  tuk::child_result r = run_tuk (dir, {}, nullptr, [] () {
    int p[2];
    if (pipe (p) != 0)
      _exit (96);
    if (fork () == 0)
      {
        close (p[0]);
        usleep (200 * 1000);
        const char text[] = "echo late\n";
        ssize_t n = write (p[1], text, sizeof text - 1);
        _exit (n == (ssize_t)(sizeof text - 1) ? 0 : 1);
      }
    close (p[1]);
    fcntl (p[0], F_SETFL, fcntl (p[0], F_GETFL) | O_NONBLOCK);
    dup2 (p[0], 0);
    close (p[0]);
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "late\n");
}

// ---- Options and plug-ins ----------------------------------------------------

TEST (HostOptions, Help)
{
  fixture_dir dir;
  tuk::child_result r = run_tuk (dir, { "-h" });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out.rfind ("usage: tuk [-p PLUGIN.so]... [-n] [-il] [-abCefmuvx] [-o OPTION]...\n", 0), 0u)
      << r.out;
  EXPECT_EQ (r.err, "");
}

TEST (HostOptions, UsageErrors)
{
  fixture_dir dir;
  const std::pair<std::vector<std::string>, std::string> cases[] = {
    { { "-z" }, "tuk: unknown option -z\n" },
    { { "+z" }, "tuk: unknown option +z\n" },
    { { "-p" }, "tuk: option -p needs an argument\n" },
    { { "-c" }, "tuk: option -c needs an argument\n" },
    { { "-e", "-c" }, "tuk: option -c needs an argument\n" },
    { { "-o" }, "tuk: option -o needs an argument\n" },
    { { "+o", "nosuch" }, "tuk: nosuch: invalid option name\n" },
    { { "--nosuch" }, "tuk: unknown option --nosuch\n" },
  };
  for (const auto &c : cases)
    {
      tuk::child_result r = run_tuk (dir, c.first);
      EXPECT_TRUE (r.exited (2)) << c.first[0] << ": " << r.describe ();
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err.rfind (c.second + "usage: tuk ", 0), 0u) << r.err;
    }
}

TEST (HostOptions, LongOptions)
{
  fixture_dir dir;
  tuk::child_result r = run_tuk (dir, { "--version" });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "tuk " TUK_VERSION "\n");
  tuk::child_result help = run_tuk (dir, { "--help" });
  EXPECT_TRUE (help.exited (0)) << help.describe ();
  EXPECT_EQ (help.out, run_tuk (dir, { "-h" }).out);
}

// Output the shell itself writes that cannot be written is an error.
TEST (HostOptions, WriteErrorsOnStandardOutput)
{
  fixture_dir dir;
  const std::vector<std::string> cases[] = { { "-h" }, { "--version" }, { "-n", "-c", "echo x" } };
  for (const auto &args : cases)
    {
      tuk::child_result r = run_tuk (dir, args, nullptr, [] () {
        int full = open ("/dev/full", O_WRONLY);
        dup2 (full, 1);
        close (full);
      });
      EXPECT_TRUE (r.exited (1)) << args[0] << ": " << r.describe ();
      EXPECT_NE (r.err.find ("tuk: write error: No space left on device\n"), std::string::npos)
          << r.err;
    }
}

// Banners are for people: on a terminal they show as they always did (see
// the terminal suite); a script's or -c's output holds only what its
// commands print.
TEST (HostPlugins, BannerOnStandardErrorWhenNotInteractive)
{
  fixture_dir dir;
  std::string input = "echo from-stdin\n";
  write_file (dir.file ("script"), "echo from-script\n");
  for (const auto &r : { run_line (dir, "echo from-c"), run_tuk (dir, { "script" }),
                         run_tuk (dir, {}, &input) })
    {
      EXPECT_EQ (r.out.find ("Plugin"), std::string::npos) << r.out;
      EXPECT_EQ (r.err, banner);
    }
}

TEST (HostPlugins, BannerBeforeAnyOutputOfACommand)
{
  fixture_dir dir;
  // Standard output is a pipe here, so fully buffered: the banner must be
  // flushed before the program writes.
  tuk::child_result r = run_line (dir, "echo first");
  EXPECT_EQ (r.out, "first\n");
}

TEST (HostPlugins, ReplacedByP)
{
  fixture_dir dir;
  // The fixture plug-in has no pipeline hook: words stay as parsed, and the
  // redirections still reach the first and last commands.
  tuk::child_result r
      = run_tuk (dir, { "-p", TUK_FIXTURE_PLUGIN, "-c", "echo *.c ~ > made\ncat < made" });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "*.c ~\n");
  EXPECT_EQ (r.err, "fixture plug-in ready\n");
}

TEST (HostPlugins, SeveralInitialisedOnceEachInOrder)
{
  fixture_dir dir;
  tuk::child_result r
      = run_tuk (dir, { "-p", TUK_FIXTURE_PLUGIN, "-p", TUK_OBJECT_PATH, "-p",
                        TUK_FIXTURE_PLUGIN, "-n", "-c", "echo *.c" });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "echo a.c b.c\n");
  EXPECT_EQ (r.err, std::string ("fixture plug-in ready\n") + banner);
}

TEST (HostPlugins, RefusedAtStartUp)
{
  fixture_dir dir;
  write_file (dir.file ("text.so"), "not an object\n");
  const std::pair<std::string, std::string> cases[] = {
    { "missing.so",
      "tuk: ./missing.so: cannot open shared object file: No such file or directory\n" },
    { TUK_NO_MODULE_PLUGIN,
      std::string ("tuk: ") + TUK_NO_MODULE_PLUGIN + ": not a tuk plug-in: no tuk_module\n" },
    { TUK_BAD_NUMBER_PLUGIN, std::string ("tuk: ") + TUK_BAD_NUMBER_PLUGIN
                                 + ": not a tuk plug-in: tuk_module has number 2, not 1\n" },
    { dir.file ("text.so"), "tuk: " + dir.file ("text.so") + ": " },
  };
  for (const auto &c : cases)
    {
      // A good plug-in first: nothing is initialised when a later one fails.
      tuk::child_result r
          = run_tuk (dir, { "-p", TUK_OBJECT_PATH, "-p", c.first, "-c", "echo x > made" });
      EXPECT_TRUE (r.exited (2)) << c.first << ": " << r.describe ();
      EXPECT_EQ (r.out, "") << c.first;
      EXPECT_EQ (r.err.substr (0, c.second.size ()), c.second);
      EXPECT_NE (r.err.back (), ' ') << r.err; // a reason follows the name
      EXPECT_FALSE (file_exists (dir.file ("made")));
    }
}

// ---- Ctrl-C while the shell itself waits -------------------------------------

// An open in the shell that Ctrl-C interrupts (a built-in's redirection onto
// a FIFO nobody reads) abandons the rest of the line with status 130.
TEST (HostInterrupt, BlockedOpenAbandonsTheLine)
{
  fixture_dir dir;
  ASSERT_EQ (mkfifo (dir.file ("fifo").c_str (), 0600), 0);
  tuk::pty_result r = tuk::run_in_pty (
      [&] () {
        if (chdir (dir.path.c_str ()) != 0)
          _exit (98);
        setenv ("HOME", dir.home.c_str (), 1);
        execl (TUK_HOST_PATH, "tuk", (char *)nullptr);
        _exit (97);
      },
      [] (tuk::pty_session &s) {
        s.send ("echo ready > /dev/tty; pwd > fifo; echo after\n");
        // The shell runs the line (not just the terminal echoing it) ...
        s.expect ("ready\r\n");
        // ... and soon waits in open.
        usleep (200 * 1000);
        s.send ("\x03");
        s.send ("echo status $?\n");
        s.expect ("echo status");
        s.send ("exit\n");
      });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out.find ("after"), std::string::npos) << r.out;
  EXPECT_NE (r.out.find ("status 130\n"), std::string::npos) << r.out;
}

// ---- What programs inherit ---------------------------------------------------

TEST (HostSignals, ProgramsStartWithDefaultsAndAnEmptyMask)
{
  fixture_dir dir;
  // tuk itself starts with SIGINT ignored and SIGTERM, SIGUSR1 blocked; the
  // program it runs must have none of that.
  tuk::child_result r = run_tuk (
      dir, { "-c", "grep -E '^Sig(Blk|Ign):' /proc/self/status" }, nullptr, [] () {
        signal (SIGINT, SIG_IGN);
        sigset_t set;
        sigemptyset (&set);
        sigaddset (&set, SIGTERM);
        sigaddset (&set, SIGUSR1);
        sigprocmask (SIG_BLOCK, &set, nullptr);
      });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000002\n");
}

// A SIGCHLD that the parent left ignored would make every status
// unknowable; the shell resets it.  Other ignored signals stay ignored in
// its programs, so that a nohup-style parent works.
TEST (HostSignals, InheritedDispositions)
{
  fixture_dir dir;
  tuk::child_result r = run_tuk (dir, { "-c", "sh -c 'exit 3'; echo $?; sh -c 'kill -HUP $$; echo survived'" },
                                 nullptr, [] () {
                                   signal (SIGCHLD, SIG_IGN);
                                   signal (SIGHUP, SIG_IGN);
                                 });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "3\nsurvived\n");
}

// A script whose variable doubles thirty times wants a gigabyte; under a
// smaller address space the shell says so and ends, instead of dying of an
// uncaught exception.  (Valgrind and AddressSanitizer need more address
// space than the limit leaves them.)
TEST (HostMemory, OutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP () << "AddressSanitizer cannot run under a small address space";
#endif
  if (getenv ("TUK_HOST_VALGRIND") != nullptr)
    GTEST_SKIP () << "valgrind cannot run under a small address space";
  fixture_dir dir;
  std::string script = "x=0123456789abcdef\n";
  for (int i = 0; i < 30; i++)
    script += "x=$x$x\n";
  script += "echo never\n";
  write_file (dir.file ("script"), script);
  tuk::child_result r = run_tuk (dir, { "script" }, nullptr, [] () {
    struct rlimit limit = { 256 << 20, 256 << 20 };
    setrlimit (RLIMIT_AS, &limit);
  });
  EXPECT_TRUE (r.exited (2)) << r.describe ();
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, std::string (banner) + "tuk: out of memory\n");
}

TEST (HostSignals, NoDescriptorOfTheShellLeaksIntoPrograms)
{
  fixture_dir dir;
  write_file (dir.file ("script"), "ls /proc/self/fd\n");
  tuk::child_result r = run_tuk (dir, { "script" }, nullptr,
                                 [] () { close_range (3, ~0u, 0); });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  // 0, 1, 2 and the descriptor ls itself opens on the directory.
  EXPECT_EQ (r.out, "0\n1\n2\n3\n");
}

} // namespace
} // namespace hosttest
