#include "plugins.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "exec/descriptors.h"
#include "report.h"

namespace tuk
{

namespace
{

std::string
directory_of (const std::string &path)
{
  size_t slash = path.rfind ('/');
  return slash == std::string::npos ? "." : path.substr (0, slash);
}

std::string
executable_directory ()
{
  char buf[PATH_MAX];
  ssize_t n = readlink ("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return ".";
  buf[n] = '\0';
  return directory_of (buf);
}

// Whether PATH names something; when it does, *PATH becomes its real path:
// no links, no . or .. steps.  The plug-in is loaded, listed and named in
// messages by that path.
bool
exists (std::string *path)
{
  char *resolved = realpath (path->c_str (), nullptr);
  if (resolved == nullptr)
    return false;
  *path = resolved;
  free (resolved);
  return true;
}

// dlerror names the file first; the message names it once.
std::string
load_reason (const std::string &path)
{
  const char *text = dlerror ();
  std::string reason = text != nullptr ? text : "unknown error";
  if (reason.compare (0, path.size () + 2, path + ": ") == 0)
    reason.erase (0, path.size () + 2);
  return reason;
}

// Whether someone besides root and the user running tuk may change what
// ST describes: its owner, or anyone through the group or other write
// bits.  In a directory with the sticky bit others may add names but not
// replace one they do not own, so that alone does not count there.
bool
others_may_write (const struct stat &st)
{
  if (st.st_uid != 0 && st.st_uid != geteuid ())
    return true;
  bool sticky_directory = S_ISDIR (st.st_mode) && (st.st_mode & S_ISVTX);
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky_directory;
}

// The plug-in at REAL (a path without links or dot steps) opened for
// reading, when neither it nor a directory on the way to it is another's
// to change; -1 otherwise, with the reason in *WHY (empty: the system's,
// in errno).  Each directory is opened from the one checked before it and
// checked through its descriptor, and the file is opened from the last,
// never following a link: a name swapped meanwhile is refused, not
// followed, and what is loaded is the file checked.  Two descriptors at
// most are open at a time, as few as a starved limit (ulimit -n) allows.
int
open_trusted (const std::string &real, std::string *why)
{
  why->clear ();
  if (real.empty () || real[0] != '/')
    {
      *why = "cannot tell which directory holds it";
      return -1;
    }
  int dir = open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t from = 1;
  for (;;)
    {
      struct stat st;
      if (dir < 0 || fstat (dir, &st) != 0)
        break;
      if (others_may_write (st))
        {
          *why = "other users may change " + real.substr (0, from > 1 ? from - 1 : 1);
          break;
        }
      size_t slash = real.find ('/', from);
      std::string name = real.substr (from, slash == std::string::npos
                                                ? std::string::npos
                                                : slash - from);
      if (slash == std::string::npos)
        {
          int fd = openat (dir, name.c_str (),
                           O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
          int e = errno;
          close (dir);
          if (fd < 0)
            {
              errno = e;
              return -1;
            }
          if (fstat (fd, &st) != 0 || !S_ISREG (st.st_mode))
            *why = "not a regular file";
          else if (others_may_write (st))
            *why = "other users may change it";
          else
            return fd;
          close (fd);
          return -1;
        }
      int next = openat (dir, name.c_str (),
                         O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int e = errno;
      close (dir);
      errno = e;
      dir = next;
      from = slash + 1;
    }
  int e = errno;
  if (dir >= 0)
    close (dir);
  errno = e;
  return -1;
}

// The descriptors the loaded plug-ins were loaded through, closed when
// they are unloaded: the loader knows an object by the name it was opened
// by first, and "/proc/self/fd/N" must name one file while it is loaded.
std::vector<int> plugin_descriptors;

} // namespace

std::string
default_plugin ()
{
  std::string dir = executable_directory ();
  std::string installed = dir + "/" TUK_INSTALLED_PLUGIN;
  if (exists (&installed))
    return installed;
  std::string built = dir + "/" TUK_BUILT_PLUGIN;
  if (exists (&built))
    return built;
  return installed;
}

bool
load_plugin (shell *sh, std::string path)
{
  // A bare name is a file here, not a library for the loader to search for.
  if (path.find ('/') == std::string::npos)
    path = "./" + path;
  char *resolved = realpath (path.c_str (), nullptr);
  std::string unsafe;
  int fd = -1;
  if (resolved != nullptr)
    {
      fd = open_trusted (resolved, &unsafe);
      free (resolved);
    }
  if (fd < 0 && unsafe.empty ())
    {
      // In the loader's words, as when it opened the file itself.
      report_error (path + ": cannot open shared object file", errno);
      return false;
    }
  if (fd < 0)
    {
      report (path + ": not loaded: " + unsafe);
      return false;
    }
  // The file just checked, through its descriptor: a name could meanwhile
  // lead elsewhere.  The loader also knows an object already loaded by
  // what file it is, so the object tuk links comes back as itself.
  fd = move_to_shell_range (fd);
  char opened[64];
  snprintf (opened, sizeof opened, "/proc/self/fd/%d", fd);
  void *handle = dlopen (opened, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    {
      report (path + ": " + load_reason (opened));
      close (fd);
      return false;
    }
  for (const plugin &p : sh->plugins)
    if (p.handle == handle)
      {
        // The same object twice is loaded and initialised once.
        dlclose (handle);
        close (fd);
        return true;
      }
  module_descriptor *module
      = static_cast<module_descriptor *> (dlsym (handle, "tuk_module"));
  if (module == nullptr)
    {
      report (path + ": not a tuk plug-in: no tuk_module");
      dlclose (handle);
      close (fd);
      return false;
    }
  if (module->number != TUK_MODULE_NUMBER)
    {
      report (path + ": not a tuk plug-in: tuk_module has number "
              + std::to_string ((int)module->number) + ", not "
              + std::to_string (TUK_MODULE_NUMBER));
      dlclose (handle);
      close (fd);
      return false;
    }
  plugin_descriptors.push_back (fd);
  sh->plugins.push_back ({ path, handle, module });
  return true;
}

void
init_plugins (shell *sh, bool banners_to_stderr)
{
  // Every plug-in is loaded: the names that told them apart are no longer
  // needed, and the descriptors are not the user's to trip over.
  for (int fd : plugin_descriptors)
    close (fd);
  plugin_descriptors.clear ();
  fflush (stdout);
  int saved = -1, saved_flags = 0;
  FILE *real_stdout = stdout;
  char *captured = nullptr;
  size_t captured_size = 0;
  if (banners_to_stderr)
    {
      // Out of the way of the user's descriptors when there is room, below
      // them when not (ulimit -n 11 leaves no 10).
      saved = fcntl (1, F_DUPFD_CLOEXEC, 10);
      if (saved < 0)
        saved = fcntl (1, F_DUPFD_CLOEXEC, 3);
      saved_flags = fcntl (1, F_GETFD);
      if (saved >= 0)
        dup2 (2, 1);
      // No descriptor to spare at all: what the hooks print through stdio
      // is caught in memory instead, and standard output is left alone.
      else if (FILE *memory = open_memstream (&captured, &captured_size))
        stdout = memory;
    }
  for (const plugin &p : sh->plugins)
    if (p.module->init_hook != nullptr)
      p.module->init_hook (nullptr);
  fflush (stdout);
  if (saved >= 0)
    {
      dup2 (saved, 1);
      // dup2 clears close-on-exec, which a placeholder for a standard
      // output the shell was started without must keep.
      if (saved_flags >= 0)
        fcntl (1, F_SETFD, saved_flags);
      close (saved);
    }
  else if (stdout != real_stdout)
    {
      fclose (stdout);
      stdout = real_stdout;
      if (captured != nullptr)
        fwrite (captured, 1, captured_size, stderr);
      free (captured);
    }
}

void
unload_plugins (shell *sh)
{
  for (size_t i = sh->plugins.size (); i-- > 0;)
    dlclose (sh->plugins[i].handle);
  sh->plugins.clear ();
  for (int fd : plugin_descriptors)
    close (fd);
  plugin_descriptors.clear ();
}

} // namespace tuk
