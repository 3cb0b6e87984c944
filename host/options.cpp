#include "options.h"

#include <getopt.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "builtins/core_builtins.h"

namespace tuk
{

namespace
{

const char usage_text[]
    = "usage: tuk [-p PLUGIN.so]... [-n] [-c LINE | FILE [ARG]...]\n"
      "  -p PLUGIN.so  load this plug-in (repeatable; replaces the default)\n"
      "  -n            show each pipeline as the plug-ins rewrote it; run "
      "nothing\n"
      "  -c LINE       run LINE (several lines run in order)\n"
      "  FILE [ARG]... run the commands of FILE, with $1... the ARGs\n"
      "  -h, --help    show this help\n"
      "  --version     show the version\n"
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

int
usage_error (const std::string &message)
{
  std::string text = message + usage_text;
  write_all (2, text.data (), text.size ());
  return 2;
}

} // namespace

int
parse_options (int argc, char **argv, options *out)
{
  static const struct option long_options[]
      = { { "help", no_argument, nullptr, 'h' },
          { "version", no_argument, nullptr, 'V' },
          { nullptr, 0, nullptr, 0 } };
  int opt;
  opterr = 0;
  while ((opt = getopt_long (argc, argv, "+:hnp:c:", long_options, nullptr))
         != -1)
    switch (opt)
      {
      case 'h':
        return print (usage_text);
      case 'V':
        return print ("tuk " TUK_VERSION "\n");
      case 'n':
        out->preview = true;
        break;
      case 'p':
        out->plugin_paths.push_back (optarg);
        break;
      case 'c':
        out->command_text = optarg;
        break;
      case ':':
        return usage_error (std::string ("tuk: option -") + (char)optopt
                            + " needs an argument\n");
      default:
        if (optopt == 0)
          return usage_error (std::string ("tuk: unknown option ")
                              + argv[optind - 1] + "\n");
        return usage_error (std::string ("tuk: unknown option -")
                            + (char)optopt + "\n");
      }
  if (optind < argc)
    {
      if (out->command_text != nullptr)
        return usage_error ("");
      out->file = argv[optind++];
      for (; optind < argc; optind++)
        out->arguments.push_back (argv[optind]);
    }
  return -1;
}

} // namespace tuk
