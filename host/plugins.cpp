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

// PATH without its .. steps when it exists, for the messages that name it.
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

// Why the plug-in open as FD may not be loaded, or empty when it may.  Its
// real place comes from the descriptor itself, and every directory on the
// way to it is opened and checked in turn, the next one opened from the
// one just checked; the last must hold the very file FD is.  So nothing
// can be swapped between the check and the load, which reads FD too.
std::string
unsafe_reason (int fd)
{
  struct stat file;
  if (fstat (fd, &file) != 0)
    return strerror (errno);
  if (!S_ISREG (file.st_mode))
    return "not a regular file";
  if (others_may_write (file))
    return "other users may change it";
  char link[64], real[PATH_MAX];
  snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink (link, real, sizeof real - 1);
  if (n <= 0 || real[0] != '/')
    return "cannot tell which directory holds it";
  real[n] = '\0';
  int dir = open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string reason;
  const char *component = real + 1;
  for (;;)
    {
      struct stat st;
      if (dir < 0 || fstat (dir, &st) != 0)
        {
          reason = strerror (errno);
          break;
        }
      if (others_may_write (st))
        {
          std::string at (real, component > real + 1 ? component - 1 - real : 1);
          reason = "other users may change " + at;
          break;
        }
      const char *slash = strchr (component, '/');
      if (slash == nullptr)
        {
          if (fstatat (dir, component, &st, AT_SYMLINK_NOFOLLOW) != 0
              || st.st_dev != file.st_dev || st.st_ino != file.st_ino)
            reason = "it moved while it was checked";
          break;
        }
      std::string name (component, slash - component);
      int next = openat (dir, name.c_str (),
                         O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close (dir);
      dir = next;
      component = slash + 1;
    }
  if (dir >= 0)
    close (dir);
  return reason;
}

// The descriptors the loaded plug-ins were loaded through, closed when
// they are unloaded: the loader knows an object by the name it was opened
// by first, and "/proc/self/fd/N" must name one file while it is loaded.
std::vector<int> plugin_descriptors;

// FD moved to 10 or above, out of the way of the descriptors a user's
// redirections name, when there is room; left where it is otherwise.
int
out_of_the_way (int fd)
{
  int moved = fcntl (fd, F_DUPFD_CLOEXEC, 10);
  if (moved < 0)
    return fd;
  close (fd);
  return moved;
}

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
  int fd = open (path.c_str (), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    {
      // In the loader's words, as when it opened the file itself.
      fprintf (stderr, "tuk: %s: cannot open shared object file: %s\n",
               path.c_str (), strerror (errno));
      return false;
    }
  std::string unsafe = unsafe_reason (fd);
  if (!unsafe.empty ())
    {
      fprintf (stderr, "tuk: %s: not loaded: %s\n", path.c_str (),
               unsafe.c_str ());
      close (fd);
      return false;
    }
  // The file just checked, through its descriptor: a name could meanwhile
  // lead elsewhere.  The loader also knows an object already loaded by
  // what file it is, so the object tuk links comes back as itself.
  fd = out_of_the_way (fd);
  char opened[64];
  snprintf (opened, sizeof opened, "/proc/self/fd/%d", fd);
  void *handle = dlopen (opened, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    {
      fprintf (stderr, "tuk: %s: %s\n", path.c_str (),
               load_reason (opened).c_str ());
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
      fprintf (stderr, "tuk: %s: not a tuk plug-in: no tuk_module\n",
               path.c_str ());
      dlclose (handle);
      close (fd);
      return false;
    }
  if (module->number != TUK_MODULE_NUMBER)
    {
      fprintf (stderr,
               "tuk: %s: not a tuk plug-in: tuk_module has number %d, "
               "not %d\n",
               path.c_str (), (int)module->number, TUK_MODULE_NUMBER);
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
  fflush (stdout);
  int saved = -1;
  if (banners_to_stderr)
    {
      saved = fcntl (1, F_DUPFD_CLOEXEC, 10);
      dup2 (2, 1);
    }
  for (const plugin &p : sh->plugins)
    if (p.module->init_hook != nullptr)
      p.module->init_hook (nullptr);
  fflush (stdout);
  if (saved >= 0)
    {
      dup2 (saved, 1);
      close (saved);
    }
  else if (banners_to_stderr)
    close (1); // standard output was closed to begin with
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
