// umask and times: the shell process's file mode mask and its time.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "builtins/builtin_functions.h"
#include "builtins/builtin_io.h"
#include "builtins/number.h"
#include "shell.h"

namespace tuk
{

namespace
{

// The largest octal mask umask takes; the bits above the permissions are
// dropped, as bash drops them.
const intmax_t largest_octal_mask = 07777;

// r, w and x of u, g and o, as -S shows what the mask allows.
std::string
symbolic (mode_t mask)
{
  mode_t allowed = ~mask & 0777;
  std::string out;
  const char *who[] = { "u=", ",g=", ",o=" };
  for (int w = 0; w < 3; w++)
    {
      int shift = 6 - 3 * w;
      out += who[w];
      if (allowed & (04 << shift))
        out += 'r';
      if (allowed & (02 << shift))
        out += 'w';
      if (allowed & (01 << shift))
        out += 'x';
    }
  return out;
}

// A symbolic mode (u=rwx,g+w,o-r,...) applied to what MASK allows.  False
// after reporting the first character that is wrong, as bash does.
bool
apply_symbolic (const char *mode, mode_t *mask, builtin_output &out)
{
  mode_t allowed = ~*mask & 0777;
  const char *p = mode;
  for (;;)
    {
      mode_t who = 0;
      for (; strchr ("ugoa", *p) != nullptr && *p != '\0'; p++)
        who |= *p == 'u' ? 0700 : *p == 'g' ? 0070 : *p == 'o' ? 0007 : 0777;
      if (who == 0)
        who = 0777;
      if (*p != '=' && *p != '+' && *p != '-')
        {
          out.message ("`%.1s': invalid symbolic mode operator", p);
          return false;
        }
      // Several operators may follow one who: u+r-w.
      while (*p == '=' || *p == '+' || *p == '-')
        {
          char op = *p++;
          mode_t perms = 0;
          for (; *p != '\0' && *p != ',' && *p != '=' && *p != '+' && *p != '-';
               p++)
            {
              if (*p == 'r')
                perms |= 0444;
              else if (*p == 'w')
                perms |= 0222;
              else if (*p == 'x')
                perms |= 0111;
              else
                {
                  out.message ("`%.1s': invalid symbolic mode character", p);
                  return false;
                }
            }
          perms &= who;
          if (op == '=')
            allowed = (allowed & ~who) | perms;
          else if (op == '+')
            allowed |= perms;
          else
            allowed &= ~perms;
        }
      if (*p == '\0')
        break;
      p++; // ','
    }
  *mask = ~allowed & 0777;
  return true;
}

void
put_time (const struct timeval &tv, builtin_output &out)
{
  char text[64];
  long minutes = (long)(tv.tv_sec / 60);
  double seconds = (double)(tv.tv_sec % 60) + (double)tv.tv_usec / 1e6;
  snprintf (text, sizeof text, "%ldm%.3fs", minutes, seconds);
  out.put (text);
}

} // namespace

int
builtin_umask (shell *, char **argv)
{
  builtin_output out (argv[0]);
  std::string seen;
  int i = builtin_options (argv, "pS", "umask [-p] [-S] [mode]", &seen, out);
  if (i < 0)
    return out.finish (2);
  bool symbolic_form = seen.find ('S') != std::string::npos;
  bool reusable = seen.find ('p') != std::string::npos;
  mode_t mask = umask (0);
  umask (mask);
  if (argv[i] != nullptr)
    {
      const char *mode = argv[i];
      if (*mode >= '0' && *mode <= '9')
        {
          intmax_t value;
          if (!parse_number (mode, number_form::digits, 0, largest_octal_mask,
                             &value, 8))
            {
              out.message ("%s: octal number out of range", mode);
              return out.finish (1);
            }
          mask = (mode_t)value & 0777;
        }
      else if (!apply_symbolic (mode, &mask, out))
        return out.finish (1);
      umask (mask);
      // Setting prints nothing, but -S still shows the new mask.
      if (!symbolic_form)
        return out.finish (0);
    }
  std::string text;
  if (symbolic_form)
    text = symbolic (mask);
  else
    {
      char octal[8];
      snprintf (octal, sizeof octal, "%04o", (unsigned)mask);
      text = octal;
    }
  // After a new mask, -S shows it bare even with -p, as bash does.
  if (reusable && argv[i] == nullptr)
    text = std::string ("umask ") + (symbolic_form ? "-S " : "") + text;
  text += '\n';
  out.put (text.data (), text.size ());
  return out.finish (0);
}

int
builtin_times (shell *, char **argv)
{
  builtin_output out (argv[0]);
  struct rusage self, children;
  getrusage (RUSAGE_SELF, &self);
  getrusage (RUSAGE_CHILDREN, &children);
  for (const struct rusage *r : { &self, &children })
    {
      put_time (r->ru_utime, out);
      out.put (' ');
      put_time (r->ru_stime, out);
      out.put ('\n');
    }
  return out.finish (0);
}

} // namespace tuk
