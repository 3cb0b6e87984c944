// The glob expansion plug-in, loaded with dlopen and driven through
// tuk_module as the shell drives it, in a fixture directory of real files.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <sys/resource.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "fixture.h"
#include "heap.h"
#include "object.h"
#include "records.h"
#include <tuk/tuk-plugin.h>

// ---- glob, interposed ----------------------------------------------------
//
// The plug-in's call of glob lands here first.  Normally it goes on to the C
// library; a word that starts with "FAIL" makes it fail with GLOB_NOSPACE,
// having produced no path ("FAIL-EMPTY...") or the paths the real glob
// finds for the rest of the word ("FAIL-PARTIAL:pattern").
namespace
{
int glob_calls;
int glob_flags_seen;
} // namespace

extern "C" int
glob (const char *pattern, int flags, int (*errfunc) (const char *, int),
      glob_t *result)
{
  using glob_fn = int (const char *, int, int (*) (const char *, int), glob_t *);
  static glob_fn *real = reinterpret_cast<glob_fn *> (dlsym (RTLD_NEXT, "glob"));
  glob_calls++;
  glob_flags_seen = flags;
  if (strncmp (pattern, "FAIL-EMPTY", 10) == 0)
    {
      result->gl_pathc = 0;
      result->gl_pathv = nullptr;
      errno = ENOMEM;
      return GLOB_NOSPACE;
    }
  if (strncmp (pattern, "FAIL-PARTIAL:", 13) == 0)
    {
      real (pattern + 13, flags, errfunc, result);
      errno = ENOMEM;
      return GLOB_NOSPACE;
    }
  return real (pattern, flags, errfunc, result);
}

namespace plugintest
{

// ---- A host's side -------------------------------------------------------

using pipeline = tuk::pipeline_records;
using tuk::host_data;
using tuk::host_in;
using tuk::host_out;

module_descriptor *
descriptor ()
{
  return static_cast<module_descriptor *> (tuk::symbol ("tuk_module"));
}

// Runs the pipeline hook with stderr captured; returns the hook's result.
int
expand (pipeline &pl, std::string *err)
{
  fflush (stderr);
  FILE *capture = tmpfile ();
  int saved = dup (2);
  dup2 (fileno (capture), 2);
  int rc = pl.run ();
  fflush (stderr);
  dup2 (saved, 2);
  close (saved);
  err->clear ();
  rewind (capture);
  char buf[4096];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, capture)) > 0)
    err->append (buf, n);
  fclose (capture);
  return rc;
}

// What the pipeline held before the call, to prove it all freed after.
struct old_blocks
{
  std::vector<heap::block> blocks;

  explicit old_blocks (const pipeline &pl)
  {
    for (size_t i = 0; i < pl.size (); i++)
      {
        char **arguments = pl.command (i)->arguments;
        blocks.push_back (heap::snapshot (arguments));
        for (char **w = arguments; *w; w++)
          blocks.push_back (heap::snapshot (*w));
      }
  }

  void expect_all_freed () const
  {
    for (const heap::block &b : blocks)
      EXPECT_TRUE (heap::freed_since (b)) << "block " << b.p << " not freed";
  }
};

// Every word and array the pipeline now holds is a live block of exactly
// the size the shell may rely on, and the host's own bytes are intact.
void
expect_heap_contract (const pipeline &pl)
{
  for (size_t i = 0; i < pl.size (); i++)
    {
      const command_record *c = pl.command (i);
      size_t count = 0;
      for (char **w = c->arguments; *w; w++, count++)
        {
          EXPECT_TRUE (heap::live (*w)) << *w;
          EXPECT_EQ (heap::size (*w), strlen (*w) + 1) << *w;
        }
      EXPECT_TRUE (heap::live (c->arguments));
      EXPECT_EQ (heap::size (c->arguments), (count + 1) * sizeof (char *));
      EXPECT_EQ (c->host_data, host_data);
    }
  EXPECT_TRUE (pl.host_bytes_intact ());
  for (const char *path : { pl.pipeline ()->input_path, pl.pipeline ()->output_path })
    if (path != nullptr)
      {
        EXPECT_TRUE (heap::live (path)) << path;
        EXPECT_EQ (heap::size (path), strlen (path) + 1) << path;
      }
}

std::string
real_home ()
{
  struct passwd *pw = getpwuid (getuid ());
  return pw ? pw->pw_dir : "";
}

// ---- Fixture: a directory of real files ----------------------------------

class Plugin : public ::testing::Test
{
protected:
  static tuk::fixture_dir *fixture;
  static std::string dir, home;

  static void SetUpTestSuite ()
  {
    fixture = new tuk::fixture_dir ({ "b.c", "a.c", "c.h", "with space.c",
                                      "home/notes", "home/hello.txt",
                                      "sub/x.c", "sub/y.c", ".hid",
                                      "listonly/h1" },
                                    "tuk-plugin");
    fixture->enter ();
    dir = fixture->path ();
    // Read but not search: its names can be listed, not looked at.
    chmod ("listonly", 0644);
    home = dir + "/home";
    // Words take ~ from HOME; pin it so the expected paths are known.
    setenv ("HOME", home.c_str (), 1);
  }

  static void TearDownTestSuite ()
  {
    delete fixture;
    fixture = nullptr;
  }
};

tuk::fixture_dir *Plugin::fixture;
std::string Plugin::dir, Plugin::home;

TEST_F (Plugin, DescriptorLayoutAndContents)
{
  const unsigned char *bytes
      = reinterpret_cast<const unsigned char *> (descriptor ());
  for (int i = 0; i < 16; i++)
    EXPECT_EQ (bytes[i], 0) << "link byte " << i;
  EXPECT_EQ (bytes[16], 1);
  for (int i = 17; i < 24; i++)
    EXPECT_EQ (bytes[i], 0) << "byte " << i;
  const module_descriptor *d = descriptor ();
  EXPECT_NE (d->init_hook, nullptr);
  EXPECT_EQ (reinterpret_cast<void *> (d->pipeline_hook),
             tuk::symbol ("expand_glob"));
  for (void *slot : { d->slot2, d->slot4, d->slot5, d->slot6, d->slot7 })
    EXPECT_EQ (slot, nullptr);
}

TEST_F (Plugin, InitPrintsTheBannerEachTime)
{
  tuk::child_result r = tuk::run_in_child ([] {
    int a = descriptor ()->init_hook (nullptr);
    int b = descriptor ()->init_hook (reinterpret_cast<void *> (0x1));
    fflush (stdout);
    _exit (a == 1 && b == 1 ? 0 : 3);
  });
  ASSERT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "Plugin 'glob_expansion' initialized...\n"
                    "Plugin 'glob_expansion' initialized...\n");
  EXPECT_EQ (r.err, "");
}

// ---- Words ----------------------------------------------------------------

struct words_case
{
  const char *what;
  std::vector<std::string> in;
  std::vector<std::string> out; // "{home}" stands for $HOME
  // glob calls beyond one per word: a kept word that starts with '~' asks
  // glob for its home.
  int home_lookups = 0;
};

const words_case words_cases[] = {
  { "one word is copied", { "ls" }, { "ls" } },
  { "several matches, sorted, in place",
    { "ls", "-l", "*.c", "--" }, { "ls", "-l", "a.c", "b.c", "with space.c", "--" } },
  { "no match stays as typed", { "ls", "*.none" }, { "ls", "*.none" } },
  { "first word never expanded", { "*.c", "*.h" }, { "*.c", "c.h" } },
  { "first word keeps its tilde", { "~/bin/tool", "~" }, { "~/bin/tool", "{home}" } },
  { "bracket expression", { "x", "[ab].c" }, { "x", "a.c", "b.c" } },
  { "across a directory", { "x", "sub/*.c" }, { "x", "sub/x.c", "sub/y.c" } },
  { "plain words", { "echo", "a", "", "b" }, { "echo", "a", "", "b" } },
  { "tilde from HOME", { "x", "~/*.txt" }, { "x", "{home}/hello.txt" } },
  // A word that nothing stands for is kept as a shell keeps it: its tilde
  // expanded, its escapes removed.
  { "tilde with no match", { "x", "~/*.none", "~/new", "~" },
    { "x", "{home}/*.none", "{home}/new", "{home}" }, 2 },
  { "escaped star is literal", { "x", "\\*.c", "a\\\\b", "\\~/x", "end\\" },
    { "x", "*.c", "a\\b", "~/x", "end\\" } },
  // glob answers "//x" that names nothing with "/x": still nothing.
  { "a word glob rewrites", { "x", "//no-such-tuk", "//*.none", "//tmp" },
    { "x", "//no-such-tuk", "//*.none", "/tmp" } },
  { "escaped word that matches", { "x", "\\a.c", "with\\ space.c" }, { "x", "a.c", "with space.c" } },
  // A trailing '/' asks for directories; glob's answers that lose it do
  // not count.
  { "directory pattern", { "x", "s*/", "*b//" }, { "x", "sub/", "sub/" } },
  { "missing directory stays as typed", { "x", "nodir/", "A//", "\\*.none/", "~/new/" },
    { "x", "nodir/", "A//", "*.none/", "{home}/new/" }, 1 },
  { "a file is no directory", { "x", "a.c/", "*.h/" }, { "x", "a.c/", "*.h/" } },
  // "." and ".." are never what a pattern yields: "chmod -R go-w .*" must
  // not reach the parent.  A pattern that finds only them matches nothing.
  { "dot and dot-dot are no match", { "x", ".*", "sub/.*", ".?", ".*/" },
    { "x", ".hid", "sub/.*", ".?", ".*/" } },
  { "dot and dot-dot written out stay", { "x", "sub/../*.h", "s*/..", "s*/.", ".." },
    { "x", "sub/../c.h", "sub/..", "sub/.", ".." } },
};

void
PrintTo (const words_case &c, std::ostream *os)
{
  *os << c.what;
}

class PluginWords : public Plugin, public ::testing::WithParamInterface<words_case>
{
};

TEST_P (PluginWords, ExpandedAsTheShellRunsThem)
{
  const words_case &c = GetParam ();
  pipeline pl ({ c.in });
  old_blocks old (pl);
  glob_calls = 0;
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (err, "");
  std::vector<std::string> expected;
  for (std::string w : c.out)
    {
      size_t at = w.find ("{home}");
      if (at != std::string::npos)
        w.replace (at, 6, home);
      expected.push_back (w);
    }
  EXPECT_EQ (pl.words_of (0), expected);
  EXPECT_EQ (glob_calls, (int)c.in.size () - 1 + c.home_lookups);
  EXPECT_EQ (glob_flags_seen & ~(GLOB_TILDE | GLOB_NOCHECK), 0);
  old.expect_all_freed ();
  expect_heap_contract (pl);
}

INSTANTIATE_TEST_SUITE_P (All, PluginWords, ::testing::ValuesIn (words_cases),
                          [] (const ::testing::TestParamInfo<words_case> &p) {
      return tuk::case_name (p.param.what);
    });

// "~name" is glob's, matched or kept; a name that is no user stays.
// glob lists a directory that may be read but not searched; that nothing
// in it can be looked at does not mean it is not there.  Root may search
// anything, so a child gives root up first.
TEST_F (Plugin, ListedButNotSearchableStillMatches)
{
  uid_t uid = geteuid () == 0 ? tuk::uid_without_entry () : geteuid ();
  ASSERT_EQ (chown ("listonly", uid, (gid_t)-1), 0);
  tuk::child_result r = tuk::run_in_child ([uid] {
    if (geteuid () != uid && (setgid (uid) != 0 || setuid (uid) != 0))
      _exit (3);
    pipeline pl ({ { "ls", "listonly/*", "listonly/h?", "listonly/none*" } });
    std::string err;
    if (expand (pl, &err) != 0)
      _exit (4);
    for (const std::string &w : pl.words_of (0))
      printf ("[%s]", w.c_str ());
    fflush (stdout);
    _exit (0);
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "[ls][listonly/h1][listonly/h1][listonly/none*]");
}

TEST_F (Plugin, TildeUserInWords)
{
  struct passwd *root = getpwnam ("root");
  ASSERT_NE (root, nullptr);
  std::string root_home = root->pw_dir;
  pipeline pl ({ { "x", "~root", "~root/no-such-file-tuk", "~root/no\\*such",
                   "~no-such-user-tuk/x", "~no-such-user-tuk\\*" } });
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (err, "");
  EXPECT_EQ (pl.words_of (0),
             (std::vector<std::string>{ "x", root_home, root_home + "/no-such-file-tuk",
                                        root_home + "/no*such", "~no-such-user-tuk/x",
                                        "~no-such-user-tuk*" }));
  expect_heap_contract (pl);
}

TEST_F (Plugin, ManyMatchesKeepTheExactArraySize)
{
  // Enough words to make any spare capacity show in the array's size.
  std::string big = dir + "/big";
  mkdir (big.c_str (), 0755);
  for (int i = 0; i < 1000; i++)
    {
      char name[64];
      snprintf (name, sizeof name, "%s/f%04d", big.c_str (), i);
      close (open (name, O_CREAT | O_WRONLY, 0644));
    }
  pipeline pl ({ { "ls", "big/*", "tail" } });
  old_blocks old (pl);
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  std::vector<std::string> w = pl.words_of (0);
  ASSERT_EQ (w.size (), 1002u);
  EXPECT_EQ (w[1], "big/f0000");
  EXPECT_EQ (w[1000], "big/f0999");
  EXPECT_EQ (w[1001], "tail");
  old.expect_all_freed ();
  expect_heap_contract (pl);
}

// ---- Commands and redirections ---------------------------------------------

TEST_F (Plugin, NoCommandsOnlyExpandsTheNames)
{
  pipeline pl ({}, "~/in", "out");
  char *out = pl.pipeline ()->output_path;
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (std::string (pl.pipeline ()->input_path), real_home () + "/in");
  EXPECT_EQ (pl.pipeline ()->output_path, out);
  EXPECT_EQ (glob_flags_seen & ~(GLOB_TILDE | GLOB_NOCHECK), 0);
}

TEST_F (Plugin, OneCommandGetsBothNamesShared)
{
  for (const auto &names : std::vector<std::pair<const char *, const char *> >{
           { "~/in.txt", "~/out.txt" }, { nullptr, nullptr }, { "in", nullptr } })
    {
      pipeline pl ({ { "cat", "*.h" } }, names.first, names.second);
      std::string err;
      ASSERT_EQ (expand (pl, &err), 0);
      command_record &c = *pl.command (0);
      EXPECT_EQ (c.input_path, pl.pipeline ()->input_path);
      EXPECT_EQ (c.output_path, pl.pipeline ()->output_path);
      EXPECT_EQ (pl.words_of (0), (std::vector<std::string>{ "cat", "c.h" }));
      expect_heap_contract (pl);
    }
}

TEST_F (Plugin, ThreeCommandsFirstAndLastOnly)
{
  pipeline pl ({ { "cat", "*.h" }, { "grep", "[ab].c" }, { "sort", "-r" } },
                "in", "~/out");
  old_blocks old (pl);
  char *in = pl.pipeline ()->input_path;
  heap::block out_before = heap::snapshot (pl.pipeline ()->output_path);
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (err, "");
  command_record &first = *pl.command (0), &mid = *pl.command (1),
                 &last = *pl.command (2);
  EXPECT_EQ (first.input_path, in); // not starting with ~: the same block
  EXPECT_EQ (pl.pipeline ()->input_path, in);
  EXPECT_EQ (first.output_path, host_out);
  EXPECT_EQ (mid.input_path, host_in);
  EXPECT_EQ (mid.output_path, host_out);
  EXPECT_EQ (last.input_path, host_in);
  EXPECT_EQ (last.output_path, pl.pipeline ()->output_path);
  EXPECT_EQ (std::string (last.output_path), real_home () + "/out");
  EXPECT_TRUE (heap::freed_since (out_before));
  EXPECT_EQ (pl.words_of (0), (std::vector<std::string>{ "cat", "c.h" }));
  EXPECT_EQ (pl.words_of (1), (std::vector<std::string>{ "grep", "a.c", "b.c" }));
  EXPECT_EQ (pl.words_of (2), (std::vector<std::string>{ "sort", "-r" }));
  old.expect_all_freed ();
  expect_heap_contract (pl);
}

// "~" and "~/" name the real user's home, "~name" that user's; anything
// else, a name that is no user included, stays the very same block.
TEST_F (Plugin, RedirectionTildeNamesAHome)
{
  const std::string h = real_home ();
  struct passwd *root = getpwnam ("root");
  ASSERT_NE (root, nullptr);
  const std::string r = root->pw_dir;
  struct
  {
    const char *name;
    std::string expected; // empty: the very same block, unchanged
  } cases[] = {
    { "~", h }, { "~/out.txt", h + "/out.txt" }, { "~//x", h + "//x" },
    { "~root", r }, { "~root/x", r + "/x" }, { "~root//a/b", r + "//a/b" },
    { "~no-such-user-tuk", "" }, { "~no-such-user-tuk/x", "" }, { "~~", "" },
    { "a~b", "" }, { "./~", "" }, { "", "" },
  };
  for (const auto &c : cases)
    {
      pipeline pl ({ { "x" } }, c.name, c.name);
      char *in = pl.pipeline ()->input_path, *out = pl.pipeline ()->output_path;
      heap::block in_before = heap::snapshot (in), out_before = heap::snapshot (out);
      std::string err;
      ASSERT_EQ (expand (pl, &err), 0);
      EXPECT_EQ (err, "");
      if (c.expected.empty ())
        {
          EXPECT_EQ (pl.pipeline ()->input_path, in) << c.name;
          EXPECT_EQ (pl.pipeline ()->output_path, out) << c.name;
          EXPECT_STREQ (in, c.name);
        }
      else
        {
          EXPECT_EQ (std::string (pl.pipeline ()->input_path), c.expected) << c.name;
          EXPECT_EQ (std::string (pl.pipeline ()->output_path), c.expected) << c.name;
          EXPECT_NE (pl.pipeline ()->input_path, pl.pipeline ()->output_path);
          EXPECT_TRUE (heap::freed_since (in_before)) << c.name;
          EXPECT_TRUE (heap::freed_since (out_before)) << c.name;
        }
      EXPECT_EQ (pl.command (0)->input_path, pl.pipeline ()->input_path);
      EXPECT_EQ (pl.command (0)->output_path, pl.pipeline ()->output_path);
      expect_heap_contract (pl);
    }
}

// The redirection home comes from the password database, never from HOME,
// which the fixture points elsewhere.
TEST_F (Plugin, RedirectionIgnoresHome)
{
  ASSERT_NE (real_home (), home);
  pipeline pl ({ { "x" } }, "~/a", nullptr);
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (std::string (pl.pipeline ()->input_path), real_home () + "/a");
}

// A real user without a password-database entry: the names keep their '~',
// the same blocks, silently.  Switching uid needs root.
TEST_F (Plugin, NoPasswordEntryLeavesTheTilde)
{
  if (geteuid () != 0)
    GTEST_SKIP () << "needs root to switch to a uid without an entry";
  uid_t uid = tuk::uid_without_entry ();
  tuk::child_result r = tuk::run_in_child ([uid] {
    if (setuid (uid) != 0 || getpwuid (getuid ()) != nullptr)
      _exit (3);
    pipeline pl ({ { "cat", "*.h" } }, "~/in", "~");
    char *in = pl.pipeline ()->input_path, *out = pl.pipeline ()->output_path;
    descriptor ()->pipeline_hook (pl.pipeline ());
    command_record &c = *pl.command (0);
    bool ok = pl.pipeline ()->input_path == in && pl.pipeline ()->output_path == out
              && strcmp (in, "~/in") == 0 && strcmp (out, "~") == 0
              && c.input_path == in && c.output_path == out
              && pl.words_of (0) == std::vector<std::string>{ "cat", "c.h" };
    _exit (ok ? 0 : 4);
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.err, "");
}

// ---- A failing glob --------------------------------------------------------

TEST_F (Plugin, FailedExpansionKeepsTheWordAndGoesOn)
{
  pipeline pl ({ { "ls", "FAIL-EMPTY*", "FAIL-EMPTY\\*x", "*.h" },
                 { "wc", "FAIL-PARTIAL:[ab].c", "z" } });
  old_blocks old (pl);
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (err, "error expanding glob\nCannot allocate memory\n"
                  "error expanding glob\nCannot allocate memory\n"
                  "error expanding glob\nCannot allocate memory\n");
  // No path: the word is kept, as a shell keeps it.  Paths: they are used.
  EXPECT_EQ (pl.words_of (0),
             (std::vector<std::string>{ "ls", "FAIL-EMPTY*", "FAIL-EMPTY*x", "c.h" }));
  EXPECT_EQ (pl.words_of (1), (std::vector<std::string>{ "wc", "a.c", "b.c", "z" }));
  old.expect_all_freed ();
  expect_heap_contract (pl);
}

// glob would recurse once per level and run out of stack: the word is
// refused with a report and kept, and the rest is expanded as usual.
TEST_F (Plugin, WordTooDeepForGlobIsReportedAndKept)
{
  std::string deep;
  for (int i = 0; i < 3000; i++)
    deep += "*/";
  deep += "x";
  pipeline pl ({ { "ls", deep, "~/" + deep + "\\*", "*.h" } });
  old_blocks old (pl);
  glob_calls = 0;
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (err, "error expanding glob\nFile name too long\n"
                  "error expanding glob\nFile name too long\n");
  // Kept as a shell keeps it; glob is asked only for the home.
  EXPECT_EQ (pl.words_of (0),
             (std::vector<std::string>{ "ls", deep, home + "/" + deep + "*", "c.h" }));
  EXPECT_EQ (glob_calls, 2);
  old.expect_all_freed ();
  expect_heap_contract (pl);
}

// ---- The depth guard ------------------------------------------------------
//
// glob recurses once for every level after the first level that holds a
// pattern character.  The fixture has a chain of directories d/d/d/...,
// 400 deep, with an a.c at every level: a word of n levels "?/" ending in
// a.c makes glob recurse n times and matches "d/" n times, then a.c, so
// each answer shows whether glob really ran.

std::string
levels (const std::string &level, size_t n, const std::string &last)
{
  std::string w;
  for (size_t i = 0; i < n; i++)
    w += level;
  return w + last;
}

struct depth_result
{
  std::vector<std::string> words;
  std::string err;
};

// Runs the hook on `x WORD` in a thread whose stack is exactly STACK bytes.
depth_result
expand_on_stack (const std::string &word, size_t stack)
{
  depth_result result;
  tuk::run_on_stack (stack, [&] {
    pipeline pl ({ { "x", word } });
    expand (pl, &result.err);
    result.words = pl.words_of (0);
    result.words.erase (result.words.begin ());
  });
  return result;
}

const char too_long[] = "error expanding glob\nFile name too long\n";

std::vector<std::string>
depth_fixture ()
{
  std::vector<std::string> names{ "a.c", "b.c", "sub/x.c", "self -> ." };
  for (size_t n = 1; n <= 400; n++)
    names.push_back (levels ("d/", n, "a.c"));
  return names;
}

class PluginDepth : public ::testing::Test
{
protected:
  static tuk::fixture_dir *dir;
  static void SetUpTestSuite ()
  {
    dir = new tuk::fixture_dir (depth_fixture (), "tuk-depth");
    dir->enter ();
  }
  static void TearDownTestSuite ()
  {
    delete dir;
    dir = nullptr;
  }
};

tuk::fixture_dir *PluginDepth::dir;

// Literal levels cost glob no recursion, however many: a word that goes
// down and up a directory 300 times (2,100 bytes) before its only pattern
// is expanded, on the default stack and on a small one.
TEST_F (PluginDepth, LiteralLevelsBeforeTheOnlyPatternAreExpanded)
{
  std::string word = levels ("sub/../", 300, "*.c");
  std::string prefix = levels ("sub/../", 300, "");
  for (size_t stack : { size_t (8) << 20, size_t (128) << 10 })
    {
      depth_result r = expand_on_stack (word, stack);
      EXPECT_EQ (r.err, "") << stack;
      EXPECT_EQ (r.words, (std::vector<std::string>{ prefix + "a.c", prefix + "b.c" }))
          << stack;
    }
}

// Thousands of levels after a pattern are refused, never crashed on, on the
// default stack and on a small one; the word is kept.
TEST_F (PluginDepth, ThousandsOfPatternLevelsAreRefused)
{
  for (const std::string &word : { levels ("*/", 3000, "x"), levels ("s*f/", 2000, "a.c"),
                                    "*/" + levels ("sub/", 3000, "x") })
    for (size_t stack : { size_t (8) << 20, size_t (256) << 10 })
      {
        depth_result r = expand_on_stack (word, stack);
        EXPECT_EQ (r.err, too_long) << stack;
        EXPECT_EQ (r.words, (std::vector<std::string>{ word })) << stack;
      }
}

// The budget is what is left of the calling thread's stack.  On a 512 KiB
// stack the deepest word the guard lets through really runs in glob and
// gives its path; one level more is refused.  The limit lies where glob
// needs about that stack (some 1.3 KiB a level plus the pattern so far),
// not at some fixed figure: a few hundred levels pass on 512 KiB, fewer on
// 256 KiB.
TEST_F (PluginDepth, TheLimitIsJustUnderWhatTheStackHolds)
{
  auto refused = [] (size_t n, size_t stack) {
    depth_result r = expand_on_stack (levels ("?/", n, "a.c"), stack);
    return r.err == too_long;
  };
  const size_t stack = size_t (512) << 10;
  size_t lo = 1, hi = 4000; // accepted, refused
  ASSERT_FALSE (refused (lo, stack));
  ASSERT_TRUE (refused (hi, stack));
  while (hi - lo > 1)
    {
      size_t mid = (lo + hi) / 2;
      (refused (mid, stack) ? hi : lo) = mid;
    }
  // Just under: glob really ran, n levels deep, and found the file.
  depth_result under = expand_on_stack (levels ("?/", lo, "a.c"), stack);
  EXPECT_EQ (under.err, "");
  EXPECT_EQ (under.words, (std::vector<std::string>{ levels ("d/", lo, "a.c") }));
  // Just over: refused and kept.
  depth_result over = expand_on_stack (levels ("?/", hi, "a.c"), stack);
  EXPECT_EQ (over.err, too_long);
  EXPECT_EQ (over.words, (std::vector<std::string>{ levels ("?/", hi, "a.c") }));
  // glob itself fits about 300 such levels into 512 KiB.
  EXPECT_GE (lo, 150u);
  EXPECT_LT (lo, 330u);
  EXPECT_TRUE (refused (lo, size_t (256) << 10)) << "the budget ignores the stack: " << lo;
}

// The main thread's stack is what its limit lets it grow to: under
// `ulimit -s 256` a 200-level word is refused, under the usual 8 MiB the
// same word is expanded.
TEST_F (PluginDepth, TheMainThreadsLimitCounts)
{
  std::string word = levels ("?/", 200, "a.c");
  for (rlim_t limit : { rlim_t (8) << 20, rlim_t (256) << 10 })
    {
      tuk::child_result r = tuk::run_in_child ([&] {
        struct rlimit rl;
        getrlimit (RLIMIT_STACK, &rl);
        rl.rlim_cur = limit;
        if (setrlimit (RLIMIT_STACK, &rl) != 0)
          _exit (3);
        std::vector<std::string> got = tuk::expand_word (word);
        fputs (got.at (0).c_str (), stdout);
      });
      EXPECT_TRUE (r.exited (0)) << r.describe ().substr (0, 300);
      if (limit == rlim_t (256) << 10)
        {
          EXPECT_EQ (r.err, too_long);
          EXPECT_EQ (r.out, word);
        }
      else
        {
          EXPECT_EQ (r.err, "");
          EXPECT_EQ (r.out, levels ("d/", 200, "a.c"));
        }
    }
}

} // namespace plugintest
