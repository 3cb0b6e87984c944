// The plug-in when memory runs out: every allocation it asks for is made to
// fail in turn, in a child each time, and each must end the process with
// the report and status 1, never a crash or a half-rewritten pipeline
// handed back.  The program interposes the allocator (failing_alloc.h).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "failing_alloc.h"
#include "fixture.h"
#include "object.h"
#include "records.h"

namespace plugin_oom
{

// Every path of the hook that allocates: redirection names for the real
// user and for a named one, the growth of a word array past its first
// slots, copies of matched paths, kept words with a home and with escapes
// taken away, a directories-only word, a word refused as too deep.
std::vector<tuk::words>
pipeline_words ()
{
  tuk::words first{ "ls", "*.c", "~/new", "\\*none", "sub/", "plain" };
  for (int i = 0; i < 12; i++)
    first.push_back ("w" + std::to_string (i));
  std::string deep;
  for (int i = 0; i < 5000; i++)
    deep += "*/";
  return { first, { "wc", deep + "x", "~root/no-such-file-tuk" } };
}

TEST (PluginOutOfMemory, EveryAllocationEndsTheProcessWithTheReport)
{
  tuk::fixture_dir dir ({ "a.c", "b.c", "sub/", "home/" }, "tuk-oom");
  dir.enter ();
  setenv ("HOME", dir.file ("home").c_str (), 1);
  const void *object = tuk::symbol ("expand_glob");
  std::vector<tuk::words> commands = pipeline_words ();

  // How many allocations the object makes for this pipeline, counted in a
  // child so that the numbers are those of a fresh process.
  tuk::child_result count = tuk::run_in_child ([&] {
    tuk::pipeline_records records (commands, "~/in", "~root/out");
    failing_alloc::arm (object, ~0ul);
    int rc = records.run ();
    unsigned long n = failing_alloc::disarm ();
    printf ("%lu\n", n);
    fflush (stdout);
    _exit (rc);
  });
  ASSERT_TRUE (count.exited (0)) << count.describe ();
  unsigned long total = strtoul (count.out.c_str (), nullptr, 10);
  // Two names, a few per word and the array's growth: far more than ten.
  ASSERT_GT (total, 10ul);

  for (unsigned long n = 1; n <= total + 1; n++)
    {
      tuk::child_result r = tuk::run_in_child ([&] {
        tuk::pipeline_records records (commands, "~/in", "~root/out");
        failing_alloc::arm (object, n);
        int rc = records.run ();
        failing_alloc::disarm ();
        _exit (rc == 0 ? 0 : 3);
      });
      if (n == total + 1)
        {
          // Past the last allocation: nothing fails, the hook does its work.
          EXPECT_TRUE (r.exited (0)) << r.describe ();
          break;
        }
      EXPECT_TRUE (r.exited (1)) << "allocation " << n << ": " << r.describe ();
      // The deep word's report comes first once the hook is past it.
      std::string report = "out of memory: Cannot allocate memory\n";
      EXPECT_TRUE (r.err == report
                   || r.err == "error expanding glob\nFile name too long\n" + report)
          << "allocation " << n << ": " << r.describe ();
      EXPECT_EQ (r.out, "") << "allocation " << n;
    }
}

} // namespace plugin_oom
