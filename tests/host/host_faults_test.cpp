// The built tuk under hostile input and failing systems: numbers that do
// not fit, file names that hold the shell's own syntax, shared history
// files, signals at the shell itself, starved descriptors, closed output.
// Where bash behaves sanely the same line runs through both and the results
// must agree; what remains different is listed and asserted exactly.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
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

// SHELL -c LINE in a fresh fixture with a clean environment; bash's
// "bash: line 1: " read as "tuk: ", the plug-in's banner dropped.
shell_run
run_shell (const std::string &shell, const std::string &line)
{
  fixture_dir dir;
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
  out.err = std::regex_replace (r.err, std::regex ("(^|\n)bash: (line [0-9]+: )?"),
                                "$1tuk: ");
  out.err = without_banner (out.err);
  out.status = WIFEXITED (r.status) ? WEXITSTATUS (r.status)
                                    : 128 + WTERMSIG (r.status);
  return out;
}

// ---- Numbers ---------------------------------------------------------------
// Every built-in that reads a number, with the values where a careless
// reader goes wrong: the edges of int, of pid_t as a cast sees it
// (4294967295 is pid -1), of intmax_t, beyond it, signs and blanks.

const char *const edge_values[]
    = { "0",          "-1",         "2147483647", "2147483648",
        "4294967295", "4294967296", "4294967297", "9223372036854775807",
        "9223372036854775808",      "-9223372036854775809",
        "18446744073709551616",     "1000000000000000000000",
        "+1",         " 1",         "1 ",         "1x",
        "",           "0x10",       "010",        "64",
        "129" };

// $v is the value; kill -0 and a pid no one has, so that a value cut down
// to a real pid signals nothing.
const char *const number_commands[]
    = { "exit \"$v\"",
        "kill -0 \"$v\"",
        "kill -0 -- \"-$v\"",
        "kill -0 %\"$v\"",
        "kill -l \"$v\"",
        "kill -s \"$v\" $$; echo alive",
        "kill -\"$v\" $$; echo alive",
        "wait \"$v\"",
        "wait %\"$v\"",
        "[ \"$v\" -eq 0 ]",
        "[ 1 -lt \"$v\" ]" };

struct number_difference
{
  const char *line;
  const char *why;
  const char *tuk_err;
  int tuk_status;
  const char *bash_out, *bash_err;
  int bash_status;
};

// What bash does that tuk does not; bash's side as it prints it.
const number_difference number_differences[] = {
  { "v='-1'; wait \"$v\"", "wait takes no options",
    "tuk: wait: `-1': not a pid or valid job spec\n", 1, "",
    "tuk: wait: -1: invalid option\nwait: usage: wait [-fn] [-p var] [id "
    "...]\n", 2 },
  { "v='-9223372036854775809'; wait \"$v\"", "wait takes no options",
    "tuk: wait: `-9223372036854775809': not a pid or valid job spec\n", 1, "",
    "tuk: wait: -9: invalid option\nwait: usage: wait [-fn] [-p var] [id "
    "...]\n", 2 },
  { "v='1 '; wait \"$v\"", "wait's pid is digits alone",
    "tuk: wait: `1 ': not a pid or valid job spec\n", 1, "",
    "tuk: wait: pid 1 is not a child of this shell\n", 127 },
  { "v='64'; kill -l \"$v\"", "real-time signals have no names",
    "tuk: kill: 64: invalid signal specification\n", 1, "RTMAX\n", "", 0 },
  { "v='-1'; kill -l \"$v\"", "kill -l takes no options after -l",
    "tuk: kill: -1: invalid signal specification\n", 1, nullptr, "", 0 },
  { "v='-9223372036854775809'; kill -l \"$v\"",
    "kill -l takes no options after -l",
    "tuk: kill: -9223372036854775809: invalid signal specification\n", 1,
    nullptr, "", 0 },
  { "v='2147483648'; kill -0 -- \"-$v\"",
    "bash reads -2147483648 after -- as a signal",
    "tuk: kill: -2147483648: arguments must be process or job IDs\n", 1, "",
    "tuk: kill: 0: invalid signal specification\n", 1 },
  { "v=''; kill -0 %\"$v\"", "% alone is the current job, and named so",
    "tuk: kill: current: no such job\n", 1, "", "tuk: kill: %: no such job\n",
    1 },
  { "v=''; wait %\"$v\"", "% alone is the current job, and named so",
    "tuk: wait: current: no such job\n", 127, "",
    "tuk: wait: %: no such job\n", 127 },
};

struct number_case
{
  std::string line;
};

void
PrintTo (const number_case &c, std::ostream *os)
{
  *os << c.line;
}

std::vector<number_case>
number_cases ()
{
  std::vector<number_case> cases;
  for (const char *command : number_commands)
    for (const char *value : edge_values)
      cases.push_back ({ std::string ("v='") + value + "'; " + command });
  return cases;
}

class Numbers : public ::testing::TestWithParam<number_case>
{
};

TEST_P (Numbers, AsBashReadsThem)
{
  const std::string &line = GetParam ().line;
  shell_run tuk = run_shell (TUK_HOST_PATH, line);
  shell_run bash = run_shell ("/bin/bash", line);
  for (const number_difference &d : number_differences)
    if (line == d.line)
      {
        EXPECT_EQ (tuk.out, "") << d.why;
        EXPECT_EQ (tuk.err, d.tuk_err) << d.why;
        EXPECT_EQ (tuk.status, d.tuk_status) << d.why;
        if (d.bash_out != nullptr)
          EXPECT_EQ (bash.out, d.bash_out) << d.why;
        else // every signal, in columns
          EXPECT_NE (bash.out.find (" 1) SIGHUP"), std::string::npos);
        EXPECT_EQ (bash.err, d.bash_err) << d.why;
        EXPECT_EQ (bash.status, d.bash_status) << d.why;
        return;
      }
  EXPECT_EQ (tuk.out, bash.out);
  EXPECT_EQ (tuk.err, bash.err);
  EXPECT_EQ (tuk.status, bash.status);
}

INSTANTIATE_TEST_SUITE_P (EdgeValues, Numbers,
                          ::testing::ValuesIn (number_cases ()),
                          [] (const auto &p) {
                            return std::to_string (p.index) + "_"
                                   + tuk::case_name (p.param.line.c_str ());
                          });

} // namespace
} // namespace hosttest
