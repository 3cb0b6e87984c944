// tuk on a real pseudo-terminal: the prompt, typed lines, a program that
// leaves the terminal changed, Ctrl-C and Ctrl-\ at the prompt and while a
// program runs, end of input.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "host_support.h"

namespace hosttest
{

namespace
{

using tuk::now;

// The banner as the terminal shows it: output newlines become CR LF.
const std::string tty_banner = "Plugin 'glob_expansion' initialized...\r\n";

TEST (HostTerminal, BannerPromptAndALine)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  EXPECT_EQ (t.wait_for (prompt), tty_banner + prompt);
  t.type ("echo *.c\n");
  // The terminal echoes the line, then the program's output, then a prompt.
  EXPECT_EQ (t.wait_for (prompt), "echo *.c\r\na.c b.c\r\n" + prompt);
  t.type ("exit 4\n");
  EXPECT_TRUE (exited (t.wait_exit (), 4)) << t.seen;
}

// A program that ends on its own leaves the terminal as it meant to: that
// is what stty is for.
TEST (HostTerminal, ModesAProgramSetStay)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("stty -echo\n");
  t.wait_for (prompt);
  // Whether or not the line editor echoes what is typed, the programs see
  // the terminal without echo.
  t.type ("stty -a | grep -c -w -- -echo\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "1\r\n" + prompt)) << t.seen;
  t.type ("stty echo\n");
  t.wait_for (prompt);
  t.type ("stty -a | grep -c -w -- -echo\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "0\r\n" + prompt)) << t.seen;
  t.type ("exit 0\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

TEST (HostTerminal, CtrlCAtThePromptDropsTheLine)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("echo dropped");
  t.wait_for ("echo dropped");
  t.type ("\x03");
  t.wait_for (prompt);
  t.type ("echo kept\n");
  std::string after = t.wait_for (prompt);
  EXPECT_EQ (after, "echo kept\r\nkept\r\n" + prompt);
  EXPECT_EQ (t.seen.find ("dropped\r\n"), std::string::npos) << t.seen;
  // Ctrl-C sets the status to 130, which a bare exit passes on.
  t.type ("\x03");
  t.wait_for (prompt);
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 130)) << t.seen;
}

// Ctrl-C and Ctrl-\ while a program runs end the program, not the shell;
// the status is the signal's, and the next line typed is not lost to it.
// A death by SIGQUIT is reported, as any signal but SIGINT is.
TEST (HostTerminal, SignalsEndTheProgramNotTheShell)
{
  struct
  {
    const char *key;
    const char *echo; // as the terminal shows the key, and the report
    int sig;
  } const keys[] = { { "\x03", "^C", SIGINT },
                     { "\x1c", "^\\Quit", SIGQUIT } };
  for (const auto &k : keys)
    {
      fixture_dir dir;
      tuk::terminal_session t (tuk_terminal (dir));
      t.wait_for (prompt);
      t.type ("sleep 30\n");
      t.wait_for ("sleep 30\r\n");
      usleep (300 * 1000); // let sleep start
      double start = now ();
      t.type (k.key);
      EXPECT_EQ (t.wait_for (prompt), k.echo + ("\r\n" + prompt));
      EXPECT_LT (now () - start, 10) << strsignal (k.sig);
      t.type ("echo alive\n");
      EXPECT_EQ (t.wait_for (prompt), "echo alive\r\nalive\r\n" + prompt);
      t.type ("exit\n");
      EXPECT_TRUE (exited (t.wait_exit (), 0)) << strsignal (k.sig) << ": " << t.seen;
    }
}

TEST (HostTerminal, StatusOfAProgramEndedBySignal)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("sleep 30\n");
  t.wait_for ("sleep 30\r\n");
  usleep (300 * 1000);
  t.type ("\x1c");
  t.wait_for (prompt);
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 128 + SIGQUIT)) << t.seen;
}

TEST (HostTerminal, ProgramsStartWithDefaultsAndAnEmptyMask)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  // The shell itself blocks and handles SIGINT and SIGQUIT; its programs
  // must not inherit either.
  t.type ("grep -E '^Sig(Blk|Ign):' /proc/self/status\n");
  EXPECT_EQ (t.wait_for (prompt),
             "grep -E '^Sig(Blk|Ign):' /proc/self/status\r\n"
             "SigBlk:\t0000000000000000\r\n"
             "SigIgn:\t0000000000000000\r\n"
                 + prompt);
}

TEST (HostTerminal, EndOfInputEndsTheShellWithTheLastStatus)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("sh -c 'exit 3'\n");
  t.wait_for (prompt);
  t.type ("\x04");
  EXPECT_TRUE (exited (t.wait_exit (), 3)) << t.seen;
}

} // namespace
} // namespace hosttest
