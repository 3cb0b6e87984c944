#include <string.h>

#include <string>

#include "builtins/builtin_io.h"

namespace tuk
{

namespace
{

// A word made only of n, e and E after one '-' is options (-n, -nE, -ne);
// anything else, "--" and a lone "-" included, is the first word to print.
bool
echo_options (const char *word)
{
  if (word[0] != '-' || word[1] == '\0')
    return false;
  return strspn (word + 1, "neE") == strlen (word + 1);
}

} // namespace

// Words as given unless -e asks for escapes: the output stays what the
// echo program gave.
int
builtin_echo (char **argv)
{
  builtin_output out ("echo");
  bool newline = true;
  bool escapes = false;
  char **word = argv + 1;
  for (; *word != nullptr && echo_options (*word); word++)
    for (const char *o = *word + 1; *o != '\0'; o++)
      if (*o == 'n')
        newline = false;
      else
        escapes = *o == 'e';

  std::string expanded;
  for (char **w = word; *w != nullptr; w++)
    {
      if (w != word)
        out.put (' ');
      if (!escapes)
        {
          out.put (*w);
          continue;
        }
      const char *p = *w;
      while (*p != '\0')
        {
          const char *backslash = strchr (p, '\\');
          if (backslash == nullptr)
            {
              out.put (p);
              break;
            }
          out.put (p, (size_t)(backslash - p));
          expanded.clear ();
          bool stop = false;
          size_t used = expand_escape (backslash + 1, escape_style::echo,
                                       expanded, &stop, out);
          if (stop)
            return out.finish (0);
          if (used == 0)
            expanded = backslash[1] != '\0' ? std::string (backslash, 2) : "\\";
          out.put (expanded.data (), expanded.size ());
          p = backslash + 1 + (used == 0 && backslash[1] != '\0' ? 1 : used);
        }
    }
  if (newline)
    out.put ('\n');
  return out.finish (0);
}

} // namespace tuk
