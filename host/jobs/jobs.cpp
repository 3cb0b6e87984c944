// The job table and job control.
//
// Every state change of a child is collected here, in the shell's own
// code, with SIGCHLD blocked: the SIGCHLD handler only notes that something
// happened, and a wait is a sigsuspend that lets SIGCHLD in while nothing
// else can touch the table.  Children are collected by their own pids, never
// with waitpid (-1), so a child that some other part of the shell waits for
// itself is never taken from it.
#include "jobs/jobs.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include <tuk/tuk-sys-utils.h>

#include "builtins/number.h"
#include "jobs/signals.h"
#include "jobs/traps.h"

namespace tuk
{

namespace
{

enum class run_state
{
  running,
  stopped,
  done
};

struct process
{
  pid_t pid;
  run_state state = run_state::running;
  int status = 0; // as waitpid gave it, for a stopped or done process
};

struct job
{
  int id;     // what job_begin handed out
  int number; // [N]
  std::string text;
  bool background;
  bool launched = false;
  bool listed = false;   // shown by `jobs`: in the background or stopped
  bool notified = true;  // its latest change of state has been reported
  bool unblock = false;  // job_launched unblocks SIGCHLD again
  pid_t pgid = 0;
  std::vector<process> processes;
  bool have_modes = false; // the terminal's modes when it stopped
  struct termios modes;
};

std::vector<std::unique_ptr<job> > table;
int next_id = 1;
int current_id = 0;  // %+
int previous_id = 0; // %-

bool handler_installed = false;
bool control = false;
bool control_tried = false;
pid_t shell_pid = 0;
pid_t shell_pgid = 0;
pid_t original_pgrp = 0;
int tty_fd = -1;
// The modes the shell works with: those it found, then whatever a job that
// ended normally left (stty is meant to last).
struct termios shell_modes;

pid_t last_background = 0;
int last_signal = 0;
int last_failure = 0; // the rightmost failed status of the last job waited for
int line_number = 0;
int warned_line = -10;

volatile sig_atomic_t child_changed = 0;

// Only a note: the table is the main line's, and it looks when SIGCHLD is
// blocked.  A handler is needed all the same, since with SIGCHLD at its
// default sigsuspend would never return for it.
void
on_child (int, siginfo_t *, void *)
{
  child_changed = 1;
}

void
ensure_handler ()
{
  if (handler_installed)
    return;
  handler_installed = true;
  if (shell_pid == 0)
    shell_pid = getpid ();
  set_signal_handler (SIGCHLD, on_child, true);
}

// SIGCHLD held off for as long as it lives, and let in again only if it was
// not held off before.
class child_signals_held
{
public:
  child_signals_held () : was_blocked_ (tuk_signal_block (SIGCHLD)) {}
  ~child_signals_held ()
  {
    if (!was_blocked_)
      tuk_signal_unblock (SIGCHLD);
  }
  child_signals_held (const child_signals_held &) = delete;
  child_signals_held &operator= (const child_signals_held &) = delete;

private:
  bool was_blocked_;
};

job *
find_id (int id)
{
  for (auto &j : table)
    if (j->id == id)
      return j.get ();
  return nullptr;
}

run_state
state_of (const job *j)
{
  bool stopped = false;
  for (const process &p : j->processes)
    {
      if (p.state == run_state::running)
        return run_state::running;
      if (p.state == run_state::stopped)
        stopped = true;
    }
  return stopped ? run_state::stopped : run_state::done;
}

// Asks the system about every process of the table that has not ended.
// SIGCHLD must be blocked.  In a child of the shell (a built-in in a
// pipeline) the processes are not its own to wait for.
void
collect ()
{
  if (getpid () != shell_pid)
    return;
  child_changed = 0;
  int flags = WNOHANG | (control ? WUNTRACED | WCONTINUED : 0);
  for (auto &j : table)
    {
      run_state before = state_of (j.get ());
      for (process &p : j->processes)
        while (p.state != run_state::done)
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
                p.state = run_state::done;
                p.status = 0;
                break;
              }
            if (WIFSTOPPED (status))
              p.state = run_state::stopped, p.status = status;
            else if (WIFCONTINUED (status))
              p.state = run_state::running;
            else
              p.state = run_state::done, p.status = status;
            // On: one SIGCHLD can stand for several changes (continued,
            // then ended), and no other is coming for those already there.
          }
      if (j->launched && state_of (j.get ()) != before)
        j->notified = false;
    }
}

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
  for (auto &j : table)
    {
      if (j->id == exclude || !j->launched || !j->listed)
        continue;
      bool stopped = state_of (j.get ()) == run_state::stopped;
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
  if (!is_listed (current_id))
    {
      current_id = is_listed (previous_id) ? previous_id : best_job (0);
      if (current_id == previous_id)
        previous_id = 0;
    }
  if (!is_listed (previous_id) || previous_id == current_id)
    previous_id = best_job (current_id);
}

void
make_current (job *j)
{
  if (current_id != j->id)
    {
      previous_id = current_id;
      current_id = j->id;
    }
  reset_current ();
}

char
marker (const job *j)
{
  return j->id == current_id ? '+' : j->id == previous_id ? '-' : ' ';
}

// The statuses of the processes of background jobs that have left the
// table, for a wait on a pid that ended before the wait (`cmd & p=$!; ...;
// wait $p`).  The oldest are forgotten first.
constexpr size_t finished_kept = 1024;
std::vector<std::pair<pid_t, int> > finished;

void
remove_job (int id)
{
  for (auto &j : table)
    if (j->id == id && j->background)
      for (const process &p : j->processes)
        if (p.state == run_state::done)
          {
            if (finished.size () == finished_kept)
              finished.erase (finished.begin ());
            finished.emplace_back (p.pid, p.status);
          }
  table.erase (std::remove_if (table.begin (), table.end (),
                               [id] (const std::unique_ptr<job> &j) {
                                 return j->id == id;
                               }),
               table.end ());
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
  run_state s = state_of (j);
  if (s == run_state::running)
    return "Running";
  if (s == run_state::stopped)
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
  return p != nullptr && state_of (j) == run_state::done
         && WIFSIGNALED (p->status) && WCOREDUMP (p->status);
}

// The state padded to bash's column, then the line as typed.
std::string
state_and_text (const job *j)
{
  std::string state = state_text (j);
  std::string line = state;
  line.append (state.size () < 24 ? 24 - state.size () : 1, ' ');
  if (core_dumped (j))
    line += "(core dumped) ";
  line += j->text;
  if (state_of (j) == run_state::running)
    line += " &";
  return line;
}

void
print_job (const job *j, bool with_pid)
{
  if (with_pid)
    fprintf (stdout, "[%d]%c %d %s\n", j->number, marker (j),
             (int)j->pgid, state_and_text (j).c_str ());
  else
    fprintf (stdout, "[%d]%c  %s\n", j->number, marker (j),
             state_and_text (j).c_str ());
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

// A foreground job that a signal ended, as bash reports it: on a terminal
// the signal's text alone, otherwise with the shell's name, the pid and the
// line (a pipeline only by the text, as bash does).  SIGINT (the user
// pressed Ctrl-C and saw ^C) and SIGPIPE (a reader that stopped early) are
// normal ends and get no report.
void
report_death (const job *j, int wait_status)
{
  int sig = WTERMSIG (wait_status);
  if (control && sig == SIGINT)
    {
      // The terminal echoed ^C; the prompt starts a line of its own.
      fputc ('\n', stderr);
      return;
    }
  if (sig == SIGINT || sig == SIGPIPE)
    return;
  const char *core = WCOREDUMP (wait_status) ? " (core dumped)" : "";
  // bash keeps the long form for deaths the user did not simply ask for
  // with kill's default signal.
  if (control || j->processes.size () != 1 || sig == SIGTERM)
    fprintf (stderr, "%s%s\n", strsignal (sig), core);
  else
    {
      std::string state = strsignal (sig);
      state.append (state.size () < 24 ? 24 - state.size () : 1, ' ');
      fprintf (stderr, "tuk: %5d %s%s%s\n", (int)j->processes.back ().pid,
               state.c_str (), *core ? "(core dumped) " : "",
               j->text.c_str ());
    }
}

// Waits until J has ended or stopped, with SIGCHLD blocked by the caller,
// then takes the terminal back.  Gives the job's status; J is gone unless it
// stopped.
int
wait_for (job *j)
{
  // Trapped signals are held while the loop checks for them and let in
  // only inside sigsuspend, so that one arriving between the check and the
  // sleep still ends the wait.
  sigset_t trapped, before;
  trapped_signals (&trapped);
  sigprocmask (SIG_BLOCK, &trapped, &before);
  struct mask_back
  {
    const sigset_t *mask;
    ~mask_back () { sigprocmask (SIG_SETMASK, mask, nullptr); }
  } back{ &before };
  sigset_t waiting = before;
  sigdelset (&waiting, SIGCHLD);
  collect ();
  while (state_of (j) == run_state::running)
    {
      sigsuspend (&waiting);
      collect ();
    }
  fflush (stdout);
  if (control)
    tcsetpgrp (tty_fd, shell_pgid);

  if (state_of (j) == run_state::stopped)
    {
      int status = 0;
      for (const process &p : j->processes)
        if (p.state == run_state::stopped)
          status = p.status;
      if (control)
        {
          tuk_sys_tty_save (&j->modes);
          j->have_modes = true;
          tuk_sys_tty_restore (&shell_modes);
        }
      j->listed = true;
      j->notified = true;
      make_current (j);
      last_signal = 0;
      // The terminal echoed ^Z on the job's line.
      fprintf (stderr, "\n[%d]%c  %s\n", j->number, marker (j),
               state_and_text (j).c_str ());
      return status_of (status);
    }

  const process *last = last_process (j);
  int wait_status = last->status;
  last_signal = WIFSIGNALED (wait_status) ? WTERMSIG (wait_status) : 0;
  last_failure = 0;
  for (const process &p : j->processes)
    if (status_of (p.status) != 0)
      last_failure = status_of (p.status);
  if (control)
    {
      bool killed = false;
      for (const process &p : j->processes)
        killed = killed || WIFSIGNALED (p.status);
      // A job that died may have left the terminal in any state; one that
      // ended on its own left it as it meant to.
      if (killed)
        tuk_sys_tty_restore (&shell_modes);
      else
        tuk_sys_tty_save (&shell_modes);
    }
  if (WIFSIGNALED (wait_status))
    report_death (j, wait_status);
  remove_job (j->id);
  return status_of (wait_status);
}

// Removes the background jobs that have ended, as collect last saw them.
// Without job control nobody is told of them, but for a death by a signal
// bash reports once it notices: not for SIGTERM, the signal one ends a job
// with, nor SIGINT and SIGPIPE.
void
remove_done_jobs ()
{
  std::vector<int> done;
  for (auto &j : table)
    if (j->launched && j->listed && state_of (j.get ()) == run_state::done)
      {
        done.push_back (j->id);
        int wait_status = last_process (j.get ())->status;
        if (!control && WIFSIGNALED (wait_status)
            && WTERMSIG (wait_status) != SIGTERM)
          report_death (j.get (), wait_status);
      }
  for (int id : done)
    remove_job (id);
}

// Background jobs of a shell without job control are only reaped.  A wait
// for a foreground job may have collected one that ended, so the table is
// looked at even when no SIGCHLD came since.
void
drop_finished_quietly ()
{
  if (control)
    return;
  if (child_changed)
    collect ();
  remove_done_jobs ();
}

// The job a job spec names, for the built-in NAME; null after the error
// message.  SPEC null: the current job.
job *
find_spec (const char *name, const char *spec)
{
  if (spec == nullptr || strcmp (spec, "%%") == 0 || strcmp (spec, "%+") == 0
      || strcmp (spec, "%") == 0)
    {
      job *j = is_listed (current_id) ? find_id (current_id) : nullptr;
      if (j == nullptr)
        fprintf (stderr, "tuk: %s: current: no such job\n", name);
      return j;
    }
  if (strcmp (spec, "%-") == 0)
    {
      job *j = is_listed (previous_id) ? find_id (previous_id) : nullptr;
      if (j == nullptr)
        fprintf (stderr, "tuk: %s: previous: no such job\n", name);
      return j;
    }
  const char *s = spec[0] == '%' ? spec + 1 : spec;
  bool digits = *s != '\0' && strspn (s, "0123456789") == strlen (s);
  // A job number too large for any job matches none.
  intmax_t number = 0;
  if (digits && !parse_number (s, number_form::digits, 1, INT_MAX, &number))
    number = 0;
  if (digits || spec[0] == '%')
    {
      job *found = nullptr;
      bool ambiguous = false;
      bool contains = !digits && s[0] == '?';
      const char *word = contains ? s + 1 : s;
      for (auto &j : table)
        {
          if (!j->launched || !j->listed)
            continue;
          bool match
              = digits ? j->number == number
                : contains
                    ? j->text.find (word) != std::string::npos
                    : j->text.compare (0, strlen (word), word) == 0;
          if (match)
            {
              ambiguous = found != nullptr;
              found = j.get ();
              if (ambiguous)
                break;
            }
        }
      if (ambiguous)
        {
          fprintf (stderr, "tuk: %s: %s: ambiguous job spec\n", name, s);
          return nullptr;
        }
      if (found != nullptr)
        return found;
    }
  fprintf (stderr, "tuk: %s: %s: no such job\n", name, spec);
  return nullptr;
}

// Sends SIG to the whole job, whose group may already be gone.  Without
// job control a job's processes share the shell's group: each of them
// still there gets it on its own.
void
signal_job (const job *j, int sig)
{
  if (j->pgid > 0)
    kill (-j->pgid, sig);
  else
    for (const process &p : j->processes)
      if (p.state != run_state::done)
        kill (p.pid, sig);
}

void
mark_running (job *j)
{
  for (process &p : j->processes)
    if (p.state == run_state::stopped)
      p.state = run_state::running;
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

// A stack of its own for the handler: a shell that died of its stack
// running out has none left to restore the terminal on.
constexpr size_t fatal_stack_size = 64 * 1024;
alignas (16) char fatal_stack[fatal_stack_size];

void
on_fatal_signal (int sig, siginfo_t *, void *)
{
  // Only async-signal-safe calls here.
  if (tty_fd >= 0)
    tcsetattr (tty_fd, TCSADRAIN, &shell_modes);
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
  alt.ss_sp = fatal_stack;
  alt.ss_size = sizeof fatal_stack;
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

void
jobs_init (bool interactive)
{
  if (shell_pid == 0)
    shell_pid = getpid ();
  ensure_handler ();
  if (!interactive || control_tried)
    return;
  control_tried = true;

  // An interactive shell is not ended by a plain kill (POSIX): kill -TERM
  // 0 in a script of the user's must not take the shell with it.  Its
  // programs get the default back.
  if (!signal_ignored_at_start (SIGTERM))
    set_signal_disposition (SIGTERM, SIG_IGN);
  shell_modes = *tuk_sys_tty_init ();
  tty_fd = tuk_sys_tty_getfd ();
  // The shell's own descriptor on the terminal is not the programs' to keep.
  fcntl (tty_fd, F_SETFD, FD_CLOEXEC);

  // Started in the background of another shell: wait until it gives us the
  // terminal, as a program that reads it would.
  for (;;)
    {
      pid_t owner = tcgetpgrp (tty_fd);
      if (owner < 0)
        return; // no job control on this terminal
      if (owner == getpgrp ())
        break;
      kill (-getpgrp (), SIGTTIN);
    }
  // Modes read while another shell had the terminal were that shell's
  // (its line editor's, often without echo), not ours to keep.
  tuk_sys_tty_save (&shell_modes);
  restore_terminal_on_fatal_signals ();
  set_signal_disposition (SIGTSTP, SIG_IGN);
  set_signal_disposition (SIGTTIN, SIG_IGN);
  set_signal_disposition (SIGTTOU, SIG_IGN);

  original_pgrp = getpgrp ();
  if (original_pgrp != getpid () && setpgid (0, 0) != 0)
    {
      tuk_sys_error ("tuk: cannot take a process group of its own: ");
      return;
    }
  shell_pgid = getpid ();
  if (tcsetpgrp (tty_fd, shell_pgid) != 0)
    {
      tuk_sys_error ("tuk: cannot take the terminal: ");
      return;
    }
  control = true;
}

bool
job_control ()
{
  return control;
}

void
jobs_subshell_enter ()
{
  table.clear ();
  current_id = 0;
  previous_id = 0;
  control = false;
  control_tried = true;
  // child_reset_signals put SIGCHLD back to its default: the handler that
  // wakes the waits must come back before the first job.
  handler_installed = false;
  shell_pid = getpid ();
  ensure_handler ();
}

int
job_begin (const std::string &text, bool background)
{
  ensure_handler ();
  bool was_blocked = tuk_signal_block (SIGCHLD);
  int number = 0;
  for (auto &j : table)
    number = std::max (number, j->number);
  auto j = std::make_unique<job> ();
  j->id = next_id++;
  j->number = number + 1;
  j->text = text;
  j->background = background;
  j->unblock = !was_blocked;
  table.push_back (std::move (j));
  return table.back ()->id;
}

job_placement
job_placement_for (int id)
{
  job *j = find_id (id);
  if (j == nullptr || !control)
    return { false, 0, false, -1 };
  return { true, j->pgid, !j->background, tty_fd };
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
  if (!control)
    return;
  if (j->pgid == 0)
    j->pgid = pid;
  setpgid (pid, j->pgid); // fails once the child has exec'd: it did it
  if (!j->background && j->processes.size () == 1)
    tcsetpgrp (tty_fd, j->pgid);
}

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
      if (control && !j->background)
        tcsetpgrp (tty_fd, shell_pgid);
      remove_job (id);
    }
  else if (j->background)
    {
      last_background = j->processes.back ().pid;
      j->listed = true;
      if (control)
        {
          // A new background job does not push a stopped job aside: the
          // user is more likely to want that one back with a bare fg.
          job *cur = is_listed (current_id) ? find_id (current_id) : nullptr;
          if (cur != nullptr && cur != j
              && state_of (cur) == run_state::stopped)
            {
              job *prev
                  = is_listed (previous_id) ? find_id (previous_id) : nullptr;
              if (prev == nullptr || state_of (prev) != run_state::stopped)
                previous_id = j->id;
            }
          else
            make_current (j);
          fprintf (stderr, "[%d] %d\n", j->number, (int)last_background);
        }
      else
        make_current (j); // %% and %+ in a script too
      last_signal = 0;
    }
  else
    status = wait_for (j);
  if (unblock)
    tuk_signal_unblock (SIGCHLD);
  return status;
}

int
last_job_failure ()
{
  return last_failure;
}

int
last_job_signal ()
{
  return last_signal;
}

pid_t
last_background_pid ()
{
  return last_background;
}

void
jobs_notify ()
{
  if (!control)
    return;
  child_signals_held hold;
  // Most prompts follow no change at all.
  if (child_changed)
    collect ();
  std::vector<int> done;
  for (auto &j : table)
    {
      if (!j->launched || !j->listed || j->notified)
        continue;
      run_state s = state_of (j.get ());
      if (s == run_state::running)
        {
          j->notified = true; // continued from elsewhere: bash says nothing
          continue;
        }
      // A job that stopped (reading the terminal, say) is the one a bare
      // fg will want.
      if (s == run_state::stopped)
        make_current (j.get ());
      fprintf (stderr, "[%d]%c  %s\n", j->number, marker (j.get ()),
               state_and_text (j.get ()).c_str ());
      j->notified = true;
      if (s == run_state::done)
        done.push_back (j->id);
    }
  for (int id : done)
    remove_job (id);
  if (!done.empty ())
    reset_current ();
}

void
jobs_reap_background ()
{
  if (control || table.empty ())
    return;
  child_signals_held hold;
  drop_finished_quietly ();
}

bool
jobs_exit_allowed ()
{
  if (!control)
    return true;
  child_signals_held hold;
  collect ();
  bool stopped = false;
  for (auto &j : table)
    stopped = stopped
              || (j->launched && state_of (j.get ()) == run_state::stopped);
  if (!stopped || warned_line == line_number - 1
      || warned_line == line_number)
    return true;
  fputs ("There are stopped jobs.\n", stderr);
  warned_line = line_number;
  return false;
}

void
jobs_restore_modes ()
{
  if (control)
    tuk_sys_tty_restore (&shell_modes);
}

void
jobs_new_line ()
{
  line_number++;
}

void
jobs_shell_exit ()
{
  if (!control)
    return;
  child_signals_held hold;
  collect ();
  for (auto &j : table)
    if (j->launched && state_of (j.get ()) == run_state::stopped)
      {
        signal_job (j.get (), SIGHUP);
        signal_job (j.get (), SIGCONT);
      }
  if (original_pgrp != shell_pgid)
    {
      setpgid (0, original_pgrp);
      tcsetpgrp (tty_fd, original_pgrp);
    }
}

int
jobs_count ()
{
  int n = 0;
  for (auto &j : table)
    n += j->launched && j->listed;
  return n;
}

int
builtin_jobs (char **argv)
{
  bool with_pid = false, pids_only = false;
  int i = 1;
  for (; argv[i] != nullptr && argv[i][0] == '-' && argv[i][1] != '\0'; i++)
    {
      if (strcmp (argv[i], "--") == 0)
        {
          i++;
          break;
        }
      for (const char *c = argv[i] + 1; *c != '\0'; c++)
        if (*c == 'l')
          with_pid = true;
        else if (*c == 'p')
          pids_only = true;
        else
          {
            fprintf (stderr,
                     "tuk: jobs: -%c: invalid option\n"
                     "jobs: usage: jobs [-lp] [jobspec ...]\n",
                     *c);
            return 2;
          }
    }
  child_signals_held hold;
  collect ();
  std::vector<job *> chosen;
  int status = 0;
  if (argv[i] == nullptr)
    {
      for (auto &j : table)
        if (j->launched && j->listed)
          chosen.push_back (j.get ());
    }
  else
    for (; argv[i] != nullptr; i++)
      {
        job *j = find_spec ("jobs", argv[i]);
        if (j == nullptr)
          status = 1;
        else
          chosen.push_back (j);
      }
  std::vector<int> done;
  for (job *j : chosen)
    {
      if (pids_only)
        fprintf (stdout, "%d\n", (int)j->pgid);
      else
        print_job (j, with_pid);
      // What `jobs` showed ended is not reported again.
      if (state_of (j) == run_state::done)
        {
          j->notified = true;
          done.push_back (j->id);
        }
      else if (!pids_only)
        j->notified = true;
    }
  fflush (stdout);
  if (getpid () == shell_pid)
    for (int id : done)
      remove_job (id);
  return status;
}

int
builtin_fg (char **argv)
{
  if (!control)
    {
      fputs ("tuk: fg: no job control\n", stderr);
      return 1;
    }
  child_signals_held hold;
  collect ();
  job *j = find_spec ("fg", argv[1]);
  if (j == nullptr)
    return 1;
  if (state_of (j) == run_state::done)
    {
      fputs ("tuk: fg: job has terminated\n", stderr);
      j->notified = false;
      return 1;
    }
  j->listed = false;
  j->background = false;
  reset_current ();
  // The job comes back to the terminal as it left it.  The terminal is
  // its before the line is shown, so that a key typed on seeing it goes to
  // the job; the job goes on only after, so that its output follows.
  if (j->have_modes)
    tuk_sys_tty_restore (&j->modes);
  j->have_modes = false;
  tcsetpgrp (tty_fd, j->pgid);
  fprintf (stdout, "%s\n", j->text.c_str ());
  fflush (stdout);
  if (state_of (j) == run_state::stopped)
    {
      signal_job (j, SIGCONT);
      mark_running (j);
    }
  return wait_for (j);
}

int
builtin_bg (char **argv)
{
  if (!control)
    {
      fputs ("tuk: bg: no job control\n", stderr);
      return 1;
    }
  child_signals_held hold;
  collect ();
  int status = 0;
  int i = 1;
  do
    {
      job *j = find_spec ("bg", argv[1] != nullptr ? argv[i] : nullptr);
      if (j == nullptr)
        {
          status = 1;
          continue;
        }
      if (state_of (j) != run_state::stopped)
        {
          fprintf (stderr, "tuk: bg: job %d already in background\n",
                   j->number);
          continue;
        }
      fprintf (stdout, "[%d]%c %s &\n", j->number, marker (j),
               j->text.c_str ());
      fflush (stdout);
      j->background = true;
      j->notified = true;
      signal_job (j, SIGCONT);
      mark_running (j);
    }
  while (argv[1] != nullptr && argv[++i] != nullptr);
  return status;
}

namespace
{

// The number of signal SPEC: a number, or a name with or without "SIG" in
// any case (TERM, sigterm, SIGTERM); 0 for none.
int
signal_of (const char *spec)
{
  intmax_t n;
  if (parse_number (spec, number_form::signed_blanks, 0, NSIG - 1, &n))
    return (int)n;
  // A number, but not of a signal.
  const char *digits = spec + strspn (spec, " \t\n+-");
  if (*digits >= '0' && *digits <= '9')
    return -1;
  if (strncasecmp (spec, "SIG", 3) == 0)
    spec += 3;
  for (int sig = 1; sig < NSIG; sig++)
    {
      const char *name = sigabbrev_np (sig);
      if (name != nullptr && strcasecmp (name, spec) == 0)
        return sig;
    }
  return -1;
}

const char kill_usage[]
    = "kill: usage: kill [-s sigspec | -n signum | -sigspec] pid | "
      "jobspec ... or kill -l [sigspec]\n";

// kill -l [N | NAME]...: every signal's name, or the name of each number
// (an exit status above 128 names its signal) and the number of each name.
int
list_signals (char **argv)
{
  if (argv[0] == nullptr)
    {
      for (int sig = 1; sig < NSIG; sig++)
        if (const char *name = sigabbrev_np (sig))
          printf ("%s\n", name);
      fflush (stdout);
      return 0;
    }
  int status = 0;
  for (; *argv != nullptr; argv++)
    {
      const char *arg = *argv;
      intmax_t n = -1;
      bool number
          = parse_number (arg, number_form::signed_blanks, 0, INT_MAX, &n);
      if (number && n > 128)
        n -= 128;
      // 0 is the shell's own exit, as a trap names it.
      const char *name = !number               ? nullptr
                         : n == 0              ? "EXIT"
                         : n > 0 && n < NSIG ? sigabbrev_np ((int)n)
                                               : nullptr;
      int sig = number ? 0 : signal_of (arg);
      if (name != nullptr)
        printf ("%s\n", name);
      else if (sig > 0)
        printf ("%d\n", sig);
      else
        {
          fprintf (stderr, "tuk: kill: %s: invalid signal specification\n",
                   arg);
          status = 1;
        }
    }
  fflush (stdout);
  return status;
}

} // namespace

int
builtin_kill (char **argv)
{
  int sig = SIGTERM;
  char **arg = argv + 1;
  if (*arg != nullptr && strcmp (*arg, "-l") == 0)
    return list_signals (arg + 1);
  if (*arg != nullptr && (strcmp (*arg, "-s") == 0 || strcmp (*arg, "-n") == 0))
    {
      if (arg[1] == nullptr)
        {
          fprintf (stderr, "tuk: kill: %s: option requires an argument\n",
                   *arg);
          fputs (kill_usage, stderr);
          return 2;
        }
      sig = signal_of (arg[1]);
      if (sig < 0)
        {
          fprintf (stderr, "tuk: kill: %s: invalid signal specification\n",
                   arg[1]);
          return 1;
        }
      arg += 2;
    }
  // A lone "-" names no signal; taken for a pid it would let the rest run
  // with SIGTERM.
  else if (*arg != nullptr && (*arg)[0] == '-' && strcmp (*arg, "--") != 0)
    {
      sig = signal_of (*arg + 1);
      if (sig < 0)
        {
          fprintf (stderr, "tuk: kill: %s: invalid signal specification\n",
                   *arg + 1);
          return 1;
        }
      arg++;
    }
  if (*arg != nullptr && strcmp (*arg, "--") == 0)
    arg++;
  if (*arg == nullptr)
    {
      fputs (kill_usage, stderr);
      return 2;
    }
  child_signals_held hold;
  collect ();
  int status = 0;
  for (; *arg != nullptr; arg++)
    {
      if ((*arg)[0] == '%')
        {
          job *j = find_spec ("kill", *arg);
          if (j == nullptr)
            {
              status = 1;
              continue;
            }
          bool stopped = state_of (j) == run_state::stopped;
          signal_job (j, sig);
          // A stopped job would only act on the signal once continued.
          if (stopped && sig != SIGKILL && sig != SIGCONT && sig != 0)
            signal_job (j, SIGCONT);
          continue;
        }
      // Negative: a process group; 0 the shell's own.  One that does not
      // fit in a pid is refused before anything is signalled: cut down to
      // fit, 4294967295 would be -1, every process the user may signal.
      const pid_t largest = std::numeric_limits<pid_t>::max ();
      intmax_t pid;
      if (**arg == '\0')
        {
          fprintf (stderr, "tuk: kill: `': not a pid or valid job spec\n");
          status = 1;
          continue;
        }
      if (!parse_number (*arg, number_form::signed_blanks, -largest, largest,
                         &pid))
        {
          fprintf (stderr,
                   "tuk: kill: %s: arguments must be process or job IDs\n",
                   *arg);
          status = 1;
          continue;
        }
      if (kill ((pid_t)pid, sig) != 0)
        {
          fprintf (stderr, "tuk: kill: (%jd) - %s\n", pid, strerror (errno));
          status = 1;
        }
    }
  return status;
}

int
builtin_wait (char **argv)
{
  child_signals_held hold;
  collect ();
  // A missing job or child gives 127, a bad operand 1, as waitpid would
  // give the exit.
  const int missing = 127 << 8, bad = 1 << 8;
  // What each operand waits for: a job, or a pid that already ended.
  struct target
  {
    job *j;     // null: the pid had ended before, or nothing to wait for
    pid_t pid;  // 0: the whole job (its last process decides)
    int status; // when J is null, as waitpid gives it
  };
  std::vector<target> targets;
  if (argv[1] == nullptr)
    {
      for (auto &j : table)
        if (j->launched && j->listed)
          targets.push_back ({ j.get (), 0, 0 });
    }
  else
    for (char **arg = argv + 1; *arg != nullptr; arg++)
      {
        if ((*arg)[0] == '%')
          {
            job *j = find_spec ("wait", *arg);
            targets.push_back ({ j, 0, missing });
            continue;
          }
        const char *s = *arg;
        intmax_t pid;
        if (!parse_number (s, number_form::digits, 0,
                           std::numeric_limits<pid_t>::max (), &pid))
          {
            fprintf (stderr, "tuk: wait: `%s': not a pid or valid job spec\n",
                     s);
            targets.push_back ({ nullptr, 0, bad });
            continue;
          }
        target t = { nullptr, (pid_t)pid, missing };
        for (auto &j : table)
          for (const process &p : j->processes)
            if (j->launched && p.pid == pid)
              t.j = j.get ();
        bool found = t.j != nullptr;
        if (!found)
          for (auto it = finished.begin (); it != finished.end (); ++it)
            if (it->first == pid)
              {
                t.status = it->second;
                finished.erase (it);
                found = true;
                break;
              }
        if (!found)
          fprintf (stderr,
                   "tuk: wait: pid %jd is not a child of this shell\n", pid);
        targets.push_back (t);
      }

  // Trapped signals are held while the loop checks for them and let in
  // only inside sigsuspend, so that one arriving between the check and the
  // sleep still ends the wait.
  sigset_t trapped, before;
  trapped_signals (&trapped);
  sigprocmask (SIG_BLOCK, &trapped, &before);
  struct mask_back
  {
    const sigset_t *mask;
    ~mask_back () { sigprocmask (SIG_SETMASK, mask, nullptr); }
  } back{ &before };
  sigset_t waiting = before;
  sigdelset (&waiting, SIGCHLD);
  auto running = [&targets] () {
    for (const target &t : targets)
      if (t.j != nullptr)
        {
          if (t.pid == 0 && state_of (t.j) == run_state::running)
            return true;
          for (const process &p : t.j->processes)
            if (p.pid == t.pid && p.state == run_state::running)
              return true;
        }
    return false;
  };
  while (running ())
    {
      // Ctrl-C at an interactive wait gives the prompt back; the jobs go on.
      if (interrupt_pending ())
        return 128 + pending_interrupt ();
      // A trapped signal ends the wait at once, and its trap runs next,
      // as POSIX has it.
      if (trap_pending ())
        return 128 + pending_trap_signal ();
      sigsuspend (&waiting);
      collect ();
    }

  int status = 0;
  for (const target &t : targets)
    {
      if (t.j == nullptr)
        {
          status = status_of (t.status);
          continue;
        }
      // A stopped process's status is its stop, which status_of reads.
      const process *p = last_process (t.j);
      for (const process &q : t.j->processes)
        if (q.pid == t.pid)
          p = &q;
      status = status_of (p->status);
    }
  // No operands: wait's own status, whatever the jobs gave.
  if (argv[1] == nullptr)
    status = 0;
  if (!control)
    remove_done_jobs ();
  return status;
}

} // namespace tuk
