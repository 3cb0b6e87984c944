// The grammar end to end: the built tuk on scripts that nest deeper than
// any stack, recurse without end, run a megabyte of one function or feed a
// large here-document, and the interactive tuk on a pseudo-terminal asking
// for the rest of an open command with PS2.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host_support.h"

namespace hosttest
{
namespace
{

std::string
repeated (const std::string &text, size_t n)
{
  std::string out;
  out.reserve (text.size () * n);
  for (size_t i = 0; i < n; i++)
    out += text;
  return out;
}

tuk::child_result
run_script (const fixture_dir &dir, const std::string &text)
{
  write_file (dir.file ("script"), text);
  return run_tuk (dir, { "script" });
}

struct nest_case
{
  const char *what;
  const char *open, *close;
};

const nest_case nest_cases[] = {
  { "braces", "{ ", "; }" },
  { "subshells", "( ", " )" },
  { "ifs", "if true; then ", "; fi" },
  { "substitutions", "echo $(", ")" },
};

class GrammarDepth : public ::testing::TestWithParam<nest_case>
{
};

// A hundred thousand levels: a syntax error, and what came before it ran.
TEST_P (GrammarDepth, TooDeepIsASyntaxError)
{
  fixture_dir dir;
  const nest_case &c = GetParam ();
  const size_t levels = 100000;
  tuk::child_result r = run_script (
      dir, "echo before\n" + repeated (c.open, levels) + "echo inner"
               + repeated (c.close, levels) + "\necho never\n");
  EXPECT_TRUE (r.exited (2)) << r.describe ();
  EXPECT_EQ (without_banner (r.out), "before\n");
  EXPECT_EQ (without_banner (r.err),
             "tuk: script: line 2: syntax error: commands nested too deeply\n");
}

INSTANTIATE_TEST_SUITE_P (All, GrammarDepth, ::testing::ValuesIn (nest_cases),
                          [] (const auto &p) { return std::string (p.param.what); });

TEST (GrammarDepth, ModestNestingRuns)
{
  fixture_dir dir;
  const size_t levels = 50;
  tuk::child_result r = run_script (
      dir, repeated ("if true; then { ( ", levels) + "echo inner"
               + repeated (" ); }; fi", levels) + "\n");
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (without_banner (r.out), "inner\n");
}

TEST (GrammarRecursion, EndlessRecursionStopsWithAMessage)
{
  fixture_dir dir;
  tuk::child_result r = run_script (dir, "f() { f; }\nf\necho after $?\n");
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (without_banner (r.out), "after 1\n");
  EXPECT_EQ (without_banner (r.err), "tuk: f: maximum function nesting level exceeded\n");
}

TEST (GrammarSize, AMegabyteFunctionIsReadOnceAndRuns)
{
  fixture_dir dir;
  std::string body;
  while (body.size () < 1024 * 1024)
    body += "  case $1 in x) n=1;; *) n=2;; esac\n";
  tuk::child_result r = run_script (
      dir, "f() {\n" + body + "}\nfor i in 1 2 3; do f x; done\necho $n\n");
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (without_banner (r.out), "1\n");
}

// A here-document larger than any pipe's buffer: no deadlock, nothing lost.
TEST (GrammarHereDocument, LargerThanAPipeArrivesWhole)
{
  fixture_dir dir;
  std::string line = repeated ("x", 99) + "\n";
  std::string body = repeated (line, 40000); // 4 MB
  tuk::child_result r = run_script (dir, "wc -c <<EOF\n" + body + "EOF\n");
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (without_banner (r.out), std::to_string (body.size ()) + "\n");
}

// Each piece of a script runs before the next is read: a function defined
// in one command is there for the next, a syntax error further on stops
// the script only where it is.
TEST (GrammarScript, RunsOneCompleteCommandAtATime)
{
  fixture_dir dir;
  tuk::child_result r = run_script (
      dir, "f() {\n  echo in f\n}\nf\nwhile false\ndo :\ndone; echo loop\nfi\necho never\n");
  EXPECT_TRUE (r.exited (2)) << r.describe ();
  EXPECT_EQ (without_banner (r.out), "in f\nloop\n");
  EXPECT_EQ (without_banner (r.err),
             "tuk: script: line 8: syntax error near unexpected token `fi'\n"
             "tuk: script: line 8: `fi'\n");
}

// time reports a pipeline's times on standard error as bash does, and the
// pipeline's status is its own.
TEST (GrammarTime, ReportsAsBashDoes)
{
  fixture_dir dir;
  tuk::child_result r = run_line (dir, "time sleep 0.2 | cat; echo $?; time ! true; echo $?");
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (without_banner (r.out), "0\n1\n");
  const std::regex report ("\nreal\t0m0[.]([0-9]{3})s\nuser\t0m0[.][0-9]{3}s\n"
                           "sys\t0m0[.][0-9]{3}s\n");
  std::string err = without_banner (r.err);
  std::smatch m;
  ASSERT_TRUE (std::regex_search (err, m, report)) << err;
  EXPECT_GE (std::stoi (m[1].str ()), 200);
  EXPECT_TRUE (std::regex_search (m.suffix ().str (), report)) << err;
}

// The interactive tuk asks for the rest of an open command after PS2 and
// runs it once it is complete.
TEST (GrammarTerminal, AnOpenCommandAsksForMoreWithPS2)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("for f in *.c\n");
  t.wait_for ("> ");
  t.type ("do echo \"<$f>\"\n");
  t.wait_for ("> ");
  t.type ("done\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "<a.c>\r\n<b.c>\r\n" + prompt));
  t.type ("PS2='more: '; echo 'a\n");
  t.wait_for ("more: ");
  t.type ("b'\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "a\r\nb\r\n" + prompt));
  // Ctrl-C while a command is open drops all of it.
  t.type ("if true\n");
  t.wait_for ("more: ");
  t.type ("\x03");
  t.wait_for (prompt);
  t.type ("echo $?\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "130\r\n" + prompt));
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

} // namespace
} // namespace hosttest
