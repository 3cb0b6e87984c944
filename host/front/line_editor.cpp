// The plain reader: one byte at a time, the terminal's own line discipline
// doing what editing there is.  It serves when tuk was built without
// libedit, and on a terminal that says it can do no editing.
#include "front/line_editor.h"
#include "front/prompt.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "jobs/signals.h"
#include "report.h"

namespace tuk
{

namespace
{

class plain_reader : public line_editor
{
public:
  read_result
  read (const char *prompt, std::string *line) override
  {
    // Without an editor to tell, the markers of invisible bytes would
    // only show.
    for (const char *p = prompt; *p != '\0'; p++)
      if (*p != prompt_invisible)
        fputc (*p, stderr);
    line->clear ();
    bool have_line = false;
    for (;;)
      {
        if (interrupt_pending ())
          {
            interrupt_clear ();
            fputc ('\n', stderr);
            return read_result::interrupted;
          }
        char c;
        ssize_t n = ::read (0, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
          {
            if (errno == EAGAIN)
              {
                struct pollfd in = { 0, POLLIN, 0 };
                poll (&in, 1, -1);
              }
            continue;
          }
        if (n <= 0)
          {
            if (n < 0)
              report_error ("read");
            if (have_line)
              return read_result::line;
            fputc ('\n', stderr);
            return read_result::end;
          }
        if (c == '\n')
          return read_result::line;
        *line += c;
        have_line = true;
      }
  }
};

} // namespace

#ifdef TUK_HAVE_LIBEDIT
// line_editor_edit.cpp; null when libedit cannot set up the terminal.
std::unique_ptr<line_editor> open_edit_line_editor (const shell *sh);
#endif

std::unique_ptr<line_editor>
open_line_editor (const shell *sh)
{
#ifdef TUK_HAVE_LIBEDIT
  // Without TERM, or with TERM=dumb (an editor's shell buffer, a program
  // driving tuk through a pseudo-terminal), nothing on the other side
  // understands cursor movement: such a user wants lines as typed.  The
  // editor draws on standard error, which must then be the terminal too,
  // and reads the terminal: `tuk -i < file` gets the plain reader, which
  // shows its prompts as bash -i does.
  const char *term = getenv ("TERM");
  if (term && *term && strcmp (term, "dumb") != 0 && isatty (2) && isatty (0))
    if (std::unique_ptr<line_editor> editor = open_edit_line_editor (sh))
      return editor;
#else
  (void)sh; // only the editor completes from the shell
#endif
  return std::make_unique<plain_reader> ();
}

} // namespace tuk
