// cd and pwd, logical as in sh: the shell keeps the path it reached the
// directory by, symbolic links included, so that `cd link; cd ..` goes
// back where it came from; -P works on the physical directories.
#include "builtins/builtin_functions.h"
#include "builtins/core_builtins.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "report.h"
#include "shell.h"

namespace tuk
{

namespace
{

const char cd_usage[] = "cd: usage: cd [-L|[-P [-e]] [-@]] [dir]\n";
const char pwd_usage[] = "pwd: usage: pwd [-LP]\n";

int
write_out (const char *name, const std::string &text)
{
  if (write_all (1, text.data (), text.size ()))
    return 0;
  report_error ((std::string (name) + ": write error").c_str ());
  return 1;
}

bool
same_file (const char *a, const char *b)
{
  struct stat sa, sb;
  return stat (a, &sa) == 0 && stat (b, &sb) == 0 && sa.st_dev == sb.st_dev
         && sa.st_ino == sb.st_ino;
}

bool
is_directory (const std::string &path)
{
  struct stat st;
  return stat (path.c_str (), &st) == 0 && S_ISDIR (st.st_mode);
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

// The absolute PATH with its . and .. steps taken out as text, the way sh
// keeps PWD through symbolic links.  A .. after a step that is no
// directory is an error (ENOTDIR or ENOENT in *ERROR), as POSIX has it:
// `cd nosuch/..` does not succeed.
bool
canonical_path (const std::string &path, std::string *out, int *error)
{
  // The steps kept so far, each as "/step", built in place: every cd comes
  // through here, and a vector of steps joined again for each .. cost more
  // than the directory change itself.
  std::string kept;
  kept.reserve (path.size () + 1);
  size_t i = 0;
  while (i < path.size ())
    {
      size_t slash = path.find ('/', i);
      if (slash == std::string::npos)
        slash = path.size ();
      size_t length = slash - i;
      const char *step = path.data () + i;
      i = slash + 1;
      if (length == 0 || (length == 1 && step[0] == '.'))
        continue;
      if (length != 2 || step[0] != '.' || step[1] != '.')
        {
          kept += '/';
          kept.append (step, length);
          continue;
        }
      if (kept.empty ())
        continue;
      struct stat st;
      if (stat (kept.c_str (), &st) != 0)
        {
          *error = errno;
          return false;
        }
      if (!S_ISDIR (st.st_mode))
        {
          *error = ENOTDIR;
          return false;
        }
      kept.erase (kept.rfind ('/'));
    }
  *out = kept.empty () ? "/" : kept;
  return true;
}

// Whether the first step of DIR is . or .., which CDPATH is not searched
// for.
bool
starts_with_dot_step (const std::string &dir)
{
  return dir == "." || dir == ".." || dir.compare (0, 2, "./") == 0
         || dir.compare (0, 3, "../") == 0;
}

// Where CDPATH takes DIR: the first of its entries (an empty one is the
// current directory) under which DIR is a directory; *PRINT when that
// entry was not empty, as sh then shows where it went.  DIR itself when no
// entry has it.
std::string
search_cdpath (shell *sh, const std::string &dir, bool *print)
{
  const std::string *cdpath = sh->vars.get ("CDPATH");
  if (cdpath == nullptr || cdpath->empty () || dir[0] == '/'
      || starts_with_dot_step (dir))
    return dir;
  size_t i = 0;
  while (i <= cdpath->size ())
    {
      size_t colon = cdpath->find (':', i);
      if (colon == std::string::npos)
        colon = cdpath->size ();
      std::string entry = cdpath->substr (i, colon - i);
      std::string candidate
          = entry.empty () ? dir
                           : entry + (entry.back () == '/' ? "" : "/") + dir;
      if (is_directory (candidate))
        {
          *print = !entry.empty ();
          return candidate;
        }
      i = colon + 1;
    }
  return dir;
}

// The logical directory the shell is in, or the physical one when it has
// none yet.
std::string
current_logical (shell *sh)
{
  if (!sh->working_directory.empty ())
    return sh->working_directory;
  return physical_directory ();
}

// Options of cd and pwd: -L and -P, the last one counting; cd also takes
// -e and -@ (which change nothing here).  Returns the index of the first
// operand, or -1 after the usage error.
int
read_directory_options (char **argv, const char *name, const char *usage,
                        const char *more, bool *physical)
{
  int i = 1;
  for (; argv[i] != nullptr && argv[i][0] == '-' && argv[i][1] != '\0'; i++)
    {
      if (strcmp (argv[i], "--") == 0)
        return i + 1;
      for (const char *c = argv[i] + 1; *c != '\0'; c++)
        if (*c == 'L' || *c == 'P')
          *physical = *c == 'P';
        else if (strchr (more, *c) == nullptr)
          {
            report_raw (message_line (std::string (name) + ": -" + *c
                                      + ": invalid option")
                        + usage);
            return -1;
          }
    }
  return i;
}

// The operand of cd: HOME without one, OLDPWD for -.  Empty after an
// error (reported, *STATUS set).
std::string
cd_target (shell *sh, char **operands, bool *dash, int *status)
{
  *status = 1;
  if (operands[0] != nullptr && operands[1] != nullptr)
    {
      report ("cd: too many arguments");
      return std::string ();
    }
  const char *variable = operands[0] == nullptr ? "HOME"
                         : strcmp (operands[0], "-") == 0 ? "OLDPWD"
                                                          : nullptr;
  *status = 0;
  if (variable == nullptr)
    return operands[0];
  *dash = operands[0] != nullptr;
  const std::string *value = sh->vars.get (variable);
  if (value == nullptr || (value->empty () && *dash))
    {
      report (std::string ("cd: ") + variable + " not set");
      *status = 1;
      return std::string ();
    }
  return *value;
}

} // namespace

int
builtin_cd (shell *sh, char **argv)
{
  bool physical = false;
  int first = read_directory_options (argv, "cd", cd_usage, "e@", &physical);
  if (first < 0)
    return 2;
  bool print = false;
  int status = 0;
  std::string target = cd_target (sh, argv + first, &print, &status);
  if (target.empty ())
    return status; // an empty operand too: nowhere to go, as bash
  std::string dir = search_cdpath (sh, target, &print);

  std::string old = current_logical (sh);
  std::string reached;
  int error = 0;
  if (!physical)
    {
      std::string logical;
      if (!canonical_path (dir[0] == '/' ? dir : old + "/" + dir, &logical,
                           &error))
        {
          errno = error;
          report_error (("cd: " + target).c_str ());
          return 1;
        }
      if (chdir (logical.c_str ()) == 0)
        reached = logical;
    }
  // -P, or a logical path the system would not take (too long): the
  // operand as the system reads it, and the physical result.
  if (reached.empty ())
    {
      if (chdir (dir.c_str ()) != 0)
        {
          report_error (("cd: " + target).c_str ());
          return 1;
        }
      reached = physical_directory ();
      if (reached.empty ())
        reached = dir[0] == '/' ? dir : old + "/" + dir;
    }
  sh->working_directory = reached;
  sh->vars.set ("OLDPWD", old);
  sh->vars.set_exported ("OLDPWD", true);
  sh->vars.set ("PWD", reached);
  sh->vars.set_exported ("PWD", true);
  if (print)
    return write_out ("cd", reached + "\n");
  return 0;
}

int
builtin_pwd (shell *sh, char **argv)
{
  bool physical = false;
  if (read_directory_options (argv, "pwd", pwd_usage, "", &physical) < 0)
    return 2;
  const std::string &logical = sh->working_directory;
  if (!physical && !logical.empty ())
    {
      // The directory may have been removed under the shell: its path is
      // still what cd reached, as sh says.
      struct stat here, there;
      bool removed = stat (".", &here) == 0 && here.st_nlink == 0
                     && stat (logical.c_str (), &there) != 0;
      if (removed || same_file (logical.c_str (), "."))
        return write_out ("pwd", logical + "\n");
    }
  std::string dir = physical_directory ();
  if (dir.empty ())
    {
      // bash's words, without the shell's name.
      report_raw (std::string ("pwd: error retrieving current directory: "
                               "getcwd: cannot access parent directories: ")
                  + strerror (errno) + "\n");
      return 1;
    }
  return write_out ("pwd", dir + "\n");
}

void
init_working_directory (shell *sh)
{
  const std::string *pwd = sh->vars.get ("PWD");
  std::string normal;
  int error = 0;
  if (pwd == nullptr || (*pwd)[0] != '/'
      || !canonical_path (*pwd, &normal, &error) || normal != *pwd
      || !same_file (pwd->c_str (), "."))
    {
      std::string dir = physical_directory ();
      if (dir.empty ())
        return;
      sh->vars.set ("PWD", dir);
    }
  sh->working_directory = *sh->vars.get ("PWD");
  sh->vars.set_exported ("PWD", true);
}

} // namespace tuk
