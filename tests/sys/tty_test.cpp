// The controlling terminal: init, save, restore and getfd, each case in a
// child whose controlling terminal is a pseudo-terminal of its own.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "object.h"
#include "pty.h"
#include <tuk/tuk-sys-utils.h>

// ---- Interposed C library calls -------------------------------------------
//
// This program exports its symbols (see tty.cmake), so the object's calls
// of tcsetattr and ctermid land here first.  Unarmed, both pass straight on.

namespace
{
// tcsetattr: the next `interruptions` calls fail with EINTR, then one more
// fails with `fail_errno` if it is not 0; while `traced`, every call says on
// stdout what became of it and whether it came with the terminal's
// descriptor and TCSADRAIN.
struct
{
  int interruptions = 0;
  int fail_errno = 0;
  bool traced = false;
  int expected_fd = -1;
} tcsetattr_plan;

// ctermid: while `loud`, every call is announced on stderr.
bool ctermid_loud = false;

template <typename F>
F *
next_definition (const char *name)
{
  void *p = dlsym (RTLD_NEXT, name);
  if (p == nullptr)
    abort ();
  return reinterpret_cast<F *> (p);
}
} // namespace

extern "C" int
tcsetattr (int fd, int action, const struct termios *attributes) noexcept
{
  static auto *real = next_definition<int (int, int, const struct termios *)> (
      "tcsetattr");
  auto &plan = tcsetattr_plan;
  if (plan.traced)
    printf ("tcsetattr(%s, %s): ",
            fd == plan.expected_fd ? "terminal" : "OTHER FD",
            action == TCSADRAIN ? "TCSADRAIN" : "OTHER ACTION");
  const char *what = "applied";
  int rc;
  if (plan.interruptions > 0)
    {
      plan.interruptions--;
      what = "interrupted";
      errno = EINTR;
      rc = -1;
    }
  else if (plan.fail_errno != 0)
    {
      what = "failed";
      errno = plan.fail_errno;
      plan.fail_errno = 0;
      rc = -1;
    }
  else
    rc = real (fd, action, attributes);
  if (plan.traced)
    printf ("%s\n", what);
  return rc;
}

extern "C" char *
ctermid (char *s) noexcept
{
  static auto *real = next_definition<char *(char *)> ("ctermid");
  if (ctermid_loud)
    fputs ("ctermid called\n", stderr);
  return real (s);
}

namespace ttytest
{

TUK_BIND (tuk_sys_tty_init);
TUK_BIND (tuk_sys_tty_save);
TUK_BIND (tuk_sys_tty_restore);
TUK_BIND (tuk_sys_tty_getfd);

const char *const source = "src/tuk-sys-utils.cpp";

// Every field tcgetattr fills; the record also has padding that it leaves
// alone, so memcmp would compare garbage.
bool
same_attributes (const struct termios &a, const struct termios &b)
{
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag
         && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
         && a.c_line == b.c_line && memcmp (a.c_cc, b.c_cc, sizeof a.c_cc) == 0
         && cfgetispeed (&a) == cfgetispeed (&b)
         && cfgetospeed (&a) == cfgetospeed (&b);
}

const char *
yes (bool b)
{
  return b ? "yes" : "no";
}

// The child's view of the terminal, read through its stdin (the slave).
struct termios
current ()
{
  struct termios t;
  memset (&t, 0, sizeof t);
  if (tcgetattr (0, &t) != 0)
    abort ();
  return t;
}

void
apply (const struct termios &t)
{
  if (tcsetattr (0, TCSANOW, &t) != 0)
    abort ();
}

// The error texts in the expectations are glibc's, written out, so that a
// report of the wrong errno cannot pass by asking the same library.

// ---- The record and the descriptor ----------------------------------------

TEST (Tty, InitKeepsTheAttributesThatSaveReadsAndNoLaterOnes)
{
  auto r = tuk::run_in_pty ([] {
    // Not the defaults, so that a record which was never read cannot pass.
    struct termios start = current ();
    start.c_lflag &= ~(tcflag_t)(ECHOE | IEXTEN);
    start.c_cc[VERASE] = 'X';
    start.c_cc[VMIN] = 3;
    apply (start);

    struct termios *init = tuk_sys_tty_init ();
    struct termios mine;
    memset (&mine, 0xA5, sizeof mine);
    tuk_sys_tty_save (&mine);
    printf ("init has the terminal's attributes: %s\n",
            yes (same_attributes (*init, start)));
    printf ("save reads the same: %s\n", yes (same_attributes (mine, *init)));

    // Later changes reach the caller's record, never the kept one.
    struct termios later = start;
    later.c_lflag &= ~(tcflag_t)ECHO;
    later.c_cc[VKILL] = 'K';
    apply (later);
    tuk_sys_tty_save (&mine);
    printf ("save sees a later change: %s\n",
            yes (same_attributes (mine, later)));
    printf ("init's record untouched: %s\n",
            yes (same_attributes (*init, start)));
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "init has the terminal's attributes: yes\n"
                    "save reads the same: yes\n"
                    "save sees a later change: yes\n"
                    "init's record untouched: yes\n");
  EXPECT_EQ (r.err, "");
}

TEST (Tty, GetfdIsOneReadWriteDescriptorOnTheTerminal)
{
  auto r = tuk::run_in_pty ([] {
    tuk_sys_tty_init ();
    int fd = tuk_sys_tty_getfd ();
    printf ("stable: %s\n",
            yes (tuk_sys_tty_getfd () == fd && tuk_sys_tty_getfd () == fd));
    // Opened through /dev/tty, so it is not the slave's inode; what it must
    // be is this session's terminal.  The write below shows which one.
    printf ("the controlling terminal: %s\n",
            yes (isatty (fd) && tcgetsid (fd) == getsid (0)));
    int fl = fcntl (fd, F_GETFL), fdfl = fcntl (fd, F_GETFD);
    printf ("read-write, nothing else: %s\n",
            yes ((fl & O_ACCMODE) == O_RDWR && !(fl & O_NONBLOCK)
                 && !(fdfl & FD_CLOEXEC)));
    const char line[] = "written through getfd\n";
    if (write (fd, line, sizeof line - 1) != (ssize_t)(sizeof line - 1))
      abort ();
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "stable: yes\n"
                    "the controlling terminal: yes\n"
                    "read-write, nothing else: yes\n");
  EXPECT_EQ (r.err, "");
  // Output post-processing turns the newline into CR LF.
  EXPECT_EQ (r.terminal, "written through getfd\r\n");
}

// The shell's case: a program switches echo off, then the shell restores
// the terminal.  The parent types at the master side and watches the echo.
TEST (Tty, RestoreBringsEchoBack)
{
  auto r = tuk::run_in_pty (
      [] {
        struct termios *init = tuk_sys_tty_init ();
        int fd = tuk_sys_tty_getfd ();
        struct termios silent = *init;
        silent.c_lflag &= ~(tcflag_t)ECHO;
        // The caller's record is what restore applies.
        tuk_sys_tty_restore (&silent);
        char buf[64];
        (void)!write (fd, "silent> ", 8);
        ssize_t n = read (fd, buf, sizeof buf);
        printf ("read while silent: [%.*s]\n", (int)(n > 0 ? n : 0), buf);

        tuk_sys_tty_restore (init);
        printf ("attributes of init back: %s\n",
                yes (same_attributes (current (), *init)));
        (void)!write (fd, "echoing> ", 9);
        n = read (fd, buf, sizeof buf);
        printf ("read while echoing: [%.*s]\n", (int)(n > 0 ? n : 0), buf);
      },
      [] (tuk::pty_session &s) {
        if (s.expect ("silent> "))
          s.send ("hidden\n");
        if (s.expect ("echoing> "))
          s.send ("shown\n");
      });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "read while silent: [hidden\n]\n"
                    "attributes of init back: yes\n"
                    "read while echoing: [shown\n]\n");
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.terminal, "silent> echoing> shown\r\n");
}

// ---- Interrupted and failing restores -------------------------------------

struct restore_case
{
  const char *name;
  int interruptions;
  int fail_errno; // 0: the call after the interruptions succeeds
  int exit_code;
  const char *out;
  const char *err;
};

void
PrintTo (const restore_case &c, std::ostream *os)
{
  *os << c.name;
}

class TtyRestoreRetry : public ::testing::TestWithParam<restore_case>
{
};

TEST_P (TtyRestoreRetry, RepeatsOnlyInterruptedCalls)
{
  const restore_case &c = GetParam ();
  auto r = tuk::run_in_pty ([&c] {
    struct termios *init = tuk_sys_tty_init ();
    struct termios silent = *init;
    silent.c_lflag &= ~(tcflag_t)ECHO;
    apply (silent);

    tcsetattr_plan.interruptions = c.interruptions;
    tcsetattr_plan.fail_errno = c.fail_errno;
    tcsetattr_plan.expected_fd = tuk_sys_tty_getfd ();
    tcsetattr_plan.traced = true;
    tuk_sys_tty_restore (init);
    tcsetattr_plan.traced = false;
    printf ("returned, attributes of init back: %s\n",
            yes (same_attributes (current (), *init)));
  });
  EXPECT_TRUE (r.exited (c.exit_code)) << r.describe ();
  EXPECT_EQ (r.out, c.out);
  EXPECT_EQ (r.err, c.err);
}

#define INTERRUPTED "tcsetattr(terminal, TCSADRAIN): interrupted\n"

INSTANTIATE_TEST_SUITE_P (
    Cases, TtyRestoreRetry,
    ::testing::Values (
        restore_case{ "FiveInterruptionsThenApplied", 5, 0, 0,
                      INTERRUPTED INTERRUPTED INTERRUPTED INTERRUPTED
                          INTERRUPTED
                      "tcsetattr(terminal, TCSADRAIN): applied\n"
                      "returned, attributes of init back: yes\n",
                      "" },
        restore_case{ "FailureEndsTheProcess", 0, EIO, 1,
                      "tcsetattr(terminal, TCSADRAIN): failed\n",
                      "could not restore tty attributes tcsetattr: "
                      "Input/output error\n" },
        restore_case{ "InterruptionsThenFailure", 3, EINVAL, 1,
                      INTERRUPTED INTERRUPTED INTERRUPTED
                      "tcsetattr(terminal, TCSADRAIN): failed\n",
                      "could not restore tty attributes tcsetattr: "
                      "Invalid argument\n" }),
    [] (const ::testing::TestParamInfo<restore_case> &param) {
      return tuk::case_name (param.param.name);
    });

// ---- Calls out of order ---------------------------------------------------

struct order_case
{
  const char *name;
  void (*body) ();
  const char *function;
  const char *condition;
};

void
PrintTo (const order_case &c, std::ostream *os)
{
  *os << c.name;
}

class TtyOrder : public ::testing::TestWithParam<order_case>
{
};

TEST_P (TtyOrder, AbortsOnItsAssertion)
{
  const order_case &c = GetParam ();
  auto r = tuk::run_in_pty ([&c] {
    c.body ();
    puts ("returned");
  });
  EXPECT_TRUE (tuk::aborted_on_assertion (r, source, c.function, c.condition));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, TtyOrder,
    ::testing::Values (
        // A second init must stop before it asks for the terminal's name
        // (and so before it opens anything): a ctermid call would show on
        // stderr ahead of the report.
        order_case{ "SecondInit",
                    [] {
                      tuk_sys_tty_init ();
                      ctermid_loud = true;
                      tuk_sys_tty_init ();
                    },
                    "tuk_sys_tty_init",
                    "terminal_fd == -1 || !!!\"tuk_sys_tty_init already "
                    "called\"" },
        order_case{ "GetfdBeforeInit", [] { tuk_sys_tty_getfd (); },
                    "tuk_sys_tty_getfd",
                    "terminal_fd != -1 || !!!\"tuk_sys_tty_init() must be "
                    "called\"" }),
    [] (const ::testing::TestParamInfo<order_case> &param) {
      return tuk::case_name (param.param.name);
    });

struct fatal_case
{
  const char *name;
  void (*body) ();
  const char *err;
};

void
PrintTo (const fatal_case &c, std::ostream *os)
{
  *os << c.name;
}

class TtyBeforeInit : public ::testing::TestWithParam<fatal_case>
{
};

// No assertion guards these two: the call fails on descriptor -1.
TEST_P (TtyBeforeInit, FailsOnTheBadDescriptorAndExits)
{
  const fatal_case &c = GetParam ();
  auto r = tuk::run_in_pty ([&c] {
    c.body ();
    puts ("returned");
  });
  EXPECT_TRUE (r.exited (1)) << r.describe ();
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, TtyBeforeInit,
    ::testing::Values (
        fatal_case{ "Save",
                    [] {
                      struct termios record;
                      tuk_sys_tty_save (&record);
                    },
                    "tcgetattr failed: Bad file descriptor\n" },
        fatal_case{ "Restore",
                    [] {
                      struct termios record = current ();
                      tuk_sys_tty_restore (&record);
                    },
                    "could not restore tty attributes tcsetattr: "
                    "Bad file descriptor\n" }),
    [] (const ::testing::TestParamInfo<fatal_case> &param) {
      return tuk::case_name (param.param.name);
    });

TEST (Tty, InitWithoutControllingTerminalExits)
{
  auto r = tuk::run_in_child ([] {
    // A new session starts without a terminal, wherever the suite runs.
    if (setsid () < 0)
      abort ();
    tuk_sys_tty_init ();
    puts ("returned");
  });
  std::string expected = std::string ("opening controlling terminal ")
                         + ctermid (nullptr)
                         + " failed: No such device or address\n";
  EXPECT_TRUE (r.exited (1)) << r.describe ();
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, expected);
}

} // namespace ttytest
