#include "report.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "jobs/signals.h"
#include "shell.h"

namespace tuk
{

namespace
{

const char shell_prefix[] = "tuk: ";
constexpr size_t shell_prefix_length = sizeof shell_prefix - 1;

std::string message_prefix = shell_prefix;
// What set_error_location was given.
std::string location_file;
int location_depth = 0;

// errno as it was when this was made, again when it goes: a report
// leaves the caller's errno alone.
struct errno_kept
{
  int saved = errno;
  ~errno_kept () { errno = saved; }
};

// All of TEXT on standard error.  Only write(2) and errno, so that a child
// between fork and exec may call it too.
void
write_whole (const char *text, size_t size)
{
  errno_kept kept;
  while (size > 0)
    {
      ssize_t n = write (2, text, size);
      // A Ctrl-C the shell caught while the write waited (a full pipe, a
      // stopped terminal) means the user wants the line abandoned.
      if (n < 0 && errno == EINTR && !interrupt_pending ())
        continue;
      if (n <= 0)
        break;
      text += n;
      size -= (size_t)n;
    }
}

} // namespace

const char *
error_prefix ()
{
  return message_prefix.c_str ();
}

void
set_error_location (const std::string &file, unsigned line, int depth)
{
  location_file = file;
  location_depth = depth;
  message_prefix = file.empty () ? std::string (shell_prefix)
                                 : shell_prefix + file + ": line "
                                       + std::to_string (line) + ": ";
}

void
note_error_line (const shell &sh)
{
  if (!location_file.empty () && sh.run.source_depth == location_depth
      && sh.run.line > 0)
    set_error_location (location_file, (unsigned)sh.run.line, location_depth);
}

std::string
message_line (const std::string &text)
{
  return message_prefix + text + '\n';
}

void
report (const std::string &text)
{
  report_raw (message_line (text));
}

void
report_error (const std::string &what, int error)
{
  errno_kept kept;
  report (what + ": " + strerror (error));
}

void
report_error (const char *what)
{
  int error = errno;
  report_error (std::string (what), error);
}

void
report_raw (const std::string &text)
{
  write_whole (text.data (), text.size ());
}

void
report_message (const std::string &text)
{
  if (text.compare (0, shell_prefix_length, shell_prefix) == 0)
    report_raw (message_prefix + text.substr (shell_prefix_length));
  else
    report_raw (text);
}

void
report_async_safe (const char *a, const char *b, const char *c)
{
  char buf[async_safe_message_max];
  size_t n = 0;
  for (const char *part : { error_prefix (), a, b, c })
    for (const char *p = part; p != nullptr && *p != '\0' && n < sizeof buf - 1;
         p++)
      buf[n++] = *p;
  buf[n++] = '\n';
  write_whole (buf, n);
}

const char *
async_safe_reason (int error)
{
  const char *text = strerrordesc_np (error);
  return text != nullptr ? text : "Unknown error";
}

} // namespace tuk
