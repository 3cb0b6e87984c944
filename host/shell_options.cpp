/*
 * Maps shell option letters and long names to boolean members of shell_options through one table
 * of member pointers. Both lookups scan that table, and option_letters uses the letter lookup to
 * build the $- string from a shell's current settings. Separately, init_shell_variables gives IFS
 * and OPTIND their starting values.
 */
#include "shell.h"

#include <string.h>

namespace tuk
{

const shell_option shell_option_table[] = {
  { 'a', "allexport", &shell_options::allexport },
  { 'B', "braceexpand", &shell_options::braceexpand },
  { 'e', "errexit", &shell_options::errexit },
  { 'h', "hashall", &shell_options::hashall },
  { 'H', "histexpand", &shell_options::histexpand },
  { 'm', "monitor", &shell_options::monitor },
  { 'C', "noclobber", &shell_options::noclobber },
  { 'n', "noexec", &shell_options::noexec },
  { 'f', "noglob", &shell_options::noglob },
  { 'u', "nounset", &shell_options::nounset },
  { '\0', "pipefail", &shell_options::pipefail },
  { 'v', "verbose", &shell_options::verbose },
  { 'x', "xtrace", &shell_options::xtrace },
};

const size_t shell_option_count
    = sizeof shell_option_table / sizeof shell_option_table[0];

const shell_option *
find_shell_option (char letter)
{
  // pipefail's row has '\0' as its letter, so without this test a null letter would find pipefail.
  if (letter == '\0')
    return nullptr;
  for (const shell_option &o : shell_option_table)
    if (o.letter == letter)
      return &o;
  return nullptr;
}

const shell_option *
find_shell_option (const char *name)
{
  for (const shell_option &o : shell_option_table)
    if (strcmp (o.name, name) == 0)
      return &o;
  return nullptr;
}

std::string
option_letters (const shell &sh)
{
  // bash's order, which scripts that print $- compare against.
  static const char order[] = "aefhimnuvxBCH";
  std::string out;
  // Every letter in order except 'i' needs a table row, since the lookup result is dereferenced
  // unchecked. With interactive, hashall and monitor on, this yields "him".
  for (const char *l = order; *l != '\0'; l++)
    if (*l == 'i' ? sh.interactive : sh.opts.*(find_shell_option (*l)->flag))
      out += *l;
  if (sh.command_text)
    out += 'c';
  else if (sh.standard_input)
    out += 's';
  return out;
}

void
init_shell_variables (shell *sh)
{
  sh->vars.set_exported ("IFS", false);
  sh->vars.set ("IFS", " \t\n");
  // getopts counts arguments from 1.
  sh->vars.set ("OPTIND", "1");
}

} // namespace tuk
