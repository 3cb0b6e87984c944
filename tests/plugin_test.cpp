// The glob expansion plug-in, loaded with dlopen and driven through
// tuk_module as the shell drives it, in a fixture directory of real files.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child.h"
#include "heap.h"
#include "object.h"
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

// The host's records, with bytes of its own after the fields the plug-in
// knows, filled with a pattern that must survive every call.
constexpr unsigned char host_byte = 0xA5;

struct host_command
{
  command_record rec;
  unsigned char extra[16];
};

struct host_pipeline
{
  pipeline_record rec;
  unsigned char extra[16];
};

char *
heap_string (const char *s)
{
  char *p = static_cast<char *> (malloc (strlen (s) + 1));
  strcpy (p, s);
  return p;
}

// Non-heap values that the host keeps in command fields before the call.
char host_in[] = "host-in";
char host_out[] = "host-out";
void *const host_data = reinterpret_cast<void *> (0xC0FFEEul);

struct pipeline
{
  host_pipeline *p;
  std::vector<host_command *> commands;

  pipeline (const std::vector<std::vector<std::string> > &words,
            const char *input = nullptr, const char *output = nullptr)
  {
    p = static_cast<host_pipeline *> (malloc (sizeof *p));
    memset (p->extra, host_byte, sizeof p->extra);
    list_init (&p->rec.commands);
    p->rec.input_path = input ? heap_string (input) : nullptr;
    p->rec.output_path = output ? heap_string (output) : nullptr;
    for (const auto &cmd : words)
      {
        host_command *c = static_cast<host_command *> (malloc (sizeof *c));
        memset (c->extra, host_byte, sizeof c->extra);
        c->rec.arguments
            = static_cast<char **> (malloc (sizeof (char *) * (cmd.size () + 1)));
        for (size_t i = 0; i < cmd.size (); i++)
          c->rec.arguments[i] = heap_string (cmd[i].c_str ());
        c->rec.arguments[cmd.size ()] = nullptr;
        c->rec.input_path = host_in;
        c->rec.output_path = host_out;
        c->rec.host_data = host_data;
        list_push_back (&p->rec.commands, &c->rec.link);
        commands.push_back (c);
      }
  }

  // Frees every block once: the redirection names through the pipeline
  // only, since the first and last commands share them.
  ~pipeline ()
  {
    for (host_command *c : commands)
      {
        for (char **w = c->rec.arguments; *w; w++)
          free (*w);
        free (c->rec.arguments);
        free (c);
      }
    free (p->rec.input_path);
    free (p->rec.output_path);
    free (p);
  }

  std::vector<std::string> words (size_t i) const
  {
    std::vector<std::string> v;
    for (char **w = commands[i]->rec.arguments; *w; w++)
      v.push_back (*w);
    return v;
  }

  // These list calls are the test's own (the host links none of the
  // object's code for them here): a plain re-implementation, so that the
  // records are built without trusting what is under test.
  static void list_init (struct list *l)
  {
    l->head.prev = nullptr;
    l->head.next = &l->tail;
    l->tail.prev = &l->head;
    l->tail.next = nullptr;
  }
  static void list_push_back (struct list *l, struct list_elem *e)
  {
    e->prev = l->tail.prev;
    e->next = &l->tail;
    l->tail.prev->next = e;
    l->tail.prev = e;
  }
};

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
  int rc = descriptor ()->pipeline_hook (&pl.p->rec);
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
    for (host_command *c : pl.commands)
      {
        blocks.push_back (heap::snapshot (c->rec.arguments));
        for (char **w = c->rec.arguments; *w; w++)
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
  for (host_command *c : pl.commands)
    {
      size_t count = 0;
      for (char **w = c->rec.arguments; *w; w++, count++)
        {
          EXPECT_TRUE (heap::live (*w)) << *w;
          EXPECT_EQ (heap::size (*w), strlen (*w) + 1) << *w;
        }
      EXPECT_TRUE (heap::live (c->rec.arguments));
      EXPECT_EQ (heap::size (c->rec.arguments), (count + 1) * sizeof (char *));
      EXPECT_EQ (c->rec.host_data, host_data);
      for (unsigned char b : c->extra)
        EXPECT_EQ (b, host_byte);
    }
  for (unsigned char b : pl.p->extra)
    EXPECT_EQ (b, host_byte);
  for (const char *path : { pl.p->rec.input_path, pl.p->rec.output_path })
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
  static std::string dir, home, old_cwd;

  static void SetUpTestSuite ()
  {
    char tmpl[] = "/tmp/tuk-plugin-XXXXXX";
    ASSERT_NE (mkdtemp (tmpl), nullptr);
    dir = tmpl;
    // Readable by the unprivileged uid that one case switches to.
    chmod (tmpl, 0755);
    home = dir + "/home";
    char cwd[4096];
    ASSERT_NE (getcwd (cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
    ASSERT_EQ (chdir (dir.c_str ()), 0);
    for (const char *f : { "b.c", "a.c", "c.h", "with space.c", "home/notes",
                           "home/hello.txt", "sub/x.c", "sub/y.c" })
      {
        std::string path = f;
        size_t slash = path.find ('/');
        if (slash != std::string::npos)
          mkdir (path.substr (0, slash).c_str (), 0755);
        int fd = open (f, O_CREAT | O_WRONLY, 0644);
        ASSERT_GE (fd, 0) << f;
        close (fd);
      }
    // Words take ~ from HOME; pin it so the expected paths are known.
    setenv ("HOME", home.c_str (), 1);
  }

  static void TearDownTestSuite ()
  {
    if (chdir (old_cwd.c_str ()) != 0)
      return;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system (cmd.c_str ()) != 0)
      ADD_FAILURE () << "could not remove " << dir;
  }
};

std::string Plugin::dir, Plugin::home, Plugin::old_cwd;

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
  { "tilde with no match", { "x", "~/*.none" }, { "x", "~/*.none" } },
  { "escaped star is literal", { "x", "\\*.c" }, { "x", "\\*.c" } },
  // A trailing '/' asks for directories; glob's answers that lose it do
  // not count.
  { "directory pattern", { "x", "s*/", "*b//" }, { "x", "sub/", "sub/" } },
  { "missing directory stays as typed", { "x", "nodir/", "A//", "\\*.none/" },
    { "x", "nodir/", "A//", "\\*.none/" } },
  { "a file is no directory", { "x", "a.c/", "*.h/" }, { "x", "a.c/", "*.h/" } },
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
  EXPECT_EQ (pl.words (0), expected);
  EXPECT_EQ (glob_calls, (int)c.in.size () - 1);
  EXPECT_EQ (glob_flags_seen & ~(GLOB_TILDE | GLOB_NOCHECK), 0);
  old.expect_all_freed ();
  expect_heap_contract (pl);
}

INSTANTIATE_TEST_SUITE_P (All, PluginWords, ::testing::ValuesIn (words_cases),
                          [] (const ::testing::TestParamInfo<words_case> &p) {
      return tuk::case_name (p.param.what);
    });

TEST_F (Plugin, TildeUserInWords)
{
  struct passwd *root = getpwnam ("root");
  ASSERT_NE (root, nullptr);
  pipeline pl ({ { "x", "~root", "~no-such-user-tuk/x" } });
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (pl.words (0), (std::vector<std::string>{ "x", root->pw_dir,
                                                      "~no-such-user-tuk/x" }));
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
  std::vector<std::string> w = pl.words (0);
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
  char *out = pl.p->rec.output_path;
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (std::string (pl.p->rec.input_path), real_home () + "/in");
  EXPECT_EQ (pl.p->rec.output_path, out);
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
      command_record &c = pl.commands[0]->rec;
      EXPECT_EQ (c.input_path, pl.p->rec.input_path);
      EXPECT_EQ (c.output_path, pl.p->rec.output_path);
      EXPECT_EQ (pl.words (0), (std::vector<std::string>{ "cat", "c.h" }));
      expect_heap_contract (pl);
    }
}

TEST_F (Plugin, ThreeCommandsFirstAndLastOnly)
{
  pipeline pl ({ { "cat", "*.h" }, { "grep", "[ab].c" }, { "sort", "-r" } },
                "in", "~/out");
  old_blocks old (pl);
  char *in = pl.p->rec.input_path;
  heap::block out_before = heap::snapshot (pl.p->rec.output_path);
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (err, "");
  command_record &first = pl.commands[0]->rec, &mid = pl.commands[1]->rec,
                 &last = pl.commands[2]->rec;
  EXPECT_EQ (first.input_path, in); // not starting with ~: the same block
  EXPECT_EQ (pl.p->rec.input_path, in);
  EXPECT_EQ (first.output_path, host_out);
  EXPECT_EQ (mid.input_path, host_in);
  EXPECT_EQ (mid.output_path, host_out);
  EXPECT_EQ (last.input_path, host_in);
  EXPECT_EQ (last.output_path, pl.p->rec.output_path);
  EXPECT_EQ (std::string (last.output_path), real_home () + "/out");
  EXPECT_TRUE (heap::freed_since (out_before));
  EXPECT_EQ (pl.words (0), (std::vector<std::string>{ "cat", "c.h" }));
  EXPECT_EQ (pl.words (1), (std::vector<std::string>{ "grep", "a.c", "b.c" }));
  EXPECT_EQ (pl.words (2), (std::vector<std::string>{ "sort", "-r" }));
  old.expect_all_freed ();
  expect_heap_contract (pl);
}

TEST_F (Plugin, RedirectionTildeTakesOnlyTheFirstCharacter)
{
  const std::string h = real_home ();
  struct
  {
    const char *name;
    std::string expected; // empty: the very same block, unchanged
  } cases[] = {
    { "~", h }, { "~/out.txt", h + "/out.txt" }, { "~name/x", h + "name/x" },
    { "~~", h + "~" }, { "a~b", "" }, { "./~", "" }, { "", "" },
  };
  for (const auto &c : cases)
    {
      pipeline pl ({ { "x" } }, c.name, c.name);
      char *in = pl.p->rec.input_path, *out = pl.p->rec.output_path;
      std::string err;
      ASSERT_EQ (expand (pl, &err), 0);
      EXPECT_EQ (err, "");
      if (c.expected.empty ())
        {
          EXPECT_EQ (pl.p->rec.input_path, in) << c.name;
          EXPECT_EQ (pl.p->rec.output_path, out) << c.name;
          EXPECT_STREQ (in, c.name);
        }
      else
        {
          EXPECT_EQ (std::string (pl.p->rec.input_path), c.expected);
          EXPECT_EQ (std::string (pl.p->rec.output_path), c.expected);
          EXPECT_NE (pl.p->rec.input_path, pl.p->rec.output_path);
        }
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
  EXPECT_EQ (std::string (pl.p->rec.input_path), real_home () + "/a");
}

// A real user without a password-database entry: the names keep their '~',
// the same blocks, silently.  Switching uid needs root.
TEST_F (Plugin, NoPasswordEntryLeavesTheTilde)
{
  if (geteuid () != 0)
    GTEST_SKIP () << "needs root to switch to a uid without an entry";
  uid_t uid = 54321;
  while (getpwuid (uid) != nullptr)
    uid++;
  tuk::child_result r = tuk::run_in_child ([uid] {
    if (setuid (uid) != 0 || getpwuid (getuid ()) != nullptr)
      _exit (3);
    pipeline pl ({ { "cat", "*.h" } }, "~/in", "~");
    char *in = pl.p->rec.input_path, *out = pl.p->rec.output_path;
    descriptor ()->pipeline_hook (&pl.p->rec);
    command_record &c = pl.commands[0]->rec;
    bool ok = pl.p->rec.input_path == in && pl.p->rec.output_path == out
              && strcmp (in, "~/in") == 0 && strcmp (out, "~") == 0
              && c.input_path == in && c.output_path == out
              && pl.words (0) == std::vector<std::string>{ "cat", "c.h" };
    _exit (ok ? 0 : 4);
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.err, "");
}

// ---- A failing glob --------------------------------------------------------

TEST_F (Plugin, FailedExpansionKeepsTheWordAndGoesOn)
{
  pipeline pl ({ { "ls", "FAIL-EMPTY*", "*.h" }, { "wc", "FAIL-PARTIAL:[ab].c", "z" } });
  old_blocks old (pl);
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (err, "error expanding glob\nCannot allocate memory\n"
                  "error expanding glob\nCannot allocate memory\n");
  // No path: the word stays as typed.  Paths: they are used.
  EXPECT_EQ (pl.words (0), (std::vector<std::string>{ "ls", "FAIL-EMPTY*", "c.h" }));
  EXPECT_EQ (pl.words (1), (std::vector<std::string>{ "wc", "a.c", "b.c", "z" }));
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
  pipeline pl ({ { "ls", deep, "*.h" } });
  old_blocks old (pl);
  glob_calls = 0;
  std::string err;
  ASSERT_EQ (expand (pl, &err), 0);
  EXPECT_EQ (err, "error expanding glob\nFile name too long\n");
  EXPECT_EQ (pl.words (0), (std::vector<std::string>{ "ls", deep, "c.h" }));
  EXPECT_EQ (glob_calls, 1);
  old.expect_all_freed ();
  expect_heap_contract (pl);
}

} // namespace plugintest
