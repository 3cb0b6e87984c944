// The interactive loop, on the controlling terminal.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "jobs/jobs.h"
#include "front/history.h"
#include "front/history_expand.h"
#include "front/line_editor.h"
#include "front/prompt.h"
#include "shell.h"
#include "jobs/signals.h"

namespace tuk
{

namespace
{

// History expansion of a LINE typed in full: false when nothing of it is
// to run (an error, reported, or :p, which only shows it).  What was
// expanded is shown before it runs, as bash shows it.
bool
expand_typed_history (shell *sh, std::string *line)
{
  if (line->find ('!') == std::string::npos && (*line)[0] != '^')
    return true;
  const std::deque<history_entry> &entries = shell_history ().entries ();
  unsigned first = entries.empty () ? 1 : (unsigned)entries.front ().number;
  std::vector<std::string> events;
  for (const history_entry &e : entries)
    events.push_back (e.line);
  history_expansion h = expand_history (*line, events, first);
  if (!h.error.empty ())
    {
      fprintf (stderr, "tuk: %s\n", h.error.c_str ());
      return false;
    }
  if (!h.changed)
    return true;
  *line = h.line;
  fprintf (stderr, "%s\n", line->c_str ());
  if (!h.print_only)
    return true;
  shell_history ().add (sh, *line);
  return false;
}

// The number the next line gets in the history, for the prompt's \!.
unsigned
next_history_number ()
{
  const std::deque<history_entry> &entries = shell_history ().entries ();
  return entries.empty () ? 1 : (unsigned)entries.back ().number + 1;
}

} // namespace

void
run_interactive (shell *sh)
{
  // Job control: the shell's own process group, the terminal, its modes.
  jobs_init (isatty (0));
  // Ctrl-C and Ctrl-\ reach the shell only while it has the terminal: at
  // the prompt and while it works on a line itself (a plug-in, a built-in's
  // redirection); a running job has the terminal and takes them.
  catch_interrupts ();
  shell_history ().start (sh);
  std::unique_ptr<line_editor> editor = open_line_editor ();
  std::string line, more;
  bool ended = false;
  while (!sh->run.exit_requested && !ended)
    {
      jobs_notify ();
      fflush (stdout);
      sh->history_number = next_history_number ();
      std::string ps1 = prompt_text (sh, prompt_kind::primary);
      read_result r = editor->read (ps1.c_str (), &line);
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
          std::string ps2 = prompt_text (sh, prompt_kind::continuation);
          r = editor->read (ps2.c_str (), &more);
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
      std::string typed = line;
      if (!line.empty () && !expand_typed_history (sh, &line))
        continue;
      if (line != typed)
        parsed.clear (); // expanded: parsed afresh
      shell_history ().add (sh, line);
      jobs_new_line ();
      sh->command_number++;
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
