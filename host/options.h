// The command line of tuk, as sh's: option letters after - (on) or +
// (off), -o NAME and +o NAME, -c with its text as the first operand, -s,
// and the long options before the first operand.
#ifndef TUK_HOST_OPTIONS_H
#define TUK_HOST_OPTIONS_H

#include <string>
#include <utility>
#include <vector>

namespace tuk
{

struct shell_option;

struct options
{
  bool preview = false;                  // -n
  std::vector<std::string> plugin_paths; // -p, in order
  bool interactive = false;              // -i
  bool read_stdin = false;               // -s: commands from standard input
  bool login = false;                    // -l, --login, or argv[0] "-..."
  bool norc = false;                     // --norc: no ~/.tukrc, no $ENV
  // -e, +x, -o NAME ...: the options of `set`, in order, on or off.
  std::vector<std::pair<const shell_option *, bool> > set;
  const char *command_text = nullptr; // -c: its first operand
  const char *command_name = nullptr; // -c TEXT NAME: $0
  const char *file = nullptr;         // FILE
  std::vector<std::string> arguments; // $1 ...
};

// Reads ARGV into *OUT.  Returns -1 to go on, or the status to exit with
// after -h, --help, --version or a usage error (reported).
int parse_options (int argc, char **argv, options *out);

} // namespace tuk

#endif
