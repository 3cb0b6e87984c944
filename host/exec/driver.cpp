// The per-line driver: a list parsed, each pipeline expanded, handed to the
// plug-ins and then previewed or run, one after the other, so that each
// sees what the ones before it did (`cd d && echo *` expands in d).
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "builtins/core_builtins.h"
#include "expand/expand.h"
#include "read/parse.h"
#include "exec/pipeline.h"
#include "shell.h"
#include "jobs/signals.h"
#include "jobs/traps.h"

namespace tuk
{

namespace
{

// Index of the last redirection of C that makes descriptor FD read (or
// write) a file, or -1.
int
last_file_redirection (const simple_command &c, int fd, bool input)
{
  int last = -1;
  for (size_t i = 0; i < c.redirections.size (); i++)
    {
      const redirection &r = c.redirections[i];
      bool reads = r.op == redirection_op::input;
      bool writes = r.op == redirection_op::output || r.op == redirection_op::append;
      if (r.fd == fd && (input ? reads : writes))
        last = (int)i;
    }
  return last;
}

std::vector<planned_command>
plan_pipeline (const shell &sh, const pipeline &p)
{
  std::vector<planned_command> planned (p.commands.size ());
  for (size_t ci = 0; ci < p.commands.size (); ci++)
    {
      const simple_command &c = p.commands[ci];
      planned_command &pc = planned[ci];
      for (const assignment &a : c.assignments)
        pc.plan.assignments.emplace_back (a.name,
                                          expand_assignment_value (sh, a.value));
      std::vector<field> fields;
      for (const word &w : c.words)
        expand_fields (sh, w, &fields);
      if (fields.empty ())
        {
          pc.plan.has_words = false;
          pc.words.push_back (std::string ());
        }
      else
        {
          // The plug-ins never expand the command name: it is final here.
          pc.words.push_back (with_shell_home (sh, fields[0]));
          for (size_t i = 1; i < fields.size (); i++)
            {
              // set -f: no character is a pattern's, but ~ still expands.
              if (sh.opts.noglob)
                for (size_t k = 0; k < fields[i].chars.size (); k++)
                  if (fields[i].chars[k] != '\0'
                      && strchr ("*?[\\", fields[i].chars[k]) != nullptr)
                    fields[i].literal[k] = '1';
              pc.words.push_back (for_plugins (fields[i]));
            }
        }
      // The records carry the pipeline's input and output; the plug-ins
      // rewrite those names and the shell expands the others the same way.
      int record_input = ci == 0 ? last_file_redirection (c, 0, true) : -1;
      int record_output
          = ci + 1 == p.commands.size () ? last_file_redirection (c, 1, false) : -1;
      for (size_t i = 0; i < c.redirections.size (); i++)
        {
          const redirection &r = c.redirections[i];
          planned_redirection pr{ r.fd, r.op, r.from_fd, std::string (), false };
          if (r.op != redirection_op::dup)
            {
              field f = expand_single (sh, r.target);
              // A quoted ~ must not reach the plug-ins, which would take
              // it for the home directory.
              bool through = ((int)i == record_input || (int)i == record_output)
                             && !starts_with_literal_tilde (f);
              if (through)
                {
                  pr.through_record = true;
                  (r.fd == 0 ? pc.input_name : pc.output_name) = f.chars;
                }
              else
                pr.name = with_home (f);
            }
          pc.plan.redirections.push_back (std::move (pr));
        }
    }
  return planned;
}

// -n: the pipeline as the plug-ins left it, one line per command.
bool
preview (pipeline_record *record, connector how, bool background)
{
  std::string text;
  std::vector<command_record *> commands = commands_of (record);
  for (size_t i = 0; i < commands.size (); i++)
    {
      if (i == 0 && how == connector::and_then)
        text += "&& ";
      else if (i == 0 && how == connector::or_else)
        text += "|| ";
      text += describe_command (commands[i]);
      if (background && i + 1 == commands.size ())
        text += " &";
      text += '\n';
    }
  return write_all (1, text.data (), text.size ());
}

int
run_one (shell *sh, const pipeline &p, connector how, bool background)
{
  std::vector<planned_command> planned = plan_pipeline (*sh, p);
  pipeline_record *record = build_pipeline (&planned);
  for (const plugin &plug : sh->plugins)
    {
      if (plug.module->pipeline_hook != nullptr)
        plug.module->pipeline_hook (record);
      fflush (stdout);
      if (interrupt_pending ())
        break;
    }
  // A Ctrl-C while a plug-in or the shell worked drops the rest of the
  // line: nothing of it runs.
  if (interrupt_pending ())
    {
      free_pipeline (record);
      sh->run.status = 128 + pending_interrupt ();
      return pending_interrupt ();
    }
  int signal_number = 0;
  if (sh->preview)
    {
      if (!preview (record, how, background))
        {
          report_error ("write error");
          sh->run.status = 1;
          sh->run.exit_requested = true;
        }
      else
        sh->run.status = 0;
    }
  else
    signal_number = run_pipeline (sh, record, p.text, background);
  free_pipeline (record);
  return signal_number;
}

int
run_list (shell *sh, const command_list &list)
{
  int signal_number = 0;
  for (const and_or &item : list)
    for (size_t i = 0; i < item.pipelines.size (); i++)
      {
        connector how = item.connectors[i];
        if (!sh->preview
            && ((how == connector::and_then && sh->run.status != 0)
                || (how == connector::or_else && sh->run.status == 0)))
          continue;
        signal_number = run_one (sh, item.pipelines[i], how, item.background);
        // Signals that arrived while the pipeline ran have their traps run
        // now, between commands.
        run_pending_traps (sh);
        if (sh->run.exit_requested || interrupt_pending ())
          return signal_number;
      }
  return signal_number;
}

} // namespace

bool
line_needs_more (const std::string &text, command_list *parsed)
{
  command_list list;
  std::string error;
  // Text that parses without the end of input behind it parses the same
  // with it: only a backslash that ends the text reads differently, and
  // that asks for more.
  parse_status status = parse_text (text, false, &list, &error);
  if (parsed != nullptr)
    {
      parsed->clear ();
      if (status == parse_status::ok)
        parsed->swap (list);
    }
  return status == parse_status::incomplete;
}

int
process_line (shell *sh, const std::string &line, const command_list *parsed)
{
  if (parsed != nullptr && !parsed->empty ())
    return run_list (sh, *parsed);
  command_list list;
  std::string error;
  if (parse_text (line, true, &list, &error) != parse_status::ok)
    {
      std::string text = error_prefix () + ("syntax error: " + error) + "\n";
      write_all (2, text.data (), text.size ());
      sh->run.status = 2;
      if (!sh->interactive)
        sh->run.exit_requested = true;
      return 0;
    }
  return run_list (sh, list);
}

} // namespace tuk
