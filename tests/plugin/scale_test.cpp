// Bad input at scale for the pipeline hook, through the loaded object: a
// word of 1 MiB, a command of 100,000 words, a pipeline of 1,000 commands,
// patterns of many stars.  Each must finish (the suite's time bound catches
// a hang), give the words that glob gives, and leave the heap holding what
// it held before: the host frees what the hook installed, so anything left
// over was leaked by the hook (a heap counter in the test program; see
// expect_no_leak).  LeakSanitizer (sanitizer preset) and
// valgrind (tests/memcheck.sh) watch the same runs block by block.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"
#include "object.h"
#include "records.h"
#include <tuk/tuk-plugin.h>

#if defined(__SANITIZE_ADDRESS__)
#define SCALE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCALE_ASAN 1
#endif
#endif
#ifdef SCALE_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes (void);
#endif

namespace scaletest
{

using tuk::words;

// Bytes handed out by malloc and not yet freed, where the allocator can say
// so exactly: AddressSanitizer's can.  glibc's mallinfo cannot (blocks in
// its per-thread cache count as in use), so in the other builds the
// valgrind run (tests/memcheck.sh) is what finds a leak.
bool
heap_in_use (size_t *bytes)
{
#ifdef SCALE_ASAN
  *bytes = __sanitizer_get_current_allocated_bytes ();
  return true;
#else
  (void)bytes;
  return false;
#endif
}

using tuk::expand;

// Runs the same pipeline twice more, keeping nothing: the first time so
// that whatever the C library sets up once and keeps (buffers of the
// password database, of the locale) is in place, the second time to see
// that the heap holds exactly what it held before.
void
expect_no_leak (const std::vector<words> &commands, const char *in = nullptr,
                const char *out = nullptr)
{
  size_t before, after;
  if (!heap_in_use (&before))
    {
      // Not a pass: this build's allocator cannot count, so the leak check
      // of this case is valgrind's (tests/memcheck.sh).
      const char *why = "skipped: no exact heap count without AddressSanitizer";
      ::testing::Test::RecordProperty ("leak_check", why);
      printf ("[   NOTE   ] %s: leak check %s\n",
              ::testing::UnitTest::GetInstance ()->current_test_info ()->name (), why);
      return;
    }
  expand (commands, in, out, false);
  heap_in_use (&before);
  expand (commands, in, out, false);
  heap_in_use (&after);
  EXPECT_EQ (after, before) << "bytes left on the heap";
}

class Scale : public ::testing::Test
{
protected:
  static tuk::fixture_dir *fixture;

  static void SetUpTestSuite ()
  {
    fixture = new tuk::fixture_dir (
        { "a.c", "b.c", "c.h", "sub/x.c", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" },
        "tuk-scale");
    fixture->enter ();
  }

  static void TearDownTestSuite ()
  {
    delete fixture;
    fixture = nullptr;
  }
};

tuk::fixture_dir *Scale::fixture;

const size_t mib = size_t (1) << 20;

TEST_F (Scale, WordsOfOneMebibyte)
{
  // Too long for a file name, with and without pattern characters: each
  // matches nothing and comes back as typed, the tilde word with $HOME in
  // place of its '~'.
  std::string plain (mib, 'w');
  std::string pattern = std::string (mib - 2, 'q') + "*?";
  std::string tilde = "~/" + std::string (mib, 'h');
  std::vector<words> cmds{ { plain, plain, pattern, tilde } };
  std::vector<words> r = expand (cmds, plain.c_str (), tilde.c_str ());
  ASSERT_EQ (r.size (), 1u);
  ASSERT_EQ (r[0].size (), 4u);
  EXPECT_TRUE (r[0][0] == plain && r[0][1] == plain && r[0][2] == pattern
               && r[0][3] == getenv ("HOME") + tilde.substr (1));
  expect_no_leak (cmds, plain.c_str (), tilde.c_str ());
}

TEST_F (Scale, ACommandOfOneHundredThousandWords)
{
  words cmd{ "x" };
  for (int i = 0; i < 100000; i++)
    cmd.push_back (i % 1000 == 0 ? "*.c" : "w" + std::to_string (i));
  std::vector<words> r = expand ({ cmd });
  ASSERT_EQ (r.size (), 1u);
  // Every thousandth word becomes the two .c files.
  ASSERT_EQ (r[0].size (), 100001u + 100u);
  size_t at = 1;
  for (int i = 0; i < 100000; i++)
    if (i % 1000 == 0)
      {
        ASSERT_EQ (r[0][at++], "a.c");
        ASSERT_EQ (r[0][at++], "b.c");
      }
    else
      ASSERT_EQ (r[0][at++], "w" + std::to_string (i));
  expect_no_leak ({ cmd });
}

TEST_F (Scale, APipelineOfOneThousandCommands)
{
  std::vector<words> cmds;
  for (int i = 0; i < 1000; i++)
    cmds.push_back ({ "c" + std::to_string (i), "*.h", "sub/*", "-" + std::to_string (i) });
  std::vector<words> r = expand (cmds, "~/in", "out");
  ASSERT_EQ (r.size (), 1000u);
  for (int i = 0; i < 1000; i++)
    ASSERT_EQ (r[i], (words{ "c" + std::to_string (i), "c.h", "sub/x.c", "-" + std::to_string (i) }));
  expect_no_leak (cmds, "~/in", "out");
}

TEST_F (Scale, PatternsOfManyStars)
{
  std::string stars (100000, '*');
  std::string alternating;
  for (int i = 0; i < 50000; i++)
    alternating += "*a";
  // A name of forty a's against "*a*a...*a*b": backtracking that tried
  // every way to place the a's would never end.
  std::string hopeless;
  for (int i = 0; i < 30; i++)
    hopeless += "*a";
  hopeless += "*b";
  std::string many_levels = "*/*/*/*/*/*/*/*.c";
  std::vector<words> cmds{ { "x", stars, alternating, hopeless, stars + ".c", many_levels } };
  std::vector<words> r = expand (cmds);
  ASSERT_EQ (r.size (), 1u);
  words want{ "x", "a.c", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "b.c", "c.h", "sub",
              alternating, hopeless, "a.c", "b.c", many_levels };
  EXPECT_EQ (r[0].size (), want.size ());
  EXPECT_TRUE (r[0] == want);
  expect_no_leak (cmds);
}

// A word of a few thousand "*/" would crash glob: it recurses once per
// directory level of the pattern and copies the pattern's directory part
// onto the stack at every level (about 6 KB of "*/" overflow 8 MiB of
// stack, even in an empty directory).  The word must come back as typed
// and the shell live on.
TEST_F (Scale, AWordOfManyDirectoryLevels)
{
  for (size_t levels : { size_t (3000), mib / 2 })
    {
      std::string word;
      for (size_t i = 0; i < levels; i++)
        word += "*/";
      word += "x";
      tuk::child_result r = tuk::run_in_child ([&word] {
        std::vector<words> got = expand ({ { "x", word } });
        _exit (got.size () == 1 && got[0] == words{ "x", word } ? 0 : 3);
      }, 120);
      EXPECT_TRUE (r.exited (0)) << levels << " levels: " << r.describe ();
    }
}

} // namespace scaletest
