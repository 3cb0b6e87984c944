/*
 * Answers exit, true and false with a status and writes whole texts to a descriptor; exit itself
 * only raises a flag in sh->run and returns the status.
 */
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
#include "report.h"
#include "shell.h"

namespace tuk
{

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
      report ("exit: too many arguments");
      return 1;
    }
  // Any number that fits, wrapped to its low eight bits as sh does.
  intmax_t n;
  // Set before the parse, so `exit abc` still leaves, with 2, while too many arguments returned
  // above without leaving.
  sh->run.exit_requested = true;
  if (!parse_number (argv[1], number_form::signed_blanks, INTMAX_MIN,
                     INTMAX_MAX, &n))
    {
      report (std::string ("exit: ") + argv[1] + ": numeric argument required");
      return 2;
    }
  // -1 gives 255, and 256 gives 0.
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
      // Zero counts as failure too: with no progress made, retrying could loop forever.
      if (n <= 0)
        return false;
      text += n;
      size -= (size_t)n;
    }
  return true;
}

} // namespace tuk
