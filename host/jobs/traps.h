// The shell's traps: what `trap` records, signals noted as they arrive and
// the commands run for them between commands, never inside a handler.
//
// A trapped signal's handler only notes it, with an async-signal-safe flag;
// the executor calls run_pending_traps between commands (and the built-ins
// that wait, when a slow call ends early), so a trap's command runs in the
// shell's own state as any other line.  EXIT (0) runs as the shell ends.
#ifndef TUK_HOST_TRAPS_H
#define TUK_HOST_TRAPS_H

#include <signal.h>

#include <string>

namespace tuk
{

struct shell;

// Index 0 is EXIT; the others are signal numbers.
struct trap_table
{
  bool set[NSIG] = {};     // a command, or '' to ignore
  std::string action[NSIG]; // the command; empty: ignored
  // A subshell's listing shows its parent's traps until it sets one of
  // its own, so that `saved=$(trap)` works as POSIX has it.
  bool parents[NSIG] = {};
};

// The signal that SPEC names, as trap and kill read it: a number, or a
// name with or without SIG, in any case; EXIT and 0 give 0.  -1 for none.
int signal_number_of (const char *spec);

// SIG's name without SIG (HUP, RTMIN+1), or "" for a number without one.
std::string signal_name (int sig);

// The name `trap -p` shows: EXIT, or the signal's name with SIG.
std::string trap_name (int sig);

// Records ACTION for SIG and sets its disposition: a handler for a command,
// SIG_IGN for "", and for RESET what the shell has without a trap.  A signal
// that was ignored when a non-interactive shell started cannot be trapped
// (false, nothing changes), as POSIX says.
bool set_trap (shell *sh, int sig, const std::string &action);
bool reset_trap (shell *sh, int sig);

// Gives every trapped signal its trap's disposition again, after the
// shell put its own handlers in place (an interactive shell catches Ctrl-C
// once its start-up files, which may have set traps, have run).
void reinstall_traps (shell *sh);

// The signals whose handler is a trap's, for a wait that must not miss
// one arriving just before it sleeps: blocked while it checks, let in by
// sigsuspend.
void trapped_signals (sigset_t *set);

// Whether a trapped signal arrived and its command has not run yet.
bool trap_pending ();

// The first signal noted and not yet handled, or 0; async-signal-safe.
int pending_trap_signal ();

// A foreground job died of SIG.  With job control the terminal's Ctrl-C
// reached only the job, but a trap on SIGINT runs all the same, as in bash.
void note_foreground_signal (const shell *sh, int sig);

// Runs the command of every trapped signal noted since the last call, in
// the order of their numbers, keeping $? as it was.  Returns whether any
// ran.  Not while another trap's command runs.
bool run_pending_traps (shell *sh);

// Runs the EXIT trap, once, as the shell ends.
void run_exit_trap (shell *sh);

// In a subshell's child: the traps with a command are reset to the
// default (the subshell has its own), those ignored stay ignored; `trap`
// lists the parent's until the subshell changes one.
void reset_traps_in_subshell (shell *sh);

} // namespace tuk

#endif
