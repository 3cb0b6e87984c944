// The command line of tuk.
#ifndef TUK_HOST_OPTIONS_H
#define TUK_HOST_OPTIONS_H

#include <string>
#include <vector>

namespace tuk
{

struct options
{
  bool preview = false;                 // -n
  std::vector<std::string> plugin_paths; // -p, in order
  const char *command_text = nullptr;   // -c LINE
  const char *file = nullptr;           // FILE
  std::vector<std::string> arguments;   // after FILE: $1 ...
};

// Reads ARGV into *OUT.  Returns -1 to go on, or the status to exit with
// after -h, --help, --version or a usage error (reported).
int parse_options (int argc, char **argv, options *out);

} // namespace tuk

#endif
