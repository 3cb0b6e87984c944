// Job control in the built tuk, on real pseudo-terminals: Ctrl-Z, jobs, fg
// and bg, the terminal and its modes going to a job and coming back, notices
// of jobs that ended, reports of deaths by signals (side by side with bash
// when not interactive), and Ctrl-C while the shell itself is blocked.
#include <gtest/gtest.h>

#include <ctype.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <regex>
#include <string>

#include "host_support.h"

namespace hosttest
{

namespace
{

using tuk::now;

void
no_core_files ()
{
  // A death reads the same on every machine, and leaves nothing behind.
  struct rlimit none = { 0, 0 };
  setrlimit (RLIMIT_CORE, &none);
}

// A bash started from tuk, with a prompt to tell it by.  Given on its
// command line (tuk shows a PS1 of its environment as its own), quoted so
// that the line's echo does not read as the prompt.
const char nested_bash[] = "PS1='nest''ed$ ' bash --norc --noprofile -i\n";

tuk::terminal_options
job_shell (const fixture_dir &dir, const char *plugin)
{
  tuk::terminal_options options = tuk_terminal (dir);
  // A terminal the line editor can edit on, when tuk has one.
  options.env.push_back ("TERM=xterm");
  if (plugin != nullptr)
    options.command.insert (options.command.end (), { "-p", plugin });
  return options;
}

// tuk as the session leader of a fresh pseudo-terminal, its controlling
// terminal, as a terminal emulator starts a shell.
class session : public tuk::terminal_session
{
public:
  explicit session (const fixture_dir &dir, const char *plugin = nullptr)
      : tuk::terminal_session (job_shell (dir, plugin))
  {
  }

  explicit session (const tuk::terminal_options &options)
      : tuk::terminal_session (options)
  {
  }

  // Types LINE and a newline; what came up to the next prompt.
  std::string
  run (const std::string &line)
  {
    type (line + "\n");
    return wait_for (prompt);
  }

  // Waits until the terminal belongs to a job (not the shell) whose leader
  // runs COMM: a key typed from then on goes to the job.
  void
  wait_foreground (const std::string &comm)
  {
    std::string leader;
    for (double deadline = now () + 10; now () < deadline; usleep (10 * 1000))
      {
        pid_t group = foreground ();
        if (group <= 0 || group == pid ())
          continue;
        leader = read_file ("/proc/" + std::to_string (group) + "/comm");
        if (leader == comm + "\n")
          return;
      }
    ADD_FAILURE () << "no job running " << comm << " got the terminal (last: "
                   << leader << ")";
  }

  // Types LINE, which runs JOB (a sleep) in the foreground or brings it
  // there: waits for the terminal to show JOB's words and then for the
  // sleep to have the terminal.
  void
  foreground_job (const std::string &line, const std::string &job)
  {
    type (line + "\n");
    wait_for (job + "\r\n");
    wait_foreground ("sleep");
  }

  // Waits until the shell itself is blocked in one of the system calls
  // NUMBERS: a key typed from then on interrupts that call.
  void
  wait_shell_in (std::initializer_list<long> numbers)
  {
    std::string call;
    for (double deadline = now () + 10; now () < deadline; usleep (10 * 1000))
      {
        call = read_file ("/proc/" + std::to_string (pid ()) + "/syscall");
        long number = strtol (call.c_str (), nullptr, 10);
        for (long n : numbers)
          if (n == number && !call.empty () && isdigit ((unsigned char)call[0]))
            {
              usleep (50 * 1000); // from entering the call to sleeping in it
              return;
            }
      }
    ADD_FAILURE () << "the shell never blocked where expected (last: " << call
                   << ")";
  }
};

// A program given time to start before a key is pressed at it.
void
settle ()
{
  usleep (300 * 1000);
}

// PID's state as /proc shows it (R, S, T, Z ...); X, dead, once there is
// no such process.
char
state_of (pid_t pid)
{
  std::string stat = read_file ("/proc/" + std::to_string (pid) + "/stat");
  if (stat.empty ())
    return 'X';
  size_t paren = stat.rfind (')');
  return paren != std::string::npos && paren + 2 < stat.size ()
             ? stat[paren + 2]
             : '?';
}

// Whether PID comes to one of the STATES, waiting up to five seconds.
bool
comes_to (pid_t pid, const std::string &states)
{
  for (int i = 0; i < 100; i++)
    {
      if (states.find (state_of (pid)) != std::string::npos)
        return true;
      usleep (50 * 1000);
    }
  return false;
}

// Whether PID has gone (or is only a zombie nobody reaped yet), waiting up
// to five seconds.
bool
gone (pid_t pid)
{
  return comes_to (pid, "XZ");
}

// Whether PID is stopped, waiting up to five seconds.
bool
stopped (pid_t pid)
{
  return comes_to (pid, "T");
}

// Whether PATTERN occurs in TEXT; its groups then in M.
::testing::AssertionResult
finds (const std::string &text, std::smatch &m, const std::string &pattern)
{
  if (std::regex_search (text, m, std::regex (pattern)))
    return ::testing::AssertionSuccess ();
  return ::testing::AssertionFailure () << "no " << pattern << " in [" << text
                                        << "]";
}

// The number after NAME= in TEXT, or 0.
pid_t
number_after (const std::string &text, const std::string &name)
{
  std::smatch m;
  if (!std::regex_search (text, m, std::regex (name + "=([0-9]+)")))
    return 0;
  return (pid_t)atoi (m[1].str ().c_str ());
}

// TEXT with NAME at its start made "SH: ", and the pid that follows "PID"
// if it stands in bash's column: right-aligned in five places at least.
std::string
without_pid (std::string text, const std::string &name)
{
  if (text.compare (0, name.size (), name) != 0)
    return text;
  size_t end = name.size ();
  while (end < text.size () && text[end] == ' ')
    end++;
  size_t digits = end;
  while (end < text.size () && isdigit ((unsigned char)text[end]))
    end++;
  size_t width = end - name.size ();
  if (end > digits && width == std::max<size_t> (5, end - digits))
    text.replace (0, end, "SH: PID");
  else
    text.replace (0, name.size (), "SH: ");
  return text;
}

const std::string echo_off = "stty -a | grep -c -w -- -echo";

TEST (HostJobs, CtrlZStopsTheJobAndJobsBgFgCarryOn)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  t.foreground_job ("sleep 30", "sleep 30");
  t.type ("\x1a");
  EXPECT_EQ (t.wait_for (prompt),
             "^Z\r\n[1]+  Stopped                 sleep 30\r\n" + prompt);
  EXPECT_TRUE (ends_with (t.run ("jobs"),
                          "[1]+  Stopped                 sleep 30\r\n" + prompt));
  EXPECT_TRUE (ends_with (t.run ("bg"), "[1]+ sleep 30 &\r\n" + prompt));
  EXPECT_TRUE (ends_with (t.run ("jobs"),
                          "[1]+  Running                 sleep 30 &\r\n" + prompt));
  // fg waits for the job again, and the job has the terminal: Ctrl-C
  // reaches it, not the shell.
  t.foreground_job ("fg", "sleep 30");
  t.type ("\x03");
  EXPECT_EQ (t.wait_for (prompt), "^C\r\n" + prompt);
  EXPECT_TRUE (ends_with (t.run ("jobs"), "jobs\r\n" + prompt));
  t.type ("fg\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt),
                          "tuk: fg: current: no such job\r\n" + prompt));
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 1)) << t.seen;
}

TEST (HostJobs, CtrlZAtThePromptDoesNothing)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  t.type ("\x1a");
  settle ();
  EXPECT_TRUE (ends_with (t.run ("echo alive"), "alive\r\n" + prompt));
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

// Each pipeline is a process group of its own, and a foreground one holds
// the terminal: a program's pid, process group and the terminal's group.
TEST (HostJobs, EveryPipelineIsAGroupOfItsOwnWithTheTerminal)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  std::string got = t.run ("cut -d' ' -f1,5,8 /proc/self/stat");
  std::smatch m;
  ASSERT_TRUE (finds (got, m, "([0-9]+) ([0-9]+) ([0-9]+)\r\n"));
  EXPECT_EQ (m[1], m[2]);
  EXPECT_EQ (m[2], m[3]);
  got = t.run ("true | cut -d' ' -f1,5,8 /proc/self/stat");
  ASSERT_TRUE (finds (got, m, "([0-9]+) ([0-9]+) ([0-9]+)\r\n"));
  EXPECT_NE (m[1], m[2]) << "the group is the first command's";
  EXPECT_EQ (m[2], m[3]);
  EXPECT_NE (m[2].str (), std::to_string (t.pid ()));
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

// A job that stops or is killed gives the shell its modes back; fg gives
// the job its own again, and the terminal, so that it can read it.
TEST (HostJobs, ModesFollowTheJob)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  const std::string stops
      = "sh -c 'stty -echo; kill -TSTP $$; " + echo_off
        + "; read x; echo got $x'";
  EXPECT_TRUE (ends_with (t.run (stops), "[1]+  Stopped                 "
                                             + stops + "\r\n" + prompt));
  EXPECT_TRUE (ends_with (t.run (echo_off), "\r\n0\r\n" + prompt));
  t.type ("fg\n");
  t.wait_for (stops + "\r\n");
  // The job sees its own modes, and reads the terminal without echo.
  t.wait_for ("1\r\n");
  settle ();
  t.type ("word\n");
  EXPECT_EQ (t.wait_for (prompt), "got word\r\n" + prompt);
  // It ended on its own: what it set stays.
  EXPECT_TRUE (ends_with (t.run (echo_off), "1\r\n" + prompt));

  t.run ("stty echo");
  EXPECT_TRUE (ends_with (t.run ("sh -c 'stty -echo; kill -KILL $$'"),
                          "Killed\r\n" + prompt));
  EXPECT_TRUE (ends_with (t.run (echo_off), "\r\n0\r\n" + prompt));

  // Ctrl-Z itself, with the job's -echo in force when it comes.
  t.type ("sh -c 'stty -echo; echo ready; sleep 30'\n");
  t.wait_for ("ready\r\n");
  settle ();
  t.type ("\x1a");
  EXPECT_TRUE (ends_with (t.wait_for (prompt),
                          "[1]+  Stopped                 sh -c 'stty -echo; "
                          "echo ready; sleep 30'\r\n"
                              + prompt));
  EXPECT_TRUE (ends_with (t.run (echo_off), "\r\n0\r\n" + prompt));
}

// A background job that ends is reported once, before the next prompt.
TEST (HostJobs, BackgroundJobsThatEndAreReported)
{
  struct
  {
    const char *how;    // what the job does once continued
    const char *report; // the state column
  } const cases[] = {
    { "exit 0", "Done                    " },
    { "exit 3", "Exit 3                  " },
    { "kill -TERM $$", "Terminated              " },
    { "kill -SEGV $$", "Segmentation fault      " },
  };
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  // Started with &: its number and pid at once, the pid also in $!.
  std::string got = t.run ("sleep 0.2 & echo bang=$!");
  std::smatch m;
  EXPECT_TRUE (finds (got, m, "\\[1\\] ([0-9]+)\r\nbang=([0-9]+)\r\n"));
  EXPECT_EQ (m[1], m[2]);
  EXPECT_TRUE (ends_with (t.run ("sleep 1"),
                          "sleep 1\r\n[1]+  Done                    sleep 0.2\r\n"
                              + prompt));
  // One that reads the terminal from the background is stopped, and told
  // of as the current job; fg lets it read.
  t.run ("sleep 30 &");
  std::string started = t.run ("cat &");
  ASSERT_TRUE (finds (started, m, "\\[2\\] ([0-9]+)\r\n"));
  ASSERT_TRUE (stopped ((pid_t)atoi (m[1].str ().c_str ())));
  // Told before the prompt after it stopped: this one or, if it stopped at
  // once, the one after "[2] PID".
  std::string told = started + t.run ("");
  const std::string notice = "[2]+  Stopped                 cat\r\n" + prompt;
  size_t at = told.find (notice);
  EXPECT_NE (at, std::string::npos) << told;
  EXPECT_EQ (told.find (notice, at + 1), std::string::npos) << told;
  t.type ("fg\n");
  t.wait_foreground ("cat");
  t.type ("hi\n");
  t.wait_for ("hi\r\nhi\r\n");
  t.type ("\x04");
  t.wait_for (prompt);
  EXPECT_TRUE (ends_with (t.run ("jobs"),
                          "[1]+  Running                 sleep 30 &\r\n" + prompt));
  std::string pids = t.run ("jobs -p");
  std::smatch m2;
  ASSERT_TRUE (finds (pids, m2, "\r\n([0-9]+)\r\n"));
  kill ((pid_t)atoi (m2[1].str ().c_str ()), SIGKILL);
  EXPECT_TRUE (ends_with (t.run ("sleep 0.2"),
                          "[1]+  Killed                  sleep 30\r\n" + prompt));
  for (const auto &c : cases)
    {
      std::string line = std::string ("sh -c 'kill -TSTP $$; ") + c.how + "'";
      t.run (line);
      EXPECT_TRUE (ends_with (t.run ("bg"), "[1]+ " + line + " &\r\n" + prompt));
      // A foreground job outlasts it; its end is told after this one.
      EXPECT_TRUE (ends_with (t.run ("sleep 1"),
                              "sleep 1\r\n[1]+  " + std::string (c.report)
                                  + line + "\r\n" + prompt))
          << c.how;
      EXPECT_TRUE (ends_with (t.run ("jobs"), "jobs\r\n" + prompt)) << c.how;
    }
}

// An open quote or a trailing | asks for more on a line of its own; Ctrl-C
// there drops the whole of it.
TEST (HostJobs, LinesThatNeedMoreAreContinued)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  t.type ("echo 'a\n");
  t.wait_for ("\r\n> ");
  t.type ("b' |\n");
  t.wait_for ("\r\n> ");
  EXPECT_TRUE (ends_with (t.run ("tr a-z A-Z"), "A\r\nB\r\n" + prompt));
  t.type ("echo 'dropped\n");
  t.wait_for ("\r\n> ");
  t.type ("\x03");
  t.wait_for (prompt);
  EXPECT_EQ (t.seen.find ("DROPPED"), std::string::npos);
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 130)) << t.seen;
}

// kill takes job specs: a stopped job gets the signal and SIGCONT, so it
// ends at once, as in bash; the notice comes before the next prompt.
TEST (HostJobs, KillEndsAStoppedJob)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  t.foreground_job ("sleep 30", "sleep 30");
  t.type ("\x1a");
  t.wait_for ("[1]+  Stopped                 sleep 30\r\n" + prompt);
  EXPECT_TRUE (ends_with (t.run ("kill %1; sleep 0.5"),
                          "[1]+  Terminated              sleep 30\r\n" + prompt));
  EXPECT_TRUE (ends_with (t.run ("jobs; kill %1; echo $?"),
                          "tuk: kill: %1: no such job\r\n1\r\n" + prompt));
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

// wait on a terminal: Ctrl-C gives the prompt back (status 130) and leaves
// the job running; wait then waits for its end.
TEST (HostJobs, CtrlCEndsAWaitNotTheJob)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  t.type ("sleep 30 & wait\n");
  t.wait_for ("[1] ");
  t.wait_shell_in ({ SYS_rt_sigsuspend });
  t.type ("\x03");
  t.wait_for (prompt);
  EXPECT_TRUE (ends_with (t.run ("echo $?; jobs"),
                          "130\r\n[1]+  Running                 sleep 30 &\r\n"
                              + prompt));
  EXPECT_TRUE (ends_with (t.run ("kill %1; wait; echo $?"),
                          "0\r\n[1]+  Terminated              sleep 30\r\n" + prompt));
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

TEST (HostJobs, DeathsBySignalsAreReportedAsBashDoes)
{
  struct
  {
    const char *sig;
    const char *report;
  } const cases[] = {
    { "KILL", "Killed\r\n" },
    { "SEGV", "Segmentation fault\r\n" },
    { "TERM", "Terminated\r\n" },
    { "ABRT", "Aborted\r\n" },
    { "HUP", "Hangup\r\n" },
    { "USR1", "User defined signal 1\r\n" },
    // An interrupt the user meant gets a new line, a broken pipe nothing.
    { "INT", "\r\n" },
    { "PIPE", "" },
  };
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  for (const auto &c : cases)
    {
      std::string line = std::string ("sh -c 'kill -") + c.sig + " $$'";
      EXPECT_TRUE (ends_with (t.run (line), "$$'\r\n" + std::string (c.report)
                                                + prompt));
    }
  // Any command of a pipeline but the last decides nothing.
  EXPECT_TRUE (ends_with (t.run ("sh -c 'kill -TERM $$' | true"),
                          "| true\r\n" + prompt));
  EXPECT_TRUE (ends_with (t.run ("true | sh -c 'kill -TERM $$'"),
                          "$$'\r\nTerminated\r\n" + prompt));
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 128 + SIGTERM)) << t.seen;
}

// Without a terminal the report names the shell and the pid, as bash's
// does when it reads its commands from standard input.  The one difference
// left: bash names the line of its input ("bash: line 1: PID ..."), tuk
// does not.
TEST (HostJobs, DeathsWithoutATerminalMatchBash)
{
  const char *const lines[] = {
    "sh -c 'kill -KILL $$'",
    "sh -c 'kill -SEGV $$'",
    "sh -c 'kill -TERM $$'",
    "sh -c 'kill -INT $$'",
    "sh -c 'kill -PIPE $$'",
    "true | sh -c 'kill -TERM $$'",
    "sh -c 'kill -TERM $$' | true",
    // A background job's death, reported before the next command; not one
    // by kill's own SIGTERM.
    "sleep 5 & kill -KILL $!; sleep 0.3; true",
    "sleep 5 & kill -s SEGV %sleep; sleep 0.3; true",
    "sleep 5 & kill %1; sleep 0.3; true",
    "sh -c 'kill -KILL $$' & wait $!",
  };
  fixture_dir dir;
  for (const char *line : lines)
    {
      std::string script = std::string (line) + "\n";
      tuk::child_result ours = run_tuk (dir, {}, &script, no_core_files);
      tuk::child_result theirs = tuk::run_in_child ([&] () {
        if (chdir (dir.path.c_str ()) != 0)
          _exit (98);
        no_core_files ();
        write_file (dir.path + "/.bash-stdin", script);
        int fd = open ((dir.path + "/.bash-stdin").c_str (), O_RDONLY);
        dup2 (fd, 0);
        close (fd);
        execl ("/bin/bash", "bash", (char *)nullptr);
        _exit (97);
      });
      std::string our_err = without_banner (ours.err);
      std::string bash_err = theirs.err;
      if (bash_err.compare (0, 14, "bash: line 1: ") == 0)
        bash_err.replace (0, 14, "bash: ");
      EXPECT_EQ (without_pid (our_err, "tuk: "),
                 without_pid (bash_err, "bash: "))
          << line;
      EXPECT_EQ (WEXITSTATUS (ours.status), WEXITSTATUS (theirs.status))
          << line;
    }
}

// A job that gives the terminal to a group of its own (a nested shell) and
// dies leaves the terminal with a group the shell never made; the shell
// takes it back instead of being stopped when it reads.
// tuk started with the interposer that makes the shell's half of its first
// fork come after the child (a nested shell) has moved the terminal on.
tuk::terminal_options
with_late_parent (const fixture_dir &dir)
{
  tuk::terminal_options options = job_shell (dir, nullptr);
  options.env.push_back (std::string ("LD_PRELOAD=") + TUK_LATE_PARENT);
  // A sanitized tuk insists on its runtime coming first; the interposer is
  // built without instrumentation and forwards every call.
  const char *asan = getenv ("ASAN_OPTIONS");
  options.env.push_back (std::string ("ASAN_OPTIONS=")
                         + (asan != nullptr ? std::string (asan) + ":" : "")
                         + "verify_asan_link_order=0");
  return options;
}

// A nested shell's job keeps the terminal it was given, however late the
// shell's own half of the fork that started the nested shell runs; when
// the nested shell dies, the terminal comes back to tuk.
TEST (HostJobs, ShellSurvivesAJobThatDiesHoldingTheTerminal)
{
  const struct
  {
    const char *name;
    tuk::terminal_options (*options) (const fixture_dir &);
  } cases[] = {
    { "as it comes",
      [] (const fixture_dir &dir) { return job_shell (dir, nullptr); } },
    { "the shell's side of the fork late", with_late_parent },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      fixture_dir dir;
      session t (c.options (dir));
      t.wait_for (prompt);
      t.type (nested_bash);
      t.wait_for ("nested$ ");
      t.type ("echo shell=$$; sleep 100 & echo sleeper=$!; fg\n");
      std::string got = t.wait_for ("sleep 100\r\n");
      pid_t nested = number_after (got, "shell");
      pid_t sleeper = number_after (got, "sleeper");
      ASSERT_GT (nested, 0) << got;
      ASSERT_GT (sleeper, 0) << got;
      t.wait_foreground ("sleep");
      kill (nested, SIGKILL);
      EXPECT_TRUE (ends_with (t.wait_for (prompt), "Killed\r\n" + prompt));
      EXPECT_TRUE (ends_with (t.run ("echo alive"), "alive\r\n" + prompt));
      kill (sleeper, SIGKILL);
      t.type ("exit\n");
      EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
    }
}

// Started in the background of another shell, tuk waits to be brought to
// the foreground, and keeps the modes it finds then, not those the other
// shell's line editor had while tuk started.
TEST (HostJobs, StartedInTheBackgroundOfAnotherShell)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  t.type (nested_bash);
  t.wait_for ("nested$ ");
  // Late enough that bash is back in its line editor.
  // The inner tuk is not to take bash's prompt for its own.
  t.type (std::string ("(sleep 0.5; unset PS1; exec ") + TUK_HOST_PATH + ") &\n");
  std::string started = t.wait_for ("nested$ ");
  std::smatch m;
  ASSERT_TRUE (finds (started, m, "\\[1\\] ([0-9]+)\r\n"));
  pid_t inner = (pid_t)atoi (m[1].str ().c_str ());
  ASSERT_TRUE (stopped (inner));
  EXPECT_EQ (read_file ("/proc/" + std::to_string (inner) + "/comm"), "tuk\n");
  t.type ("fg\n");
  t.wait_for (prompt);
  EXPECT_TRUE (ends_with (t.run (echo_off), "\r\n0\r\n" + prompt));
  t.type ("exit 0\n");
  t.wait_for ("nested$ ");
  t.type ("exit\n");
  t.wait_for (prompt);
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

TEST (HostJobs, ExitWithStoppedJobsWarnsOnceThenHangsThemUp)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  t.foreground_job ("sleep 30", "sleep 30");
  t.type ("\x1a");
  t.wait_for (prompt);
  std::string listed = t.run ("jobs -l");
  std::smatch m;
  ASSERT_TRUE (finds (listed, m, "\\[1\\]\\+ ([0-9]+) Stopped                 sleep 30\r\n"));
  pid_t sleeper = (pid_t)atoi (m[1].str ().c_str ());
  const std::string warning = "There are stopped jobs.\r\n" + prompt;
  EXPECT_TRUE (ends_with (t.run ("exit"), warning));
  // A command in between: the next exit warns again.
  t.run ("true");
  EXPECT_TRUE (ends_with (t.run ("exit"), warning));
  // End of input is an exit like any other.
  t.run ("true");
  t.type ("\x04");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), warning));
  t.type ("exit\n");
  EXPECT_NE (t.wait_exit (), -1) << t.seen;
  EXPECT_TRUE (gone (sleeper));
}

TEST (HostJobs, JobSpecsAndTheirErrors)
{
  fixture_dir dir;
  session t (dir);
  t.wait_for (prompt);
  struct
  {
    const char *line;
    const char *tail; // before the prompt
  } const before[] = {
    { "fg", "tuk: fg: current: no such job\r\n" },
    { "bg", "tuk: bg: current: no such job\r\n" },
    { "fg %3", "tuk: fg: %3: no such job\r\n" },
    { "jobs -x",
      "tuk: jobs: -x: invalid option\r\njobs: usage: jobs [-lp] [jobspec ...]\r\n" },
  };
  for (const auto &c : before)
    EXPECT_TRUE (ends_with (t.run (c.line), c.tail + prompt)) << c.line;
  for (const char *line : { "sleep 31", "sleep 32" })
    {
      t.foreground_job (line, line);
      t.type ("\x1a");
      t.wait_for (prompt);
    }
  t.run ("bg %1");
  struct
  {
    const char *line;
    const char *tail;
  } const after[] = {
    { "jobs", "[1]-  Running                 sleep 31 &\r\n"
              "[2]+  Stopped                 sleep 32\r\n" },
    { "jobs %-", "[1]-  Running                 sleep 31 &\r\n" },
    { "jobs %?32", "[2]+  Stopped                 sleep 32\r\n" },
    { "jobs 1", "[1]-  Running                 sleep 31 &\r\n" },
    { "jobs %sleep", "tuk: jobs: sleep: ambiguous job spec\r\n"
                     "tuk: jobs: %sleep: no such job\r\n" },
    { "fg %?ee", "tuk: fg: ee: ambiguous job spec\r\n" },
    { "jobs %cat", "tuk: jobs: %cat: no such job\r\n" },
    { "bg 1", "tuk: bg: job 1 already in background\r\n" },
  };
  for (const auto &c : after)
    EXPECT_TRUE (ends_with (t.run (c.line), c.tail + prompt)) << c.line;
  // Both end, the stopped one continued by fg first.
  t.foreground_job ("fg %2", "sleep 32");
  t.type ("\x03");
  t.wait_for (prompt);
  t.foreground_job ("fg", "sleep 31");
  t.type ("\x03");
  t.wait_for (prompt);
  EXPECT_TRUE (ends_with (t.run ("jobs"), "jobs\r\n" + prompt));
}

TEST (HostJobs, NoJobControlWithoutATerminal)
{
  fixture_dir dir;
  for (const char *name : { "fg", "bg" })
    {
      tuk::child_result r = run_line (dir, name);
      EXPECT_EQ (without_banner (r.err),
                 std::string ("tuk: ") + name + ": no job control\n");
      EXPECT_TRUE (r.exited (1)) << r.describe ();
    }
  // A script's programs stay in the shell's own process group.
  tuk::child_result r = run_line (dir, "cut -d' ' -f5 /proc/self/stat");
  EXPECT_EQ (without_banner (r.out), std::to_string (getpgrp ()) + "\n");
}

// Ctrl-C while the shell itself is blocked opening a FIFO for a built-in:
// the open gives up, the line is abandoned and the prompt comes back.
TEST (HostJobs, CtrlCDuringABlockingOpenAbandonsTheLine)
{
  fixture_dir dir;
  ASSERT_EQ (mkfifo (dir.file ("fifo").c_str (), 0600), 0);
  session t (dir);
  t.wait_for (prompt);
  t.type ("cd sub > fifo\n");
  t.wait_for ("fifo\r\n");
  t.wait_shell_in ({ SYS_open, SYS_openat });
  double start = now ();
  t.type ("\x03");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "^C\r\n" + prompt));
  EXPECT_LT (now () - start, 5);
  // cd did not run.
  EXPECT_TRUE (ends_with (t.run ("echo *.c"), "a.c b.c\r\n" + prompt));
  t.run ("sh -c 'exit 7'");
  t.type ("cd sub > fifo\n");
  t.wait_for ("fifo\r\n");
  t.wait_shell_in ({ SYS_open, SYS_openat });
  t.type ("\x03");
  t.wait_for (prompt);
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 130)) << t.seen;
}

// Ctrl-C while a plug-in works on the line: once the hook returns nothing
// of the line runs.
TEST (HostJobs, CtrlCWhileAPlugInWorksAbandonsTheLine)
{
  fixture_dir dir;
  session t (dir, TUK_SLOW_PLUGIN);
  t.wait_for (prompt);
  t.type ("touch made; touch also\n");
  t.wait_for ("also\r\n");
  t.wait_shell_in ({ SYS_nanosleep, SYS_clock_nanosleep });
  t.type ("\x03");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "^C\r\n" + prompt));
  EXPECT_FALSE (file_exists (dir.file ("made")));
  EXPECT_FALSE (file_exists (dir.file ("also")));
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 130)) << t.seen;
}

} // namespace
} // namespace hosttest
