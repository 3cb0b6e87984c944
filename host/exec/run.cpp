#include "exec/run.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/core_builtins.h"
#include "exec/execute.h"
#include "exec/path_search.h"
#include "read/input.h"
#include "jobs/jobs.h"
#include "exec/pipeline.h"
#include "report.h"
#include "shell.h"
#include "jobs/signals.h"
#include <tuk/list.h>

namespace tuk
{

namespace
{

// ---- Redirections -------------------------------------------------------------

int
open_flags (redirection_op op)
{
  switch (op)
    {
    case redirection_op::input:
      return O_RDONLY;
    case redirection_op::output:
    case redirection_op::clobber:
    case redirection_op::output_both:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case redirection_op::append:
    case redirection_op::append_both:
      return O_WRONLY | O_CREAT | O_APPEND;
    case redirection_op::read_write:
      return O_RDWR | O_CREAT;
    case redirection_op::dup:
    case redirection_op::close:
    case redirection_op::here_doc:
    case redirection_op::here_string:
      break;
    }
  return O_RDONLY;
}

// Opens NAME for R, under set -C refusing to overwrite a regular file.
// Async-signal-safe.
int
open_target (const planned_redirection &r, const char *name, bool in_shell)
{
  int flags = open_flags (r.op) | O_CLOEXEC;
  bool exclusive = r.noclobber && r.op == redirection_op::output;
  for (;;)
    {
      int fd = open (name, exclusive ? (flags | O_EXCL) & ~O_TRUNC : flags, 0666);
      if (fd >= 0)
        return fd;
      if (errno == EINTR)
        {
          if (in_shell && interrupt_pending ())
            return -1;
          continue;
        }
      if (exclusive && errno == EEXIST)
        {
          // Only a regular file is protected: /dev/null and the like are
          // written as ever.
          struct stat st;
          if (stat (name, &st) == 0 && !S_ISREG (st.st_mode))
            {
              exclusive = false;
              continue;
            }
          report_async_safe (name, ": cannot overwrite existing file");
          errno = 0;
          return -2;
        }
      return -1;
    }
}

// FROM becomes a copy on TO, which the programs inherit.
bool
move_to (int from, int to)
{
  if (from == to)
    return fcntl (to, F_SETFD, 0) == 0;
  return dup2 (from, to) >= 0;
}

// Makes R's descriptor what R says.  Async-signal-safe; on failure reports
// it as the shell does and gives false.  IN_SHELL: an open that a Ctrl-C
// interrupts gives up quietly, and the line is abandoned.
bool
apply_redirection (const planned_redirection &r, const char *name, bool in_shell)
{
  char number[2] = { (char)('0' + r.from_fd), '\0' };
  switch (r.op)
    {
    case redirection_op::close:
      close (r.fd);
      return true;
    case redirection_op::dup:
      if (r.from_fd != r.fd && dup2 (r.from_fd, r.fd) < 0)
        {
          report_async_safe (number, ": ", async_safe_reason (errno));
          return false;
        }
      if (r.from_fd == r.fd && fcntl (r.fd, F_GETFD) < 0)
        {
          report_async_safe (number, ": ", async_safe_reason (errno));
          return false;
        }
      return true;
    case redirection_op::here_doc:
    case redirection_op::here_string:
      if (dup2 (r.source.get (), r.fd) < 0)
        {
          report_async_safe ("here-document: ", async_safe_reason (errno));
          return false;
        }
      return true;
    default:
      break;
    }
  int fd = open_target (r, name, in_shell);
  if (fd < 0)
    {
      if (fd == -1 && !(in_shell && interrupt_pending ()))
        report_async_safe (name, ": ", async_safe_reason (errno));
      return false;
    }
  bool ok = move_to (fd, r.fd);
  if (ok && (r.op == redirection_op::output_both
             || r.op == redirection_op::append_both))
    ok = dup2 (r.fd, 2) >= 0;
  int error = errno;
  if (fd != r.fd)
    close (fd);
  if (!ok)
    {
      report_async_safe (name, ": ", async_safe_reason (error));
      return false;
    }
  return true;
}

const command_plan *
plan_of (const command_record *command)
{
  return static_cast<const command_plan *> (command->host_data);
}

bool
apply_redirections (const command_record *command, const command_plan *plan,
                    bool in_shell)
{
  for (const planned_redirection &r : plan->redirections)
    if (!apply_redirection (r, redirection_name (command, r), in_shell))
      return false;
  return true;
}

// ---- Finding commands ---------------------------------------------------------

// How many words of ARGV are a leading `command` [-p] [--] that asks for
// NAME past the functions (0 when there is none, or when it asks -v or -V,
// which the built-in answers).  *DEFAULT_PATH: -p, the system's PATH.
size_t
command_prefix (char **argv, bool *default_path)
{
  size_t skip = 0;
  // The first letter alone settles nearly every command name.
  while (argv[skip] != nullptr && argv[skip][0] == 'c'
         && strcmp (argv[skip], "command") == 0)
    {
      size_t i = skip + 1;
      bool p = false;
      for (; argv[i] != nullptr && argv[i][0] == '-' && argv[i][1] != '\0'; i++)
        {
          if (strcmp (argv[i], "--") == 0)
            {
              i++;
              break;
            }
          if (strspn (argv[i] + 1, "p") != strlen (argv[i] + 1))
            return skip;
          p = true;
        }
      if (argv[i] == nullptr)
        return skip;
      *default_path = *default_path || p;
      skip = i;
    }
  return skip;
}

// The words that name and run COMMAND: past any `command` prefix.
char **
command_words (const command_record *command, bool *default_path = nullptr)
{
  bool ignored = false;
  return command->arguments
         + command_prefix (command->arguments,
                           default_path != nullptr ? default_path : &ignored);
}

// What the shell itself runs for a command: a built-in, a function, or
// nothing at all (a command of only assignments and redirections).
struct in_shell
{
  char **words = nullptr; // past any `command` prefix
  const builtin *b = nullptr;
  function_pointer function;
};

// Whether COMMAND runs in the shell, and then what into *WHAT: special
// built-ins come before functions, the others after them; a `command`
// prefix skips the functions.  Looked up once, for both the choice of
// process and the run.
bool
find_in_shell (shell *sh, const command_record *command, in_shell *what)
{
  const command_plan *plan = static_cast<const command_plan *> (command->host_data);
  if (!plan->has_words)
    return true;
  // The first letter alone settles nearly every command name.
  char **words = command->arguments[0][0] == 'c' ? command_words (command)
                                                 : command->arguments;
  what->words = words;
  what->b = find_builtin (words[0]);
  if (what->b != nullptr && what->b->special)
    return true;
  if (words == command->arguments && !sh->functions.empty ())
    {
      what->function = find_function (sh, words[0]);
      if (what->function != nullptr)
        {
          what->b = nullptr;
          return true;
        }
    }
  return what->b != nullptr;
}

// The program for COMMAND: PATH=... before it is the PATH it is looked up
// in, as in sh, and `command -p` looks in the system's.
std::string
program_of (shell *sh, const command_record *command, const command_plan *plan)
{
  bool default_path = false;
  char **words = command_words (command, &default_path);
  const std::string *path_override = nullptr;
  for (const auto &a : plan->assignments)
    if (a.first == "PATH")
      path_override = &a.second;
  std::string system_path;
  if (default_path)
    {
      size_t n = confstr (_CS_PATH, nullptr, 0);
      system_path.resize (n > 0 ? n : 1);
      if (n > 0)
        confstr (_CS_PATH, &system_path[0], n);
      system_path.resize (strlen (system_path.c_str ()));
      path_override = &system_path;
    }
  return find_program (sh, words[0], path_override, true);
}

// ---- Starting processes -------------------------------------------------------

// Everything a child needs, prepared in the parent so that the child only
// makes system calls.
struct child_plan
{
  job_placement where;
  int read_fd = -1;  // the pipe to put on 0, or -1
  int write_fd = -1; // the pipe to put on 1, or -1
  bool background_defaults = false;
  const command_record *command = nullptr; // its host_data: its plan
  const char *path = nullptr; // null: not found
  char **argv = nullptr;
  char **envp = nullptr;
  char **script_argv = nullptr; // /bin/sh PATH ARGS..., for a file without #!
};

// What every child does first: its job, its signals, its pipes and
// redirections.  Async-signal-safe.
bool
child_setup (const child_plan *p)
{
  job_child_enter (&p->where);
  child_reset_signals ();
  if (p->background_defaults)
    {
      // Without job control a background job must not see the terminal's
      // Ctrl-C, nor read the shell's input.
      struct sigaction ignore;
      memset (&ignore, 0, sizeof ignore);
      ignore.sa_handler = SIG_IGN;
      sigaction (SIGINT, &ignore, nullptr);
      sigaction (SIGQUIT, &ignore, nullptr);
      if (p->read_fd < 0)
        {
          int null = open ("/dev/null", O_RDONLY);
          if (null >= 0 && null != 0)
            {
              dup2 (null, 0);
              close (null);
            }
        }
    }
  if (p->read_fd >= 0)
    dup2 (p->read_fd, 0);
  if (p->write_fd >= 0)
    dup2 (p->write_fd, 1);
  return apply_redirections (p->command, plan_of (p->command), false);
}

[[noreturn]] __attribute__ ((noinline)) void
child_exec (const child_plan *p)
{
  if (!child_setup (p))
    _exit (1);
  if (p->path == nullptr)
    {
      report_async_safe (p->argv[0], ": command not found");
      _exit (127);
    }
  execve (p->path, p->argv, p->envp);
  int error = errno;
  if (error == ENOEXEC)
    {
      execve (p->script_argv[0], p->script_argv, p->envp);
      error = errno;
    }
  report_async_safe (p->argv[0], ": ", async_safe_reason (error));
  _exit (error == ENOENT ? 127 : 126);
}

// vfork: the child borrows the shell's memory until it execs, so nothing
// of the shell is copied; every signal stays blocked until the child has
// put back the dispositions, so that no handler of the shell runs in it.
pid_t
spawn_program (const child_plan *p)
{
  sigset_t all, old;
  sigfillset (&all);
  sigprocmask (SIG_SETMASK, &all, &old);
  pid_t pid = vfork ();
  if (pid == 0)
    child_exec (p);
  int error = errno;
  sigprocmask (SIG_SETMASK, &old, nullptr);
  errno = error;
  return pid;
}

// Runs what find_in_shell found for COMMAND.
int
run_builtin_or_nothing (shell *sh, const command_record *command,
                        const in_shell &what)
{
  const command_plan *plan = static_cast<const command_plan *> (command->host_data);
  if (!plan->has_words)
    return plan->status;
  if (what.function != nullptr)
    return call_function (sh, *what.function, what.words);
  int status = run_builtin (sh, what.b, what.words);
  // A name or an option that export, readonly, unset or set refuses is a
  // special built-in's error, which ends a shell that is not interactive,
  // as POSIX says and dash does (bash goes on); run by `command`, the
  // built-in is no longer special in that either.
  if (status != 0 && what.b->errors_end_shell && !sh->interactive
      && what.words == command->arguments)
    sh->run.exit_requested = true;
  return status;
}

const command_plan no_assignments{};

// Assignments before a command that stay: before a special built-in, or
// with no command at all.  False after reporting one to a readonly
// variable, which ends a script, as in sh.
bool
assign_for_good (shell *sh, const command_plan *plan)
{
  for (const auto &a : plan->assignments)
    if (!sh->vars.set (a.first, a.second))
      {
        report (readonly_message (a.first));
        if (!sh->interactive)
          sh->run.exit_requested = true;
        return false;
      }
  return true;
}

// Assignments before a regular built-in (IFS=: read ...): for that
// command only, exported as a program would get them, and put back as they
// were when the built-in is done.  Not a scope of their own: `x=1 local y`
// declares y in the function that runs it.
class assignments_for_one_command
{
public:
  assignments_for_one_command (shell *sh, const command_plan *plan) : sh_ (sh)
  {
    for (const auto &a : plan->assignments)
      {
        variables::hidden before = sh->vars.saved (a.first);
        if (!sh->vars.set (a.first, a.second))
          continue; // readonly: nothing to put back
        sh->vars.set_exported (a.first, true);
        saved_.push_back (std::move (before));
      }
  }
  // Exactly as they were, a caller's local without a value included, which
  // an unset would drop.
  ~assignments_for_one_command ()
  {
    for (size_t i = saved_.size (); i-- > 0;)
      sh_->vars.put_back (saved_[i]);
  }
  assignments_for_one_command (const assignments_for_one_command &) = delete;
  assignments_for_one_command &operator= (const assignments_for_one_command &)
      = delete;

private:
  shell *sh_;
  std::vector<variables::hidden> saved_;
};

// A built-in (or a command of redirections alone) inside a pipeline: a
// process of its own, as in sh, so it changes nothing of the shell.
pid_t
spawn_builtin (shell *sh, const child_plan *p, const in_shell &what,
               int next_read_fd)
{
  pid_t pid = fork ();
  if (pid != 0)
    return pid;
  if (next_read_fd >= 0)
    close (next_read_fd);
  if (!child_setup (p))
    _exit (1);
  // The child is the command's alone: its assignments need no undoing.
  if (!assign_for_good (sh, plan_of (p->command)))
    _exit (1);
  enter_subshell (sh);
  int status = run_builtin_or_nothing (sh, p->command, what);
  leave_subshell (sh, status);
}

// Runs a single built-in, function or command without words (WHAT, as
// find_in_shell found it) in the shell.
int
run_in_shell (shell *sh, command_record *command, const in_shell &what)
{
  command_plan *plan = static_cast<command_plan *> (command->host_data);
  const builtin *b = what.b;
  // A function's assignments last while it runs, exported to what it
  // starts, and are put back after it as a regular built-in's are, as
  // bash and dash do: `x=3 f` leaves x as it was, whatever f made of it.
  bool for_one_command
      = what.function != nullptr || (b != nullptr && !b->special);
  if (!for_one_command && !assign_for_good (sh, plan))
    return 1;
  // Most commands have no redirections, nor assignments that would have
  // to be put back: nothing to save or restore around them.
  if (plan->redirections.empty ()
      && (!for_one_command || plan->assignments.empty ()))
    {
      int status = run_builtin_or_nothing (sh, command, what);
      // exec without a program, and nothing it could keep.
      sh->run.keep_redirections = false;
      return status;
    }
  assignments_for_one_command temporary (sh, for_one_command ? plan
                                                             : &no_assignments);
  saved_descriptors saved;
  if (!redirect_in_shell (plan->redirections, command, &saved))
    return 1;
  int status = run_builtin_or_nothing (sh, command, what);
  if (sh->run.keep_redirections)
    {
      sh->run.keep_redirections = false;
      saved.keep ();
    }
  return status;
}

} // namespace

int
run_pipeline (shell *sh, pipeline_record *pipeline, const std::string &text,
              bool background)
{
  struct list *list = &pipeline->commands;
  if (list_empty (list))
    return 0;
  // Most lines are one built-in: they are run before any per-stage
  // vector is made.
  if (list_next (list_begin (list)) == list_end (list) && !background)
    {
      command_record *only
          = list_record_of (list_begin (list), command_record, link);
      in_shell what;
      if (find_in_shell (sh, only, &what))
        {
          sh->run.status = run_in_shell (sh, only, what);
          if (interrupt_pending ())
            sh->run.status = 128 + pending_interrupt ();
          return 0;
        }
    }
  std::vector<command_record *> commands = commands_of (pipeline);

  // Every child's plan is made before the first child starts, since a
  // vforked child reads it from the shell's memory.
  struct prepared
  {
    child_plan child;
    bool builtin = false; // a built-in or a function: forked, not run
    in_shell what;        // which, when builtin
    std::string path;
    std::vector<std::string> env_storage;
    std::vector<char *> envp;
    std::vector<char *> script_argv;
  };
  std::vector<prepared> children (commands.size ());
  for (size_t i = 0; i < commands.size (); i++)
    {
      prepared &c = children[i];
      command_record *command = commands[i];
      const command_plan *plan = plan_of (command);
      c.child.command = command;
      c.child.argv = command_words (command);
      c.child.background_defaults = background && !job_control ();
      c.builtin = find_in_shell (sh, command, &c.what);
      if (c.builtin)
        continue;
      c.path = program_of (sh, command, plan);
      c.child.path = c.path.empty () ? nullptr : c.path.c_str ();
      if (plan->assignments.empty ())
        // The shell's own environment, built once for every command until
        // an exported variable changes.
        c.child.envp = const_cast<char **> (sh->vars.environment ());
      else
        {
          sh->vars.environment (plan->assignments, &c.env_storage);
          for (std::string &e : c.env_storage)
            c.envp.push_back (&e[0]);
          c.envp.push_back (nullptr);
          c.child.envp = c.envp.data ();
        }
      static char shell_path[] = "/bin/sh";
      size_t argc = 0;
      while (c.child.argv[argc] != nullptr)
        argc++;
      c.script_argv.reserve (argc + 2); // /bin/sh PATH, the arguments, null
      c.script_argv.push_back (shell_path);
      c.script_argv.push_back (&c.path[0]);
      for (char **a = c.child.argv + 1; *a != nullptr; a++)
        c.script_argv.push_back (*a);
      c.script_argv.push_back (nullptr);
      c.child.script_argv = c.script_argv.data ();
    }

  return launch_stages (
      sh, text, background, commands.size (),
      [&] (size_t i, const job_placement &where, const stage_pipes &pipes) {
        child_plan *p = &children[i].child;
        p->where = where;
        p->read_fd = pipes.read_fd;
        p->write_fd = pipes.write_fd;
        // A program's exec closes the pipe's other end (close-on-exec); a
        // built-in's child must close it itself.
        return children[i].builtin
                   ? spawn_builtin (sh, p, children[i].what, pipes.next_read_fd)
                   : spawn_program (p);
      });
}

int
launch_stages (
    shell *sh, const std::string &text, bool background, size_t count,
    const std::function<pid_t (size_t, const job_placement &,
                               const stage_pipes &)> &stage)
{
  // A program may read the shell's standard input: it must start where the
  // shell's current line ended.
  input_before_programs ();
  // What a plug-in's banner or a message left in stdio's buffers must come
  // out before anything a child writes.
  fflush (nullptr);
  int job = job_begin (text, background);
  int read_fd = -1;
  bool failed = false;
  for (size_t i = 0; i < count; i++)
    {
      int pipe_fds[2] = { -1, -1 };
      if (i + 1 < count && pipe2 (pipe_fds, O_CLOEXEC) != 0)
        {
          report_error ("pipe");
          failed = true;
          break;
        }
      stage_pipes pipes;
      pipes.read_fd = read_fd;
      pipes.write_fd = pipe_fds[1];
      pipes.next_read_fd = pipe_fds[0];
      pid_t pid = stage (i, job_placement_for (job), pipes);
      if (pid < 0)
        report_error ("fork");
      job_add_process (job, pid);
      if (read_fd >= 0)
        close (read_fd);
      if (pipe_fds[1] >= 0)
        close (pipe_fds[1]);
      read_fd = pipe_fds[0];
      if (pid < 0)
        {
          failed = true;
          break;
        }
    }
  if (read_fd >= 0)
    close (read_fd);
  int status = job_launched (job);
  int signal_number = background ? 0 : last_job_signal ();
  if (sh->opts.pipefail && !background && count > 1)
    status = last_job_failure ();
  // As bash does without a terminal: once a foreground job is over, the
  // background jobs that ended meanwhile are gone.
  if (!background)
    jobs_reap_background ();
  if (failed)
    {
      status = 1;
      signal_number = 0;
    }
  sh->run.status = status;
  return signal_number;
}

bool
saved_descriptors::save (int fd)
{
  if (fd < 0 || fd >= count || taken (fd))
    return true;
  int flags = fcntl (fd, F_GETFD);
  int copy = flags < 0 ? -1 : fcntl (fd, F_DUPFD_CLOEXEC, count);
  // Out of the user's way when there is room; a limit of ulimit -n 10 or
  // less leaves none, and the copy goes below (clear_of keeps it apart).
  if (flags >= 0 && copy < 0)
    copy = fcntl (fd, F_DUPFD_CLOEXEC, 3);
  if (flags >= 0 && copy < 0)
    return false;
  saved_[fd] = { copy, flags < 0 ? 0 : flags };
  taken_ |= 1u << fd;
  return true;
}

bool
saved_descriptors::clear_of (int fd)
{
  for (int i = 0; i < count; i++)
    if (taken (i) && saved_[i].copy == fd)
      {
        int moved = fcntl (fd, F_DUPFD_CLOEXEC, 3);
        if (moved < 0)
          return false;
        close (fd);
        saved_[i].copy = moved;
      }
  return true;
}

void
saved_descriptors::restore ()
{
  for (int fd = 0; taken_ != 0 && fd < count; fd++)
    if (taken (fd))
      {
        if (saved_[fd].copy >= 0)
          {
            // dup2 leaves FD open across exec; a placeholder for a stream
            // the shell was started without is close-on-exec, and stays so.
            dup2 (saved_[fd].copy, fd);
            if (saved_[fd].flags != 0)
              fcntl (fd, F_SETFD, saved_[fd].flags);
            close (saved_[fd].copy);
          }
        else
          close (fd);
        taken_ &= ~(1u << fd);
      }
}

void
saved_descriptors::keep ()
{
  for (int fd = 0; taken_ != 0 && fd < count; fd++)
    if (taken (fd))
      {
        if (saved_[fd].copy >= 0)
          close (saved_[fd].copy);
        taken_ &= ~(1u << fd);
      }
}

bool
redirect_in_shell (const std::vector<planned_redirection> &redirections,
                   const command_record *command, saved_descriptors *saved)
{
  for (const planned_redirection &r : redirections)
    {
      bool both = r.op == redirection_op::output_both
                  || r.op == redirection_op::append_both;
      if (saved != nullptr
          && (!saved->clear_of (r.fd) || (both && !saved->clear_of (2))
              || (r.from_fd >= 0 && !saved->clear_of (r.from_fd))
              || !saved->save (r.fd) || (both && !saved->save (2))))
        {
          report_error ("cannot keep a copy of a descriptor to redirect");
          return false;
        }
      const char *name = command != nullptr ? redirection_name (command, r)
                                            : r.name.c_str ();
      if (!apply_redirection (r, name, true))
        return false;
    }
  return true;
}

} // namespace tuk
