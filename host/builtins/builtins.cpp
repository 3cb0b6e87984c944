#include "builtins/builtins.h"

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "front/history.h"
#include "jobs/jobs.h"

namespace tuk
{

namespace
{

// The built-ins that need nothing of the shell's state.
template <int (*fn) (char **)>
int
without_shell (shell *, char **argv)
{
  return fn (argv);
}

constexpr bool special = true;
constexpr bool regular = false;
constexpr bool errors_end_shell = true;

builtin table[] = {
  // sh's special built-ins.
  { ".", nullptr, special },
  { ":", builtin_true, special },
  { "break", nullptr, special },
  { "continue", nullptr, special },
  { "eval", nullptr, special },
  { "exec", nullptr, special },
  { "exit", builtin_exit, special },
  { "export", builtin_export, special, errors_end_shell },
  { "readonly", builtin_readonly, special, errors_end_shell },
  { "return", nullptr, special },
  { "set", builtin_set, special, errors_end_shell },
  { "shift", builtin_shift, special },
  { "times", builtin_times, special },
  { "trap", builtin_trap, special },
  { "unset", builtin_unset, special, errors_end_shell },
  // The regular ones.
  { "alias", builtin_alias, regular },
  { "bg", builtin_bg, regular },
  { "cd", builtin_cd, regular },
  { "command", builtin_command, regular },
  { "echo", without_shell<builtin_echo>, regular },
  { "false", builtin_false, regular },
  { "fg", builtin_fg, regular },
  { "fc", builtin_fc, regular },
  { "getopts", builtin_getopts, regular },
  { "hash", builtin_hash, regular },
  { "history", builtin_history, regular },
  { "jobs", builtin_jobs, regular },
  { "kill", builtin_kill, regular },
  { "local", builtin_local, regular },
  { "printf", without_shell<builtin_printf>, regular },
  { "pwd", builtin_pwd, regular },
  { "read", builtin_read, regular },
  { "source", nullptr, regular }, // bash's name for `.`
  { "test", without_shell<builtin_test>, regular },
  { "[", without_shell<builtin_test>, regular },
  { "true", builtin_true, regular },
  { "type", builtin_type, regular },
  { "umask", builtin_umask, regular },
  { "unalias", builtin_unalias, regular },
  { "wait", builtin_wait, regular },
};

constexpr size_t table_size = sizeof table / sizeof table[0];

// Every command name is looked up, most of them no built-in's, so the
// table is reached through a hash of the name's first two bytes: the
// entries that share those are few (exec, exit and export the most), and
// no pass over the whole name nor call of strcmp is paid for a lookup.
// Open addressing over a power of two well above the table's size.
constexpr size_t hash_slots = 128;
static_assert (hash_slots >= 2 * table_size, "the hash would be too full");
static_assert ((hash_slots & (hash_slots - 1)) == 0, "slots mask by and");

// The multipliers leave no two entries in one slot but those of the same
// first two bytes.
size_t
slot_of (unsigned char first, unsigned char second)
{
  return (first * 9u + second * 49u) & (hash_slots - 1);
}

struct name_index
{
  struct slot
  {
    builtin *entry = nullptr;
    unsigned char first = 0, second = 0; // of its name, the NUL included
  };
  slot slots[hash_slots];

  name_index ()
  {
    // From the table's end: of the names that share a slot, the ones
    // looked up most (true, read, command) are then met first.
    for (size_t k = table_size; k-- > 0;)
      {
        builtin &b = table[k];
        unsigned char first = b.name[0], second = b.name[1];
        size_t i = slot_of (first, second);
        while (slots[i].entry != nullptr)
          i = (i + 1) & (hash_slots - 1);
        slots[i] = { &b, first, second };
      }
  }
};

// Built before main: the table is constant in its names.
const name_index index_by_name;

// Whether A and B, two names, are the same.
bool
same_name (const char *a, const char *b)
{
  while (*a != '\0' && *a == *b)
    {
      a++;
      b++;
    }
  return *a == *b;
}

builtin *
entry_of (const char *name)
{
  unsigned char first = name[0];
  if (first == '\0')
    return nullptr; // and name[1] is not its to read
  unsigned char second = name[1];
  for (size_t i = slot_of (first, second); index_by_name.slots[i].entry != nullptr;
       i = (i + 1) & (hash_slots - 1))
    {
      const name_index::slot &s = index_by_name.slots[i];
      if (s.first == first && s.second == second
          && (second == '\0' || same_name (s.entry->name + 2, name + 2)))
        return s.entry;
    }
  return nullptr;
}

} // namespace

const builtin *
find_builtin (const char *name)
{
  const builtin *b = entry_of (name);
  return b != nullptr && b->function != nullptr ? b : nullptr;
}

bool
provide_builtin (const char *name, builtin_function function)
{
  builtin *b = entry_of (name);
  if (b == nullptr)
    return false;
  b->function = function;
  return true;
}

int
run_builtin (shell *sh, const builtin *b, char **argv)
{
  return b->function (sh, argv);
}

std::vector<const char *>
builtin_names ()
{
  std::vector<const char *> names;
  for (const builtin &b : table)
    if (b.function != nullptr)
      names.push_back (b.name);
  return names;
}

} // namespace tuk
