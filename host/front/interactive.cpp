// The interactive loop, on the controlling terminal.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "exec/execute.h"
#include "jobs/jobs.h"
#include "front/history.h"
#include "front/history_expand.h"
#include "front/line_editor.h"
#include "front/prompt.h"
#include "shell.h"
#include "jobs/signals.h"
#include "jobs/traps.h"
#include "report.h"

namespace tuk
{

namespace
{

// History expansion of a LINE typed in full: false when nothing of it is
// to run (an error, reported, or :p, which only shows it).  What was
// expanded is shown before it runs, as bash shows it.
// QUOTES carries what the lines before left open, from line to line of
// one command.
bool
expand_typed_history (shell *sh, std::string *line, history_quotes *quotes)
{
  const std::deque<history_entry> &entries = shell_history ().entries ();
  unsigned first = entries.empty () ? 1 : (unsigned)entries.front ().number;
  // Most lines refer to no history: their quotes are all there is to see.
  std::vector<std::string> events;
  if (line->find ('!') != std::string::npos || (*line)[0] == '^')
    for (const history_entry &e : entries)
      events.push_back (e.line);
  history_expansion h = expand_history (*line, events, first, quotes);
  if (!h.error.empty ())
    {
      report (h.error);
      return false;
    }
  if (!h.changed)
    return true;
  *line = h.line;
  report_raw (*line + "\n");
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

// The parser's lines from the line editor: the first of a command after
// the primary prompt, the others after PS2.  Each line goes through history
// expansion as it is read, as in bash.
class editor_reader : public line_reader
{
public:
  editor_reader (shell *sh, line_editor *editor) : sh_ (sh), editor_ (editor) {}
  bool next_line (std::string *text, bool continued) override
  {
    std::string line;
    std::string prompt = prompt_text (sh_, continued ? prompt_kind::continuation
                                                     : prompt_kind::primary);
    result_ = editor_->read (prompt.c_str (), &line);
    if (result_ != read_result::line)
      return false;
    lines_++;
    // An error or :p: nothing of the command runs, the parser reads on
    // to its end all the same.
    if (sh_->opts.histexpand && !line.empty ()
        && !expand_typed_history (sh_, &line, &quotes_))
      dropped_ = true;
    *text += line;
    *text += '\n';
    return true;
  }
  read_result result () const { return result_; }
  int lines () const { return lines_; }
  bool dropped () const { return dropped_; }

private:
  shell *sh_;
  line_editor *editor_;
  read_result result_ = read_result::line;
  int lines_ = 0;
  bool dropped_ = false;
  history_quotes quotes_;
};

const std::string *
alias_value (const std::string &name, void *data)
{
  const shell *sh = static_cast<const shell *> (data);
  auto it = sh->aliases.find (name);
  return it == sh->aliases.end () ? nullptr : &it->second;
}

} // namespace

void
run_interactive (shell *sh)
{
  // Ctrl-C and Ctrl-\ reach the shell only while it has the terminal: at
  // the prompt and while it works on a line itself (a plug-in, a built-in's
  // redirection); a running job has the terminal and takes them.
  catch_interrupts ();
  reinstall_traps (sh);
  shell_history ().start (sh);
  std::unique_ptr<line_editor> editor = open_line_editor (sh);
  command_list list;
  std::string error;
  while (!sh->run.exit_requested)
    {
      // A trapped Ctrl-C at the prompt runs its trap before the next one.
      run_pending_traps (sh);
      jobs_notify ();
      fflush (stdout);
      sh->history_number = next_history_number ();
      // A parser for each command: whatever a Ctrl-C or Ctrl-D left open
      // goes with it.
      editor_reader reader (sh, editor.get ());
      command_parser parser (&reader);
      if (sh->expand_aliases)
        parser.set_aliases (alias_value, sh);
      parse_status status = parser.next_command (&list, &error);
      // Ctrl-D at the prompt is an exit too, and warns of stopped jobs as
      // exit does.
      if (reader.result () == read_result::end && reader.lines () == 0)
        {
          jobs_new_line ();
          if (jobs_exit_allowed ())
            break;
          continue;
        }
      jobs_restore_modes ();
      // Ctrl-C while a command was still open drops all of it.
      if (reader.result () == read_result::interrupted)
        {
          sh->run.status = 130;
          continue;
        }
      if (reader.dropped ())
        continue;
      // A command of several lines is one entry.
      if (!parser.command_text ().empty ())
        shell_history ().add (sh, parser.command_text ());
      jobs_new_line ();
      sh->command_number++;
      if (status != parse_status::ok)
        {
          report_syntax_error (sh, parser, error);
          continue;
        }
      execute_list (sh, list);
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
