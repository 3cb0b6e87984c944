#include "builtins/builtins.h"

#include <stdio.h>
#include <string.h>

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
constexpr builtin_writes direct = builtin_writes::direct;
constexpr builtin_writes stdio = builtin_writes::stdio;

builtin table[] = {
  // sh's special built-ins.
  { ".", nullptr, special, direct },
  { ":", builtin_true, special, direct },
  { "break", nullptr, special, direct },
  { "continue", nullptr, special, direct },
  { "eval", nullptr, special, direct },
  { "exec", nullptr, special, direct },
  { "exit", builtin_exit, special, direct },
  { "export", builtin_export, special, direct },
  { "readonly", builtin_readonly, special, direct },
  { "return", nullptr, special, direct },
  { "set", builtin_set, special, direct },
  { "shift", builtin_shift, special, direct },
  { "times", builtin_times, special, direct },
  { "trap", builtin_trap, special, direct },
  { "unset", builtin_unset, special, direct },
  // The regular ones.
  { "alias", builtin_alias, regular, direct },
  { "bg", builtin_bg, regular, direct },
  { "cd", builtin_cd, regular, direct },
  { "command", builtin_command, regular, direct },
  { "echo", without_shell<builtin_echo>, regular, direct },
  { "false", builtin_false, regular, direct },
  { "fg", builtin_fg, regular, direct },
  { "fc", builtin_fc, regular, direct },
  { "getopts", builtin_getopts, regular, direct },
  { "hash", builtin_hash, regular, direct },
  { "history", builtin_history, regular, direct },
  { "jobs", builtin_jobs, regular, direct },
  { "kill", builtin_kill, regular, direct },
  { "local", builtin_local, regular, direct },
  { "printf", without_shell<builtin_printf>, regular, direct },
  { "pwd", builtin_pwd, regular, direct },
  { "read", builtin_read, regular, direct },
  { "source", nullptr, regular, direct }, // bash's name for `.`
  { "test", without_shell<builtin_test>, regular, direct },
  { "[", without_shell<builtin_test>, regular, direct },
  { "true", builtin_true, regular, direct },
  { "type", builtin_type, regular, direct },
  { "umask", builtin_umask, regular, direct },
  { "unalias", builtin_unalias, regular, direct },
  { "wait", builtin_wait, regular, direct },
};

constexpr size_t table_size = sizeof table / sizeof table[0];

// Every command name is looked up, most of them no built-in's, so the
// table is reached through a hash of the name: one string comparison per
// lookup instead of one per entry.  Open addressing over a power of two
// well above the table's size keeps the probe chains to a slot or two.
constexpr size_t hash_slots = 128;
static_assert (hash_slots >= 2 * table_size, "the hash would be too full");
static_assert ((hash_slots & (hash_slots - 1)) == 0, "slots mask by and");

size_t
hash_of (const char *name)
{
  size_t h = 2166136261u; // FNV-1a
  for (const unsigned char *p = reinterpret_cast<const unsigned char *> (name);
       *p != '\0'; ++p)
    h = (h ^ *p) * 16777619u;
  return h;
}

struct name_index
{
  builtin *slot[hash_slots] = {};

  name_index ()
  {
    for (builtin &b : table)
      {
        size_t i = hash_of (b.name) & (hash_slots - 1);
        while (slot[i] != nullptr)
          i = (i + 1) & (hash_slots - 1);
        slot[i] = &b;
      }
  }
};

// Built before main: the table is constant in its names.
const name_index index_by_name;

builtin *
entry_of (const char *name)
{
  for (size_t i = hash_of (name) & (hash_slots - 1);
       index_by_name.slot[i] != nullptr; i = (i + 1) & (hash_slots - 1))
    {
      builtin *b = index_by_name.slot[i];
      if (b->name[0] == name[0] && strcmp (b->name, name) == 0)
        return b;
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
  int status = b->function (sh, argv);
  if (b->writes == builtin_writes::stdio)
    fflush (nullptr);
  return status;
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
