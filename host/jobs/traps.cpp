#include "jobs/traps.h"

#include <stdint.h>
#include <string.h>
#include <strings.h>

#include "builtins/number.h"
#include "jobs/signals.h"
#include "shell.h"

namespace tuk
{

namespace
{

volatile sig_atomic_t noted[NSIG];
volatile sig_atomic_t any_noted = 0;
// Whether a trapped Ctrl-C or Ctrl-\ also abandons the line being read,
// as at a prompt; not in a script, which goes on after the trap.
volatile sig_atomic_t interrupts_too = 0;

void
on_trapped (int sig, siginfo_t *, void *)
{
  noted[sig] = 1;
  any_noted = 1;
  if (interrupts_too && (sig == SIGINT || sig == SIGQUIT))
    note_interrupt (sig);
}

// A subshell that sets or resets a trap lists its own from then on.
void
forget_parents (shell *sh)
{
  for (int sig = 0; sig < NSIG; sig++)
    if (sh->traps.parents[sig])
      {
        sh->traps.parents[sig] = false;
        sh->traps.action[sig].clear ();
      }
}

// The signals on_trapped is installed for.
sigset_t with_handler;
bool with_handler_ready = false;

void
note_handler (int sig, bool installed)
{
  if (!with_handler_ready)
    {
      sigemptyset (&with_handler);
      with_handler_ready = true;
    }
  if (installed)
    sigaddset (&with_handler, sig);
  else
    sigdelset (&with_handler, sig);
}

bool running_trap = false;
bool exit_trap_done = false;

// The job table's own: a trap on it is recorded, and reaping goes on.
bool
shell_keeps (int sig)
{
  return sig == 0 || sig == SIGKILL || sig == SIGSTOP || sig == SIGCHLD;
}

// What SIG's disposition is without a trap: an interactive shell's own
// (Ctrl-C and Ctrl-\ caught, the job-control stops and SIGTERM ignored);
// otherwise what tuk inherited.
void
untrapped_disposition (const shell *sh, int sig)
{
  set_ignored_for_children (sig, false);
  note_handler (sig, false);
  if (sh->interactive && (sig == SIGINT || sig == SIGQUIT))
    catch_interrupts ();
  else if (sh->interactive
           && (sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU
               || sig == SIGTERM))
    set_signal_disposition (sig, SIG_IGN);
  else
    set_signal_disposition (sig, signal_ignored_at_start (sig) ? SIG_IGN : SIG_DFL);
}

} // namespace

std::string
signal_name (int sig)
{
  int low = SIGRTMIN, high = SIGRTMAX;
  // The real-time signals as bash names them: from either end of their
  // range, the nearer one.
  if (sig == low)
    return "RTMIN";
  if (sig == high)
    return "RTMAX";
  if (sig > low && sig < high)
    return sig - low <= (high - low) / 2 ? "RTMIN+" + std::to_string (sig - low)
                                         : "RTMAX-" + std::to_string (high - sig);
  if (sig == SIGIO)
    return "IO"; // the C library says POLL, which bash does not read
  const char *name = sig > 0 && sig < low ? sigabbrev_np (sig) : nullptr;
  return name != nullptr ? name : "";
}

int
signal_number_of (const char *spec)
{
  intmax_t n;
  // As bash reads a signal number: blanks and a sign allowed around it.
  if (parse_number (spec, number_form::signed_blanks, 0, NSIG - 1, &n))
    return (int)n;
  const char *digits = spec + strspn (spec, " \t\n+-");
  if (*digits >= '0' && *digits <= '9')
    return -1;
  if (strcasecmp (spec, "EXIT") == 0)
    return 0;
  if (strncasecmp (spec, "SIG", 3) == 0)
    spec += 3;
  for (int sig = 1; sig < NSIG; sig++)
    {
      std::string name = signal_name (sig);
      if (!name.empty () && strcasecmp (name.c_str (), spec) == 0)
        return sig;
    }
  return -1;
}

std::string
trap_name (int sig)
{
  if (sig == 0)
    return "EXIT";
  std::string name = signal_name (sig);
  return name.empty () ? std::to_string (sig) : "SIG" + name;
}

bool
set_trap (shell *sh, int sig, const std::string &action)
{
  if (sig != 0 && !sh->interactive && signal_ignored_at_start (sig))
    return false;
  forget_parents (sh);
  sh->traps.set[sig] = true;
  sh->traps.action[sig] = action;
  if (shell_keeps (sig))
    return true;
  if (action.empty ())
    {
      note_handler (sig, false);
      set_ignored_for_children (sig, true);
      set_signal_disposition (sig, SIG_IGN);
      return true;
    }
  set_ignored_for_children (sig, false);
  interrupts_too = sh->interactive;
  // Not restarted: a read or wait the signal interrupts ends, and the
  // trap runs without waiting for more input.
  set_signal_handler (sig, on_trapped, false);
  note_handler (sig, true);
  return true;
}

bool
reset_trap (shell *sh, int sig)
{
  if (sig != 0 && !sh->interactive && signal_ignored_at_start (sig))
    return false;
  forget_parents (sh);
  sh->traps.set[sig] = false;
  sh->traps.action[sig].clear ();
  if (!shell_keeps (sig))
    untrapped_disposition (sh, sig);
  return true;
}

void
reinstall_traps (shell *sh)
{
  for (int sig = 1; sig < NSIG; sig++)
    if (sh->traps.set[sig] && !shell_keeps (sig))
      {
        // set_trap records the same again and sets the disposition.
        std::string action = sh->traps.action[sig];
        set_trap (sh, sig, action);
      }
}

void
trapped_signals (sigset_t *set)
{
  if (with_handler_ready)
    *set = with_handler;
  else
    sigemptyset (set);
}

bool
trap_pending ()
{
  return any_noted != 0;
}

int
pending_trap_signal ()
{
  if (!any_noted)
    return 0;
  for (int sig = 1; sig < NSIG; sig++)
    if (noted[sig])
      return sig;
  return 0;
}

void
note_foreground_signal (const shell *sh, int sig)
{
  if (sig != SIGINT || !sh->traps.set[sig] || sh->traps.action[sig].empty ())
    return;
  noted[sig] = 1;
  any_noted = 1;
}

bool
run_pending_traps (shell *sh)
{
  if (!any_noted || running_trap)
    return false;
  any_noted = 0;
  bool ran = false;
  for (int sig = 1; sig < NSIG; sig++)
    {
      if (!noted[sig])
        continue;
      noted[sig] = 0;
      if (!sh->traps.set[sig] || sh->traps.action[sig].empty ())
        continue;
      // The command may change the trap: run a copy.
      std::string action = sh->traps.action[sig];
      int status = sh->run.status;
      running_trap = true;
      process_line (sh, action);
      running_trap = false;
      ran = true;
      if (sh->run.exit_requested)
        return true;
      sh->run.status = status;
    }
  return ran;
}

void
run_exit_trap (shell *sh)
{
  if (exit_trap_done || !sh->traps.set[0] || sh->traps.action[0].empty ())
    return;
  exit_trap_done = true;
  std::string action = sh->traps.action[0];
  sh->traps.set[0] = false;
  int status = sh->run.status;
  bool exiting = sh->run.exit_requested;
  sh->run.exit_requested = false;
  running_trap = true;
  process_line (sh, action);
  running_trap = false;
  // An exit inside the trap gives the status; otherwise the shell ends
  // with the status it had.
  if (!sh->run.exit_requested)
    sh->run.status = status;
  sh->run.exit_requested = exiting || sh->run.exit_requested;
}

void
reset_traps_in_subshell (shell *sh)
{
  // Each flag only when it is set: in a freshly forked child every page
  // written is one to copy first, and these are rarely set.
  if (exit_trap_done)
    exit_trap_done = false;
  if (running_trap)
    running_trap = false;
  if (any_noted)
    any_noted = 0;
  for (int sig = 0; sig < NSIG; sig++)
    {
      if (noted[sig])
        noted[sig] = 0;
      if (sh->traps.set[sig] && !sh->traps.action[sig].empty ())
        {
          sh->traps.set[sig] = false;
          sh->traps.parents[sig] = true;
          if (!shell_keeps (sig))
            untrapped_disposition (sh, sig);
        }
    }
}

} // namespace tuk
