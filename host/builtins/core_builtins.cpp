#include "builtins/core_builtins.h"

#include "builtins/builtin_functions.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "builtins/number.h"
#include "jobs/jobs.h"
#include "shell.h"

namespace tuk
{

namespace
{

std::string message_prefix = "tuk: ";
// What set_error_location was given.
std::string location_file;
int location_depth = 0;

void
say (const std::string &text)
{
  report_message (text);
}

} // namespace

int
builtin_exit (shell *sh, char **argv)
{
  if (!jobs_exit_allowed ())
    return 1;
  if (argv[1] == nullptr)
    {
      sh->run.exit_requested = true;
      return sh->run.status;
    }
  if (argv[2] != nullptr)
    {
      say ("tuk: exit: too many arguments\n");
      return 1;
    }
  // Any number that fits, wrapped to its low eight bits as sh does.
  intmax_t n;
  sh->run.exit_requested = true;
  if (!parse_number (argv[1], number_form::signed_blanks, INTMAX_MIN,
                     INTMAX_MAX, &n))
    {
      say (std::string ("tuk: exit: ") + argv[1]
           + ": numeric argument required\n");
      return 2;
    }
  return (int)(n & 0xff);
}

int
builtin_true (shell *, char **)
{
  return 0;
}

int
builtin_false (shell *, char **)
{
  return 1;
}

bool
write_all (int fd, const char *text, size_t size)
{
  while (size > 0)
    {
      ssize_t n = write (fd, text, size);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      text += n;
      size -= (size_t)n;
    }
  return true;
}

void
report_error (const char *what)
{
  std::string text = std::string (error_prefix ()) + what + ": " + strerror (errno) + "\n";
  write_all (2, text.data (), text.size ());
}

const char *
error_prefix ()
{
  return message_prefix.c_str ();
}

void
report_message (const std::string &text)
{
  std::string located = text.compare (0, 5, "tuk: ") == 0
                            ? error_prefix () + text.substr (5)
                            : text;
  write_all (2, located.data (), located.size ());
}

void
set_error_location (const std::string &file, unsigned line, int depth)
{
  location_file = file;
  location_depth = depth;
  message_prefix = file.empty () ? std::string ("tuk: ")
                                 : "tuk: " + file + ": line " + std::to_string (line) + ": ";
}

void
note_error_line (const shell &sh)
{
  if (!location_file.empty () && sh.run.source_depth == location_depth
      && sh.run.line > 0)
    set_error_location (location_file, (unsigned)sh.run.line, location_depth);
}

} // namespace tuk
