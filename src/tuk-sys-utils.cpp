// The shell's system utilities: error reporting, the controlling terminal,
// signals.

// The error text must come from the XSI strerror_r, which always fills the
// caller's buffer.  g++ predefines _GNU_SOURCE, and under it <string.h>
// declares the GNU strerror_r instead: that one returns a pointer and may
// leave the buffer untouched, which would print an empty error text.  Drop
// the GNU extensions for this file before the first system header.  X/Open
// 7 still gives everything else used here: ctermid, siginfo_t, sigaction
// and SA_RESTART.
#undef _GNU_SOURCE
#define _XOPEN_SOURCE 700

#include <tuk/tuk-sys-utils.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>

#include "tuk-assert.h"

namespace
{
template <typename T> struct is_int
{
  static const bool value = false;
};
template <> struct is_int<int>
{
  static const bool value = true;
};
} // namespace

// Named only in the unevaluated check below, so never defined.
extern char strerror_probe[1];

static_assert (is_int<decltype (strerror_r (0, strerror_probe,
                                            sizeof strerror_probe))>::value,
               "strerror_r must be the XSI form, which returns an int");

static void
vtuk_sys_error (const char *fmt, va_list ap)
{
  // errno first: the writes below may change it.
  char errmsg[1024];
  errmsg[0] = '\0';
  // The status is not examined: for an unknown number or an over-long text
  // the library still leaves a terminated string (and a too-short buffer
  // would at worst come back truncated, which the last byte guards).
  (void)strerror_r (errno, errmsg, sizeof errmsg);
  errmsg[sizeof errmsg - 1] = '\0';

  vfprintf (stderr, fmt, ap);
  fprintf (stderr, "%s\n", errmsg);
}

extern "C" {

void
tuk_sys_error (const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  vtuk_sys_error (fmt, ap);
  va_end (ap);
}

void
tuk_sys_fatal_error (const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  vtuk_sys_error (fmt, ap);
  va_end (ap);
  exit (1);
}

} // extern "C"

// ---- The controlling terminal --------------------------------------------

// Written by tuk_sys_tty_init alone, once; -1 until then.  The descriptor is
// never closed.
static int terminal_fd = -1;

// The attributes at initialisation.  Filled once; its address is handed out
// so that the shell can go back to it after every program it runs.
static struct termios saved_tty_state;

extern "C" {

struct termios *
tuk_sys_tty_init (void)
{
  // Before anything is opened: a second call must not leak a descriptor or
  // overwrite the record that callers hold.
  TUK_ASSERT (terminal_fd == -1 || !!!"tuk_sys_tty_init already called");

  char *tty = ctermid ((char *)0);
  // Plain O_RDWR, no close-on-exec: the programs the shell runs inherit
  // the descriptor like any other.
  terminal_fd = open (tty, O_RDWR);
  if (terminal_fd == -1)
    tuk_sys_fatal_error ("opening controlling terminal %s failed: ", tty);

  tuk_sys_tty_save (&saved_tty_state);
  return &saved_tty_state;
}

// The parameter hides the file-level record on purpose: save and restore
// work on whatever record the caller passes.
void
tuk_sys_tty_save (struct termios *saved_tty_state)
{
  int rc = tcgetattr (terminal_fd, saved_tty_state);
  if (rc == -1)
    tuk_sys_fatal_error ("tcgetattr failed: ");
}

void
tuk_sys_tty_restore (struct termios *saved_tty_state)
{
  // TCSADRAIN: what a program wrote just before it ended still reaches the
  // terminal under the attributes it was written with.  A signal arriving
  // while the output drains interrupts the call; the shell gets its signals
  // all the time, and giving up would leave the terminal broken, so try
  // again for as long as it takes.
retry:
  int rc = tcsetattr (terminal_fd, TCSADRAIN, saved_tty_state);
  if (rc != -1)
    return;
  if (errno == EINTR)
    goto retry;
  tuk_sys_fatal_error ("could not restore tty attributes tcsetattr: ");
}

int
tuk_sys_tty_getfd (void)
{
  TUK_ASSERT (terminal_fd != -1 || !!!"tuk_sys_tty_init() must be called");
  return terminal_fd;
}

} // extern "C"

// ---- Signals --------------------------------------------------------------

// Whether SIG was blocked before.  A failed sigprocmask leaves omask unfilled
// and the mask unchanged, so there is no earlier state to report: false.
// sigismember is asked for exactly 1, since its -1 for a number that is no
// signal would otherwise read as true.
static bool
__mask_signal (int sig, int how)
{
  sigset_t mask, omask;
  // A number that sigaddset refuses leaves mask empty, and the call below
  // then changes nothing.
  sigemptyset (&mask);
  sigaddset (&mask, sig);
  if (sigprocmask (how, &mask, &omask) != 0)
    {
      tuk_sys_error ("sigprocmask failed for %d/%d", sig, how);
      return false;
    }
  return sigismember (&omask, sig) == 1;
}

// The flags word that hosts rely on.
static_assert ((SA_SIGINFO | SA_RESTART) == 0x10000004,
               "handlers are installed with SA_SIGINFO | SA_RESTART");

extern "C" {

bool
tuk_signal_is_blocked (int sig)
{
  sigset_t mask;
  // With no new set the action is ignored and the mask only read.
  if (sigprocmask (SIG_BLOCK, ((sigset_t *)0), &mask) == -1)
    {
      tuk_sys_error ("sigprocmask failed while retrieving current mask");
      return false;
    }
  return sigismember (&mask, sig) == 1;
}

bool
tuk_signal_block (int sig)
{
  return __mask_signal (sig, SIG_BLOCK);
}

bool
tuk_signal_unblock (int sig)
{
  return __mask_signal (sig, SIG_UNBLOCK);
}

void
tuk_signal_sethandler (int sig, sa_sigaction_t handler)
{
  sigset_t emptymask;
  struct sigaction sa;

  sigemptyset (&emptymask);
  // Every other field, sa_restorer among them, stays zero.
  memset (&sa, 0, sizeof sa);
  sa.sa_sigaction = handler;
  // Only SIG itself is held off while the handler runs (no SA_NODEFER); the
  // rest stay deliverable.
  sa.sa_mask = emptymask;
  // The three-argument form; interrupted reads and waits carry on instead of
  // failing with EINTR; and the handler stays (no SA_RESETHAND).
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  if (sigaction (sig, &sa, ((struct sigaction *)0)) != 0)
    tuk_sys_fatal_error ("sigaction failed for signal %d", sig);
}

} // extern "C"
