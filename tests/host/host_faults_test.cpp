// The built tuk under hostile input and failing systems: numbers that do
// not fit, file names that hold the shell's own syntax, shared history
// files, signals at the shell itself, starved descriptors, closed output.
// Where bash behaves sanely the same line runs through both and the results
// must agree; what remains different is listed and asserted exactly.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "child.h"
#include "diff_sh.h"
#include "host_support.h"

namespace hosttest
{

namespace
{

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
        "[ 1 -lt \"$v\" ]",
        "set -- a b c; shift \"$v\"; echo $#",
        // bash's message for an empty mask holds a NUL byte: left out.
        "umask \"$v\" 2>e; tr -d '\\000' <e >&2; umask",
        "echo $(( v ))",
        "echo ${v:1:2}" };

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


// ---- wait in a process of its own ------------------------------------------
// In a pipeline, a subshell or the background, wait has only the children
// of that process to wait for: the shell's jobs are not its children.
// Waiting for them would never end; the background sleep here outlives
// the case's time bound unless it is killed at the end.
const sh_row wait_rows[] = {
  { "sleep 30 & p=$!; wait | true; echo piped $?; kill $p", true },
  { "sleep 30 & p=$!; (wait; echo sub $?); kill $p", true },
  { "sleep 30 & p=$!; (sleep 0 & wait; echo own $?); kill $p", true },
  { "sleep 30 & p=$!; wait & wait $!; echo background $?; kill $p", true },
  { "sleep 30 & p=$!; echo x | wait; echo $?; kill $p", true },
  { "sleep 30 & p=$!; (wait $p; echo sub $?) 2>&1 | sed 's/.*wait: pid [0-9]*/wait: pid N/'; kill $p",
    false },
};
TUK_DIFF_SH_SUITE (WaitScope, wait_rows);

// ---- Starved and closed descriptors ---------------------------------------
// The shell moves its own descriptors out of the user's way when it can;
// when a low limit leaves no room it goes on with what it has, and never
// closes a descriptor it was given.  One it was started without stays
// closed: its own writes there fail (EBADF) and programs find it closed.

struct descriptor_row
{
  // How sh starts the shell under test, "$1", on the line "$2".
  const char *wrapper;
  const char *line;
  // A difference: what it is, then the standard error of each.
  const char *difference = nullptr;
  const char *tuk_err = "", *bash_err = "";
};

const char plain_work[] = "echo hi; echo x > f; cat f; echo done >&2";
const char failing_work[] = "echo a; ls nosuch; echo st=$?; cat < nosuch";

const descriptor_row descriptor_rows[] = {
  { "ulimit -n 11; exec \"$1\" -c \"$2\"", plain_work },
  { "ulimit -n 11; exec \"$1\" -c \"$2\"", failing_work },
  { "ulimit -n 6; exec \"$1\" -c \"$2\"", plain_work },
  { "ulimit -n 6; exec \"$1\" -c \"$2\"",
    "echo x 2>/dev/null; pwd >/dev/null; echo y" },
  { "exec \"$1\" -c \"$2\" >&-", plain_work },
  { "exec \"$1\" -c \"$2\" >&-", failing_work },
  { "exec \"$1\" -c \"$2\" >&-", "ls f; echo $? >&2; echo x > f; cat f >&2" },
  { "exec \"$1\" -c \"$2\" 2>&-", failing_work },
  { "exec \"$1\" -c \"$2\" <&-", "cat; echo $?; read x; echo $?" },
  { "exec \"$1\" -c \"$2\" 3>&-", plain_work },
  { "exec \"$1\" < /tmp", "", "the message of a read error",
    "tuk: read: Is a directory\n",
    "tuk: error reading input file: Is a directory\n" },
};

class Descriptors : public ::testing::TestWithParam<descriptor_row>
{
};

void
PrintTo (const descriptor_row &r, std::ostream *os)
{
  *os << r.wrapper << " :: " << r.line;
}

shell_run
run_wrapped (const std::string &shell, const descriptor_row &row)
{
  shell_run r = run_shell ("/bin/sh", std::string ("set -- '") + shell + "' '"
                                          + row.line + "'; " + row.wrapper);
  // Started by its path, bash names itself so.
  r.err = std::regex_replace (r.err, std::regex ("(^|\n)/bin/bash: (line [0-9]+: )?"),
                              "$1tuk: ");
  return r;
}

TEST_P (Descriptors, AsBashHasThem)
{
  const descriptor_row &row = GetParam ();
  shell_run tuk = run_wrapped (TUK_HOST_PATH, row);
  shell_run bash = run_wrapped ("/bin/bash", row);
  EXPECT_EQ (tuk.out, bash.out);
  EXPECT_EQ (tuk.status, bash.status);
  if (row.difference != nullptr)
    {
      EXPECT_EQ (tuk.err, row.tuk_err) << row.difference;
      EXPECT_EQ (bash.err, row.bash_err) << row.difference;
      return;
    }
  EXPECT_EQ (tuk.err, bash.err);
}

INSTANTIATE_TEST_SUITE_P (Rows, Descriptors,
                          ::testing::ValuesIn (descriptor_rows),
                          [] (const auto &p) {
                            return std::to_string (p.index) + "_"
                                   + tuk::case_name (p.param.wrapper);
                          });

// ---- Plug-ins that others may change --------------------------------------
// A plug-in runs with the user's rights (root's, for root's tuk): one that
// another user may rewrite, or replace through its directory, is refused
// with its name, and nothing of the line runs.

struct plugin_setup
{
  const char *what;
  int file_mode, dir_mode;
  bool foreign_file, foreign_dir; // owned by another user (needs root)
  const char *refused;            // what the message says changes; null: loads
};

const plugin_setup plugin_setups[] = {
  { "the user's own, 0644 in a 0755 directory", 0644, 0755, false, false,
    nullptr },
  { "writable by all", 0666, 0755, false, false, "it" },
  { "writable by its group", 0664, 0755, false, false, "it" },
  { "in a directory all may write", 0644, 0777, false, false, "@D@" },
  { "in a directory its group may write", 0644, 0775, false, false, "@D@" },
  { "in a sticky directory all may write", 0644, 01777, false, false,
    nullptr },
  { "owned by another user", 0644, 0755, true, false, "it" },
  { "in a directory of another user", 0644, 0755, false, true, "@D@" },
};

class PluginRights : public ::testing::TestWithParam<plugin_setup>
{
};

void
PrintTo (const plugin_setup &s, std::ostream *os)
{
  *os << s.what;
}

TEST_P (PluginRights, OthersMayNotChangeIt)
{
  const plugin_setup &s = GetParam ();
  uid_t other = tuk::uid_without_entry ();
  if ((s.foreign_file || s.foreign_dir) && geteuid () != 0)
    GTEST_SKIP () << "only root can give a file to another user";
  fixture_dir fx;
  std::string dir = fx.file ("plugins");
  ASSERT_EQ (mkdir (dir.c_str (), 0755), 0);
  std::string so = dir + "/copy.so";
  write_file (so, read_file (TUK_GLOB_PLUGIN));
  ASSERT_EQ (chmod (so.c_str (), s.file_mode), 0);
  ASSERT_EQ (chmod (dir.c_str (), s.dir_mode), 0);
  if (s.foreign_file)
    {
      ASSERT_EQ (chown (so.c_str (), other, (gid_t)-1), 0);
    }
  if (s.foreign_dir)
    {
      ASSERT_EQ (chown (dir.c_str (), other, (gid_t)-1), 0);
    }
  tuk::child_result r = run_tuk (fx, { "-p", so, "-c", "echo ran > made" });
  if (s.refused == nullptr)
    {
      EXPECT_TRUE (r.exited (0)) << r.describe ();
      EXPECT_EQ (r.err, banner);
      EXPECT_TRUE (file_exists (fx.file ("made")));
      return;
    }
  std::string changes = strcmp (s.refused, "it") == 0 ? "it" : dir;
  EXPECT_TRUE (r.exited (2)) << r.describe ();
  EXPECT_EQ (r.err, "tuk: " + so + ": not loaded: other users may change "
                        + changes + "\n");
  EXPECT_FALSE (file_exists (fx.file ("made")));
}

INSTANTIATE_TEST_SUITE_P (Setups, PluginRights,
                          ::testing::ValuesIn (plugin_setups),
                          [] (const auto &p) {
                            return tuk::case_name (p.param.what);
                          });

// A link is followed to the file it names, and that file's place decides:
// a safe plug-in reached through a link in a directory all may write
// loads, a link to one that others may change does not.
TEST (PluginRights, ThroughALinkTheFileDecides)
{
  fixture_dir fx;
  std::string safe = fx.file ("safe"), open_dir = fx.file ("open");
  ASSERT_EQ (mkdir (safe.c_str (), 0755), 0);
  ASSERT_EQ (mkdir (open_dir.c_str (), 0777), 0);
  ASSERT_EQ (chmod (open_dir.c_str (), 0777), 0);
  write_file (safe + "/p.so", read_file (TUK_GLOB_PLUGIN));
  write_file (open_dir + "/p.so", read_file (TUK_GLOB_PLUGIN));
  ASSERT_EQ (symlink ((safe + "/p.so").c_str (), (open_dir + "/to-safe.so").c_str ()), 0);
  ASSERT_EQ (symlink ((open_dir + "/p.so").c_str (), (safe + "/to-open.so").c_str ()), 0);
  tuk::child_result r
      = run_tuk (fx, { "-p", open_dir + "/to-safe.so", "-c", "echo ran" });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "ran\n");
  r = run_tuk (fx, { "-p", safe + "/to-open.so", "-c", "echo ran" });
  EXPECT_TRUE (r.exited (2)) << r.describe ();
  EXPECT_EQ (r.err, "tuk: " + safe + "/to-open.so: not loaded: other users "
                    "may change " + open_dir + "\n");
}


// ---- Signals at the interactive shell itself ------------------------------
// A plain kill does not end an interactive shell (POSIX); any signal that
// does end it gives the terminal its modes back first: killed at the
// prompt, where the line editor has echo and line input off, it would
// leave a terminal that shows nothing typed.  sh starts tuk on the
// terminal and, once it is gone, says how it ended and what the modes are.

class HostShellSignals : public ::testing::TestWithParam<int>
{
};

TEST_P (HostShellSignals, TerminalModesComeBackFirst)
{
  int sig = GetParam ();
  fixture_dir dir;
  tuk::terminal_options options = tuk_terminal (dir);
  options.unset = { "TERM", "LANG", "LC_*" };
  options.env.push_back ("TERM=xterm");
  options.command
      = { "/bin/sh", "-c",
          std::string (TUK_HOST_PATH)
              + "; echo \"status=$?\"; stty -a | tr ' ' '\\n' | grep -x -- "
                "'-*icanon\\|-*echo' | tr '\\n' ' '; echo end" };
  tuk::terminal_session t (options);
  t.wait_for (prompt);
  pid_t shell = -1;
  // tuk is sh's child, and the terminal's foreground group.
  for (int tries = 0; tries < 100 && (shell = t.foreground ()) == t.pid (); tries++)
    usleep (10000);
  ASSERT_GT (shell, 0);
  ASSERT_NE (shell, t.pid ());
  ASSERT_EQ (kill (shell, SIGTERM), 0);
  t.type ("echo alive\n");
  t.wait_for ("alive\r\n" + prompt);
  ASSERT_EQ (kill (shell, sig), 0);
  t.wait_for ("status=" + std::to_string (128 + sig) + "\r\nicanon echo end");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

INSTANTIATE_TEST_SUITE_P (Fatal, HostShellSignals,
                          ::testing::Values (SIGHUP, SIGUSR1, SIGSEGV,
                                             SIGABRT, SIGALRM),
                          [] (const auto &p) {
                            return std::string (sigabbrev_np (p.param));
                          });

} // namespace
} // namespace hosttest
