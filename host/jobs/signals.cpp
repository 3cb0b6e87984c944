/*
 * Remembers how each signal stood at start-up and which ones the shell has touched since, so that
 * a child can undo just those. signals_init must run before the first change, because it reads the
 * inherited dispositions. Separately, one flag carries an interrupt from its handler to the code
 * that polls it.
 */
#include "jobs/signals.h"

#include <string.h>

#include <tuk/tuk-sys-utils.h>

namespace tuk
{

namespace
{

// Indexed by signal number; written before any child exists, read in the
// child, so plain arrays serve.
bool ignored_at_start[NSIG];
bool changed[NSIG];
bool ignored_for_children[NSIG];

volatile sig_atomic_t interrupt_signal = 0;

void
on_interrupt (int sig, siginfo_t *, void *)
{
  interrupt_signal = sig;
}

} // namespace

void
signals_init ()
{
  for (int sig = 1; sig < NSIG; sig++)
    {
      struct sigaction sa;
      if (sigaction (sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN)
        ignored_at_start[sig] = true;
    }
  if (ignored_at_start[SIGCHLD])
    {
      // Forgotten here too, or child_reset_signals would later hand programs an ignored SIGCHLD.
      ignored_at_start[SIGCHLD] = false;
      signal (SIGCHLD, SIG_DFL);
    }
}

bool
signal_ignored_at_start (int sig)
{
  return sig > 0 && sig < NSIG && ignored_at_start[sig];
}

void
set_signal_handler (int sig, void (*handler) (int, siginfo_t *, void *),
                    bool restart)
{
  tuk_signal_sethandler (sig, handler);
  if (!restart)
    {
      // The utilities always restart; take that back for this one.
      struct sigaction sa;
      sigaction (sig, nullptr, &sa);
      sa.sa_flags &= ~SA_RESTART;
      sigaction (sig, &sa, nullptr);
    }
  changed[sig] = true;
}

void
set_signal_disposition (int sig, void (*disposition) (int))
{
  signal (sig, disposition);
  changed[sig] = true;
}

void
set_ignored_for_children (int sig, bool ignored)
{
  ignored_for_children[sig] = ignored;
  changed[sig] = true;
}

void
child_reset_signals ()
{
  struct sigaction sa;
  memset (&sa, 0, sizeof sa);
  sigemptyset (&sa.sa_mask);
  for (int sig = 1; sig < NSIG; sig++)
    if (changed[sig])
      {
        // Either table is enough: a signal ignored at start stays ignored even after
        // set_ignored_for_children (sig, false).
        sa.sa_handler = ignored_at_start[sig] || ignored_for_children[sig]
                            ? SIG_IGN
                            : SIG_DFL;
        sigaction (sig, &sa, nullptr);
      }
  // Exec keeps the mask, so it is emptied, but last: a pending signal must not reach a shell
  // handler.
  sigset_t empty;
  sigemptyset (&empty);
  sigprocmask (SIG_SETMASK, &empty, nullptr);
}

void
catch_interrupts ()
{
  set_signal_handler (SIGINT, on_interrupt, false);
  set_signal_handler (SIGQUIT, on_interrupt, false);
}

bool
interrupt_pending ()
{
  return interrupt_signal != 0;
}

void
note_interrupt (int sig)
{
  // The latest signal wins: SIGINT followed by SIGQUIT leaves SIGQUIT pending.
  interrupt_signal = sig;
}

int
pending_interrupt ()
{
  return interrupt_signal;
}

void
interrupt_clear ()
{
  interrupt_signal = 0;
}

} // namespace tuk
