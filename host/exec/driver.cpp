// Pipelines of simple commands: each expanded, handed to the plug-ins and
// then previewed or run, one after the other, so that each sees what the
// ones before it did (`cd d && echo *` expands in d).
#include "exec/driver.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "builtins/core_builtins.h"
#include "expand/expand.h"
#include "front/prompt.h"
#include "exec/pipeline.h"
#include "jobs/signals.h"
#include "jobs/traps.h"
#include "report.h"
#include "shell.h"

namespace tuk
{

namespace
{

bool
writes_file (redirection_op op)
{
  return op == redirection_op::output || op == redirection_op::append
         || op == redirection_op::clobber;
}

// Index of the last redirection of C that makes descriptor FD read (or
// write) a file, or -1.
int
last_file_redirection (const command &c, int fd, bool input)
{
  int last = -1;
  for (size_t i = 0; i < c.redirections.size (); i++)
    {
      const redirection &r = c.redirections[i];
      bool reads = r.op == redirection_op::input;
      if (r.fd == fd && (input ? reads : writes_file (r.op)))
        last = (int)i;
    }
  return last;
}

// A file that holds TEXT, read from its start, already gone from the
// directory: a here-document of any size, which nobody else can open and
// which needs no process to feed it.
int
here_document_file (const std::string &text)
{
  const char *dir = getenv ("TMPDIR");
  if (dir == nullptr || *dir == '\0')
    dir = "/tmp";
  int fd = open (dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0)
    {
      std::string path = std::string (dir) + "/tuk-here-XXXXXX";
      fd = mkostemp (&path[0], O_CLOEXEC);
      if (fd < 0)
        return -1;
      unlink (path.c_str ());
    }
  if (!write_all (fd, text.data (), text.size ()) || lseek (fd, 0, SEEK_SET) != 0)
    {
      int error = errno;
      close (fd);
      errno = error;
      return -1;
    }
  return fd;
}

} // namespace

void
literal_patterns (field *f)
{
  for (size_t k = 0; k < f->chars.size (); k++)
    if (f->chars[k] != '\0' && strchr ("*?[\\", f->chars[k]) != nullptr)
      f->literal.set (k, true);
}

bool
plan_redirection (const shell &sh, const redirection &r, planned_redirection *pr)
{
  pr->fd = r.fd;
  pr->op = r.op;
  pr->from_fd = r.from_fd;
  pr->noclobber = sh.opts.noclobber;
  switch (r.op)
    {
    case redirection_op::close:
      return true;
    case redirection_op::dup:
      {
        if (r.from_fd >= 0)
          return true;
        // N>&WORD: a descriptor or '-' once expanded; >&FILE alone is
        // &>FILE, as in bash.
        std::string what = expand_single (sh, r.target).chars;
        if (what.size () == 1 && what[0] >= '0' && what[0] <= '9')
          {
            pr->from_fd = what[0] - '0';
            return true;
          }
        if (what == "-")
          {
            pr->op = redirection_op::close;
            return true;
          }
        if (!r.input_dup && r.fd == 1 && !what.empty ())
          {
            pr->op = redirection_op::output_both;
            pr->name = what;
            return true;
          }
        report (what + ": ambiguous redirect");
        return false;
      }
    case redirection_op::here_doc:
    case redirection_op::here_string:
      {
        std::string text;
        const std::string *body = &text;
        if (r.op == redirection_op::here_string)
          text = expand_single (sh, r.target).chars + "\n";
        else if (r.here_body != nullptr)
          {
            // A body that is one piece of text (quoted, or with nothing
            // in it to expand) is written as it stands: no copy of a
            // large body through the expansion.
            const word &w = *r.here_body;
            if (w.size () == 1 && w[0].kind == word_piece::literal)
              body = &w[0].text;
            else
              text = expand_single (sh, w).chars;
          }
        int fd = here_document_file (*body);
        if (fd < 0)
          {
            report_error ("cannot make a file for a here-document");
            return false;
          }
        pr->source = owned_fd (fd);
        return true;
      }
    default:
      pr->name = with_home (expand_single (sh, r.target));
      return true;
    }
}

bool
plan_redirections (const shell &sh, const tree_vector<redirection> &rs,
                   std::vector<planned_redirection> *out)
{
  forget_expansion_failure ();
  for (const redirection &r : rs)
    {
      planned_redirection pr;
      if (!plan_redirection (sh, r, &pr) || expansion_failed ())
        {
          forget_expansion_failure ();
          return false;
        }
      out->push_back (std::move (pr));
    }
  return true;
}

namespace
{

// What a pipeline's plan is made in: its planned commands (the first
// USED of them this pipeline's; the others kept, empty, with their memory),
// and the fields of one command's words at a time.
struct plan_room
{
  std::vector<planned_command> commands;
  size_t used = 0;
  std::vector<field> fields;
};

// The rooms of the pipelines being planned or run, the innermost last (a
// pipeline run while another is, by a function that a built-in calls,
// takes the next one), kept with their memory when their pipelines end so
// that the next plan need not come from the heap.  Each a block of its
// own, so that a room stays where it is while deeper ones come and go.
std::vector<std::unique_ptr<plan_room> > rooms;
size_t rooms_in_use = 0;
// Rooms kept past this depth (of a deep recursion) go when released.
const size_t max_kept_rooms = 8;

class room_for_a_plan
{
public:
  room_for_a_plan ()
  {
    if (rooms_in_use == rooms.size ())
      rooms.push_back (std::make_unique<plan_room> ());
    room_ = rooms[rooms_in_use++].get ();
  }
  ~room_for_a_plan ()
  {
    // The commands are emptied now, as a plan of the pipeline's own would
    // go: their here-documents' files close.
    for (size_t i = 0; i < room_->used; i++)
      room_->commands[i].clear ();
    room_->used = 0;
    room_->fields.clear ();
    rooms_in_use--;
    // Rooms are released innermost first, so past the kept ones this
    // room is the last.
    if (rooms.size () > max_kept_rooms)
      rooms.pop_back ();
  }
  room_for_a_plan (const room_for_a_plan &) = delete;
  room_for_a_plan &operator= (const room_for_a_plan &) = delete;
  plan_room *get () { return room_; }

private:
  plan_room *room_;
};

bool
plan_pipeline (const shell &sh, const pipeline &p, plan_room *room)
{
  std::vector<planned_command> *planned = &room->commands;
  if (planned->size () < p.commands.size ())
    planned->resize (p.commands.size ());
  room->used = p.commands.size ();
  forget_expansion_failure ();
  for (size_t ci = 0; ci < p.commands.size (); ci++)
    {
      const command &c = p.commands[ci];
      planned_command &pc = (*planned)[ci];
      take_substitution_status ();
      {
        earlier_assignments in_view (pc.plan.assignments);
        for (const assignment &a : c.assignments)
          pc.plan.assignments.emplace_back (
              a.name, expand_assignment_value (sh, a.value));
      }
      // Most words give one field each: room for them up front spares the
      // vectors' regrowth, which moved every field and word already made.
      std::vector<field> &fields = room->fields;
      fields.clear ();
      if (fields.capacity () < c.words.size ())
        fields.reserve (c.words.size ());
      if (c.words.size () > 1 && is_declaration_utility (c.words[0]))
        {
          expand_fields (sh, c.words[0], &fields);
          for (size_t wi = 1; wi < c.words.size (); wi++)
            expand_declaration_argument (sh, c.words[wi], &fields);
        }
      else
        for (const word &w : c.words)
          expand_fields (sh, w, &fields);
      if (expansion_failed ())
        return false;
      if (fields.empty ())
        {
          pc.plan.has_words = false;
          pc.start_words (1);
          pc.add_word (std::string ());
          // x=$(cmd) alone has the status of cmd.
          int status = take_substitution_status ();
          pc.plan.status = status < 0 ? 0 : status;
        }
      else
        {
          pc.start_words (fields.size ());
          // The plug-ins never expand the command name: it is final here.
          // Only a leading ~ may change it.
          if (fields[0].chars.empty () || fields[0].chars[0] != '~')
            pc.add_word (fields[0].chars);
          else
            pc.add_word (with_shell_home (sh, fields[0]));
          for (size_t i = 1; i < fields.size (); i++)
            {
              // set -f: no character is a pattern's, but ~ still expands.
              if (sh.opts.noglob)
                literal_patterns (&fields[i]);
              pc.add_word (for_plugins (fields[i]));
            }
        }
      if (c.redirections.empty ())
        continue;
      // The records carry the pipeline's input and output; the plug-ins
      // rewrite those names and the shell expands the others the same way.
      int record_input = ci == 0 ? last_file_redirection (c, 0, true) : -1;
      int record_output
          = ci + 1 == p.commands.size () ? last_file_redirection (c, 1, false) : -1;
      for (size_t i = 0; i < c.redirections.size (); i++)
        {
          const redirection &r = c.redirections[i];
          planned_redirection pr;
          if ((int)i == record_input || (int)i == record_output)
            {
              pr.fd = r.fd;
              pr.op = r.op;
              pr.noclobber = sh.opts.noclobber;
              field f = expand_single (sh, r.target);
              // A quoted ~ must not reach the plug-ins, which would take
              // it for the home directory.
              if (!starts_with_literal_tilde (f))
                {
                  pr.through_record = true;
                  (r.fd == 0 ? pc.input_name : pc.output_name) = f.chars;
                }
              else
                pr.name = with_home (f);
            }
          else if (!plan_redirection (sh, r, &pr))
            return false;
          if (expansion_failed ())
            return false;
          pc.plan.redirections.push_back (std::move (pr));
        }
    }
  return true;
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

// set -x: each command as the plug-ins left it, after PS4, on standard
// error, before it runs.
void
trace (shell *sh, pipeline_record *record)
{
  std::string text;
  std::string ps4 = prompt_text (sh, prompt_kind::trace);
  for (command_record *c : commands_of (record))
    {
      const command_plan *plan = static_cast<const command_plan *> (c->host_data);
      std::string line;
      for (const auto &a : plan->assignments)
        line += (line.empty () ? "" : " ") + a.first + "="
                + (a.second.empty () ? "" : quoted_for_trace (a.second.c_str ()));
      if (plan->has_words)
        for (char **w = c->arguments; *w != nullptr; w++)
          line += (line.empty () ? "" : " ") + quoted_for_trace (*w);
      text += ps4 + line + "\n";
    }
  write_all (2, text.data (), text.size ());
}

} // namespace

void
run_plugins (shell *sh, pipeline_record *record)
{
  for (const plugin &plug : sh->plugins)
    {
      if (plug.module->pipeline_hook != nullptr)
        plug.module->pipeline_hook (record);
      // Only when a hook printed: an idle flush still takes the stream's
      // lock, a write that costs a copied page in a freshly forked child.
      if (__fpending (stdout) > 0)
        fflush (stdout);
      if (interrupt_pending ())
        break;
    }
}

int
run_simple_pipeline (shell *sh, const pipeline &p, connector how,
                     bool background)
{
  sh->run.line = p.line;
  note_error_line (*sh);
  room_for_a_plan room;
  plan_room *plan = room.get ();
  if (!plan_pipeline (*sh, p, plan))
    {
      // A failed expansion gave the status already.
      if (!expansion_failed ())
        sh->run.status = 1;
      forget_expansion_failure ();
      return 0;
    }
  built_pipeline built (plan->commands.data (), plan->used);
  pipeline_record *record = built.get ();
  run_plugins (sh, record);
  // A Ctrl-C while a plug-in or the shell worked drops the rest of the
  // line: nothing of it runs.
  if (interrupt_pending ())
    {
      sh->run.status = 128 + pending_interrupt ();
      return pending_interrupt ();
    }
  int signal_number = 0;
  if (sh->opts.xtrace && !sh->preview)
    trace (sh, record);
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
  return signal_number;
}

bool
expand_for_words (shell *sh, const std::string &name,
                  const word_list &words, std::vector<std::string> *out)
{
  // The plug-ins see the words as a command whose name is `for`, which
  // they never expand.
  std::vector<planned_command> planned (1);
  planned_command &pc = planned[0];
  std::vector<field> fields;
  forget_expansion_failure ();
  for (const word &w : words)
    expand_fields (*sh, w, &fields);
  if (expansion_failed ())
    {
      forget_expansion_failure ();
      return false;
    }
  pc.start_words (fields.size () + 1);
  pc.add_word ("for");
  for (field &f : fields)
    {
      if (sh->opts.noglob)
        literal_patterns (&f);
      pc.add_word (for_plugins (f));
    }
  {
    built_pipeline built (planned.data (), planned.size ());
    pipeline_record *record = built.get ();
    run_plugins (sh, record);
    if (interrupt_pending ())
      return false;
    std::vector<command_record *> commands = commands_of (record);
    if (sh->preview)
      {
        std::string text = describe_command (commands[0]) + "\n";
        write_all (1, text.data (), text.size ());
      }
    for (char **a = commands[0]->arguments + 1; *a != nullptr; a++)
      out->push_back (*a);
  }
  if (sh->opts.xtrace && !sh->preview)
    {
      std::string text = prompt_text (sh, prompt_kind::trace) + "for " + name + " in";
      for (const std::string &v : *out)
        text += " " + quoted_for_trace (v.c_str ());
      text += "\n";
      write_all (2, text.data (), text.size ());
    }
  return true;
}

owned_fd &
owned_fd::operator= (owned_fd &&other) noexcept
{
  if (this != &other)
    {
      if (fd_ >= 0)
        close (fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
  return *this;
}

owned_fd::~owned_fd ()
{
  if (fd_ >= 0)
    close (fd_);
}

} // namespace tuk
