// The shell's signal dispositions, and what a child must undo of them.
//
// A program starts with every signal as the shell found it at start-up:
// the shell records each disposition it changes (set_signal), and a child
// resets exactly those before exec (child_reset_signals), so a signal that
// tuk's parent left ignored (nohup) stays ignored in tuk's programs.
#ifndef TUK_HOST_SIGNALS_H
#define TUK_HOST_SIGNALS_H

#include <signal.h>

namespace tuk
{

// Once, at start-up, before any disposition is changed: notes which signals
// were ignored.  A SIGCHLD left ignored goes back to the default, since
// with it ignored no child's status could be collected.
void signals_init ();

// Whether SIG was ignored when tuk started.
bool signal_ignored_at_start (int sig);

// Installs HANDLER for SIG with tuk_signal_sethandler and notes the change.
// RESTART false: a slow call the signal interrupts (a read, an open of a
// FIFO, a wait) fails with EINTR instead of carrying on.
void set_signal_handler (int sig, void (*handler) (int, siginfo_t *, void *),
                         bool restart);

// SIG_IGN or SIG_DFL for SIG, noting the change.
void set_signal_disposition (int sig, void (*disposition) (int));

// Whether children get SIG ignored (`trap '' SIG`) rather than as tuk
// inherited it.  Notes a change, as set_signal_disposition does.
void set_ignored_for_children (int sig, bool ignored);

// In a child between fork or vfork and exec: every signal the shell changed
// back to what tuk inherited (or ignored, when set_ignored_for_children
// said so), and an empty mask.  Async-signal-safe.  With
// vfork the parent blocks every signal around the call, so that no handler
// of the shell runs in the child before this has run.
void child_reset_signals ();

// Ctrl-C and Ctrl-\ while the shell itself works or reads: the handler of
// catch_interrupts only notes the signal; the reader and the driver ask.
void catch_interrupts ();
bool interrupt_pending ();
// What the handler of catch_interrupts does, for a handler that replaces
// it.  Async-signal-safe.
void note_interrupt (int sig);
int pending_interrupt (); // SIGINT or SIGQUIT, 0 for none
void interrupt_clear ();

} // namespace tuk

#endif
