#include "expand/command_output.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>

namespace tuk
{

const char ignored_null_warning[]
    = "warning: command substitution: ignored null byte in input";

namespace
{

// Appends BLOCK without its NUL bytes; false when memory runs out.
bool
append_without_nul (std::string *text, const char *block, size_t n,
                    bool *dropped)
{
  try
    {
      for (size_t i = 0; i < n;)
        {
          const char *nul = (const char *)memchr (block + i, '\0', n - i);
          size_t end = nul != nullptr ? (size_t)(nul - block) : n;
          text->append (block + i, end - i);
          if (nul == nullptr)
            break;
          *dropped = true;
          i = end + 1;
        }
      return true;
    }
  catch (const std::bad_alloc &)
    {
      return false;
    }
}

} // namespace

bool
capture_output (const std::function<int ()> &body, captured_output *out,
                std::string *error)
{
  *out = captured_output ();
  int fds[2];
  if (pipe2 (fds, O_CLOEXEC) != 0)
    {
      *error = strerror (errno);
      return false;
    }
  pid_t pid = fork ();
  if (pid < 0)
    {
      *error = strerror (errno);
      close (fds[0]);
      close (fds[1]);
      return false;
    }
  if (pid == 0)
    {
      close (fds[0]);
      if (fds[1] != 1)
        {
          dup2 (fds[1], 1);
          close (fds[1]);
        }
      _exit (body ());
    }
  close (fds[1]);
  char block[65536];
  for (;;)
    {
      ssize_t n = read (fds[0], block, sizeof block);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      // Past a failed allocation the rest is drained, not kept.
      if (!out->out_of_memory
          && !append_without_nul (&out->text, block, (size_t)n,
                                  &out->dropped_nul))
        out->out_of_memory = true;
    }
  close (fds[0]);
  if (out->out_of_memory)
    std::string ().swap (out->text);
  while (waitpid (pid, &out->wait_status, 0) < 0 && errno == EINTR)
    ;
  size_t keep = out->text.find_last_not_of ('\n');
  out->text.erase (keep == std::string::npos ? 0 : keep + 1);
  return true;
}

} // namespace tuk
