/* Preloaded into tuk: each write(2) to descriptor 2 is also appended, as
   one record, to the file that $TUK_TEST_STDERR_LOG names, so that a test
   sees how many writes a message took and what each one held.  A record is
   the bytes written followed by the byte 0x1e (which no message holds).
   Only open, writev and close: a child between vfork and exec may write. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

static void
log_record (const void *buf, size_t count)
{
  const char *log = getenv ("TUK_TEST_STDERR_LOG");
  if (log == NULL)
    return;
  int fd = open (log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  static char separator = 0x1e;
  struct iovec parts[2] = { { (void *)buf, count }, { &separator, 1 } };
  (void)writev (fd, parts, 2);
  close (fd);
}

ssize_t
write (int fd, const void *buf, size_t count)
{
  static ssize_t (*real) (int, const void *, size_t);
  if (real == NULL)
    real = (ssize_t (*) (int, const void *, size_t))dlsym (RTLD_NEXT, "write");
  ssize_t n = real (fd, buf, count);
  if (fd == 2 && n > 0)
    {
      int saved = errno;
      log_record (buf, (size_t)n);
      errno = saved;
    }
  return n;
}
