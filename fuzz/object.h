// The object under test, reached with dlopen and dlsym as a host reaches it.
#ifndef TUK_FUZZ_OBJECT_H
#define TUK_FUZZ_OBJECT_H

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

namespace fuzz
{

inline void *
object ()
{
  static void *handle = nullptr;
  if (handle == nullptr)
    {
      const char *path = getenv ("TUK_OBJECT");
      if (path == nullptr || *path == '\0')
        path = TUK_OBJECT_PATH;
      handle = dlopen (path, RTLD_NOW | RTLD_GLOBAL);
      if (handle == nullptr)
        {
          fprintf (stderr, "cannot load %s: %s\n", path, dlerror ());
          abort ();
        }
    }
  return handle;
}

// NAME in the object, or null when the object does not export it and
// REQUIRED is false.
template <typename F>
F *
symbol (const char *name, bool required = true)
{
  void *p = dlsym (object (), name);
  if (p == nullptr && required)
    {
      fprintf (stderr, "the object exports no %s\n", name);
      abort ();
    }
  return reinterpret_cast<F *> (p);
}

} // namespace fuzz

#define FUZZ_BIND(name)                                                       \
  static decltype (&::name) const name = ::fuzz::symbol<decltype (::name)> (#name)

#endif
