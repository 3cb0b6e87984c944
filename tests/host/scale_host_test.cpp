// Bad input at scale for the tuk shell with the glob plug-in, end to end:
// a word of 1 MiB, a command of 100,000 words, a pipeline of 1,000
// commands, a pattern of many stars.  Each must finish (every run is
// time-bounded) with the right output; tuk's own leak check (LeakSanitizer
// in the sanitizer build, valgrind in the valgrind.* run of this suite)
// turns a leak into a failed exit status.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "child.h"
#include "host_support.h"

namespace scalehost
{

using namespace hosttest;

// Runs the script TEXT from a file, as `tuk FILE`.
tuk::child_result
run_script (const fixture_dir &dir, const std::string &text, bool preview)
{
  write_file (dir.file ("script"), text);
  if (preview)
    return run_tuk (dir, { "-n", dir.file ("script") });
  return run_tuk (dir, { dir.file ("script") });
}

const size_t mib = size_t (1) << 20;

// A program's single argument may not exceed 128 KiB on Linux, so the
// word is shown, not run.
TEST (ScaleHost, AWordOfOneMebibyte)
{
  fixture_dir dir;
  std::string word (mib, 'w');
  tuk::child_result r = run_script (dir, "echo " + word + " *.c\n", true);
  EXPECT_TRUE (r.exited (0)) << r.describe ().substr (0, 2000);
  EXPECT_TRUE (r.out == "echo " + word + " a.c b.c\n") << r.out.size () << " bytes out";
  EXPECT_EQ (r.err, banner);
}

TEST (ScaleHost, ACommandOfOneHundredThousandWords)
{
  fixture_dir dir;
  std::string line = "echo", out;
  for (int i = 0; i < 100000; i++)
    {
      std::string w = i % 10000 == 0 ? "*.c" : "w" + std::to_string (i);
      line += " " + w;
      out += (i ? " " : "") + (w == "*.c" ? std::string ("a.c b.c") : w);
    }
  tuk::child_result r = run_script (dir, line + "\n", false);
  EXPECT_TRUE (r.exited (0)) << r.describe ().substr (0, 2000);
  EXPECT_TRUE (r.out == out + "\n") << r.out.size () << " bytes out";
  EXPECT_EQ (r.err, banner);
}

TEST (ScaleHost, APipelineOfOneThousandCommands)
{
  fixture_dir dir;
  std::string line = "cat < in";
  for (int i = 1; i < 999; i++)
    line += " | cat";
  line += " | sort > out";
  tuk::child_result r = run_script (dir, line + "\n", false);
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, banner);
  EXPECT_EQ (read_file (dir.file ("out")), "apple\nfig\npear\n");
}

TEST (ScaleHost, PatternsOfManyStars)
{
  fixture_dir dir;
  std::string stars (100000, '*'), alternating;
  for (int i = 0; i < 20000; i++)
    alternating += "*a";
  tuk::child_result plain = run_script (dir, "echo *\n", false);
  tuk::child_result r
      = run_script (dir, "echo " + stars + "\necho " + alternating + "*\n", false);
  EXPECT_TRUE (r.exited (0)) << r.describe ().substr (0, 2000);
  ASSERT_TRUE (plain.exited (0)) << plain.describe ();
  // The stars match what one star matches; the alternation matches nothing
  // and reaches echo as typed.
  EXPECT_TRUE (r.out == plain.out + alternating + "*\n") << r.out.substr (0, 300);
  EXPECT_EQ (r.err, banner);
}

// A word that glob would recurse on 200 levels deep needs some 300 KiB of
// stack: under `ulimit -s 256` it is refused with a report and kept, and
// the shell lives on to run the next line.
TEST (ScaleHost, ADeepPatternUnderASmallStack)
{
  if (tuk::under_valgrind ())
    GTEST_SKIP () << "valgrind keeps the stack limit set here from tuk; the "
                     "valgrind.* run of this case has tuk itself under valgrind";
  fixture_dir dir;
  ASSERT_EQ (symlink (".", dir.file ("self").c_str ()), 0);
  std::string word;
  for (int i = 0; i < 200; i++)
    word += "s*f/";
  word += "a.c";
  write_file (dir.file ("script"), "echo " + word + "\necho *.c\n");
  tuk::child_result r = run_tuk (dir, { dir.file ("script") }, nullptr, [] {
    struct rlimit rl;
    getrlimit (RLIMIT_STACK, &rl);
    rl.rlim_cur = 256 * 1024;
    setrlimit (RLIMIT_STACK, &rl);
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ().substr (0, 2000);
  EXPECT_EQ (r.out, word + "\na.c b.c\n");
  EXPECT_EQ (r.err, std::string (banner) + "error expanding glob\nFile name too long\n");
}

} // namespace scalehost
