/* Preloaded into tuk: dlopen fails for libedit, as on a system where the
   package is not installed, and goes to the C library for everything else.
   Built without instrumentation. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void *
dlopen (const char *file, int mode)
{
  static void *(*next) (const char *, int);
  if (file != NULL && strncmp (file, "libedit.", 8) == 0)
    return NULL;
  if (next == NULL)
    next = (void *(*) (const char *, int))dlsym (RTLD_NEXT, "dlopen");
  return next (file, mode);
}
