// The glob expansion plug-in.
//
// Before the shell runs a pipeline it hands it to expand_glob, which rewrites
// it in place:
//   - a redirection file name that starts with "~" or "~/" gets the real
//     user's home directory (from the password database) in place of the
//     '~', one that starts with "~name" that user's home in place of
//     "~name";
//   - the pipeline's input file name goes to its first command and its output
//     file name to its last, as the very same pointers;
//   - every word after a command's first is expanded by glob(3) with tilde
//     expansion; a word that nothing stands for is kept as a POSIX shell
//     keeps it, its tilde expanded and its escapes removed.
// The plug-in keeps no state between calls.

#include <errno.h>
#include <glob.h>
#include <pthread.h>
#include <pwd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuk/glob_expansion.h>
#include <tuk/list.h>
#include <tuk/tuk-sys-utils.h>

namespace
{

// The words of one command while they are rebuilt.  items is null while the
// vector is empty, otherwise items[count] is null; capacity counts the slots
// allocated, terminator included.
struct argument_vector
{
  char **items;
  int32_t count;
  int32_t capacity;
};

// What one call of expand_glob learns once and uses for every word.
struct expansion
{
  // The lowest address of the calling thread's stack, or null until a word
  // that glob would recurse on asks for it.
  const char *stack_low;
  bool stack_known;
};

} // namespace

// A host cannot be handed a half-rewritten pipeline, and there is no error
// result to hand back: running out of memory ends the process.
[[noreturn]] static void
out_of_memory (void)
{
  errno = ENOMEM; // not every allocator says why it failed
  tuk_sys_fatal_error ("out of memory: ");
}

static void *
allocate (size_t size)
{
  void *p = malloc (size);
  if (p == nullptr)
    out_of_memory ();
  return p;
}

static void *
reallocate (void *old, size_t size)
{
  void *p = realloc (old, size);
  if (p == nullptr)
    out_of_memory ();
  return p;
}

// How far ahead of the copy the next paths are fetched.  glob hands back
// its paths in sorted order, not in the order it allocated them, so past a
// few hundred thousand files every path is a cache miss of its own; with
// the next few already on their way the copy stops waiting on them one by
// one.
static const size_t prefetch_distance = 4;

// Appends a private copy of the LEN bytes at STR (a terminator follows).
// The array grows by doubling, so a command that ends up with n words costs
// O(log n) reallocations and O(n) pointer moves in all; one `*` in a
// directory of 100,000 files would otherwise cost billions of copies.
// install_arguments trims the spare slots.
static void
add_to_arguments (struct argument_vector *vec, const char *str, size_t len)
{
  if (vec->count + 2 > vec->capacity)
    {
      int32_t capacity = vec->capacity ? vec->capacity * 2 : 8;
      vec->items = static_cast<char **> (
          reallocate (vec->items, sizeof (char *) * (size_t)capacity));
      vec->capacity = capacity;
    }
  char *copy = static_cast<char *> (allocate (len + 1));
  memcpy (copy, str, len + 1);
  vec->items[vec->count] = copy;
  vec->count++;
  vec->items[vec->count] = nullptr;
}

// Hands the vector's array to ARGUMENTS as a block of exactly count + 1
// pointers, which is what the shell may rely on when it frees or reuses it.
static void
install_arguments (struct argument_vector *vec, char ***arguments)
{
  // Already that size for most commands (rebuild_arguments makes room for
  // the words that came in): realloc to the same size would still cost the
  // allocator a look at the block on every command.
  if (vec->capacity != vec->count + 1)
    vec->items = static_cast<char **> (
        reallocate (vec->items, sizeof (char *) * ((size_t)vec->count + 1)));
  *arguments = vec->items;
  vec->items = nullptr;
  vec->count = 0;
  vec->capacity = 0;
}

// Replaces a leading "~" (alone or before a '/') of *PATH by the real
// user's home directory, and a leading "~name" by that user's.  The
// environment is not consulted: a redirection goes where the password
// database says.  Without an entry the name stays the very same block, as
// a shell leaves `> ~nosuch` for a file of that name.
static void
expand_home (char **path)
{
  if (*path == nullptr || (*path)[0] != '~')
    return;
  size_t name_len = strcspn (*path + 1, "/");
  const char *rest = *path + 1 + name_len;
  struct passwd *pw;
  if (name_len == 0)
    pw = getpwuid (getuid ());
  else
    {
      char *name = static_cast<char *> (allocate (name_len + 1));
      memcpy (name, *path + 1, name_len);
      name[name_len] = '\0';
      pw = getpwnam (name);
      free (name);
    }
  if (pw == nullptr)
    return;
  size_t home_len = strlen (pw->pw_dir), rest_len = strlen (rest);
  char *expanded = static_cast<char *> (allocate (home_len + rest_len + 1));
  memcpy (expanded, pw->pw_dir, home_len);
  memcpy (expanded + home_len, rest, rest_len + 1);
  free (*path);
  *path = expanded;
}

// Whether PATH may be there.  Only "no such entry" and "a component is no
// directory" say it is not: a path in a directory that can be read but not
// searched (mode r--) cannot be looked at, yet glob listed it.
static bool
exists (const char *path)
{
  struct stat st;
  return lstat (path, &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The last component of PATH, trailing slashes left out: its start, and
// its length through *LEN.
static const char *
last_component (const char *path, size_t *len)
{
  size_t end = strlen (path);
  while (end > 1 && path[end - 1] == '/')
    end--;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/')
    start--;
  *len = end - start;
  return path + start;
}

// Whether the last component of WORD holds a pattern character that no
// backslash escapes.
static bool
last_component_is_pattern (const char *word)
{
  size_t len;
  const char *c = last_component (word, &len);
  // An escape may begin before the component ("\/" never does, as glob
  // reads a slash the same either way), so scan the whole word.
  bool pattern = false;
  for (const char *p = word; p < c + len; p++)
    {
      if (*p == '\\' && p[1] != '\0')
        {
          p++;
          continue;
        }
      if (p >= c && (*p == '*' || *p == '?' || *p == '['))
        pattern = true;
    }
  return pattern;
}

// "." or "..", which a pattern like ".*" matches in every directory and
// which, handed to "chmod -R go-w .*", reaches the parent directory.
static bool
is_dot_or_dot_dot (const char *path)
{
  size_t len;
  const char *c = last_component (path, &len);
  return (len == 1 && c[0] == '.') || (len == 2 && c[0] == '.' && c[1] == '.');
}

static bool
is_directory (const char *path)
{
  struct stat st;
  return stat (path, &st) == 0 && S_ISDIR (st.st_mode);
}

// glob recurses once for every directory level that follows a level with a
// pattern character ("a/b/*.c" not at all, "*/b/c" twice), and each time
// keeps a frame and, below a size cutoff, a copy of the pattern up to that
// level on the stack.  A word of a few thousand "*/" levels would overflow
// any stack and kill the shell, so a word whose recursion would not fit in
// what is left of the calling thread's stack is refused.
//
// Measured with glibc 2.36 on x86-64 (Debian 12), by painting a thread's
// stack and running glob on n levels of "s*f/" through a link self -> .:
// 1,344 bytes a level plus the copy, which glob makes on the stack while it
// is at most 64 KiB long and in a malloc'd block beyond that; one level
// alone uses 14 KiB (32 KiB in a UTF-8 locale, where fnmatch widens the
// pattern).  The frame below leaves room for a home directory of about 190
// bytes put in front of every level by a leading '~'.
static const size_t glob_level_frame = 1536;
static const size_t glob_stack_copy_cutoff = 64 * 1024;
// What glob's last level, the plug-in's own frames and a report need on
// top of the recursion.
static const size_t glob_stack_reserve = 64 * 1024;
// Used when the thread's stack cannot be found: an eighth of the usual
// 8 MiB, enough for every word of a few hundred levels.
static const size_t fallback_stack_left = 1024 * 1024;

// The stack that glob needs for WORD beyond a call that does not recurse.
static size_t
glob_recursion_stack (const char *word)
{
  size_t need = 0;
  bool pattern_before = false;
  for (size_t i = 0; word[i] != '\0'; i++)
    switch (word[i])
      {
      case '\\':
        if (word[i + 1] != '\0')
          i++; // an escaped character is no pattern character
        break;
      case '*':
      case '?':
      case '[':
        pattern_before = true;
        break;
      case '/':
        if (pattern_before)
          need += glob_level_frame + (i < glob_stack_copy_cutoff ? i + 1 : 0);
        break;
      }
  return need;
}

// What is left of the calling thread's stack below the frame this runs in:
// its own, or its caller's where it is inlined (the difference is far
// inside glob_stack_reserve).
static size_t
stack_left (struct expansion *ex)
{
  if (!ex->stack_known)
    {
      ex->stack_known = true;
      pthread_attr_t attr;
      if (pthread_getattr_np (pthread_self (), &attr) == 0)
        {
          void *low;
          size_t size;
          if (pthread_attr_getstack (&attr, &low, &size) == 0)
            ex->stack_low = static_cast<const char *> (low);
          pthread_attr_destroy (&attr);
        }
    }
  // The frame itself, not a local, which a sanitizer may keep elsewhere.
  const char *top = static_cast<const char *> (__builtin_frame_address (0));
  if (ex->stack_low == nullptr || top <= ex->stack_low)
    return fallback_stack_left;
  return (size_t)(top - ex->stack_low);
}

static bool
too_deep_for_glob (struct expansion *ex, const char *word)
{
  size_t need = glob_recursion_stack (word);
  if (need == 0)
    return false;
  size_t left = stack_left (ex);
  return left < glob_stack_reserve || need > left - glob_stack_reserve;
}

// Appends WORD as a POSIX shell keeps a word that no file name stands for,
// after tilde expansion and quote removal: a leading "~" or "~name" up to
// the first '/' becomes the directory that glob itself puts there when such
// a word does match (asking glob for just that prefix: the same source of
// the home and the same rule for a name), a "~name" that is no user stays
// as typed; then every backslash escape goes, except a lone backslash at
// the very end.  A host passes a character literally by escaping it.
static void
add_kept_word (struct argument_vector *vec, const char *word)
{
  size_t len = strlen (word);
  glob_t home;
  memset (&home, 0, sizeof home);
  const char *rest = word;
  size_t home_len = 0;
  if (word[0] == '~')
    {
      size_t prefix_len = strcspn (word, "/");
      char *prefix = static_cast<char *> (allocate (prefix_len + 1));
      memcpy (prefix, word, prefix_len);
      prefix[prefix_len] = '\0';
      if (glob (prefix, GLOB_TILDE | GLOB_NOCHECK, nullptr, &home) == 0
          && home.gl_pathc == 1 && strcmp (home.gl_pathv[0], prefix) != 0)
        {
          home_len = strlen (home.gl_pathv[0]);
          rest = word + prefix_len;
        }
      free (prefix);
    }
  if (home_len == 0 && strchr (word, '\\') == nullptr)
    add_to_arguments (vec, word, len); // nothing to take away: the common case
  else
    {
      char *kept = static_cast<char *> (allocate (home_len + len + 1));
      if (home_len > 0)
        memcpy (kept, home.gl_pathv[0], home_len);
      size_t n = home_len;
      for (const char *c = rest; *c != '\0'; c++)
        {
          if (*c == '\\' && c[1] != '\0')
            c++;
          kept[n++] = *c;
        }
      kept[n] = '\0';
      add_to_arguments (vec, kept, n);
      free (kept);
    }
  globfree (&home);
}

// Appends the expansion of WORD to VEC.
static void
expand_word (struct expansion *ex, struct argument_vector *vec,
             const char *word)
{
  if (too_deep_for_glob (ex, word))
    {
      errno = ENAMETOOLONG;
      tuk_sys_error ("error expanding glob\n");
      add_kept_word (vec, word);
      return;
    }

  glob_t result;
  memset (&result, 0, sizeof result);
  int rc = glob (word, GLOB_TILDE | GLOB_NOCHECK, nullptr, &result);
  if (rc != 0)
    tuk_sys_error ("error expanding glob\n");

  // For a word that ends in '/' glob takes the slash as a hint only: it
  // also matches a file of that name, and when nothing matches
  // GLOB_NOCHECK hands the word back with its trailing slashes (and then
  // its escapes) gone.  Either way `cp f nodir/` would become `cp f nodir`
  // and write a file where the user asked for a directory.
  size_t len = strlen (word);
  bool directories_only = len > 0 && word[len - 1] == '/';
  // GLOB_NOCHECK's answer for a word that matches nothing is one path: the
  // word itself, escapes and tilde included, or for some words glob's own
  // rewriting of it ("//x" comes back as "/x"), which names nothing.  A
  // real path of the word's own spelling is the same word after the rules
  // of add_kept_word, so it may be kept too.
  bool kept = result.gl_pathv == nullptr || result.gl_pathc == 0
              || (result.gl_pathc == 1
                  && (strcmp (result.gl_pathv[0], word) == 0
                      || !exists (result.gl_pathv[0])));
  if (!kept)
    {
      int32_t before = vec->count;
      char **paths = result.gl_pathv;
      // A literal "." or ".." stays ("../*.c", "*/.."): only what a pattern
      // matched is left out.
      bool skip_dots = last_component_is_pattern (word);
      for (size_t i = 0; i < result.gl_pathc; i++)
        {
          if (i + prefetch_distance < result.gl_pathc)
            __builtin_prefetch (paths[i + prefetch_distance]);
          if (skip_dots && is_dot_or_dot_dot (paths[i]))
            continue;
          if (!directories_only || is_directory (paths[i]))
            add_to_arguments (vec, paths[i], strlen (paths[i]));
        }
      // A directories-only word that found no directory, or ".*" that found
      // only "." and "..", must not vanish either: a command that silently
      // loses an argument may do something other than what was typed.
      kept = vec->count == before;
    }
  if (kept)
    add_kept_word (vec, word);
  globfree (&result);
}

static void
rebuild_arguments (struct expansion *ex, struct command_record *command)
{
  struct argument_vector vec = { nullptr, 0, 0 };
  char **old = command->arguments;

  // Every word gives at least one (a word that matches nothing stays), so
  // room for as many as came in, and the terminator, is room for most
  // commands: their array is made once, at the size install_arguments
  // keeps, rather than made larger and cut back, which leaves the freed
  // tail for the allocator to put together again on every command.
  size_t words = 1;
  while (old[words] != nullptr)
    words++;
  if (words < (size_t)INT32_MAX / 2)
    {
      vec.items = static_cast<char **> (allocate (sizeof (char *) * (words + 1)));
      vec.capacity = (int32_t)words + 1;
    }

  // The command name is copied as it stands, never expanded.
  add_to_arguments (&vec, old[0], strlen (old[0]));
  free (old[0]);
  for (size_t i = 1; old[i] != nullptr; i++)
    {
      expand_word (ex, &vec, old[i]);
      free (old[i]);
    }
  free (old);
  install_arguments (&vec, &command->arguments);
}

static int32_t
init_plugin (void *host)
{
  (void)host;
  puts ("Plugin 'glob_expansion' initialized...");
  return 1;
}

extern "C" {

int32_t
expand_glob (struct pipeline_record *pipeline)
{
  expand_home (&pipeline->input_path);
  expand_home (&pipeline->output_path);
  char *first_input = pipeline->input_path;
  char *last_output = pipeline->output_path;

  struct expansion ex = { nullptr, false };
  struct list *commands = &pipeline->commands;
  for (struct list_elem *e = list_begin (commands); e != list_end (commands);
       e = list_next (e))
    {
      struct command_record *command
          = list_record_of (e, struct command_record, link);
      // Shared, not copied: the host frees each name once, through the
      // pipeline.  Whatever the command held is overwritten, not freed.
      if (e == list_begin (commands))
        command->input_path = first_input;
      if (e == list_end (commands)->prev)
        command->output_path = last_output;
      rebuild_arguments (&ex, command);
    }
  return 0;
}

TUK_API struct module_descriptor tuk_module = {
  { nullptr, nullptr },
  TUK_MODULE_NUMBER,
  0,
  init_plugin,
  nullptr,
  expand_glob,
  nullptr,
  nullptr,
  nullptr,
  nullptr,
};

} // extern "C"
