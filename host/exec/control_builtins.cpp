// The special built-ins that steer the shell itself: break, continue,
// return, eval, . and exec.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/core_builtins.h"
#include "builtins/number.h"
#include "exec/execute.h"
#include "exec/path_search.h"
#include "jobs/jobs.h"
#include "jobs/signals.h"
#include "read/input.h"
#include "report.h"
#include "shell.h"

namespace tuk
{

namespace
{

// N of break N or continue N: at least 1; false after the message.
bool
loop_count (const char *name, char **argv, int *n)
{
  *n = 1;
  if (argv[1] == nullptr)
    return true;
  intmax_t v;
  if (!parse_number (argv[1], number_form::signed_blanks, INTMAX_MIN,
                     INTMAX_MAX, &v))
    {
      report (std::string (name) + ": " + argv[1]
              + ": numeric argument required");
      return false;
    }
  if (v < 1)
    {
      report (std::string (name) + ": " + argv[1]
              + ": loop count out of range");
      return false;
    }
  *n = v > INT_MAX ? INT_MAX : (int)v;
  return true;
}

int
leave_loops (shell *sh, char **argv, const char *name, int *counter)
{
  int n;
  if (!loop_count (name, argv, &n))
    return 1;
  if (sh->run.loop_depth == 0)
    {
      report (std::string (name)
              + ": only meaningful in a `for', `while', or `until' loop");
      return 0;
    }
  // break 99 inside two loops leaves both.
  *counter = n < sh->run.loop_depth ? n : sh->run.loop_depth;
  return 0;
}

int
builtin_break (shell *sh, char **argv)
{
  return leave_loops (sh, argv, "break", &sh->run.breaks);
}

int
builtin_continue (shell *sh, char **argv)
{
  return leave_loops (sh, argv, "continue", &sh->run.continues);
}

int
builtin_return (shell *sh, char **argv)
{
  int status = sh->run.status;
  if (argv[1] != nullptr)
    {
      intmax_t v;
      if (!parse_number (argv[1], number_form::signed_blanks, INTMAX_MIN,
                         INTMAX_MAX, &v))
        {
          report (std::string ("return: ") + argv[1]
                  + ": numeric argument required");
          status = 2;
        }
      else
        status = (int)(v & 0xff);
    }
  if (sh->run.function_depth == 0 && sh->run.source_depth == 0)
    {
      report ("return: can only `return' from a function or sourced script");
      return 2;
    }
  sh->run.returning = true;
  return status;
}

int
builtin_eval (shell *sh, char **argv)
{
  std::string text;
  for (char **a = argv + 1; *a != nullptr; a++)
    {
      if (a > argv + 1)
        text += ' ';
      text += *a;
    }
  return execute_text (sh, text, "eval");
}

// FILE of `. FILE`: as named when it holds a '/', else the first readable
// regular file of that name in PATH, else the one in the current
// directory (as bash does); "" when there is none.
std::string
find_script (const shell *sh, const char *name)
{
  if (strchr (name, '/') != nullptr)
    return name;
  const std::string *path = sh->vars.get ("PATH");
  std::string dirs = path != nullptr ? *path : std::string ();
  size_t i = 0;
  while (path != nullptr)
    {
      size_t colon = dirs.find (':', i);
      std::string dir = dirs.substr (i, colon == std::string::npos
                                            ? std::string::npos
                                            : colon - i);
      std::string candidate = (dir.empty () ? "." : dir) + "/" + name;
      struct stat st;
      if (stat (candidate.c_str (), &st) == 0 && S_ISREG (st.st_mode)
          && access (candidate.c_str (), R_OK) == 0)
        return candidate;
      if (colon == std::string::npos)
        break;
      i = colon + 1;
    }
  struct stat st;
  if (stat (name, &st) == 0 && S_ISREG (st.st_mode))
    return name;
  return std::string ();
}

bool
read_whole_file (const std::string &path, std::string *out)
{
  int fd = open (path.c_str (), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char block[64 * 1024];
  for (;;)
    {
      ssize_t n = read (fd, block, sizeof block);
      if (n > 0)
        {
          out->append (block, (size_t)n);
          continue;
        }
      if (n < 0 && errno == EINTR)
        continue;
      int error = errno;
      close (fd);
      errno = error;
      return n == 0;
    }
}

// A special built-in failed: a shell that is not interactive ends, as
// POSIX says.
int
special_failure (shell *sh, int status)
{
  if (!sh->interactive)
    sh->run.exit_requested = true;
  return status;
}

int
builtin_dot (shell *sh, char **argv)
{
  int first = 1;
  if (argv[1] != nullptr && strcmp (argv[1], "--") == 0)
    first = 2;
  if (argv[first] == nullptr)
    {
      report (std::string (argv[0]) + ": filename argument required");
      return special_failure (sh, 2);
    }
  std::string path = find_script (sh, argv[first]);
  std::string text;
  if (path.empty ())
    {
      report_error (argv[first], ENOENT);
      return special_failure (sh, 1);
    }
  if (!read_whole_file (path, &text))
    {
      report_error (argv[first]);
      return special_failure (sh, 1);
    }
  // Arguments after the file are its positional parameters while it runs.
  std::vector<std::string> saved;
  bool own_arguments = argv[first + 1] != nullptr;
  if (own_arguments)
    {
      saved.swap (sh->positional);
      for (char **a = argv + first + 1; *a != nullptr; a++)
        sh->positional.push_back (*a);
    }
  sh->run.source_depth++;
  int status = execute_text (sh, text, argv[first]);
  sh->run.source_depth--;
  // A return ends the script, not the function that ran `.`.
  sh->run.returning = false;
  if (own_arguments)
    sh->positional.swap (saved);
  return status;
}

int
builtin_exec (shell *sh, char **argv)
{
  int first = 1;
  if (argv[1] != nullptr && strcmp (argv[1], "--") == 0)
    first = 2;
  if (argv[first] == nullptr)
    {
      // Only redirections: they stay for the rest of the shell.
      sh->run.keep_redirections = true;
      return 0;
    }
  std::string path = find_program (sh, argv[first], nullptr, true);
  if (path.empty ())
    {
      report (std::string ("exec: ") + argv[first] + ": not found");
      return special_failure (sh, 127);
    }
  input_before_programs ();
  fflush (nullptr);
  child_reset_signals ();
  execve (path.c_str (), argv + first, const_cast<char **> (sh->vars.environment ()));
  int error = errno;
  report_error (std::string ("exec: ") + argv[first], error);
  // The shell's own handlers again: it goes on (interactive) or ends.
  if (sh->interactive)
    catch_interrupts ();
  jobs_subshell_enter ();
  return special_failure (sh, error == ENOENT ? 127 : 126);
}

} // namespace

int
execute_text (shell *sh, const std::string &text, const std::string &origin)
{
  // The end of the text ends a command as a newline does.
  std::string lines = text;
  if (!lines.empty () && lines.back () != '\n' && !ends_in_escape (lines))
    lines += '\n';
  text_reader reader (lines);
  command_parser parser (&reader);
  command_list list;
  std::string error;
  bool ran = false;
  while (!leaving (sh->run))
    {
      parse_status status = parser.next_command (&list, &error);
      if (status != parse_status::ok)
        {
          // Wherever it comes from, a syntax error ends a shell that is
          // not interactive, as POSIX says.
          report_syntax_error (sh, parser, error, origin);
          return 2;
        }
      if (list.empty ())
        {
          if (parser.at_end ())
            break;
          continue;
        }
      execute_list (sh, list);
      ran = true;
    }
  // Nothing to run: eval '' and an empty script give 0.
  return ran ? sh->run.status : 0;
}

void
provide_control_builtins ()
{
  provide_builtin (".", builtin_dot);
  provide_builtin ("break", builtin_break);
  provide_builtin ("continue", builtin_continue);
  provide_builtin ("eval", builtin_eval);
  provide_builtin ("exec", builtin_exec);
  provide_builtin ("return", builtin_return);
  provide_builtin ("source", builtin_dot);
}

} // namespace tuk
