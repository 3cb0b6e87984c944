/* The shell's system utilities: error reporting, the controlling terminal
 * and signals.
 *
 * This header compiles as C and as C++, whatever feature macros the
 * includer chose. */
#ifndef TUK_SYS_UTILS_H
#define TUK_SYS_UTILS_H

#include <signal.h>
#include <stdbool.h>
#include <termios.h>

/* siginfo_t is POSIX, and <signal.h> declares it only if the includer asked
 * for POSIX (glibc's default, but not under a strict -std=c11).  The handler
 * type needs it either way; glibc's <sys/wait.h> takes it from the same
 * place. */
#ifndef __siginfo_t_defined
#include <bits/types/siginfo_t.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TUK_API
#define TUK_API __attribute__ ((visibility ("default")))
#endif

/* ---- Error reporting ---------------------------------------------------
 *
 * Both reporters write the caller's printf-style message on stderr, followed
 * at once by the system's text for the errno that held at the call, and a
 * newline.  They add no program name and no separator: a message that ends
 * in ": " puts the error text on the same line, one that ends in "\n" puts
 * it on a line of its own, and one that ends in neither runs straight into
 * it.  errno is read before anything is written, so a failing write cannot
 * change what is reported; errno 0 is reported as the system's text for 0.
 * The message and the error text are two writes on the stream, so another
 * writer's output can fall between them. */

/* tuk_sys_error - report and return. */
TUK_API void tuk_sys_error (const char *fmt, ...)
    __attribute__ ((__format__ (__printf__, 1, 2)));

/* tuk_sys_fatal_error - report, then exit (status 1) through the normal
 * exit path: exit handlers run and buffered streams are flushed.  This ends
 * the host process too. */
TUK_API void tuk_sys_fatal_error (const char *fmt, ...)
    __attribute__ ((__format__ (__printf__, 1, 2), __noreturn__));

/* ---- The controlling terminal -------------------------------------------
 *
 * One descriptor on the controlling terminal for the whole process, and
 * snapshots of its attributes, so that the shell can put the terminal back
 * after a program it ran switched off echo or died in raw mode.
 *
 * Order: tuk_sys_tty_init once, before any other of these.  Every failing
 * terminal call ends the process (status 1) through tuk_sys_fatal_error; the
 * only failure that is survived is a restore interrupted by a signal, which
 * is repeated.  Nothing is locked: init must have returned before any thread
 * uses the others. */

/* tuk_sys_tty_init - open the controlling terminal (the path ctermid names,
 * read-write) and keep its current attributes.
 *
 * Returns the utilities' own record of the attributes as they were at this
 * call; it lives until the process ends and is never written again, so it
 * can be handed to tuk_sys_tty_restore any number of times.  Do not free it.
 * The descriptor stays open, and is inherited across exec, until the
 * process ends.
 *
 * A second call is a programming error: it aborts on an assertion before it
 * touches anything.  If the terminal cannot be opened (the process has no
 * controlling terminal, say) it prints "opening controlling terminal PATH
 * failed: " and the error text and exits with status 1; if its attributes
 * cannot be read, as tuk_sys_tty_save. */
TUK_API struct termios *tuk_sys_tty_init (void);

/* tuk_sys_tty_save - read the terminal's current attributes into the
 * caller's record SAVED_TTY_STATE (never into the one tuk_sys_tty_init
 * returned, unless that is what the caller passes).
 *
 * On failure prints "tcgetattr failed: " and the error text and exits with
 * status 1.  It makes no check of its own: before tuk_sys_tty_init it fails
 * on the bad descriptor and exits. */
TUK_API void tuk_sys_tty_save (struct termios *saved_tty_state);

/* tuk_sys_tty_restore - apply SAVED_TTY_STATE to the terminal once all
 * output written to it has been transmitted (TCSADRAIN).  Passing the result
 * of tuk_sys_tty_init puts back the attributes of initialisation.
 *
 * A call interrupted by a signal is repeated, silently and without limit.
 * Any other failure prints "could not restore tty attributes tcsetattr: "
 * and the error text and exits with status 1; before tuk_sys_tty_init it
 * fails on the bad descriptor and exits. */
TUK_API void tuk_sys_tty_restore (struct termios *saved_tty_state);

/* tuk_sys_tty_getfd - the descriptor on the controlling terminal, the same
 * on every call.  It belongs to the utilities: do not close it.  Before
 * tuk_sys_tty_init it aborts on an assertion. */
TUK_API int tuk_sys_tty_getfd (void);

/* ---- Signals ------------------------------------------------------------
 *
 * The mask operations act on the calling thread's signal mask (the
 * process's, in a single-threaded shell).  None validates SIG.  A failure
 * to read or change the mask is reported with tuk_sys_error and survived:
 * the mask stays as it was and the result is false, since there is no
 * previous state to tell.  A number that cannot be blocked (SIGKILL,
 * SIGSTOP, the two signals the C library keeps for itself, or one that is
 * no signal at all) changes nothing, prints nothing and always reads as
 * not blocked. */

/* sa_sigaction_t - a three-argument signal handler: the signal number, the
 * system's record of the delivery, and the interrupted context (a
 * ucontext_t *). */
typedef void (*sa_sigaction_t) (int, siginfo_t *, void *);

/* tuk_signal_is_blocked - whether SIG is in the current signal mask.  If
 * the mask cannot be read, prints "sigprocmask failed while retrieving
 * current mask" run straight into the error text, and returns false. */
TUK_API bool tuk_signal_is_blocked (int sig);

/* tuk_signal_block - add SIG to the signal mask; returns whether it was
 * blocked before.  Only SIG changes.  On failure prints "sigprocmask failed
 * for SIG/HOW" run straight into the error text (HOW is SIG_BLOCK, 0), and
 * returns false. */
TUK_API bool tuk_signal_block (int sig);

/* tuk_signal_unblock - remove SIG from the signal mask; returns whether it
 * was blocked before.  Only SIG changes.  Failure as tuk_signal_block,
 * with HOW SIG_UNBLOCK, 1.  A pending SIG is delivered as soon as it is
 * unblocked, before this returns. */
TUK_API bool tuk_signal_unblock (int sig);

/* tuk_signal_sethandler - make HANDLER the handler of SIG for the whole
 * process, replacing whatever was there (the old disposition is not
 * returned).  HANDLER receives the signal number, a filled siginfo_t and
 * the context; SIG itself is held off while it runs, no other signal is;
 * system calls it interrupts are restarted where the system allows it; it
 * stays installed after it has run.
 *
 * If the handler cannot be installed (SIGKILL, SIGSTOP, a number that is no
 * signal) prints "sigaction failed for signal SIG" run straight into the
 * error text and exits with status 1. */
TUK_API void tuk_signal_sethandler (int sig, sa_sigaction_t handler);

#ifdef __cplusplus
}
#endif

#endif
