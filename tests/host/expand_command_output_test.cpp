// The output of a command substitution, read from a real child through a
// real pipe: trailing newlines and NUL bytes, the status, a death by a
// signal, and more output than memory allows.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "child.h"
#include "expand/command_output.h"

namespace
{

bool
write_text (const std::string &text)
{
  return write (1, text.data (), text.size ()) == (ssize_t)text.size ();
}

TEST (CommandOutput, TextAndStatus)
{
  struct
  {
    std::string written;
    int status;
    std::string text;
    bool dropped_nul;
  } cases[] = {
    { "a\nb\n\n\n", 0, "a\nb", false },
    { "\n\n", 0, "", false },
    { "", 3, "", false },
    { "a\r\n", 0, "a\r", false },
    { std::string ("a\0b\0\n", 5), 1, "ab", true },
    { std::string ("\0", 1), 0, "", true },
  };
  for (const auto &c : cases)
    {
      tuk::captured_output out;
      std::string error;
      ASSERT_TRUE (tuk::capture_output (
          [&] () { return write_text (c.written) ? c.status : 99; }, &out,
          &error))
          << error;
      EXPECT_EQ (out.text, c.text);
      EXPECT_EQ (out.dropped_nul, c.dropped_nul);
      EXPECT_TRUE (WIFEXITED (out.wait_status));
      EXPECT_EQ (WEXITSTATUS (out.wait_status), c.status);
      EXPECT_FALSE (out.out_of_memory);
    }
}

TEST (CommandOutput, LargeOutputAndSignals)
{
  tuk::captured_output out;
  std::string error;
  std::string big (10 << 20, 'x');
  ASSERT_TRUE (tuk::capture_output (
      [&] () { return write_text (big + "\n") ? 0 : 99; }, &out, &error));
  EXPECT_EQ (out.text.size (), big.size ());
  EXPECT_EQ (WEXITSTATUS (out.wait_status), 0);

  ASSERT_TRUE (tuk::capture_output (
      [] () {
        write_text ("partial");
        raise (SIGTERM);
        return 0;
      },
      &out, &error));
  EXPECT_EQ (out.text, "partial");
  ASSERT_TRUE (WIFSIGNALED (out.wait_status));
  EXPECT_EQ (WTERMSIG (out.wait_status), SIGTERM);
}

// 1 GB of output under a 256 MB address-space limit: the reader gives up
// keeping it but reads on, so the writer finishes every write, and the
// shell's process goes on.  (AddressSanitizer's shadow memory needs more
// address space than any such limit leaves.)
TEST (CommandOutput, MoreThanMemoryIsAnErrorNotACrash)
{
  if (const char *why = tuk::address_limit_refused ())
    GTEST_SKIP () << why;
  tuk::child_result r = tuk::run_in_child ([] () {
    struct rlimit limit = { 256 << 20, 256 << 20 };
    if (setrlimit (RLIMIT_AS, &limit) != 0)
      _exit (90);
    tuk::captured_output out;
    std::string error;
    bool started = tuk::capture_output (
        [] () {
          static char block[1 << 20];
          memset (block, 'y', sizeof block);
          for (int i = 0; i < 1024; i++)
            if (write (1, block, sizeof block) != (ssize_t)sizeof block)
              return 1;
          return 0;
        },
        &out, &error);
    if (!started)
      _exit (91);
    // 0: every write made; 2: the output did not fit, reported.
    _exit (WEXITSTATUS (out.wait_status) + (out.out_of_memory ? 2 : 0)
           + (out.text.empty () ? 0 : 4));
  });
  ASSERT_TRUE (WIFEXITED (r.status)) << r.err;
  EXPECT_EQ (WEXITSTATUS (r.status), 2);
}

} // namespace
