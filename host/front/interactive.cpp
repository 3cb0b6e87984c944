// The interactive loop, on the controlling terminal.
#include <signal.h>
#include <stdio.h>

#include <string>

#include "jobs/jobs.h"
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
expand_typed_history (line_editor *editor, std::string *line)
{
  if (line->find ('!') == std::string::npos && (*line)[0] != '^')
    return true;
  unsigned first = 1;
  std::vector<std::string> events = editor->entries (&first);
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
  editor->remember (*line);
  return false;
}

// The number the next line gets in the history, for the prompt's \!.
unsigned
next_history_number (const line_editor &editor)
{
  unsigned first = 1;
  size_t count = editor.entries (&first).size ();
  return first + (unsigned)count;
}

} // namespace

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
      sh->history_number = next_history_number (*editor);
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
      if (!line.empty () && !expand_typed_history (editor.get (), &line))
        continue;
      if (line != typed)
        parsed.clear (); // expanded: parsed afresh
      editor->remember (line);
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
