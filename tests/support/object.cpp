/*
 * Loads the shared object under test and looks up its symbols by name. Both lookups go through
 * object, so the first one does the loading and later ones share its handle.
 */
#include "object.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

namespace tuk
{

std::string
object_path ()
{
  const char *env = getenv ("TUK_OBJECT");
  return env != nullptr && *env != '\0' ? env : TUK_OBJECT_PATH;
}

void *
object ()
{
  static void *handle = nullptr;
  if (handle == nullptr)
    {
      // RTLD_NOW resolves undefined functions at load, so a missing one shows here and not at its
      // first call.
      handle = dlopen (object_path ().c_str (), RTLD_NOW | RTLD_GLOBAL);
      if (handle == nullptr)
        {
          fprintf (stderr, "cannot load %s: %s\n", object_path ().c_str (),
                   dlerror ());
          abort ();
        }
    }
  return handle;
}

void *
symbol (const char *name)
{
  void *p = dlsym (object (), name);
  if (p == nullptr)
    {
      fprintf (stderr, "%s: no symbol %s\n", object_path ().c_str (), name);
      abort ();
    }
  return p;
}

void *
find_symbol (const char *name)
{
  return dlsym (object (), name);
}

} // namespace tuk
