// Running a piece of a test in a child process, to see how it ends: the
// exit status or signal, and the exact bytes it wrote on stdout and stderr.
#ifndef TUK_TEST_CHILD_H
#define TUK_TEST_CHILD_H

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>

namespace tuk
{

// Whether STATUS, as waitpid reports it (-1: none), is an exit with CODE.
bool exited (int status, int code);

struct child_result
{
  int status = 0;         // as waitpid reports it
  bool timed_out = false; // killed with SIGKILL after the time bound
  std::string out;        // everything written on stdout
  std::string err;        // everything written on stderr

  bool exited (int code) const;
  bool killed_by (int sig) const;
  std::string describe () const; // for failure messages
};

// Runs BODY in a forked child whose stdout and stderr are pipes read by the
// parent; the child exits 0 if BODY returns.  A child still running after
// TIMEOUT_SECONDS is killed, so a hang fails the test instead of stalling
// the suite.  stdin of the child is /dev/null.
child_result run_in_child (const std::function<void ()> &body,
                           int timeout_seconds = 20);

// Seconds on the monotonic clock, for time bounds.
double now ();

// Why this program cannot run into a limit on its address space
// (RLIMIT_AS), or null when it can: AddressSanitizer reserves terabytes of
// shadow memory at start, and valgrind counts its own memory against the
// limit.  For a case to skip with.
const char *address_limit_refused ();

// Makes the pipes OUT and ERR for a child's standard output and error
// (see redirect_child_stdio) and forks; in the parent the write ends are
// closed again.  The child's pid in the parent, 0 in the child; aborts if
// the system refuses either.
pid_t fork_with_pipes (int out[2], int err[2]);

// One round of reading a child's descriptors: waits until one of the N
// descriptors FDS has something or DEADLINE (on now's clock) passes, and
// appends what each gives to its SINK.  A descriptor at its end, or
// failing (as a pseudo-terminal's master does once the slave side is
// closed), is closed and set to -1; -1 entries are passed over.  False once
// all are closed or the deadline has passed.
bool read_round (int fds[], std::string *const sinks[], int n,
                 double deadline);

// After the last round of reading: a child that left any of the N
// descriptors FDS open hangs, and is killed (R.timed_out); the descriptors
// are closed, and the child reaped into R.status.
void finish_child (pid_t pid, int fds[], int n, child_result &r);

// In a freshly forked child: IN_FD becomes standard input, the write ends
// of the pipes OUT and ERR standard output and error, and all of these
// descriptors are closed under their old numbers.
void redirect_child_stdio (int in_fd, const int out[2], const int err[2]);

// Runs BODY on a thread of its own whose stack is exactly STACK_BYTES above
// a guard page, and waits for it.  (The C library would hand a thread a
// larger stack kept from an earlier one; and the stack it reports for the
// main thread is not always the real one, under valgrind after giving up
// root for one.)
void run_on_stack (size_t stack_bytes, const std::function<void ()> &body);

// Whether this program runs under valgrind, which keeps some of what a
// program sets for itself (its stack limit) from the programs it starts.
bool under_valgrind ();

// A user id that has no entry in the password database.
uid_t uid_without_entry ();

// The text that the C library's assertion facility writes for a failed
// assertion in this program, as a regular expression (ECMAScript) matching
// the whole of stderr: every character literal except the line number.
std::string assertion_pattern (const std::string &file,
                               const std::string &function,
                               const std::string &condition);

// Whether the child ended on a failed assertion in FILE, inside FUNCTION,
// of CONDITION: killed by SIGABRT, with exactly that report on stderr (see
// assertion_pattern) and nothing on stdout.
::testing::AssertionResult aborted_on_assertion (const child_result &r,
                                                 const std::string &file,
                                                 const std::string &function,
                                                 const std::string &condition);

// Whether TEXT matches PATTERN as a whole.
bool matches (const std::string &text, const std::string &pattern);

// A GoogleTest case name made of a table row's description: every
// character that is not a letter or digit becomes '_'.
std::string case_name (const char *what);

// This program's short name, as the C library puts it in its reports.
std::string program_name ();

} // namespace tuk

#endif
