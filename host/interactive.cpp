// The interactive loop, on the controlling terminal.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <termios.h>

#include <string>

#include <tuk/tuk-sys-utils.h>

#include "line_editor.h"
#include "shell.h"
#include "signals.h"

namespace tuk
{

void
run_interactive (shell *sh)
{
  struct termios *initial = tuk_sys_tty_init ();
  // The shell's own descriptor on the terminal is not the programs' to keep.
  fcntl (tuk_sys_tty_getfd (), F_SETFD, FD_CLOEXEC);

  catch_interrupts ();
  std::unique_ptr<line_editor> editor = open_line_editor ();
  std::string line;
  while (!sh->run.exit_requested)
    {
      fflush (stdout);
      read_result r = editor->read ("tuk> ", &line);
      if (r == read_result::end)
        break;
      if (r == read_result::interrupted)
        {
          sh->run.status = 130;
          continue;
        }
      editor->remember (line);
      int signal_number = process_line (sh, line);
      // A Ctrl-C or Ctrl-\ that reached the shell while a program ran was
      // meant for the program; it must not drop the next line typed.
      interrupt_clear ();
      // The terminal echoed ^C on the program's line; the prompt starts a
      // line of its own.
      if (signal_number == SIGINT || signal_number == SIGQUIT)
        fputc ('\n', stderr);
      tuk_sys_tty_restore (initial);
    }
}

} // namespace tuk
