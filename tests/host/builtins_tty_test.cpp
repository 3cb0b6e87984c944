// The built-ins that behave otherwise at a terminal, on a real
// pseudo-terminal: read's prompt and a read cut short by Ctrl-C, and a
// trap on SIGINT run once the foreground program is over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "host_support.h"

namespace hosttest
{

namespace
{

TEST (BuiltinTerminal, ReadShowsItsPromptAndTakesTheTypedLine)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("read -p 'name? ' a b; echo \"[$a][$b]\"\n");
  t.wait_for ("\"[$a][$b]\"\r\nname? ");
  t.type ("first  second third\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "[first][second third]\r\n" + prompt))
      << t.seen;
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

// As in bash: Ctrl-C while read waits abandons the whole line, status 130.
TEST (BuiltinTerminal, CtrlCDuringReadDropsTheLine)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("read x; echo after-$x\n");
  t.wait_for ("echo after-$x\r\n");
  usleep (200 * 1000);
  t.type ("\x03");
  t.wait_for (prompt);
  t.type ("echo $?\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "130\r\n" + prompt)) << t.seen;
  EXPECT_EQ (t.seen.find ("after-\r\n"), std::string::npos) << t.seen;
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

TEST (BuiltinTerminal, TrapOnIntRunsWhenTheProgramIsOver)
{
  fixture_dir dir;
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("trap 'echo caught' INT\n");
  t.wait_for (prompt);
  t.type ("sleep 30\n");
  t.wait_for ("sleep 30\r\n");
  usleep (300 * 1000); // let sleep start
  t.type ("\x03");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "caught\r\n" + prompt)) << t.seen;
  t.type ("trap - INT; trap\n");
  t.wait_for (prompt);
  t.type ("exit 0\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

// A trap set in the start-up file outlasts the shell's own Ctrl-C
// handling, which starts after it; Ctrl-C at the prompt runs it before the
// next prompt, as in bash.
TEST (BuiltinTerminal, TrapFromTheStartUpFileStays)
{
  fixture_dir dir;
  write_file (dir.home + "/.tukrc", "trap 'echo from rc' INT\n");
  tuk::terminal_session t (tuk_terminal (dir));
  t.wait_for (prompt);
  t.type ("echo dropped");
  t.wait_for ("echo dropped");
  t.type ("\x03");
  EXPECT_TRUE (ends_with (t.wait_for ("from rc\r\n" + prompt), "from rc\r\n" + prompt))
      << t.seen;
  EXPECT_EQ (t.seen.find ("dropped\r\n"), std::string::npos) << t.seen;
  t.type ("exit 0\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

} // namespace

} // namespace hosttest
