/*
 * Duplicates a low descriptor at 10 or above before closing it, so failure loses nothing.
 */
#include "exec/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace tuk
{

int
move_to_shell_range (int fd)
{
  if (fd >= first_shell_descriptor)
    return fd;
  int moved = fcntl (fd, F_DUPFD_CLOEXEC, first_shell_descriptor);
  if (moved < 0)
    return fd;
  close (fd);
  return moved;
}

} // namespace tuk
