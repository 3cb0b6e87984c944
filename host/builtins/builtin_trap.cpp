// trap: commands for signals and for the shell's exit.
#include <stdio.h>
#include <string.h>

#include <string>

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "jobs/signals.h"
#include "jobs/traps.h"
#include "shell.h"

namespace tuk
{

namespace
{

const char trap_usage[] = "trap: usage: trap [-lp] [[arg] signal_spec ...]\n";

void
list_trap (const shell &sh, int sig, builtin_output &out)
{
  const trap_table &t = sh.traps;
  // What a non-interactive shell found ignored stays so, and is listed as
  // such, as bash lists it.
  if (sig != 0 && !sh.interactive && signal_ignored_at_start (sig))
    {
      std::string line = "trap -- '' " + trap_name (sig) + "\n";
      out.put (line.data (), line.size ());
      return;
    }
  if (!t.set[sig] && !t.parents[sig])
    return;
  std::string line = "trap -- " + single_quoted (t.action[sig]) + " "
                     + trap_name (sig) + "\n";
  out.put (line.data (), line.size ());
}

// `trap -l`: every signal with a name, five to a line, as bash lays
// them out.
void
list_signals (builtin_output &out)
{
  int column = 0;
  for (int sig = 1; sig < NSIG; sig++)
    {
      std::string name = signal_name (sig);
      if (name.empty ())
        continue;
      char number[16];
      snprintf (number, sizeof number, "%2d) ", sig);
      out.put (number);
      out.put (("SIG" + name).c_str ());
      out.put (++column % 5 == 0 ? '\n' : '\t');
    }
  if (column % 5 != 0)
    out.put ('\n');
}

// Runs `apply` on the number of each signal named in `operands`, telling
// of each name that is no signal and going on past it, as bash does; the
// status is 1 if any was refused.
template <typename Apply>
int
for_each_signal_operand (char **operands, builtin_output &out, Apply apply)
{
  int status = 0;
  for (; *operands != nullptr; operands++)
    {
      int sig = signal_number_of (*operands);
      if (sig < 0)
        {
          out.message ("%s: invalid signal specification", *operands);
          status = 1;
          continue;
        }
      apply (sig);
    }
  return status;
}

} // namespace

int
builtin_trap (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  int i = 1;
  bool print = false;
  for (; argv[i] != nullptr && argv[i][0] == '-' && argv[i][1] != '\0'; i++)
    {
      if (strcmp (argv[i], "--") == 0)
        {
          i++;
          break;
        }
      if (strcmp (argv[i], "-p") == 0)
        {
          print = true;
          continue;
        }
      if (strcmp (argv[i], "-l") == 0)
        {
          list_signals (out);
          return out.finish (0);
        }
      // "-" alone is an action; any other option is unknown.
      out.usage_error (trap_usage, "%s: invalid option", argv[i]);
      return out.finish (2);
    }
  if (argv[i] == nullptr || print)
    {
      if (argv[i] == nullptr)
        for (int sig = 0; sig < NSIG; sig++)
          list_trap (*sh, sig, out);
      int status = for_each_signal_operand (
          argv + i, out, [&] (int sig) { list_trap (*sh, sig, out); });
      return out.finish (status);
    }
  // A first operand that is a signal, alone or as a number, resets: so
  // POSIX has `trap 2 15`, and bash `trap INT`.
  const char *action = argv[i];
  bool reset = strcmp (action, "-") == 0;
  int first = signal_number_of (action);
  if (argv[i + 1] == nullptr || (first >= 0 && action[0] >= '0' && action[0] <= '9'))
    {
      if (first < 0)
        {
          out.message_raw (trap_usage);
          return out.finish (2);
        }
      reset = true;
    }
  else
    i++;
  int status = for_each_signal_operand (argv + i, out, [&] (int sig) {
    // A signal ignored at entry to a non-interactive shell stays
    // ignored, quietly, as in bash and dash.
    if (reset)
      reset_trap (sh, sig);
    else
      set_trap (sh, sig, action);
  });
  return out.finish (status);
}

} // namespace tuk
