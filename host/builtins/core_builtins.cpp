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

// TEXT, a message starting "tuk: ", with the location of the error.
void
say (const std::string &text)
{
  std::string located = error_prefix () + text.substr (5);
  write_all (2, located.data (), located.size ());
}

bool
same_file (const char *a, const char *b)
{
  struct stat sa, sb;
  return stat (a, &sa) == 0 && stat (b, &sb) == 0 && sa.st_dev == sb.st_dev
         && sa.st_ino == sb.st_ino;
}

std::string
physical_directory ()
{
  char *cwd = getcwd (nullptr, 0);
  if (cwd == nullptr)
    return std::string ();
  std::string dir = cwd;
  free (cwd);
  return dir;
}

// PATH with . and .. steps and repeated slashes taken out, as text: the
// way sh keeps PWD through symbolic links.
std::string
lexically_normal (const std::string &path)
{
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size ())
    {
      size_t slash = path.find ('/', i);
      if (slash == std::string::npos)
        slash = path.size ();
      std::string part = path.substr (i, slash - i);
      if (part == "..")
        {
          if (!parts.empty ())
            parts.pop_back ();
        }
      else if (!part.empty () && part != ".")
        parts.push_back (part);
      i = slash + 1;
    }
  std::string out;
  for (const std::string &p : parts)
    out += "/" + p;
  return out.empty () ? "/" : out;
}

int
write_out (const char *name, const std::string &text)
{
  if (write_all (1, text.data (), text.size ()))
    return 0;
  report_error ((std::string (name) + ": write error").c_str ());
  return 1;
}

} // namespace

int
builtin_cd (shell *sh, char **argv)
{
  int first = 1;
  if (argv[1] != nullptr && strcmp (argv[1], "--") == 0)
    first = 2;
  std::string target;
  bool print = false;
  if (argv[first] == nullptr)
    {
      const std::string *home = sh->vars.get ("HOME");
      if (home == nullptr || home->empty ())
        {
          say ("tuk: cd: HOME not set\n");
          return 1;
        }
      target = *home;
    }
  else if (argv[first + 1] != nullptr)
    {
      say ("tuk: cd: too many arguments\n");
      return 1;
    }
  else if (strcmp (argv[first], "-") == 0)
    {
      const std::string *old = sh->vars.get ("OLDPWD");
      if (old == nullptr || old->empty ())
        {
          say ("tuk: cd: OLDPWD not set\n");
          return 1;
        }
      target = *old;
      print = true;
    }
  else
    target = argv[first];
  if (target.empty ())
    return 0; // as bash: nowhere to go, nothing to change

  const std::string *pwd = sh->vars.get ("PWD");
  std::string old_pwd = pwd != nullptr ? *pwd : physical_directory ();
  std::string logical = target[0] == '/' ? lexically_normal (target)
                                         : lexically_normal (old_pwd + "/" + target);
  if (chdir (target.c_str ()) != 0)
    {
      report_error (("cd: " + target).c_str ());
      return 1;
    }
  if (!same_file (logical.c_str (), "."))
    logical = physical_directory ();
  sh->vars.set ("OLDPWD", old_pwd);
  sh->vars.set_exported ("OLDPWD", true);
  sh->vars.set ("PWD", logical);
  sh->vars.set_exported ("PWD", true);
  if (print)
    return write_out ("cd", logical + "\n");
  return 0;
}

int
builtin_pwd (shell *sh, char **argv)
{
  bool physical = argv[1] != nullptr && strcmp (argv[1], "-P") == 0;
  const std::string *pwd = sh->vars.get ("PWD");
  std::string dir;
  if (!physical && pwd != nullptr && (*pwd)[0] == '/'
      && same_file (pwd->c_str (), "."))
    dir = *pwd;
  else
    dir = physical_directory ();
  if (dir.empty ())
    {
      report_error ("pwd");
      return 1;
    }
  return write_out ("pwd", dir + "\n");
}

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

void
init_working_directory (shell *sh)
{
  const std::string *pwd = sh->vars.get ("PWD");
  if (pwd == nullptr || (*pwd)[0] != '/' || lexically_normal (*pwd) != *pwd
      || !same_file (pwd->c_str (), "."))
    {
      std::string dir = physical_directory ();
      if (dir.empty ())
        return;
      sh->vars.set ("PWD", dir);
    }
  sh->vars.set_exported ("PWD", true);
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
set_error_location (const std::string &file, unsigned line)
{
  message_prefix = file.empty () ? std::string ("tuk: ")
                                 : "tuk: " + file + ": line " + std::to_string (line) + ": ";
}

} // namespace tuk
