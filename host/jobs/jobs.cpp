// The job table and job control.
//
// Every state change of a child is collected here, in the shell's own
// code, with SIGCHLD blocked: the SIGCHLD handler only notes that something
// happened, and a wait is a sigsuspend that lets SIGCHLD in while nothing
// else can touch the table.  Children are collected by their own pids, never
// with waitpid (-1), so a child that some other part of the shell waits for
// itself is never taken from it.
#include "jobs/jobs.h"
#include "jobs/job_table.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <tuk/tuk-sys-utils.h>

#include "builtins/core_builtins.h"
#include "jobs/signals.h"
#include "jobs/traps.h"
#include "report.h"

namespace tuk
{

namespace
{

// The statuses of the processes of background jobs that have left the
// table, for a wait on a pid that ended before the wait (`cmd & p=$!; ...;
// wait $p`).  The oldest are forgotten first.
constexpr size_t finished_kept = 1024;

// The stack of its own the handler of a fatal signal runs on: a shell that
// died of its stack running out has none left to restore the terminal on.
constexpr size_t fatal_stack_size = 64 * 1024;

// Everything the job machinery keeps between calls, in one place: a
// subshell starts it over (jobs_subshell_enter) and the signal handlers
// read it.
struct job_machinery
{
  std::vector<std::unique_ptr<job> > table;
  int next_id = 1;
  int current_id = 0;  // %+
  int previous_id = 0; // %-
  std::vector<std::pair<pid_t, int> > finished;

  bool handler_installed = false;
  bool control = false;
  pid_t shell_pid = 0;
  pid_t shell_pgid = 0;
  pid_t original_pgrp = 0;
  int tty_fd = -1;
  // The modes the shell works with: those it found, then whatever a job
  // that ended normally left (stty is meant to last).
  struct termios shell_modes;

  pid_t last_background = 0;
  int last_signal = 0;
  // The rightmost failed status of the last job waited for.
  int last_failure = 0;
  int line_number = 0;
  int warned_line = -10;

  // Set by the SIGCHLD handler, cleared by jobs_collect.
  volatile sig_atomic_t child_changed = 0;

  alignas (16) char fatal_stack[fatal_stack_size];
};

job_machinery machinery;

// The notices of jobs on standard error (a job's line as it stops or ends,
// "[N] PID", the warning of stopped jobs): no messages, and without the
// prefix of one, but in one write each all the same.
void
notify_user (const std::string &text)
{
  write_all (2, text.data (), text.size ());
}

// Only a note: the table is the main line's, and it looks when SIGCHLD is
// blocked.  A handler is needed all the same, since with SIGCHLD at its
// default sigsuspend would never return for it.
void
on_child (int, siginfo_t *, void *)
{
  machinery.child_changed = 1;
}

void
ensure_handler ()
{
  if (machinery.handler_installed)
    return;
  machinery.handler_installed = true;
  if (machinery.shell_pid == 0)
    machinery.shell_pid = getpid ();
  set_signal_handler (SIGCHLD, on_child, true);
}

job *
find_id (int id)
{
  for (auto &j : machinery.table)
    if (j->id == id)
      return j.get ();
  return nullptr;
}

} // namespace

// In a child of the shell (a built-in in a pipeline) the processes are
// not its own to wait for.
void
jobs_collect ()
{
  if (getpid () != machinery.shell_pid)
    return;
  machinery.child_changed = 0;
  int flags = WNOHANG | (machinery.control ? WUNTRACED | WCONTINUED : 0);
  for (auto &j : machinery.table)
    {
      process_state before = job_state (j.get ());
      for (process &p : j->processes)
        while (p.state != process_state::done)
          {
            int status;
            pid_t r = waitpid (p.pid, &status, flags);
            if (r == 0)
              break;
            if (r < 0)
              {
                if (errno == EINTR)
                  continue;
                // Someone else took it; nothing more will come.
                p.state = process_state::done;
                p.status = 0;
                break;
              }
            if (WIFSTOPPED (status))
              p.state = process_state::stopped, p.status = status;
            else if (WIFCONTINUED (status))
              p.state = process_state::running;
            else
              p.state = process_state::done, p.status = status;
            // On: one SIGCHLD can stand for several changes (continued,
            // then ended), and no other is coming for those already there.
          }
      if (j->launched && job_state (j.get ()) != before)
        j->notified = false;
    }
}

namespace
{

bool
is_listed (int id)
{
  job *j = id != 0 ? find_id (id) : nullptr;
  return j != nullptr && j->launched && j->listed;
}

// The newest listed job other than EXCLUDE, a stopped one first.
int
best_job (int exclude)
{
  int best = 0, best_number = 0;
  bool best_stopped = false;
  for (auto &j : machinery.table)
    {
      if (j->id == exclude || !j->launched || !j->listed)
        continue;
      bool stopped = job_state (j.get ()) == process_state::stopped;
      if (best == 0 || (stopped && !best_stopped)
          || (stopped == best_stopped && j->number > best_number))
        {
          best = j->id;
          best_number = j->number;
          best_stopped = stopped;
        }
    }
  return best;
}

void
reset_current ()
{
  job_machinery &m = machinery;
  if (!is_listed (m.current_id))
    {
      m.current_id = is_listed (m.previous_id) ? m.previous_id : best_job (0);
      if (m.current_id == m.previous_id)
        m.previous_id = 0;
    }
  if (!is_listed (m.previous_id) || m.previous_id == m.current_id)
    m.previous_id = best_job (m.current_id);
}

void
make_current (job *j)
{
  if (machinery.current_id != j->id)
    {
      machinery.previous_id = machinery.current_id;
      machinery.current_id = j->id;
    }
  reset_current ();
}

const process *
last_process (const job *j)
{
  return j->processes.empty () ? nullptr : &j->processes.back ();
}

// What `jobs` and the notices say of a job's state: bash's words.
std::string
state_text (const job *j)
{
  process_state s = job_state (j);
  if (s == process_state::running)
    return "Running";
  if (s == process_state::stopped)
    return "Stopped";
  const process *p = last_process (j);
  int status = p != nullptr ? p->status : 0;
  if (WIFSIGNALED (status))
    return strsignal (WTERMSIG (status));
  if (WEXITSTATUS (status) != 0)
    return "Exit " + std::to_string (WEXITSTATUS (status));
  return "Done";
}

bool
core_dumped (const job *j)
{
  const process *p = last_process (j);
  return p != nullptr && job_state (j) == process_state::done
         && WIFSIGNALED (p->status) && WCOREDUMP (p->status);
}



// A foreground job that a signal ended, as bash reports it: on a terminal
// the signal's text alone, otherwise with the shell's name, the pid and the
// line (a pipeline only by the text, as bash does).  SIGINT (the user
// pressed Ctrl-C and saw ^C) and SIGPIPE (a reader that stopped early) are
// normal ends and get no report.
void
report_death (const job *j, int wait_status)
{
  int sig = WTERMSIG (wait_status);
  if (machinery.control && sig == SIGINT)
    {
      // The terminal echoed ^C; the prompt starts a line of its own.
      notify_user ("\n");
      return;
    }
  if (sig == SIGINT || sig == SIGPIPE)
    return;
  bool core = WCOREDUMP (wait_status);
  // bash keeps the long form for deaths the user did not simply ask for
  // with kill's default signal.
  if (machinery.control || j->processes.size () != 1 || sig == SIGTERM)
    {
      notify_user (std::string (strsignal (sig))
                   + (core ? " (core dumped)" : "") + "\n");
      return;
    }
  std::string state = strsignal (sig);
  state.append (state.size () < 24 ? 24 - state.size () : 1, ' ');
  char pid[32];
  snprintf (pid, sizeof pid, "%5d", (int)j->processes.back ().pid);
  report (std::string (pid) + " " + state + (core ? "(core dumped) " : "")
          + j->text);
}

// The signals whose default is to end the process that the shell does
// not otherwise take: on any of them the terminal gets the modes the shell
// found back first (libedit's raw modes while at the prompt would outlive
// the shell), then the signal does what it would have done.
const int fatal_signals[]
    = { SIGHUP,  SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
        SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU,   SIGXFSZ, SIGVTALRM,
        SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
      };

void
on_fatal_signal (int sig, siginfo_t *, void *)
{
  // Only async-signal-safe calls here.
  if (machinery.tty_fd >= 0)
    tcsetattr (machinery.tty_fd, TCSADRAIN, &machinery.shell_modes);
  signal (sig, SIG_DFL);
  sigset_t just;
  sigemptyset (&just);
  sigaddset (&just, sig);
  sigprocmask (SIG_UNBLOCK, &just, nullptr);
  raise (sig);
}

void
restore_terminal_on_fatal_signals ()
{
  stack_t alt;
  alt.ss_sp = machinery.fatal_stack;
  alt.ss_size = sizeof machinery.fatal_stack;
  alt.ss_flags = 0;
  bool have_stack = sigaltstack (&alt, nullptr) == 0;
  for (int sig : fatal_signals)
    {
      if (signal_ignored_at_start (sig))
        continue;
      set_signal_handler (sig, on_fatal_signal, true);
      struct sigaction sa;
      sigaction (sig, nullptr, &sa);
      sa.sa_flags |= SA_RESETHAND | SA_NODEFER | (have_stack ? SA_ONSTACK : 0);
      sigaction (sig, &sa, nullptr);
    }
}

} // namespace

// The steps the job built-ins are made of.

child_signals_held::child_signals_held ()
    : was_blocked_ (tuk_signal_block (SIGCHLD))
{
}

child_signals_held::~child_signals_held ()
{
  if (!was_blocked_)
    tuk_signal_unblock (SIGCHLD);
}

trapped_signals_held::trapped_signals_held ()
{
  sigset_t trapped;
  trapped_signals (&trapped);
  sigprocmask (SIG_BLOCK, &trapped, &before_);
}

trapped_signals_held::~trapped_signals_held ()
{
  sigprocmask (SIG_SETMASK, &before_, nullptr);
}

void
trapped_signals_held::sleep ()
{
  sigset_t waiting = before_;
  sigdelset (&waiting, SIGCHLD);
  sigsuspend (&waiting);
  jobs_collect ();
}

const std::vector<std::unique_ptr<job> > &
job_list ()
{
  return machinery.table;
}

process_state
job_state (const job *j)
{
  bool stopped = false;
  for (const process &p : j->processes)
    {
      if (p.state == process_state::running)
        return process_state::running;
      if (p.state == process_state::stopped)
        stopped = true;
    }
  return stopped ? process_state::stopped : process_state::done;
}

job *
current_job ()
{
  return is_listed (machinery.current_id) ? find_id (machinery.current_id)
                                          : nullptr;
}

job *
previous_job ()
{
  return is_listed (machinery.previous_id) ? find_id (machinery.previous_id)
                                           : nullptr;
}

char
job_marker (const job *j)
{
  return j->id == machinery.current_id    ? '+'
         : j->id == machinery.previous_id ? '-'
                                          : ' ';
}

std::string
job_state_line (const job *j)
{
  std::string state = state_text (j);
  std::string line = state;
  line.append (state.size () < 24 ? 24 - state.size () : 1, ' ');
  if (core_dumped (j))
    line += "(core dumped) ";
  line += j->text;
  if (job_state (j) == process_state::running)
    line += " &";
  return line;
}

std::string
job_line (const job *j)
{
  return "[" + std::to_string (j->number) + "]" + job_marker (j) + "  "
         + job_state_line (j);
}

pid_t
job_leader (const job *j)
{
  if (j->pgid > 0 || j->processes.empty ())
    return j->pgid;
  return j->processes.front ().pid;
}

int
status_of (int wait_status)
{
  if (WIFSIGNALED (wait_status))
    return 128 + WTERMSIG (wait_status);
  if (WIFSTOPPED (wait_status))
    return 128 + WSTOPSIG (wait_status);
  return WEXITSTATUS (wait_status);
}

// The job's group may already be gone.  Without job control a job's
// processes share the shell's group: each of them still there gets it on
// its own.
void
job_signal (const job *j, int sig)
{
  if (j->pgid > 0)
    kill (-j->pgid, sig);
  else
    for (const process &p : j->processes)
      if (p.state != process_state::done)
        kill (p.pid, sig);
}

void
job_continue (job *j)
{
  job_signal (j, SIGCONT);
  for (process &p : j->processes)
    if (p.state == process_state::stopped)
      p.state = process_state::running;
}

void
job_to_foreground (job *j)
{
  j->listed = false;
  j->background = false;
  reset_current ();
  if (j->have_modes)
    tuk_sys_tty_restore (&j->modes);
  j->have_modes = false;
  tcsetpgrp (machinery.tty_fd, j->pgid);
}

void
job_to_background (job *j)
{
  j->background = true;
  j->notified = true;
  job_continue (j);
}

int
job_wait (job *j)
{
  job_machinery &m = machinery;
  trapped_signals_held held;
  jobs_collect ();
  while (job_state (j) == process_state::running)
    held.sleep ();
  fflush (stdout);
  if (m.control)
    tcsetpgrp (m.tty_fd, m.shell_pgid);

  if (job_state (j) == process_state::stopped)
    {
      int status = 0;
      for (const process &p : j->processes)
        if (p.state == process_state::stopped)
          status = p.status;
      if (m.control)
        {
          tuk_sys_tty_save (&j->modes);
          j->have_modes = true;
          tuk_sys_tty_restore (&m.shell_modes);
        }
      j->listed = true;
      j->notified = true;
      make_current (j);
      m.last_signal = 0;
      // The terminal echoed ^Z on the job's line.
      notify_user ("\n" + job_line (j) + "\n");
      return status_of (status);
    }

  const process *last = last_process (j);
  int wait_status = last->status;
  m.last_signal = WIFSIGNALED (wait_status) ? WTERMSIG (wait_status) : 0;
  m.last_failure = 0;
  for (const process &p : j->processes)
    if (status_of (p.status) != 0)
      m.last_failure = status_of (p.status);
  if (m.control)
    {
      bool killed = false;
      for (const process &p : j->processes)
        killed = killed || WIFSIGNALED (p.status);
      // A job that died may have left the terminal in any state; one that
      // ended on its own left it as it meant to.
      if (killed)
        tuk_sys_tty_restore (&m.shell_modes);
      else
        tuk_sys_tty_save (&m.shell_modes);
    }
  if (WIFSIGNALED (wait_status))
    report_death (j, wait_status);
  job_remove (j->id);
  return status_of (wait_status);
}

void
job_remove (int id)
{
  job_machinery &m = machinery;
  for (auto &j : m.table)
    if (j->id == id && j->background)
      for (const process &p : j->processes)
        if (p.state == process_state::done)
          {
            if (m.finished.size () == finished_kept)
              m.finished.erase (m.finished.begin ());
            m.finished.emplace_back (p.pid, p.status);
          }
  m.table.erase (std::remove_if (m.table.begin (), m.table.end (),
                                 [id] (const std::unique_ptr<job> &j) {
                                   return j->id == id;
                                 }),
                 m.table.end ());
  reset_current ();
}

// As jobs_collect last saw them.  Without job control nobody is told of
// them, but for a death by a signal bash reports once it notices: not for
// SIGTERM, the signal one ends a job with, nor SIGINT and SIGPIPE.
void
jobs_remove_done ()
{
  std::vector<int> done;
  for (auto &j : machinery.table)
    if (j->launched && j->listed && job_state (j.get ()) == process_state::done)
      {
        done.push_back (j->id);
        int wait_status = last_process (j.get ())->status;
        if (!machinery.control && WIFSIGNALED (wait_status)
            && WTERMSIG (wait_status) != SIGTERM)
          report_death (j.get (), wait_status);
      }
  for (int id : done)
    job_remove (id);
}

bool
job_take_finished (pid_t pid, int *wait_status)
{
  std::vector<std::pair<pid_t, int> > &finished = machinery.finished;
  for (auto it = finished.begin (); it != finished.end (); ++it)
    if (it->first == pid)
      {
        *wait_status = it->second;
        finished.erase (it);
        return true;
      }
  return false;
}

bool
jobs_own_process ()
{
  return getpid () == machinery.shell_pid;
}

// The rest of the shell's view.

void
jobs_init (bool interactive)
{
  job_machinery &m = machinery;
  if (m.shell_pid == 0)
    m.shell_pid = getpid ();
  ensure_handler ();
  if (!interactive)
    return;

  // An interactive shell is not ended by a plain kill (POSIX): kill -TERM
  // 0 in a script of the user's must not take the shell with it.  Its
  // programs get the default back.
  if (!signal_ignored_at_start (SIGTERM))
    set_signal_disposition (SIGTERM, SIG_IGN);
  m.shell_modes = *tuk_sys_tty_init ();
  m.tty_fd = tuk_sys_tty_getfd ();
  // The shell's own descriptor on the terminal is not the programs' to keep.
  fcntl (m.tty_fd, F_SETFD, FD_CLOEXEC);

  // Started in the background of another shell: wait until it gives us the
  // terminal, as a program that reads it would.
  for (;;)
    {
      pid_t owner = tcgetpgrp (m.tty_fd);
      if (owner < 0)
        return; // no job control on this terminal
      if (owner == getpgrp ())
        break;
      kill (-getpgrp (), SIGTTIN);
    }
  // Modes read while another shell had the terminal were that shell's
  // (its line editor's, often without echo), not ours to keep.
  tuk_sys_tty_save (&m.shell_modes);
  restore_terminal_on_fatal_signals ();
  set_signal_disposition (SIGTSTP, SIG_IGN);
  set_signal_disposition (SIGTTIN, SIG_IGN);
  set_signal_disposition (SIGTTOU, SIG_IGN);

  m.original_pgrp = getpgrp ();
  if (m.original_pgrp != getpid () && setpgid (0, 0) != 0)
    {
      report_error ("cannot take a process group of its own");
      return;
    }
  m.shell_pgid = getpid ();
  if (tcsetpgrp (m.tty_fd, m.shell_pgid) != 0)
    {
      report_error ("cannot take the terminal");
      return;
    }
  m.control = true;
}

bool
job_control ()
{
  return machinery.control;
}

void
jobs_subshell_enter ()
{
  job_machinery &m = machinery;
  m.table.clear ();
  m.current_id = 0;
  m.previous_id = 0;
  m.control = false;
  m.shell_pid = getpid ();
  // The handler that wakes the waits comes back with the subshell's first
  // job (job_begin ensures it), not here: child_reset_signals may have put
  // SIGCHLD back to its default, a command substitution's child still has
  // the handler, and most subshells start no job at all, so setting it now
  // would only cost the child more pages to copy.
  m.handler_installed = false;
}

int
job_begin (const std::string &text, bool background)
{
  ensure_handler ();
  bool was_blocked = tuk_signal_block (SIGCHLD);
  int number = 0;
  for (auto &j : machinery.table)
    number = std::max (number, j->number);
  auto j = std::make_unique<job> ();
  j->id = machinery.next_id++;
  j->number = number + 1;
  j->text = text;
  j->background = background;
  j->unblock = !was_blocked;
  machinery.table.push_back (std::move (j));
  return machinery.table.back ()->id;
}

job_placement
job_placement_for (int id)
{
  job *j = find_id (id);
  if (j == nullptr || !machinery.control)
    return { false, 0, false, -1 };
  return { true, j->pgid, !j->background, machinery.tty_fd };
}

void
job_child_enter (const job_placement *where)
{
  if (!where->control)
    return;
  // Both sides set the group, so that neither the exec nor the parent's
  // next step can run before it is in place, whichever runs first.
  setpgid (0, where->pgid);
  if (where->foreground)
    tcsetpgrp (where->tty_fd, getpgrp ());
}

void
job_add_process (int id, pid_t pid)
{
  job *j = find_id (id);
  if (j == nullptr || pid <= 0)
    return;
  j->processes.push_back ({ pid });
  if (!machinery.control)
    return;
  if (j->pgid == 0)
    j->pgid = pid;
  setpgid (pid, j->pgid); // fails once the child has exec'd: it did it
  // The terminal is the child's to take (job_child_enter), not ours: by
  // the time we get here the child may be a shell that has given it to a
  // job of its own, and taking it back for the group would strand that
  // job without its terminal.
}

namespace
{

// A background job is put in the list; with job control it becomes %+
// unless a stopped job is there, which a bare fg is more likely meant for.
void
list_background_job (job *j)
{
  job_machinery &m = machinery;
  m.last_background = j->processes.back ().pid;
  j->listed = true;
  m.last_signal = 0;
  if (!m.control)
    {
      make_current (j); // %% and %+ in a script too
      return;
    }
  job *cur = current_job ();
  if (cur != nullptr && cur != j && job_state (cur) == process_state::stopped)
    {
      job *prev = previous_job ();
      if (prev == nullptr || job_state (prev) != process_state::stopped)
        m.previous_id = j->id;
    }
  else
    make_current (j);
  notify_user ("[" + std::to_string (j->number) + "] "
               + std::to_string (m.last_background) + "\n");
}

} // namespace

int
job_launched (int id)
{
  job *j = find_id (id);
  if (j == nullptr)
    return 1;
  j->launched = true;
  bool unblock = j->unblock;
  int status = 0;
  if (j->processes.empty ())
    {
      if (machinery.control && !j->background)
        tcsetpgrp (machinery.tty_fd, machinery.shell_pgid);
      job_remove (id);
    }
  else if (j->background)
    list_background_job (j);
  else
    status = job_wait (j);
  if (unblock)
    tuk_signal_unblock (SIGCHLD);
  return status;
}

int
last_job_failure ()
{
  return machinery.last_failure;
}

int
last_job_signal ()
{
  return machinery.last_signal;
}

pid_t
last_background_pid ()
{
  return machinery.last_background;
}

void
jobs_notify ()
{
  if (!machinery.control)
    return;
  child_signals_held hold;
  // Most prompts follow no change at all.
  if (machinery.child_changed)
    jobs_collect ();
  std::vector<int> done;
  for (auto &j : machinery.table)
    {
      if (!j->launched || !j->listed || j->notified)
        continue;
      process_state s = job_state (j.get ());
      if (s == process_state::running)
        {
          j->notified = true; // continued from elsewhere: bash says nothing
          continue;
        }
      // A job that stopped (reading the terminal, say) is the one a bare
      // fg will want.
      if (s == process_state::stopped)
        make_current (j.get ());
      notify_user (job_line (j.get ()) + "\n");
      j->notified = true;
      if (s == process_state::done)
        done.push_back (j->id);
    }
  for (int id : done)
    job_remove (id);
  if (!done.empty ())
    reset_current ();
}

// Background jobs of a shell without job control are only reaped.  A wait
// for a foreground job may have collected one that ended, so the table is
// looked at even when no SIGCHLD came since.
void
jobs_reap_background ()
{
  if (machinery.control || machinery.table.empty ())
    return;
  child_signals_held hold;
  if (machinery.child_changed)
    jobs_collect ();
  jobs_remove_done ();
}

bool
jobs_exit_allowed ()
{
  job_machinery &m = machinery;
  if (!m.control)
    return true;
  child_signals_held hold;
  jobs_collect ();
  bool stopped = false;
  for (auto &j : m.table)
    if (j->launched && job_state (j.get ()) == process_state::stopped)
      stopped = true;
  if (!stopped || m.warned_line == m.line_number - 1
      || m.warned_line == m.line_number)
    return true;
  notify_user ("There are stopped jobs.\n");
  m.warned_line = m.line_number;
  return false;
}

void
jobs_restore_modes ()
{
  if (machinery.control)
    tuk_sys_tty_restore (&machinery.shell_modes);
}

void
jobs_new_line ()
{
  machinery.line_number++;
}

void
jobs_shell_exit ()
{
  job_machinery &m = machinery;
  if (!m.control)
    return;
  child_signals_held hold;
  jobs_collect ();
  for (auto &j : m.table)
    if (j->launched && job_state (j.get ()) == process_state::stopped)
      {
        job_signal (j.get (), SIGHUP);
        job_signal (j.get (), SIGCONT);
      }
  if (m.original_pgrp != m.shell_pgid)
    {
      setpgid (0, m.original_pgrp);
      tcsetpgrp (m.tty_fd, m.original_pgrp);
    }
}

int
jobs_count ()
{
  int n = 0;
  for (auto &j : machinery.table)
    n += j->launched && j->listed;
  return n;
}

} // namespace tuk
