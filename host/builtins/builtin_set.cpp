// set and shift: the options and the positional parameters.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "builtins/number.h"
#include "shell.h"

namespace tuk
{

namespace
{

const char set_usage[]
    = "set: usage: set [-aefhmnuvxBC] [-o option-name] [--] [-] [arg ...]\n";

// `set -o`: every option and whether it is on, as bash aligns them.
void
list_options (const shell &sh, builtin_output &out)
{
  for (size_t i = 0; i < shell_option_count; i++)
    {
      const shell_option &o = shell_option_table[i];
      char line[64];
      snprintf (line, sizeof line, "%-15s\t%s\n", o.name,
                sh.opts.*o.flag ? "on" : "off");
      out.put (line);
    }
}

// `set +o`: commands that set every option back as it is now.
void
list_options_as_commands (const shell &sh, builtin_output &out)
{
  for (size_t i = 0; i < shell_option_count; i++)
    {
      const shell_option &o = shell_option_table[i];
      out.put (sh.opts.*o.flag ? "set -o " : "set +o ");
      out.put (o.name);
      out.put ('\n');
    }
}

// -o NAME or +o NAME: false after reporting a NAME that is no option.
bool
set_named (shell *sh, const char *name, bool on, builtin_output &out)
{
  const shell_option *o = find_shell_option (name);
  if (o == nullptr)
    {
      out.message ("%s: invalid option name", name);
      return false;
    }
  sh->opts.*o->flag = on;
  return true;
}

} // namespace

int
builtin_set (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  if (argv[1] == nullptr)
    {
      std::string text = sh->vars.listing ();
      out.put (text.data (), text.size ());
      return out.finish (0);
    }
  int i = 1;
  bool set_positional = false;
  for (; argv[i] != nullptr; i++)
    {
      const char *w = argv[i];
      if ((w[0] != '-' && w[0] != '+') || w[1] == '\0')
        {
          // A lone "-" ends the options and takes back -x and -v, as in
          // sh; what follows it is the new positional parameters.
          if (strcmp (w, "-") == 0)
            {
              sh->opts.xtrace = false;
              sh->opts.verbose = false;
              i++;
              set_positional = true;
            }
          else if (strcmp (w, "+") == 0)
            i++;
          break;
        }
      if (strcmp (w, "--") == 0)
        {
          i++;
          set_positional = true;
          break;
        }
      bool on = w[0] == '-';
      for (const char *c = w + 1; *c != '\0'; c++)
        {
          if (*c == 'o')
            {
              // -o takes the next word; without one it lists.
              if (argv[i + 1] == nullptr)
                {
                  if (on)
                    list_options (*sh, out);
                  else
                    list_options_as_commands (*sh, out);
                  continue;
                }
              if (!set_named (sh, argv[++i], on, out))
                return out.finish (2);
              continue;
            }
          const shell_option *o = find_shell_option (*c);
          if (o == nullptr)
            {
              out.usage_error (set_usage, "%c%c: invalid option", w[0], *c);
              return out.finish (2);
            }
          sh->opts.*o->flag = on;
        }
    }
  if (argv[i] != nullptr || set_positional)
    {
      sh->positional.clear ();
      for (; argv[i] != nullptr; i++)
        sh->positional.push_back (argv[i]);
    }
  return out.finish (0);
}

int
builtin_shift (shell *sh, char **argv)
{
  builtin_output out (argv[0]);
  intmax_t n = 1;
  if (argv[1] != nullptr)
    {
      if (argv[2] != nullptr)
        {
          // bash gives up on the whole script here, not only on shift.
          out.message ("too many arguments");
          if (!sh->interactive)
            sh->run.exit_requested = true;
          return out.finish (1);
        }
      if (!parse_number (argv[1], number_form::signed_blanks, INTMAX_MIN,
                         INTMAX_MAX, &n))
        {
          out.message ("%s: numeric argument required", argv[1]);
          return out.finish (1);
        }
      if (n < 0)
        {
          out.message ("%s: shift count out of range", argv[1]);
          return out.finish (1);
        }
    }
  // bash says nothing when the count is more than there are.
  if ((uintmax_t)n > sh->positional.size ())
    return out.finish (1);
  sh->positional.erase (sh->positional.begin (),
                        sh->positional.begin () + (long)n);
  return out.finish (0);
}

} // namespace tuk
