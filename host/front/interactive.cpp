// The interactive loop, on the controlling terminal.
#include <signal.h>
#include <stdio.h>

#include <string>

#include "jobs/jobs.h"
#include "front/line_editor.h"
#include "shell.h"
#include "jobs/signals.h"

namespace tuk
{

void
run_interactive (shell *sh)
{
  // Job control: the shell's own process group, the terminal, its modes.
  jobs_init (true);
  // Ctrl-C and Ctrl-\ reach the shell only while it has the terminal: at
  // the prompt and while it works on a line itself (a plug-in, a built-in's
  // redirection); a running job has the terminal and takes them.
  catch_interrupts ();
  std::unique_ptr<line_editor> editor = open_line_editor ();
  std::string line, more;
  bool ended = false;
  while (!sh->run.exit_requested && !ended)
    {
      jobs_notify ();
      fflush (stdout);
      read_result r = editor->read ("tuk> ", &line);
      // Ctrl-D is an exit too, and warns of stopped jobs as exit does.
      if (r == read_result::end)
        {
          jobs_new_line ();
          if (jobs_exit_allowed ())
            break;
          continue;
        }
      // An open quote or a trailing | asks for the rest on lines of their
      // own; Ctrl-C there drops all of it, end of input runs what there is
      // (the parser says what is missing).
      command_list parsed;
      while (r == read_result::line && line_needs_more (line, &parsed))
        {
          r = editor->read ("> ", &more);
          if (r == read_result::line)
            line += "\n" + more;
          else if (r == read_result::end)
            ended = true;
        }
      jobs_restore_modes ();
      if (r == read_result::interrupted)
        {
          sh->run.status = 130;
          continue;
        }
      editor->remember (line);
      jobs_new_line ();
      process_line (sh, line, &parsed);
      // Still noted after the line: the shell itself was interrupted and
      // gave up the rest of the line; the terminal echoed ^C or ^\ where
      // the prompt would go.
      if (interrupt_pending ())
        {
          fputc ('\n', stderr);
          interrupt_clear ();
        }
    }
  jobs_shell_exit ();
}

} // namespace tuk
