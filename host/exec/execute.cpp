#include "exec/execute.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "builtins/core_builtins.h"
#include "exec/driver.h"
#include "exec/pipeline.h"
#include "expand/expand.h"
#include "expand/pattern.h"
#include "jobs/jobs.h"
#include "jobs/signals.h"
#include "jobs/traps.h"
#include "read/input.h"
#include "report.h"
#include "shell.h"
#include "stack_guard.h"

namespace tuk
{

namespace
{

// Whether a foreground job's death by SIG means the user wants out of
// what the shell is doing (the loop, the list), as the shell's own Ctrl-C
// would.
bool
interrupted (int sig)
{
  return sig == SIGINT || sig == SIGQUIT || interrupt_pending ();
}

bool
all_simple (const pipeline &p)
{
  for (const command &c : p.commands)
    if (c.kind != command::simple)
      return false;
  return true;
}

int run_command (shell *sh, const command &c);
int run_compound (shell *sh, const command &c);
int preview_list (shell *sh, const command_list &list);

// A loop's round is over: whether the loop stops, taking its share of a
// break or continue under way.
bool
loop_should_stop (shell *sh)
{
  execution_state &r = sh->run;
  if (r.exit_requested || r.returning)
    return true;
  if (r.breaks > 0)
    {
      r.breaks--;
      return true;
    }
  if (r.continues > 0)
    {
      r.continues--;
      return r.continues > 0;
    }
  return false;
}

// ---- Processes of their own ----------------------------------------------------

// What every child of the shell that goes on running shell code does
// first: its job, its signals, its pipes.
void
child_start (shell *sh, const job_placement &where, bool background,
             int read_fd, int write_fd, bool errors_too)
{
  job_child_enter (&where);
  child_reset_signals ();
  if (background && !where.control)
    {
      // Without job control a background job must not see the terminal's
      // Ctrl-C, nor read the shell's input.
      set_signal_disposition (SIGINT, SIG_IGN);
      set_signal_disposition (SIGQUIT, SIG_IGN);
      if (read_fd < 0)
        {
          int null = open ("/dev/null", O_RDONLY);
          if (null >= 0 && null != 0)
            {
              dup2 (null, 0);
              close (null);
            }
        }
    }
  if (read_fd >= 0)
    {
      dup2 (read_fd, 0);
      close (read_fd);
    }
  if (write_fd >= 0)
    {
      dup2 (write_fd, 1);
      if (errors_too)
        dup2 (write_fd, 2);
      close (write_fd);
    }
  enter_subshell (sh);
}

// Runs P's commands each in a process of its own, joined by pipes, as one
// job.  Sets the status; returns the signal that ended the last command.
int
run_forked_pipeline (shell *sh, const pipeline &p, bool background)
{
  return launch_stages (
      sh, p.text, background, p.commands.size (),
      [&] (size_t i, const job_placement &where, const stage_pipes &pipes) {
        pid_t pid = fork ();
        if (pid != 0)
          return pid;
        if (pipes.next_read_fd >= 0)
          close (pipes.next_read_fd);
        bool errors_too = i < p.with_errors.size () && p.with_errors[i];
        child_start (sh, where, background, pipes.read_fd, pipes.write_fd,
                     errors_too);
        const command &c = p.commands[i];
        int status;
        if (c.kind == command::subshell)
          {
            // Its own process already: the list runs here.
            std::vector<planned_redirection> planned;
            saved_descriptors saved;
            if (!plan_redirections (*sh, c.redirections, &planned)
                || !redirect_in_shell (planned, nullptr, &saved))
              leave_subshell (sh, 1);
            saved.keep ();
            execute_list (sh, c.body->body);
            status = sh->run.status;
          }
        else
          status = run_command (sh, c);
        leave_subshell (sh, status);
      });
}

// An and-or list with `&` that is more than one pipeline of simple
// commands: a child runs all of it.
void
run_background_list (shell *sh, const and_or &item)
{
  input_before_programs ();
  fflush (nullptr);
  std::string text;
  for (size_t i = 0; i < item.pipelines.size (); i++)
    {
      if (i > 0)
        text += item.connectors[i] == connector::and_then ? " && " : " || ";
      text += item.pipelines[i].text;
    }
  int job = job_begin (text, true);
  job_placement where = job_placement_for (job);
  pid_t pid = fork ();
  if (pid == 0)
    {
      child_start (sh, where, true, -1, -1, false);
      and_or alone = item;
      alone.background = false;
      command_list list;
      list.push_back (std::move (alone));
      execute_list (sh, list);
      leave_subshell (sh, sh->run.status);
    }
  if (pid < 0)
    report_error ("fork");
  job_add_process (job, pid);
  job_launched (job);
  sh->run.status = pid < 0 ? 1 : 0;
}

// ---- Pipelines and lists ----------------------------------------------------------

// `time`: the wall clock and the processor time of the shell and its
// children, before and after.
struct time_mark
{
  struct timespec wall;
  struct rusage self, children;
};

time_mark
time_now ()
{
  time_mark m;
  clock_gettime (CLOCK_MONOTONIC, &m.wall);
  getrusage (RUSAGE_SELF, &m.self);
  getrusage (RUSAGE_CHILDREN, &m.children);
  return m;
}

double
seconds_of (const struct timeval &t)
{
  return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

// One line of bash's report: NAME, a tab, minutes and seconds.
std::string
time_line (const char *name, double seconds)
{
  if (seconds < 0)
    seconds = 0;
  long minutes = (long)(seconds / 60);
  char text[64];
  snprintf (text, sizeof text, "%s\t%ldm%.3fs\n", name, minutes,
            seconds - (double)minutes * 60);
  return text;
}

void
report_time (const time_mark &before)
{
  time_mark after = time_now ();
  double real = (double)(after.wall.tv_sec - before.wall.tv_sec)
                + (double)(after.wall.tv_nsec - before.wall.tv_nsec) / 1e9;
  double user = seconds_of (after.self.ru_utime) - seconds_of (before.self.ru_utime)
                + seconds_of (after.children.ru_utime)
                - seconds_of (before.children.ru_utime);
  double sys = seconds_of (after.self.ru_stime) - seconds_of (before.self.ru_stime)
               + seconds_of (after.children.ru_stime)
               - seconds_of (before.children.ru_stime);
  std::string text = "\n" + time_line ("real", real) + time_line ("user", user)
                     + time_line ("sys", sys);
  write_all (2, text.data (), text.size ());
}

int
run_pipeline_node (shell *sh, const pipeline &p, connector how, bool background)
{
  time_mark started;
  if (p.timed)
    started = time_now ();
  if (p.negated)
    sh->run.errexit_ignored++;
  int signal_number = 0;
  if (all_simple (p))
    signal_number = run_simple_pipeline (sh, p, how, background);
  else if (p.commands.size () == 1 && !background
           && p.commands[0].kind != command::subshell)
    sh->run.status = run_compound (sh, p.commands[0]);
  else
    signal_number = run_forked_pipeline (sh, p, background);
  if (p.negated)
    {
      sh->run.errexit_ignored--;
      // A break, continue, return or exit inside it leaves with its own
      // status: the ! no longer has a pipeline's status to turn.
      if (!leaving (sh->run))
        sh->run.status = sh->run.status == 0 ? 1 : 0;
    }
  if (p.timed && !background)
    report_time (started);
  return signal_number;
}

// Whether a failure of P ends the shell under set -e: not where POSIX
// ignores it, and not for a compound command other than a subshell,
// whose own commands answered for themselves.
bool
errexit_applies (const shell *sh, const pipeline &p)
{
  if (!sh->opts.errexit || sh->run.errexit_ignored > 0 || p.negated
      || sh->run.status == 0 || sh->preview || leaving (sh->run))
    return false;
  if (p.commands.size () == 1)
    {
      command::kind_t k = p.commands[0].kind;
      return k == command::simple || k == command::subshell;
    }
  return true;
}

int
run_and_or (shell *sh, const and_or &item)
{
  int signal_number = 0;
  size_t n = item.pipelines.size ();
  for (size_t i = 0; i < n; i++)
    {
      connector how = item.connectors[i];
      if ((how == connector::and_then && sh->run.status != 0)
          || (how == connector::or_else && sh->run.status == 0))
        continue;
      // set -n: from here on commands are read, never run.
      if (sh->opts.noexec && !sh->interactive)
        break;
      bool last = i + 1 == n;
      if (!last)
        sh->run.errexit_ignored++;
      signal_number = run_pipeline_node (sh, item.pipelines[i], how, false);
      if (!last)
        sh->run.errexit_ignored--;
      // Signals that arrived while the pipeline ran have their traps run
      // now, between commands.
      note_foreground_signal (sh, signal_number);
      run_pending_traps (sh);
      if (last && errexit_applies (sh, item.pipelines[i]))
        sh->run.exit_requested = true;
      if (leaving (sh->run) || interrupted (signal_number))
        break;
    }
  return signal_number;
}

// ---- Compound commands ------------------------------------------------------------

int
run_if (shell *sh, const compound &b)
{
  for (const if_branch &br : b.branches)
    {
      if (!br.condition.empty ())
        {
          sh->run.errexit_ignored++;
          int sig = execute_list (sh, br.condition);
          sh->run.errexit_ignored--;
          if (leaving (sh->run) || interrupted (sig))
            return sh->run.status;
          if (sh->run.status != 0)
            continue;
        }
      execute_list (sh, br.body);
      return sh->run.status;
    }
  return 0;
}

// Runs a loop's BODY once, its status into *LAST: whether the loop stops
// (an interrupt, or a job that one ended; break, continue past it, return
// or exit under way).
bool
loop_round (shell *sh, const command_list &body, int *last)
{
  int sig = execute_list (sh, body);
  *last = sh->run.status;
  return interrupted (sig) || loop_should_stop (sh);
}

int
run_while (shell *sh, const compound &b, bool until)
{
  int last = 0;
  sh->run.loop_depth++;
  for (;;)
    {
      sh->run.errexit_ignored++;
      int sig = execute_list (sh, b.condition);
      sh->run.errexit_ignored--;
      if (interrupted (sig))
        {
          last = sh->run.status;
          break;
        }
      if (leaving (sh->run))
        {
          if (loop_should_stop (sh))
            break;
          continue;
        }
      if ((sh->run.status == 0) == until)
        break;
      if (loop_round (sh, b.body, &last))
        break;
    }
  sh->run.loop_depth--;
  return last;
}

int
run_for (shell *sh, const compound &b)
{
  std::vector<std::string> values;
  if (!b.has_in)
    values = sh->positional;
  else if (!expand_for_words (sh, b.name, b.words, &values))
    // Interrupted, or an expansion failed and said so.
    return interrupt_pending () ? 128 + pending_interrupt ()
                                : sh->run.status;
  int last = 0;
  sh->run.loop_depth++;
  for (const std::string &v : values)
    {
      if (!sh->vars.set (b.name, v))
        {
          report (readonly_message (b.name));
          last = 1;
          break;
        }
      if (loop_round (sh, b.body, &last))
        break;
    }
  sh->run.loop_depth--;
  return last;
}

int
run_case (shell *sh, const compound &b)
{
  forget_expansion_failure ();
  // A ~ in the word or a pattern is the shell's HOME, as in a command's
  // words, not the password database's home of redirection names.
  std::string subject = with_shell_home (*sh, expand_single (*sh, b.subject));
  if (expansion_failed ())
    {
      forget_expansion_failure ();
      return sh->run.status;
    }
  // The case's status is its last body's, 0 for none or an empty one; a
  // body itself starts with the $? from before the case (or from a
  // substitution in the subject or a pattern), as exit with no number
  // shows.
  int status = 0;
  bool running = false; // a ;& carried on into this item
  for (const case_item &item : b.items)
    {
      bool matched = running;
      for (size_t i = 0; i < item.patterns.size () && !matched; i++)
        {
          std::string pattern = fnmatch_pattern (
              with_shell_home_field (*sh, expand_single (*sh, item.patterns[i])));
          matched = pattern_matches (pattern, subject);
        }
      if (!matched)
        continue;
      execute_list (sh, item.body);
      if (leaving (sh->run))
        return sh->run.status;
      status = item.body.empty () ? 0 : sh->run.status;
      if (item.end == case_end::stop)
        break;
      running = item.end == case_end::fall_into;
    }
  return status;
}

int
define_function (shell *sh, const compound &b)
{
  auto f = std::make_shared<function_definition> ();
  f->name = b.name;
  f->body = b.function_body;
  sh->functions[b.name] = std::move (f);
  return 0;
}

// C, a compound command, in the shell, with its redirections for as long
// as it runs.
int
run_compound (shell *sh, const command &c)
{
  if (stack_exhausted ())
    {
      report ("commands nested too deeply");
      return 2;
    }
  std::vector<planned_redirection> planned;
  saved_descriptors saved;
  if (!c.redirections.empty ())
    if (!plan_redirections (*sh, c.redirections, &planned)
        || !redirect_in_shell (planned, nullptr, &saved))
      return 1;
  const compound &b = *c.body;
  switch (c.kind)
    {
    case command::brace_group:
      execute_list (sh, b.body);
      return sh->run.status;
    case command::if_clause:
      return run_if (sh, b);
    case command::while_loop:
      return run_while (sh, b, false);
    case command::until_loop:
      return run_while (sh, b, true);
    case command::for_loop:
      return run_for (sh, b);
    case command::case_clause:
      return run_case (sh, b);
    case command::function_definition:
      return define_function (sh, b);
    case command::subshell:
      {
        pipeline p;
        p.commands.push_back (c);
        run_forked_pipeline (sh, p, false);
        return sh->run.status;
      }
    case command::simple:
      break;
    }
  return 0;
}

// Any command, in the shell (a pipeline's stage runs this in its child).
int
run_command (shell *sh, const command &c)
{
  if (c.kind != command::simple)
    return run_compound (sh, c);
  pipeline p;
  p.commands.push_back (c);
  p.line = c.line;
  run_simple_pipeline (sh, p, connector::none, false);
  return sh->run.status;
}

// ---- tuk -n --------------------------------------------------------------------------

// Every simple command once, as the plug-ins make it, whatever would run
// or not: both branches, one round of each loop, every case.
void
preview_command (shell *sh, const command &c)
{
  if (c.kind == command::simple)
    {
      pipeline p;
      p.commands.push_back (c);
      p.line = c.line;
      run_simple_pipeline (sh, p, connector::none, false);
      return;
    }
  const compound &b = *c.body;
  switch (c.kind)
    {
    case command::brace_group:
    case command::subshell:
      preview_list (sh, b.body);
      break;
    case command::if_clause:
      for (const if_branch &br : b.branches)
        {
          preview_list (sh, br.condition);
          preview_list (sh, br.body);
        }
      break;
    case command::while_loop:
    case command::until_loop:
      preview_list (sh, b.condition);
      preview_list (sh, b.body);
      break;
    case command::for_loop:
      {
        std::vector<std::string> values;
        if (b.has_in)
          expand_for_words (sh, b.name, b.words, &values);
        preview_list (sh, b.body);
        break;
      }
    case command::case_clause:
      for (const case_item &item : b.items)
        preview_list (sh, item.body);
      break;
    case command::function_definition:
      define_function (sh, b);
      break;
    case command::simple:
      break;
    }
}

int
preview_list (shell *sh, const command_list &list)
{
  for (const and_or &item : list)
    for (size_t i = 0; i < item.pipelines.size (); i++)
      {
        const pipeline &p = item.pipelines[i];
        if (all_simple (p))
          run_simple_pipeline (sh, p, item.connectors[i], item.background);
        else
          for (const command &c : p.commands)
            preview_command (sh, c);
        if (sh->run.exit_requested || interrupt_pending ())
          return 0;
      }
  sh->run.status = 0;
  return 0;
}

// The vectors of positional parameters that calls are done with, kept
// with their memory: a call then takes one rather than make its own from
// the heap and free it when it returns.
std::vector<std::vector<std::string> > spare_positional;
// Past these (of a deep recursion, or a call with very many arguments)
// vectors go when their call ends.
const size_t max_spare_positional = 8;
const size_t max_kept_arguments = 1024;

std::vector<std::string>
take_spare_positional ()
{
  std::vector<std::string> v;
  if (!spare_positional.empty ())
    {
      v.swap (spare_positional.back ());
      spare_positional.pop_back ();
    }
  return v;
}

void
give_back_positional (std::vector<std::string> v)
{
  if (spare_positional.size () >= max_spare_positional
      || v.capacity () > max_kept_arguments)
    return;
  v.clear ();
  spare_positional.push_back (std::move (v));
}

} // namespace

function_pointer
find_function (const shell *sh, const char *name)
{
  if (sh->functions.empty ())
    return nullptr;
  // A view, measured once: a char * would be measured again at every
  // comparison down the tree.
  auto it = sh->functions.find (std::string_view (name));
  return it == sh->functions.end () ? nullptr : it->second;
}

int
call_function (shell *sh, const function_definition &f, char **argv)
{
  // With room kept for the compound command it runs, so that a recursion
  // is named as one.
  if (stack_left () < 2 * stack_reserve)
    {
      report (f.name + ": maximum function nesting level exceeded");
      return 1;
    }
  std::vector<std::string> saved_positional = take_spare_positional ();
  saved_positional.swap (sh->positional);
  for (char **a = argv + 1; *a != nullptr; a++)
    sh->positional.emplace_back (*a);
  int saved_loops = sh->run.loop_depth;
  sh->run.loop_depth = 0;
  sh->run.function_depth++;
  sh->vars.push_scope ();
  int status = run_compound (sh, *f.body);
  sh->vars.pop_scope ();
  sh->run.function_depth--;
  sh->run.loop_depth = saved_loops;
  sh->run.returning = false;
  sh->positional.swap (saved_positional);
  give_back_positional (std::move (saved_positional));
  return status;
}

void
enter_subshell (shell *sh)
{
  sh->run.in_subshell = true;
  sh->interactive = false;
  jobs_subshell_enter ();
  reset_traps_in_subshell (sh);
}

void
leave_subshell (shell *sh, int status)
{
  sh->run.status = status;
  run_exit_trap (sh);
  // The standard streams are all that the shell and the plug-ins' hooks
  // write through stdio, and only one with output waiting is flushed: an
  // idle fflush (nullptr) takes libc's lock of the list of streams, a write
  // that costs a freshly forked child one more page to copy.
  if (__fpending (stdout) > 0)
    fflush (stdout);
  if (__fpending (stderr) > 0)
    fflush (stderr);
  _exit (sh->run.status & 0xff);
}

int
execute_list (shell *sh, const command_list &list)
{
  if (sh->preview)
    return preview_list (sh, list);
  int signal_number = 0;
  for (const and_or &item : list)
    {
      if (sh->opts.noexec && !sh->interactive)
        break;
      if (item.background)
        {
          if (item.pipelines.size () == 1 && all_simple (item.pipelines[0]))
            signal_number = run_simple_pipeline (sh, item.pipelines[0],
                                                 connector::none, true);
          else
            run_background_list (sh, item);
        }
      else
        signal_number = run_and_or (sh, item);
      if (leaving (sh->run) || interrupted (signal_number))
        break;
    }
  return signal_number;
}

} // namespace tuk
