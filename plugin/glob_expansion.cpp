// The glob expansion plug-in.
//
// Before the shell runs a pipeline it hands it to expand_glob, which rewrites
// it in place:
//   - a redirection file name that starts with '~' gets the real user's home
//     directory (from the password database) in place of that character;
//   - the pipeline's input file name goes to its first command and its output
//     file name to its last, as the very same pointers;
//   - every word after a command's first is expanded by glob(3) with tilde
//     expansion, a word that matches nothing staying as typed.
// The plug-in keeps no state between calls.

#include <errno.h>
#include <glob.h>
#include <pwd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuk/list.h>
#include <tuk/tuk-plugin.h>
#include <tuk/tuk-sys-utils.h>

extern "C" TUK_API int32_t expand_glob (struct pipeline_record *pipeline);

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

} // namespace

// Appends a private copy of STR.  The array grows by doubling, so a command
// that ends up with n words costs O(log n) reallocations and O(n) pointer
// moves in all; one `*` in a directory of 100,000 files would otherwise cost
// billions of copies.  install_arguments trims the spare slots.
static void
add_to_arguments (struct argument_vector *vec, const char *str)
{
  if (vec->count + 2 > vec->capacity)
    {
      int32_t capacity = vec->capacity ? vec->capacity * 2 : 8;
      vec->items = static_cast<char **> (
          realloc (vec->items, sizeof (char *) * (size_t)capacity));
      vec->capacity = capacity;
    }
  size_t size = strlen (str) + 1;
  char *copy = static_cast<char *> (malloc (size));
  memcpy (copy, str, size);
  vec->items[vec->count] = copy;
  vec->count++;
  vec->items[vec->count] = nullptr;
}

// Hands the vector's array to ARGUMENTS as a block of exactly count + 1
// pointers, which is what the shell may rely on when it frees or reuses it.
static void
install_arguments (struct argument_vector *vec, char ***arguments)
{
  *arguments = static_cast<char **> (
      realloc (vec->items, sizeof (char *) * ((size_t)vec->count + 1)));
  vec->items = nullptr;
  vec->count = 0;
  vec->capacity = 0;
}

// Replaces a leading '~' of *PATH by the real user's home directory.  The
// environment is not consulted: a redirection goes where the password
// database says.  Without an entry the name stays as it is, '~' included.
static void
expand_home (char **path)
{
  if (*path == nullptr || (*path)[0] != '~')
    return;
  struct passwd *pw = getpwuid (getuid ());
  if (pw == nullptr)
    return;
  // The '~' gives up its byte to the terminator.
  char *expanded
      = static_cast<char *> (malloc (strlen (*path) + strlen (pw->pw_dir)));
  strcpy (expanded, pw->pw_dir);
  strcat (expanded, *path + 1);
  free (*path);
  *path = expanded;
}

static bool
is_directory (const char *path)
{
  struct stat st;
  return stat (path, &st) == 0 && S_ISDIR (st.st_mode);
}

// glob recurses once per directory level of a pattern, with a frame of a
// few KiB and, up to a cutoff, a copy of the pattern up to that level on
// the stack each time: a typed word of a few thousand "*/" levels overflows
// the stack and kills the shell.  A word whose worst case would take more
// than the budget is not expanded; it is reported and kept as typed.
static const size_t glob_stack_budget = 1024 * 1024;

static bool
too_deep_for_glob (const char *word)
{
  if (strpbrk (word, "*?[") == nullptr)
    return false; // without a pattern character glob does not recurse
  size_t need = 0;
  for (size_t i = 0; word[i] != '\0'; i++)
    if (word[i] == '/')
      {
        need += 4096 + (i < 65536 ? i : 65536);
        if (need > glob_stack_budget)
          return true;
      }
  return false;
}

// Appends the expansion of WORD to VEC.
static void
expand_word (struct argument_vector *vec, const char *word)
{
  if (too_deep_for_glob (word))
    {
      errno = ENAMETOOLONG;
      tuk_sys_error ("error expanding glob\n");
      add_to_arguments (vec, word);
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
  int32_t before = vec->count;
  if (result.gl_pathv != nullptr)
    for (char **path = result.gl_pathv; *path != nullptr; path++)
      if (!directories_only || is_directory (*path))
        add_to_arguments (vec, *path);
  // Nothing left (a word that matches nothing as above, or a failed
  // expansion that produced no path) must not make the word vanish: a
  // command that silently loses an argument may do something other than
  // what was typed.
  if (vec->count == before)
    add_to_arguments (vec, word);
  globfree (&result);
}

static void
rebuild_arguments (struct command_record *command)
{
  struct argument_vector vec = { nullptr, 0, 0 };
  char **old = command->arguments;

  // The command name is copied as it stands, never expanded.
  add_to_arguments (&vec, old[0]);
  free (old[0]);
  for (size_t i = 1; old[i] != nullptr; i++)
    {
      expand_word (&vec, old[i]);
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
      rebuild_arguments (command);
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
