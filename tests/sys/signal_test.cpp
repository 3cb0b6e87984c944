// Signal masks and handlers, with real signals.  Every case runs in a child
// of its own: masks and dispositions are process state, and the exact bytes
// on stderr show that nothing was printed where nothing may be.

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "child.h"
#include "object.h"
#include <tuk/tuk-sys-utils.h>

// ---- Interposed sigprocmask -------------------------------------------------
//
// sigprocmask cannot be talked into failing with the arguments the object
// passes, so this program (which exports its symbols, see signal.cmake)
// defines it: while `fail_errno` is set, every call fails with that error
// and, as the system's does, leaves the old set unwritten.  The test code
// itself changes masks with pthread_sigmask, which is not interposed.

namespace
{
struct
{
  int fail_errno = 0;
  int failed_calls = 0;
} sigprocmask_plan;
} // namespace

extern "C" int
sigprocmask (int how, const sigset_t *set, sigset_t *oset) noexcept
{
  static auto *real = reinterpret_cast<int (*) (int, const sigset_t *,
                                                sigset_t *)> (
      dlsym (RTLD_NEXT, "sigprocmask"));
  if (sigprocmask_plan.fail_errno != 0)
    {
      sigprocmask_plan.failed_calls++;
      errno = sigprocmask_plan.fail_errno;
      return -1;
    }
  return real (how, set, oset);
}

// From signal_c_handler.c.
extern "C" volatile sig_atomic_t signal_c_handler_calls;
extern "C" const sa_sigaction_t signal_c_handler;

namespace signaltest
{

TUK_BIND (tuk_signal_is_blocked);
TUK_BIND (tuk_signal_block);
TUK_BIND (tuk_signal_unblock);
TUK_BIND (tuk_signal_sethandler);

// What the kernel adds to every handler glibc installs; it reads back.
const int restorer_flag = 0x04000000;

sigset_t
mask_now ()
{
  sigset_t m;
  if (pthread_sigmask (SIG_BLOCK, nullptr, &m) != 0)
    abort ();
  return m;
}

void
set_mask (const sigset_t &m)
{
  if (pthread_sigmask (SIG_SETMASK, &m, nullptr) != 0)
    abort ();
}

void
unblock_all ()
{
  sigset_t none;
  sigemptyset (&none);
  set_mask (none);
}

bool
same_mask (const sigset_t &a, const sigset_t &b)
{
  for (int s = 1; s < NSIG; s++)
    if (sigismember (&a, s) != sigismember (&b, s))
      return false;
  return true;
}

// Whether the caller can hold SIG off at all: not SIGKILL or SIGSTOP, and
// not one of the two the C library keeps for itself.
bool
blockable (int sig)
{
  sigset_t s;
  sigemptyset (&s);
  return sig != SIGKILL && sig != SIGSTOP && sigaddset (&s, sig) == 0;
}

// The error texts in the expectations are glibc's, written out, so that a
// report of the wrong errno cannot pass by asking the same library.

struct named_signal
{
  const char *name;
  int sig;
};

void
PrintTo (const named_signal &c, std::ostream *os)
{
  *os << c.name;
}

std::string
param_name (const ::testing::TestParamInfo<named_signal> &param)
{
  return tuk::case_name (param.param.name);
}

// ---- The mask ---------------------------------------------------------------

class SignalMask : public ::testing::TestWithParam<named_signal>
{
};

TEST_P (SignalMask, BlockAndUnblockReportThePreviousState)
{
  int sig = GetParam ().sig;
  auto r = tuk::run_in_child ([sig] {
    unblock_all ();
    printf ("is %d", tuk_signal_is_blocked (sig));
    printf (", block %d", tuk_signal_block (sig));
    printf (", is %d", tuk_signal_is_blocked (sig));
    printf (", block %d", tuk_signal_block (sig));
    printf (", unblock %d", tuk_signal_unblock (sig));
    printf (", is %d", tuk_signal_is_blocked (sig));
    printf (", unblock %d", tuk_signal_unblock (sig));
    printf (", is %d", tuk_signal_is_blocked (sig));
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "is 0, block 0, is 1, block 1, unblock 1, is 0, "
                    "unblock 0, is 0");
  EXPECT_EQ (r.err, "");
}

INSTANTIATE_TEST_SUITE_P (
    Signals, SignalMask,
    ::testing::Values (named_signal{ "SIGUSR1", SIGUSR1 },
                       named_signal{ "SIGINT", SIGINT },
                       named_signal{ "SIGCHLD", SIGCHLD },
                       named_signal{ "SIGRTMIN", SIGRTMIN },
                       named_signal{ "SIGRTMAX", SIGRTMAX }),
    param_name);

// Every signal number, from a mask that already holds others: the one
// signal changes and nothing else, and the result is its earlier state.
TEST (SignalMaskAll, OnlyTheOneSignalChanges)
{
  auto r = tuk::run_in_child ([] {
    sigset_t background;
    sigemptyset (&background);
    sigaddset (&background, SIGUSR2);
    sigaddset (&background, SIGTERM);
    sigaddset (&background, SIGRTMIN + 3);
    for (int sig = 1; sig < NSIG; sig++)
      for (bool held : { false, true })
        for (bool block : { true, false })
          {
            if (held && !blockable (sig))
              continue;
            sigset_t start = background;
            if (held)
              sigaddset (&start, sig);
            else
              sigdelset (&start, sig);
            set_mask (start);
            bool was
                = block ? tuk_signal_block (sig) : tuk_signal_unblock (sig);
            sigset_t want = start;
            if (block && blockable (sig))
              sigaddset (&want, sig);
            if (!block)
              sigdelset (&want, sig);
            if (!same_mask (mask_now (), want) || was != held)
              printf ("%s of %d from %s: was %d, mask %s\n",
                      block ? "block" : "unblock", sig,
                      held ? "held" : "not held", was,
                      same_mask (mask_now (), want) ? "right" : "wrong");
          }
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, "");
}

class SignalMaskNotBlockable : public ::testing::TestWithParam<named_signal>
{
};

// Nothing to block: the mask stays, nothing is printed, and every answer
// is false (for a number that is no signal, the membership test's failure
// must not read as "blocked").
TEST_P (SignalMaskNotBlockable, ChangesNothingAndReadsAsNotBlocked)
{
  int sig = GetParam ().sig;
  auto r = tuk::run_in_child ([sig] {
    unblock_all ();
    sigset_t some;
    sigemptyset (&some);
    sigaddset (&some, SIGUSR2);
    set_mask (some);
    printf ("block %d", tuk_signal_block (sig));
    printf (", is %d", tuk_signal_is_blocked (sig));
    printf (", unblock %d", tuk_signal_unblock (sig));
    printf (", is %d", tuk_signal_is_blocked (sig));
    printf (", mask %s", same_mask (mask_now (), some) ? "same" : "changed");
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "block 0, is 0, unblock 0, is 0, mask same");
  EXPECT_EQ (r.err, "");
}

INSTANTIATE_TEST_SUITE_P (
    Signals, SignalMaskNotBlockable,
    ::testing::Values (named_signal{ "SIGKILL", SIGKILL },
                       named_signal{ "SIGSTOP", SIGSTOP },
                       // The C library's own (thread cancellation).
                       named_signal{ "Reserved32", 32 },
                       named_signal{ "Zero", 0 },
                       named_signal{ "Negative", -1 },
                       named_signal{ "PastTheLast", NSIG }),
    param_name);

// ---- A failing sigprocmask --------------------------------------------------

// Leaves the stack below the caller all ones, so that a set which nothing
// filled would read as "every signal blocked".
__attribute__ ((noinline)) void
dirty_stack ()
{
  volatile unsigned char junk[16384];
  for (size_t i = 0; i < sizeof junk; i++)
    junk[i] = 0xff;
}

struct failure_case
{
  const char *name;
  bool (*operation) (int);
  std::string err;
};

void
PrintTo (const failure_case &c, std::ostream *os)
{
  *os << c.name;
}

// The numbers in the messages are SIGUSR1 and the action.
static_assert (SIGUSR1 == 10 && SIG_BLOCK == 0 && SIG_UNBLOCK == 1, "Linux");

class SignalMaskFailure : public ::testing::TestWithParam<failure_case>
{
};

// The signal really is blocked, so neither the stale stack nor the real mask
// may be where the answer comes from: there is no earlier state to tell.
TEST_P (SignalMaskFailure, ReportsAndAnswersFalse)
{
  const failure_case &c = GetParam ();
  auto r = tuk::run_in_child ([&c] {
    unblock_all ();
    sigset_t usr1;
    sigemptyset (&usr1);
    sigaddset (&usr1, SIGUSR1);
    set_mask (usr1);
    dirty_stack ();
    sigprocmask_plan.fail_errno = EINVAL;
    bool result = c.operation (SIGUSR1);
    sigprocmask_plan.fail_errno = 0;
    printf ("result %d, failed calls %d, mask %s", result,
            sigprocmask_plan.failed_calls,
            same_mask (mask_now (), usr1) ? "same" : "changed");
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "result 0, failed calls 1, mask same");
  EXPECT_EQ (r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P (
    Operations, SignalMaskFailure,
    ::testing::Values (
        failure_case{ "IsBlocked",
                      [] (int sig) { return tuk_signal_is_blocked (sig); },
                      "sigprocmask failed while retrieving current mask"
                      "Invalid argument\n" },
        failure_case{ "Block", [] (int sig) { return tuk_signal_block (sig); },
                      "sigprocmask failed for 10/0Invalid argument\n" },
        failure_case{ "Unblock",
                      [] (int sig) { return tuk_signal_unblock (sig); },
                      "sigprocmask failed for 10/1Invalid argument\n" }),
    [] (const ::testing::TestParamInfo<failure_case> &param) {
      return tuk::case_name (param.param.name);
    });

// ---- Handlers ---------------------------------------------------------------

// What one call of the SIGUSR1 handler saw.  Handlers only record; the
// child prints once they are done.
struct delivery
{
  int sig, signo, code, value;
  pid_t pid;
  uid_t uid;
  bool context, interrupted_held, own_held, other_held;
};

delivery deliveries[4];
volatile sig_atomic_t delivery_count, depth, deepest, usr2_calls;
volatile sig_atomic_t resend_pending, usr2_inside;

void
on_usr2 (int, siginfo_t *, void *)
{
  usr2_calls++;
}

void
on_usr1 (int sig, siginfo_t *info, void *context)
{
  if (++depth > deepest)
    deepest = depth;
  delivery &d = deliveries[delivery_count < 4 ? delivery_count : 3];
  bool first = delivery_count++ == 0;
  d.sig = sig;
  d.signo = info->si_signo;
  d.code = info->si_code;
  d.value = info->si_value.sival_int;
  d.pid = info->si_pid;
  d.uid = info->si_uid;
  d.context = context != nullptr;
  // The context holds the mask of the code the signal interrupted, which
  // did not hold SIGUSR1 off; the handler itself runs with it held.
  d.interrupted_held
      = context != nullptr
        && sigismember (&static_cast<ucontext_t *> (context)->uc_sigmask,
                        SIGUSR1)
               == 1;
  sigset_t now = mask_now ();
  d.own_held = sigismember (&now, SIGUSR1) == 1;
  d.other_held = sigismember (&now, SIGUSR2) == 1;
  if (first)
    {
      // Sent again from inside: it must wait until this call is over.
      union sigval v;
      v.sival_int = 2;
      sigqueue (getpid (), SIGUSR1, v);
      sigset_t pending;
      sigpending (&pending);
      resend_pending = sigismember (&pending, SIGUSR1) == 1;
      // Another signal is not held off: its handler runs inside this one.
      int before = usr2_calls;
      raise (SIGUSR2);
      usr2_inside = usr2_calls - before;
    }
  depth--;
}

TEST (SignalHandler, ReceivesNumberInfoAndContextWithOnlyItsOwnSignalHeld)
{
  auto r = tuk::run_in_child ([] {
    unblock_all ();
    tuk_signal_sethandler (SIGUSR1, on_usr1);
    tuk_signal_sethandler (SIGUSR2, on_usr2);
    union sigval v;
    v.sival_int = 42;
    sigqueue (getpid (), SIGUSR1, v);
    for (int i = 0; i < delivery_count && i < 4; i++)
      {
        const delivery &d = deliveries[i];
        printf ("value %d: number %s, info %s, context %s, SIGUSR1 held "
                "%s/%s, SIGUSR2 held %s\n",
                d.value, d.sig == SIGUSR1 ? "right" : "wrong",
                d.signo == SIGUSR1 && d.code == SI_QUEUE && d.pid == getpid ()
                        && d.uid == getuid ()
                    ? "filled"
                    : "wrong",
                d.context ? "given" : "null",
                d.interrupted_held ? "yes" : "no", d.own_held ? "yes" : "no",
                d.other_held ? "yes" : "no");
      }
    printf ("nested SIGUSR1 calls: %d, resent one pending inside: %s, "
            "SIGUSR2 ran inside: %d\n",
            deepest - 1, resend_pending ? "yes" : "no", (int)usr2_inside);

    struct sigaction now;
    sigaction (SIGUSR1, nullptr, &now);
    printf ("installed: %s, flags %#x, mask %s\n",
            now.sa_sigaction == on_usr1 ? "still" : "not",
            (unsigned)(now.sa_flags & ~restorer_flag),
            same_mask (now.sa_mask, sigset_t ()) ? "empty" : "not empty");
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out,
             "value 42: number right, info filled, context given, SIGUSR1 "
             "held no/yes, SIGUSR2 held no\n"
             "value 2: number right, info filled, context given, SIGUSR1 "
             "held no/yes, SIGUSR2 held no\n"
             "nested SIGUSR1 calls: 0, resent one pending inside: yes, "
             "SIGUSR2 ran inside: 1\n"
             "installed: still, flags 0x10000004, mask empty\n");
  EXPECT_EQ (r.err, "");
}

volatile sig_atomic_t replacement_calls;

void
replacement (int, siginfo_t *, void *)
{
  replacement_calls++;
}

// The handler survives its own calls (a one-shot handler would leave the
// second raise to the default action, which ends the child), and a second
// installation takes over without a word.
TEST (SignalHandler, StaysInstalledAndIsReplacedSilently)
{
  auto r = tuk::run_in_child ([] {
    unblock_all ();
    tuk_signal_sethandler (SIGUSR1, signal_c_handler);
    raise (SIGUSR1);
    raise (SIGUSR1);
    printf ("first handler: %d calls\n", (int)signal_c_handler_calls);
    tuk_signal_sethandler (SIGUSR1, replacement);
    raise (SIGUSR1);
    printf ("after replacement: first %d, second %d\n",
            (int)signal_c_handler_calls, (int)replacement_calls);
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, "first handler: 2 calls\n"
                    "after replacement: first 2, second 1\n");
  EXPECT_EQ (r.err, "");
}

class SignalHandlerRefused : public ::testing::TestWithParam<named_signal>
{
};

TEST_P (SignalHandlerRefused, EndsTheProcess)
{
  int sig = GetParam ().sig;
  auto r = tuk::run_in_child ([sig] {
    tuk_signal_sethandler (sig, replacement);
    puts ("returned");
  });
  EXPECT_TRUE (r.exited (1)) << r.describe ();
  EXPECT_EQ (r.out, "");
  // No separator: the number runs straight into the error text.
  EXPECT_EQ (r.err, "sigaction failed for signal " + std::to_string (sig)
                        + "Invalid argument\n");
}

INSTANTIATE_TEST_SUITE_P (Signals, SignalHandlerRefused,
                          ::testing::Values (named_signal{ "SIGKILL", SIGKILL },
                                             named_signal{ "SIGSTOP", SIGSTOP },
                                             named_signal{ "Zero", 0 },
                                             named_signal{ "PastTheLast",
                                                           NSIG }),
                          param_name);

// ---- Restarted system calls -------------------------------------------------

int note_fd = -1;

void
note_delivery (int, siginfo_t *, void *)
{
  (void)!write (note_fd, "h", 1);
}

void
install_with_sethandler ()
{
  tuk_signal_sethandler (SIGUSR1, note_delivery);
}

// The same handler without SA_RESTART: shows that the case below does catch
// a read that fails instead of resuming.
void
install_without_restart ()
{
  struct sigaction sa;
  memset (&sa, 0, sizeof sa);
  sa.sa_sigaction = note_delivery;
  sa.sa_flags = SA_SIGINFO;
  sigaction (SIGUSR1, &sa, nullptr);
}

// Whether PID sleeps in read(2) on FD; false once it has ended.
bool
wait_until_reading (pid_t pid, int fd)
{
  char path[64], want[32];
  snprintf (path, sizeof path, "/proc/%d/syscall", (int)pid);
  snprintf (want, sizeof want, "0 %#x ", fd);
  for (;;)
    {
      int status;
      if (waitpid (pid, &status, WNOHANG) == pid)
        {
          printf ("reader ended early\n");
          return false;
        }
      char buf[256] = "";
      FILE *f = fopen (path, "r");
      if (f == nullptr)
        abort ();
      bool got = fgets (buf, sizeof buf, f) != nullptr;
      fclose (f);
      if (got && strncmp (buf, want, strlen (want)) == 0)
        return true;
      usleep (1000);
    }
}

struct restart_case
{
  const char *name;
  void (*install) ();
  std::string reader_says;
};

void
PrintTo (const restart_case &c, std::ostream *os)
{
  *os << c.name;
}

class SignalRestart : public ::testing::TestWithParam<restart_case>
{
};

// A reader blocks on an empty pipe; SIGUSR1 arrives while it is in read(2)
// (seen in /proc), its handler runs, and only then is there data.
TEST_P (SignalRestart, ReadInterruptedByTheSignal)
{
  const restart_case &c = GetParam ();
  auto r = tuk::run_in_child ([&c] {
    int data[2], note[2];
    if (pipe (data) != 0 || pipe (note) != 0)
      abort ();
    fflush (nullptr);
    pid_t reader = fork ();
    if (reader == 0)
      {
        close (data[1]);
        close (note[0]);
        note_fd = note[1];
        c.install ();
        char ch;
        ssize_t n = read (data[0], &ch, 1);
        if (n == 1)
          printf ("read resumed: %c\n", ch);
        else
          printf ("read failed: %s\n", strerror (errno));
        fflush (nullptr);
        _exit (0);
      }
    close (data[0]);
    close (note[1]);
    if (!wait_until_reading (reader, data[0]))
      return;
    kill (reader, SIGUSR1);
    char ch;
    if (read (note[0], &ch, 1) != 1)
      abort ();
    // Resumed, it sleeps in read again; interrupted, it ends.
    int status;
    if (wait_until_reading (reader, data[0]))
      {
        (void)!write (data[1], "x", 1);
        waitpid (reader, &status, 0);
      }
  });
  EXPECT_TRUE (r.exited (0)) << r.describe ();
  EXPECT_EQ (r.out, c.reader_says);
  EXPECT_EQ (r.err, "");
}

INSTANTIATE_TEST_SUITE_P (
    Handlers, SignalRestart,
    ::testing::Values (
        restart_case{ "Sethandler", install_with_sethandler,
                      "read resumed: x\n" },
        restart_case{ "ControlWithoutRestart", install_without_restart,
                      "read failed: Interrupted system call\n"
                      "reader ended early\n" }),
    [] (const ::testing::TestParamInfo<restart_case> &param) {
      return tuk::case_name (param.param.name);
    });

} // namespace signaltest
