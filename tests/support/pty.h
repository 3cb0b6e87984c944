// Running a piece of a test (run_in_pty), or a program such as the shell
// under test (terminal_session), in a child whose controlling terminal is a
// fresh pseudo-terminal, with the parent on the master side: it sees what
// the child writes on the terminal and types what the child reads from it.
#ifndef TUK_TEST_PTY_H
#define TUK_TEST_PTY_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "child.h"

namespace tuk
{

struct pty_result : child_result
{
  std::string terminal; // everything read on the master side
};

// The parent's end of a running session.
class pty_session
{
public:
  // Reads the master side (and the child's pipes) until what the terminal
  // showed since the start contains TEXT.  False if the child closed the
  // terminal or the run's time bound passed first.
  bool expect (const std::string &text);

  // Types TEXT on the terminal, as a user at its keyboard would.
  void send (const std::string &text);

  // Everything read on the master side so far.
  const std::string &terminal () const { return result_.terminal; }

private:
  friend pty_result run_in_pty (const std::function<void ()> &,
                                const std::function<void (pty_session &)> &,
                                int);
  pty_session () = default;
  // One round of reading, waiting at most until the deadline; false once
  // there is nothing left to wait for or the deadline has passed.
  bool pump ();

  int fds_[3] = { -1, -1, -1 }; // master, child's stdout, child's stderr
  double deadline_ = 0;
  pty_result result_;
};

// Runs BODY in a forked child that is the leader of a new session with the
// slave side of a new pseudo-terminal as its controlling terminal and its
// stdin; stdout and stderr are pipes read by the parent, as in run_in_child.
// The terminal starts with the system's default attributes (canonical
// input, echo).  While the child runs, DRIVER (if given) runs in the parent
// with the session; afterwards the parent reads until the child has gone.
// A child still running after TIMEOUT_SECONDS is killed, so a hang fails the
// test instead of stalling the suite.
pty_result run_in_pty (const std::function<void ()> &body,
                       const std::function<void (pty_session &)> &driver
                       = nullptr,
                       int timeout_seconds = 20);

// How a terminal_session starts its program.
struct terminal_options
{
  // The program (looked up on PATH unless it names a file) and its
  // arguments.
  std::vector<std::string> command;
  std::string dir; // the working directory; empty: this program's
  // NAME=value entries, each in place of any NAME this program has.
  std::vector<std::string> env;
  // Names kept out of the environment; one ending in '*' stands for every
  // name that starts so.
  std::vector<std::string> unset;
  // A file (a FIFO of the test, say) opened for writing as standard output
  // instead of the terminal; empty: the terminal.
  std::string output;
  // The window's size; 0 by 0 is what the kernel gives a new terminal.
  unsigned short rows = 0, columns = 0;
  // Every time bound is multiplied by this: under valgrind a program runs
  // some ten times slower.
  double slowness = 1;
};

// A program as the leader of a new session whose controlling terminal is
// a new pseudo-terminal, its standard input, output and error, as a
// terminal emulator starts a shell.  The test types on the master side and
// reads what the terminal shows; all of it collects in `seen`.  The
// program runs without core files (a death reads the same on every
// machine, and leaves nothing behind); the destructor kills it if it is
// still there.
class terminal_session
{
public:
  explicit terminal_session (const terminal_options &options);
  ~terminal_session ();
  terminal_session (const terminal_session &) = delete;
  terminal_session &operator= (const terminal_session &) = delete;

  // Types KEYS, reading what the program shows meanwhile (a long line fills
  // the terminal's buffers while it is echoed); a failure if typing stalls
  // for 20 seconds.
  void type (const std::string &keys);

  // Reads until TEXT shows after what the last wait found; false, and no
  // failure, if it has not within SECONDS.
  bool shows (const std::string &text, double seconds = 10);

  // The same, but a failure after SECONDS without TEXT.  Returns what
  // arrived since the last wait, up to the end of TEXT; after a failure,
  // all that arrived, and the next wait starts after it.
  std::string wait_for (const std::string &text, double seconds = 10);

  // Waits for the program to end, reading the terminal meanwhile; its
  // status as waitpid reports it, -1 if it still runs after SECONDS.
  int wait_exit (double seconds = 10);

  // The window changes size, as when the user drags its corner: the kernel
  // tells the foreground process group (SIGWINCH).
  void resize (unsigned short rows, unsigned short columns);

  pid_t pid () const { return pid_; }

  // The process group the terminal belongs to now.
  pid_t foreground () const;

  std::string seen; // everything the terminal showed

private:
  // One read of the terminal, waiting at most TIMEOUT_MS; false once the
  // slave side is closed (the program and all it started are gone).
  bool read_some (int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  size_t mark_ = 0; // where the next wait starts looking
  double slowness_ = 1;
};

} // namespace tuk

#endif
