#include "plugins.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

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
  void *handle = dlopen (path.c_str (), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    {
      fprintf (stderr, "tuk: %s: %s\n", path.c_str (),
               load_reason (path).c_str ());
      return false;
    }
  for (const plugin &p : sh->plugins)
    if (p.handle == handle)
      {
        // The same object twice is loaded and initialised once.
        dlclose (handle);
        return true;
      }
  module_descriptor *module
      = static_cast<module_descriptor *> (dlsym (handle, "tuk_module"));
  if (module == nullptr)
    {
      fprintf (stderr, "tuk: %s: not a tuk plug-in: no tuk_module\n",
               path.c_str ());
      dlclose (handle);
      return false;
    }
  if (module->number != TUK_MODULE_NUMBER)
    {
      fprintf (stderr,
               "tuk: %s: not a tuk plug-in: tuk_module has number %d, "
               "not %d\n",
               path.c_str (), (int)module->number, TUK_MODULE_NUMBER);
      dlclose (handle);
      return false;
    }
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
}

} // namespace tuk
