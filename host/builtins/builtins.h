// The one table of built-in commands: every name the shell runs itself,
// the function that runs it and whether it is one of sh's special
// built-ins.
//
// A special built-in (`.`, `:`, break, continue, eval, exec, exit, export,
// readonly, return, set, shift, times, trap, unset) is found before any
// function of the same name; an error in one ends a non-interactive shell,
// and assignments before it stay.  The others are found after functions.
//
// Built-ins write with write(2) on descriptors 1 and 2, wherever the
// executor pointed them, so that nothing of theirs stays buffered when the
// executor restores descriptors or a child exits.
#ifndef TUK_HOST_BUILTINS_H
#define TUK_HOST_BUILTINS_H

#include <vector>

namespace tuk
{

struct shell;

// argv[0] is the name the built-in was called by; returns the status.
using builtin_function = int (*) (shell *sh, char **argv);

struct builtin
{
  const char *name;
  builtin_function function; // null until provide_builtin gave it one
  bool special;
  // A failure is an error of the utility, which ends a shell that is not
  // interactive: a special built-in's refused name or option.
  bool errors_end_shell = false;
};

// The built-in of that name, or null (also while its function is not
// provided yet).
const builtin *find_builtin (const char *name);

// Gives the table's entry NAME its function: the control-flow built-ins
// (`.`, eval, exec, break, continue, return, exit) belong to the executor,
// which provides them once at start-up.  False when the table has no NAME.
bool provide_builtin (const char *name, builtin_function function);

// Runs B with ARGV (ARGV[0] its name) and returns its status.
int run_builtin (shell *sh, const builtin *b, char **argv);

// The names of the built-ins that can run, in the table's order.
std::vector<const char *> builtin_names ();

} // namespace tuk

#endif
