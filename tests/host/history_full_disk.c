/* Preloaded into tuk: the disk holding the history file fills up in the
   middle of an append.  The first write to the file takes only half of
   what it is given; every one after it fails with ENOSPC.  Other files
   are untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int history_full;

static int
is_history_file (int fd)
{
  char link[64], path[4096];
  snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink (link, path, sizeof path - 1);
  if (n <= 0)
    return 0;
  path[n] = '\0';
  const char *tail = "/.tuk_history";
  size_t len = strlen (tail);
  return (size_t)n >= len && strcmp (path + n - len, tail) == 0;
}

ssize_t
write (int fd, const void *buf, size_t count)
{
  static ssize_t (*real) (int, const void *, size_t);
  if (real == NULL)
    real = (ssize_t (*) (int, const void *, size_t))dlsym (RTLD_NEXT, "write");
  if (count > 1 && is_history_file (fd))
    {
      if (history_full)
        {
          errno = ENOSPC;
          return -1;
        }
      history_full = 1;
      return real (fd, buf, count / 2);
    }
  return real (fd, buf, count);
}
