// Running a piece of a test in a child whose controlling terminal is a fresh
// pseudo-terminal, with the parent on the master side: it sees what the
// child writes on the terminal and types what the child reads from it.
#ifndef TUK_TEST_PTY_H
#define TUK_TEST_PTY_H

#include <functional>
#include <string>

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

} // namespace tuk

#endif
