// Bytes become a pipeline, which the object's pipeline hook rewrites inside
// a fixture directory of awkward file names; then every promise of the hook
// is checked.
//
// Input format, byte by byte:
//   0x00  ends the current word; a new word of the current command begins
//   0x01  a new command begins (with its first word)
//   0x02  what follows, up to the next control byte, is the input file name
//   0x03  the same for the output file name
//   0x04  as the very first byte: a pipeline without commands
//   0x05  appends the fixture's absolute path (the current directory)
//   0x06  the byte after it is appended as it is, 0x01 to 0x06 included
//         (a NUL would end the C string the word becomes)
//   0x07  as a leading byte: run as a user without rights to "secret/"
//         (when the fuzzer is root, which reads every directory), in a
//         child that gives root up first
//   0x08  as a leading byte, with the byte N after it: the N-th
//         allocation the object asks for fails, in a child; the hook
//         either manages or ends it with "out of memory", status 1
//   other bytes are appended to what is being written
//
// Words reach "..", absolute paths, "~" and "~user" and deep levels, but
// not what would make a run depend on what else the machine holds or walk
// the whole file system: the current directory lies two levels down in the
// scratch tree, so a word may climb at most two levels ("..", or a level
// like ".*" that matches ".."); an absolute path elsewhere may hold pattern
// characters in its first level only, a "~user/..." of a real user none.
// Levels that glob recurses on are bounded far below what the stack holds,
// and so are the levels with pattern characters, whose matches multiply
// through the link self -> . .
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <sanitizer/allocator_interface.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "failing_alloc.h"
#include "fixture.h"
#include "object.h"
#include "records.h"
#include <tuk/tuk-plugin.h>

namespace
{

std::string fixture;

#define CHECK(cond)                                                           \
  do                                                                          \
    {                                                                         \
      if (!(cond))                                                            \
        {                                                                     \
          fprintf (stderr, "pipeline_fuzz: %s:%d: broken: %s\n", __FILE__,    \
                   __LINE__, #cond);                                          \
          abort ();                                                           \
        }                                                                     \
    }                                                                         \
  while (0)

tuk::fixture_dir *fixture_tree;
// The levels a word may climb from the current directory without leaving
// the scratch tree.
constexpr int climb_limit = 2;
// glob's recursion, in levels after the first with a pattern character:
// a few hundred KiB of stack at most.
constexpr size_t recursion_limit = 300;
constexpr size_t pattern_level_limit = 6;

pid_t fixture_owner; // the process that made the fixture removes it

void
remove_fixture ()
{
  // A child that ends through exit (the hook's "out of memory") must not
  // take the fixture with it.
  if (getpid () != fixture_owner)
    return;
  delete fixture_tree;
  fixture_tree = nullptr;
}

void
make_fixture ()
{
  std::vector<std::string> names{ "top.c", "up/mid.c", "up/.mid" };
  for (const char *name :
       { "dir/sub/", "home/", "empty/", "secret/", "[ab]d/", "a.c", "b.c",
         "c.h", "a b", " lead", "trail ", "tab\there", "new\nline", ".hidden",
         ".dot.c", "-n", "[ab]", "[", "]", "*", "?", "star*name", "q?mark",
         "back\\slash", "\\", "\xff\xfe", "caf\xc3\xa9", "~tilde", "dir/x.c",
         "dir/.y", "dir/sub/z", "home/notes", "home/.rc", "secret/f", "[ab]d/in",
         "loop -> loop", "self -> .", "dangling -> nowhere" })
    names.push_back (std::string ("up/fix/") + name);
  fixture_tree = new tuk::fixture_dir (names, "tuk-fuzz");
  fixture_owner = getpid ();
  atexit (remove_fixture);
  fixture_tree->enter ();
  fixture = fixture_tree->file ("up/fix");
  CHECK (chdir (fixture.c_str ()) == 0);
  chmod ("secret", 0);
  setenv ("HOME", (fixture + "/home").c_str (), 1);
}

struct input
{
  bool unprivileged = false; // 0x07
  int failing_allocation = 0; // 0x08 N: N + 1; 0: none
  bool commands = true;
  std::vector<std::vector<std::string> > words{ { "" } };
  bool has_in = false, has_out = false;
  std::string in, out;
};

input
decode (const uint8_t *data, size_t size)
{
  input r;
  std::string *target = &r.words.back ().back ();
  size_t i = 0;
  for (;; i++)
    if (i < size && data[i] == 0x07)
      r.unprivileged = true;
    else if (i + 1 < size && data[i] == 0x08)
      r.failing_allocation = data[++i] + 1;
    else
      break;
  if (i < size && data[i] == 0x04)
    {
      r.commands = false;
      i++;
    }
  for (; i < size; i++)
    switch (data[i])
      {
      case 0x06:
        if (i + 1 < size && data[++i] != 0x00)
          target->push_back ((char)data[i]);
        break;
      case 0x00:
        r.words.back ().emplace_back ();
        target = &r.words.back ().back ();
        break;
      case 0x01:
        r.words.push_back ({ "" });
        target = &r.words.back ().back ();
        break;
      case 0x02:
        r.has_in = true;
        r.in.clear ();
        target = &r.in;
        break;
      case 0x03:
        r.has_out = true;
        r.out.clear ();
        target = &r.out;
        break;
      case 0x05:
        *target += fixture;
        break;
      default:
        target->push_back ((char)data[i]);
      }
  if (!r.commands)
    r.words.clear ();
  return r;
}

// WORD with every backslash escape taken away, as glob matches it.
std::string
unescaped (const std::string &word)
{
  std::string r;
  for (size_t i = 0; i < word.size (); i++)
    {
      if (word[i] == '\\' && i + 1 < word.size ())
        i++;
      r.push_back (word[i]);
    }
  return r;
}

bool
has_pattern (const std::string &level)
{
  for (size_t i = 0; i < level.size (); i++)
    if (level[i] == '\\')
      i++;
    else if (strchr ("*?[", level[i]) != nullptr)
      return true;
  return false;
}

// Whether a word of the fuzzer's may be expanded: see the top of the file.
bool
stays_inside (const std::string &word)
{
  std::string w = unescaped (word);
  bool absolute = !w.empty () && w[0] == '/';
  bool in_fixture = word.compare (0, fixture.size () + 1, fixture + "/") == 0;
  bool other_home = false;
  if (!w.empty () && w[0] == '~' && w.size () > 1 && w[1] != '/')
    {
      // glob reads the name with its escapes taken away.
      std::string name = unescaped (word.substr (1, word.find ('/') - 1));
      other_home = getpwnam (name.c_str ()) != nullptr;
    }
  // Elsewhere than the fixture only the first level (after the '/', or
  // the "~user" itself) may hold a pattern, and no level may climb.
  bool elsewhere = (absolute && !in_fixture) || other_home;
  size_t first_walked = absolute ? 2 : 1;
  int climbs = 0;
  size_t pattern_levels = 0, recursing = 0, k = 0;
  bool pattern_before = false;
  for (size_t start = 0;; k++)
    {
      size_t slash = word.find ('/', start);
      bool last = slash == std::string::npos;
      std::string level = word.substr (start, last ? std::string::npos : slash - start);
      bool pattern = has_pattern (level);
      std::string plain = unescaped (level);
      // A level such as ".*" matches ".." too; the last level only names.
      bool climbing = !last && (plain == ".." || (pattern && plain[0] == '.'));
      if (elsewhere && (climbing || (pattern && k >= first_walked)))
        return false;
      climbs += climbing;
      pattern_levels += pattern;
      pattern_before = pattern_before || pattern;
      recursing += !last && pattern_before;
      if (last)
        break;
      start = slash + 1;
    }
  return climbs <= climb_limit && recursing <= recursion_limit
         && pattern_levels <= pattern_level_limit;
}

bool
ends_with_slash (const std::string &s)
{
  return !s.empty () && s.back () == '/';
}

// The home that glob puts in place of the "~" or "~name" PREFIX of a word,
// or false when it leaves the prefix alone: $HOME for "~", the password
// database for a name read with its escapes taken away, and "~\\" read as
// the home followed by the backslash (a difference from bash pinned in
// tests/).
bool
glob_home (const std::string &prefix, std::string *home)
{
  const char *env = getenv ("HOME");
  if (prefix == "~" || prefix == "~\\")
    {
      *home = std::string (env) + prefix.substr (1);
      return true;
    }
  struct passwd *pw = getpwnam (unescaped (prefix.substr (1)).c_str ());
  if (pw == nullptr)
    return false;
  *home = pw->pw_dir;
  return true;
}

// A word that nothing stands for, as a POSIX shell keeps it: tilde
// expansion, then quote removal.
std::string
kept_word (const std::string &word)
{
  if (!word.empty () && word[0] == '~')
    {
      size_t slash = word.find ('/');
      std::string prefix = word.substr (0, slash), home;
      if (glob_home (prefix, &home))
        return home + (slash == std::string::npos ? "" : unescaped (word.substr (slash)));
    }
  return unescaped (word);
}

// Where the last component of PATH starts and ends, trailing slashes
// left out.
std::pair<size_t, size_t>
last_component (const std::string &path)
{
  size_t end = path.size ();
  while (end > 1 && path[end - 1] == '/')
    end--;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/')
    start--;
  return { start, end };
}

bool
is_dot_or_dot_dot (const std::string &path)
{
  auto [start, end] = last_component (path);
  std::string c = path.substr (start, end - start);
  return c == "." || c == "..";
}

// Whether the last component of WORD holds a pattern character that no
// backslash escapes (the escape may stand just before the component).
bool
last_component_is_pattern (const std::string &word)
{
  auto [start, end] = last_component (word);
  for (size_t i = 0; i < end; i++)
    if (word[i] == '\\' && i + 1 < word.size ())
      i++;
    else if (i >= start && (word[i] == '*' || word[i] == '?' || word[i] == '['))
      return true;
  return false;
}

// What one word must become: glob's paths, or the kept word when there are
// none (glob hands back the word itself).  A word that ends in '/' asks for
// directories: of glob's answers only directories count.  The fuzzer's
// words are shallow enough for the plug-in to hand every one to glob.
std::vector<std::string>
expected_expansion (const std::string &word)
{
  std::vector<std::string> r;
  glob_t g;
  memset (&g, 0, sizeof g);
  glob (word.c_str (), GLOB_TILDE | GLOB_NOCHECK, nullptr, &g);
  struct stat st;
  // With GLOB_NOCHECK a word that matches nothing comes back as one path
  // that names nothing, the word itself or glob's rewriting of it; a path
  // that cannot be looked at (its directory not searchable) is there.
  auto absent = [&st] (const char *path) {
    return lstat (path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
  };
  bool unmatched = g.gl_pathc == 0
                   || (g.gl_pathc == 1
                       && (word == g.gl_pathv[0] || absent (g.gl_pathv[0])));
  // What a pattern in the last component matches is never "." or "..":
  // ".*" must not reach the parent directory.
  bool dots_matched = last_component_is_pattern (word);
  if (!unmatched)
    for (char **p = g.gl_pathv; *p != nullptr; p++)
      if ((!ends_with_slash (word) || (stat (*p, &st) == 0 && S_ISDIR (st.st_mode)))
          && !(dots_matched && is_dot_or_dot_dot (*p)))
        r.push_back (*p);
  globfree (&g);
  if (r.empty ())
    r.push_back (kept_word (word));
  return r;
}

// glob, given GLOB_TILDE, reads "~\\" as the home directory followed by a
// backslash (a documented difference from bash, pinned in tests/).
bool
tilde_then_backslash (const std::string &typed, const std::string &got)
{
  return typed == "~\\" && got == std::string (getenv ("HOME")) + "\\";
}

// Whether GOT is TYPED with its leading "~" or "~user" replaced by that
// home directory, which need not exist (nobody's does not); glob reads
// the user name with its escapes taken away.
bool
tilde_expanded (const std::string &typed, const std::string &got)
{
  if (typed.empty () || typed[0] != '~')
    return false;
  size_t slash = typed.find ('/');
  std::string name = typed.substr (1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string rest = slash == std::string::npos ? "" : typed.substr (slash);
  const char *home = getenv ("HOME");
  if (!name.empty ())
    {
      struct passwd *pw = getpwnam (unescaped (name).c_str ());
      home = pw ? pw->pw_dir : nullptr;
    }
  return home != nullptr && got == home + rest;
}

// What a redirection name NAME must become: the real user's home in place
// of a leading "~" before '/' or the end, a user's home in place of
// "~name"; false when it must stay as it is.
bool
redirection_home (const std::string &name, std::string *want)
{
  if (name.empty () || name[0] != '~')
    return false;
  size_t end = std::min (name.find ('/'), name.size ());
  std::string user = name.substr (1, end - 1);
  struct passwd *pw = user.empty () ? getpwuid (getuid ()) : getpwnam (user.c_str ());
  if (pw == nullptr)
    return false;
  *want = pw->pw_dir + name.substr (end);
  return true;
}

bool
live_block_of (const void *p, size_t n)
{
  return __sanitizer_get_ownership (p) && __sanitizer_get_allocated_size (p) == n;
}

using tuk::host_data;
using tuk::host_in;
using tuk::host_out;

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  tuk::module (); // load the object before the first input
  make_fixture ();
  return 0;
}

namespace
{

void check_pipeline (const input &in);

// Runs BODY in a child and gives its status as waitpid does.
template <typename F>
int
in_child (F body)
{
  fflush (stderr);
  pid_t pid = fork ();
  CHECK (pid >= 0);
  if (pid == 0)
    {
      body ();
      _exit (0);
    }
  int status = 0;
  while (waitpid (pid, &status, 0) < 0)
    CHECK (errno == EINTR);
  return status;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  input in = decode (data, size);
  if (in.words.size () > 64)
    return -1;
  for (const auto &cmd : in.words)
    for (size_t i = 1; i < cmd.size (); i++)
      if (!stays_inside (cmd[i]))
        return -1;
  if (in.failing_allocation > 0)
    {
      // The hook has to manage, or end the process as it promises: a
      // crash on a null pointer would be a signal, a leak LeakSanitizer's
      // status.
      int status = in_child ([&in] {
        int null = open ("/dev/null", O_WRONLY);
        dup2 (null, 2);
        // The hook's exit, before libFuzzer's own handler takes it for a
        // crash of the target and writes an artifact from the child.
        atexit ([] { _exit (1); });
        failing_alloc::arm (tuk::symbol ("expand_glob"),
                            (unsigned long)in.failing_allocation);
        tuk::pipeline_records records (
            in.words, in.has_in ? in.in.c_str () : nullptr,
            in.has_out ? in.out.c_str () : nullptr);
        records.run ();
        failing_alloc::disarm ();
      });
      if (!WIFEXITED (status) || WEXITSTATUS (status) > 1)
        fprintf (stderr, "pipeline_fuzz: failing allocation %d: status %#x\n",
                 in.failing_allocation, status);
      CHECK (WIFEXITED (status)
             && (WEXITSTATUS (status) == 0 || WEXITSTATUS (status) == 1));
      return 0;
    }
  if (in.unprivileged && geteuid () == 0)
    {
      // Root reads "secret/" whatever its mode: only another user takes
      // the path where a directory cannot be read.
      uid_t nobody = 65534;
      int status = in_child ([&in, nobody] {
        CHECK (setgid (nobody) == 0 && setuid (nobody) == 0);
        check_pipeline (in);
      });
      CHECK (WIFEXITED (status) && WEXITSTATUS (status) == 0);
      return 0;
    }
  check_pipeline (in);
  return 0;
}

namespace
{

void
check_pipeline (const input &in)
{
  // The records as a host builds them.
  tuk::pipeline_records records (in.words, in.has_in ? in.in.c_str () : nullptr,
                                 in.has_out ? in.out.c_str () : nullptr);
  pipeline_record *p = records.pipeline ();
  std::vector<command_record *> commands;
  std::vector<const void *> old_blocks;
  for (size_t k = 0; k < records.size (); k++)
    {
      command_record *c = records.command (k);
      commands.push_back (c);
      old_blocks.push_back (c->arguments);
      for (char **w = c->arguments; *w != nullptr; w++)
        old_blocks.push_back (*w);
    }
  char *old_in = p->input_path, *old_out = p->output_path;

  CHECK (records.run () == 0);

  // Redirection names: a home in place of "~" or "~name" is a new block,
  // any other name the very same block.
  for (auto [now, before, had, text] :
       { std::make_tuple (p->input_path, old_in, in.has_in, in.in),
         std::make_tuple (p->output_path, old_out, in.has_out, in.out) })
    {
      std::string want;
      if (!had)
        CHECK (now == nullptr);
      else if (!redirection_home (text, &want))
        CHECK (now == before);
      else
        {
          CHECK (now != before && !__sanitizer_get_ownership (before));
          CHECK (want == now);
        }
      if (now != nullptr)
        CHECK (live_block_of (now, strlen (now) + 1));
    }
  CHECK (p->commands.head.prev == nullptr && p->commands.tail.next == nullptr);
  for (size_t k = 0; k < commands.size (); k++)
    {
      command_record *c = commands[k];
      const auto &typed = in.words[k];
      CHECK (c->input_path == (k == 0 ? p->input_path : host_in));
      CHECK (c->output_path == (k + 1 == commands.size () ? p->output_path : host_out));
      CHECK (c->host_data == host_data);
      size_t n = 0;
      while (c->arguments[n] != nullptr)
        n++;
      CHECK (n >= typed.size ());
      CHECK (live_block_of (c->arguments, (n + 1) * sizeof (char *)));
      for (size_t i = 0; i < n; i++)
        CHECK (live_block_of (c->arguments[i], strlen (c->arguments[i]) + 1));
      CHECK (typed[0] == c->arguments[0]);
      // Word by word: what glob gives, in its order; every word that is not
      // the typed one names something that exists, or a home directory.
      size_t at = 1;
      for (size_t i = 1; i < typed.size (); i++)
        for (const std::string &w : expected_expansion (typed[i]))
          {
            CHECK (at < n && w == c->arguments[at]);
            struct stat st;
            if (!(w == typed[i] || w == kept_word (typed[i]) || lstat (w.c_str (), &st) == 0
                  || tilde_expanded (typed[i], w)
                  || tilde_then_backslash (typed[i], w)))
              fprintf (stderr, "pipeline_fuzz: [%s] became [%s]\n",
                       typed[i].c_str (), w.c_str ());
            CHECK (w == typed[i] || w == kept_word (typed[i]) || lstat (w.c_str (), &st) == 0
                   || tilde_expanded (typed[i], w)
                   || tilde_then_backslash (typed[i], w));
            at++;
          }
      CHECK (at == n);
    }
  for (const void *b : old_blocks)
    CHECK (!__sanitizer_get_ownership (b));

  CHECK (records.host_bytes_intact ());
  // The records' destructor frees every block once, as a host does;
  // anything the hook leaked is left for LeakSanitizer.
}

} // namespace
