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

// The first read's room: most substitutions print a line or less.
const size_t first_read_room = 128;
// The most one read asks for: a pipe's worth of output.
const size_t largest_read_room = 65536;

// Takes the NUL bytes out of the N bytes at BLOCK, in place; returns how
// many are left.
size_t
drop_nul (char *block, size_t n, bool *dropped)
{
  char *nul = (char *)memchr (block, '\0', n);
  if (nul == nullptr)
    return n;
  *dropped = true;
  char *to = nul;
  for (const char *from = nul; from < block + n; from++)
    if (*from != '\0')
      *to++ = *from;
  return (size_t)(to - block);
}

// Makes TEXT N bytes long; false when memory runs out.
bool
grow (std::string *text, size_t n)
{
  try
    {
      text->resize (n);
      return true;
    }
  catch (const std::bad_alloc &)
    {
      return false;
    }
}

// Reads FD to its end and throws what it gives away, so that the writer
// is never left blocked.  A function of its own, so that its buffer is
// on the stack only while it runs.
__attribute__ ((noinline)) void
drain (int fd)
{
  char block[4096];
  for (;;)
    {
      ssize_t n = read (fd, block, sizeof block);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return;
    }
}

// Reads FD to its end into OUT->text, without its NUL bytes.  Each read
// goes straight into the text, with room that doubles while reads fill
// it: a line costs no large buffer, and a large output few calls and no
// second copy.
void
read_output (int fd, captured_output *out)
{
  std::string &text = out->text;
  size_t room = first_read_room;
  for (;;)
    {
      size_t used = text.size ();
      if (!grow (&text, used + room))
        {
          out->out_of_memory = true;
          std::string ().swap (text);
          drain (fd);
          return;
        }
      ssize_t n = read (fd, &text[used], room);
      if (n < 0 && errno == EINTR)
        {
          text.resize (used);
          continue;
        }
      if (n <= 0)
        {
          text.resize (used);
          return;
        }
      text.resize (used + drop_nul (&text[used], (size_t)n, &out->dropped_nul));
      if ((size_t)n == room && room < largest_read_room)
        room *= 2;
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
  read_output (fds[0], out);
  close (fds[0]);
  while (waitpid (pid, &out->wait_status, 0) < 0 && errno == EINTR)
    ;
  size_t keep = out->text.find_last_not_of ('\n');
  out->text.erase (keep == std::string::npos ? 0 : keep + 1);
  return true;
}

} // namespace tuk
