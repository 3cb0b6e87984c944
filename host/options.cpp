#include "options.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "builtins/core_builtins.h"
#include "report.h"
#include "shell.h"

namespace tuk
{

namespace
{

const char usage_text[]
    = "usage: tuk [-p PLUGIN.so]... [-n] [-il] [-abCefmuvx] [-o OPTION]...\n"
      "           [-c LINE [NAME [ARG]...] | -s [ARG]... | FILE [ARG]...]\n"
      "  -p PLUGIN.so  load this plug-in (repeatable; replaces the default)\n"
      "  -n            show each pipeline as the plug-ins rewrote it; run "
      "nothing\n"
      "  -c LINE       run LINE (several lines run in order), with $0 NAME "
      "and\n"
      "                $1... the ARGs\n"
      "  -s            read commands from standard input, $1... the ARGs\n"
      "  FILE [ARG]... run the commands of FILE, with $1... the ARGs\n"
      "  -i            interactive, wherever the input comes from\n"
      "  -l, --login   a login shell: /etc/profile and ~/.profile first\n"
      "  --norc        no ~/.tukrc (nor $ENV) for an interactive shell\n"
      "  -e -x ... -o OPTION, +e +x ... +o OPTION\n"
      "                set's options on (-) or off (+)\n"
      "  -h, --help    show this help\n"
      "  --version     show the version\n"
      "  -, --         the end of the options\n"
      "Without -c and FILE, commands come from standard input, with a "
      "prompt when it is a terminal.\n";

// Standard output is where -h and --version were asked to write: failing
// to is an error of its own.
int
print (const char *text)
{
  if (write_all (1, text, strlen (text)))
    return 0;
  report_error ("write error");
  return 1;
}

// MESSAGE and the usage after it, in one piece.
int
usage_error (const std::string &message)
{
  report_raw (message_line (message) + usage_text);
  return 2;
}

// A long option ARG; -1 to go on, or the status to exit with.
int
long_option (const char *arg, options *out)
{
  if (strcmp (arg, "--help") == 0)
    return print (usage_text);
  if (strcmp (arg, "--version") == 0)
    return print ("tuk " TUK_VERSION "\n");
  if (strcmp (arg, "--login") == 0)
    out->login = true;
  else if (strcmp (arg, "--norc") == 0)
    out->norc = true;
  else
    return usage_error (std::string ("unknown option ") + arg);
  return -1;
}

// One word of option letters, ARGV[*I]; *I moves past what it took (-p
// and -o take the next word when the letters end there).  -1 to go on,
// or the status to exit with.
int
option_letters (int argc, char **argv, int *i, options *out)
{
  const char *word = argv[*i];
  bool on = word[0] == '-';
  for (const char *c = word + 1; *c != '\0'; c++)
    {
      // The letters that are tuk's own, not set's, are only turned on.
      if (on && strchr ("csilnp", *c) != nullptr)
        {
          if (*c == 'c')
            out->command_text = ""; // its text is the first operand
          else if (*c == 's')
            out->read_stdin = true;
          else if (*c == 'i')
            out->interactive = true;
          else if (*c == 'l')
            out->login = true;
          else if (*c == 'n')
            out->preview = true;
          else if (c[1] != '\0')
            {
              out->plugin_paths.push_back (c + 1);
              return -1;
            }
          else if (*i + 1 < argc)
            out->plugin_paths.push_back (argv[++*i]);
          else
            return usage_error ("option -p needs an argument");
          continue;
        }
      if (on && *c == 'h')
        return print (usage_text);
      if (*c == 'o')
        {
          if (*i + 1 >= argc)
            return usage_error (std::string ("option ") + word[0]
                                + "o needs an argument");
          const char *name = argv[++*i];
          const shell_option *opt = find_shell_option (name);
          if (opt == nullptr)
            return usage_error (std::string (name) + ": invalid option name");
          out->set.emplace_back (opt, on);
          continue;
        }
      const shell_option *opt = find_shell_option (*c);
      if (opt == nullptr)
        return usage_error (std::string ("unknown option ") + word[0] + *c);
      out->set.emplace_back (opt, on);
    }
  return -1;
}

} // namespace

int
parse_options (int argc, char **argv, options *out)
{
  // A login shell is started with a name that starts with '-' (login(1),
  // sshd, su -l).
  out->login = argc > 0 && argv[0] != nullptr && argv[0][0] == '-';
  int i = 1;
  for (; i < argc; i++)
    {
      const char *arg = argv[i];
      if (strcmp (arg, "--") == 0 || strcmp (arg, "-") == 0)
        {
          i++;
          break;
        }
      int done = -1;
      if (arg[0] == '-' && arg[1] == '-')
        done = long_option (arg, out);
      else if ((arg[0] == '-' || arg[0] == '+') && arg[1] != '\0')
        done = option_letters (argc, argv, &i, out);
      else
        break;
      if (done >= 0)
        return done;
    }
  if (out->command_text != nullptr)
    {
      if (i >= argc)
        return usage_error ("option -c needs an argument");
      out->command_text = argv[i++];
      if (i < argc)
        out->command_name = argv[i++];
    }
  else if (!out->read_stdin && i < argc)
    out->file = argv[i++];
  for (; i < argc; i++)
    out->arguments.push_back (argv[i]);
  return -1;
}

} // namespace tuk
