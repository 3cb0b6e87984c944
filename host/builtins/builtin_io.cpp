#include "builtins/builtin_io.h"
#include "builtins/core_builtins.h"

#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "jobs/signals.h"
#include "report.h"

namespace tuk
{

void
builtin_output::write_all (const char *text, size_t length)
{
  while (length > 0 && error_ == 0 && interrupt_ == 0)
    {
      ssize_t n = write (1, text, length);
      int error = n < 0 ? errno : 0;
      // The shell's own Ctrl-C handler does not restart a write that waits
      // on a full pipe or a stopped terminal: the write ends early, short
      // or with EINTR, and the user wants the line abandoned, not the rest
      // of the output.
      if (interrupt_pending ())
        {
          interrupt_ = pending_interrupt ();
          break;
        }
      if (n >= 0)
        {
          text += n;
          length -= (size_t)n;
          continue;
        }
      if (error == EINTR)
        continue;
      if (error == EAGAIN || error == EWOULDBLOCK)
        {
          // Standard output left non-blocking by some other program:
          // wait for room rather than lose the output.
          struct pollfd p = { 1, POLLOUT, 0 };
          if (poll (&p, 1, -1) >= 0 || errno == EINTR)
            continue;
          error = errno;
        }
      error_ = error;
    }
}

namespace
{

// The large block: a pipe's worth, so that a large output leaves in as few
// writes as a pipe takes.
const size_t large_room = 64 * 1024;

} // namespace

builtin_output::~builtin_output ()
{
  if (block_ != small_)
    free (block_);
}

bool
builtin_output::enlarge ()
{
  if (block_ != small_)
    return false;
  // Without the memory the output goes on through the small room, in
  // more writes.
  char *large = (char *)malloc (large_room);
  if (large == nullptr)
    return false;
  memcpy (large, small_, length_);
  block_ = large;
  room_ = large_room;
  return true;
}

void
builtin_output::make_room ()
{
  if (!enlarge ())
    flush ();
}

void
builtin_output::flush ()
{
  write_all (block_, length_);
  length_ = 0;
}

void
builtin_output::put (const char *text, size_t length)
{
  if (length_ + length > room_)
    enlarge ();
  if (length_ + length <= room_)
    {
      memcpy (block_ + length_, text, length);
      length_ += length;
      return;
    }
  flush ();
  if (length >= room_)
    write_all (text, length);
  else
    {
      memcpy (block_, text, length);
      length_ = length;
    }
}

void
builtin_output::put (const char *text)
{
  put (text, strlen (text));
}

namespace
{

// "NAME: " and the text FORMAT makes of AP.
std::string
named_text (const char *name, const char *format, va_list ap)
{
  char small[256];
  va_list again;
  va_copy (again, ap);
  int n = vsnprintf (small, sizeof small, format, ap);
  std::string text = name;
  text += ": ";
  if (n >= 0 && (size_t)n < sizeof small)
    text += small;
  else if (n >= 0)
    {
      size_t start = text.size ();
      text.resize (start + (size_t)n + 1);
      vsnprintf (&text[start], (size_t)n + 1, format, again);
      text.resize (start + (size_t)n);
    }
  va_end (again);
  return text;
}

} // namespace

void
builtin_output::message (const char *format, ...)
{
  flush ();
  va_list ap;
  va_start (ap, format);
  std::string text = named_text (name_, format, ap);
  va_end (ap);
  tuk::report (text);
}

void
builtin_output::usage_error (const std::string &usage, const char *format,
                             ...)
{
  flush ();
  va_list ap;
  va_start (ap, format);
  std::string text = named_text (name_, format, ap);
  va_end (ap);
  report_raw (message_line (text) + usage);
}

void
builtin_output::report (const std::string &text)
{
  flush ();
  tuk::report (text);
}

void
builtin_output::message_raw (const std::string &text)
{
  flush ();
  report_raw (text);
}

int
builtin_output::finish (int status)
{
  flush ();
  if (interrupt_ != 0)
    return 128 + interrupt_;
  if (error_ != 0)
    {
      int error = error_;
      error_ = 0; // the message itself goes to descriptor 2 only
      message ("write error: %s", strerror (error));
      return 1;
    }
  return status;
}

int
builtin_output::finish_quietly (int status)
{
  flush ();
  if (interrupt_ != 0)
    return 128 + interrupt_;
  return status;
}

std::string
single_quoted (const std::string &text)
{
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
  return out + "'";
}

int
builtin_options (char **argv, const char *letters, const char *usage,
                 std::string *seen, builtin_output &out)
{
  int i = 1;
  for (; argv[i] != nullptr && argv[i][0] == '-' && argv[i][1] != '\0'; i++)
    {
      if (strcmp (argv[i], "--") == 0)
        return i + 1;
      for (const char *c = argv[i] + 1; *c != '\0'; c++)
        {
          if (strchr (letters, *c) == nullptr)
            {
              out.usage_error (std::string (argv[0]) + ": usage: " + usage
                                   + "\n",
                               "-%c: invalid option", *c);
              return -1;
            }
          *seen += *c;
        }
    }
  return i;
}

} // namespace tuk
