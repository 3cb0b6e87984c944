/*
 * Forks a test body with its output on pipes, collects what it writes and turns the way it ended
 * into something a test can check. run_in_child shows the order the pieces need: fork_with_pipes,
 * then redirect_child_stdio in the child, while the parent repeats read_round until it returns
 * false and calls finish_child once. The descriptor array carries the state between those last
 * two: -1 marks a stream that has ended, and whatever is still open at the end means a timeout.
 * The remaining helpers match assertion reports, run code on a stack of fixed size and probe the
 * environment.
 */
#include "child.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <regex>
#include <vector>

extern char *program_invocation_short_name;

namespace tuk
{

bool
exited (int status, int code)
{
  return status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == code;
}

bool
child_result::exited (int code) const
{
  // A timed-out child has a SIGKILL status of the parent's making, so neither this nor killed_by
  // accepts it, not even killed_by (SIGKILL).
  return !timed_out && tuk::exited (status, code);
}

bool
child_result::killed_by (int sig) const
{
  return !timed_out && WIFSIGNALED (status) && WTERMSIG (status) == sig;
}

std::string
child_result::describe () const
{
  std::string s;
  if (timed_out)
    s = "timed out";
  else if (WIFEXITED (status))
    s = "exited " + std::to_string (WEXITSTATUS (status));
  else if (WIFSIGNALED (status))
    s = std::string ("killed by ") + strsignal (WTERMSIG (status));
  return s + "; stdout [" + out + "]; stderr [" + err + "]";
}

double
now ()
{
  struct timespec ts;
  clock_gettime (CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

void
redirect_child_stdio (int in_fd, const int out[2], const int err[2])
{
  dup2 (in_fd, 0);
  dup2 (out[1], 1);
  dup2 (err[1], 2);
  // The originals must go, or a spare write end would keep the parent from seeing end-of-file.
  // Numbers 0 to 2 are spared because they are now the standard streams.
  for (int fd : { out[0], err[0], out[1], err[1], in_fd })
    if (fd > 2)
      close (fd);
}

pid_t
fork_with_pipes (int out[2], int err[2])
{
  if (pipe (out) != 0 || pipe (err) != 0)
    abort ();
  // Nothing buffered before the fork comes out twice.
  fflush (nullptr);
  pid_t pid = fork ();
  if (pid < 0)
    abort ();
  if (pid > 0)
    {
      // While the parent held a write end, its own reads would never reach end-of-file and each
      // run would last until the deadline.
      close (out[1]);
      close (err[1]);
    }
  return pid;
}

bool
read_round (int fds[], std::string *const sinks[], int n, double deadline)
{
  std::vector<struct pollfd> pfds;
  int open_fds = 0;
  for (int i = 0; i < n; i++)
    {
      // poll skips negative descriptors, so closed entries can stay in place and pfds keeps the
      // same indexes as fds and sinks.
      pfds.push_back ({ fds[i], POLLIN, 0 });
      if (fds[i] >= 0)
        open_fds++;
    }
  if (open_fds == 0)
    return false;
  // Whole milliseconds, cut off: with 0.0004 s left this is 0 and the round counts as past the
  // deadline.
  int left = (int)((deadline - now ()) * 1000);
  if (left <= 0)
    return false;
  // An interrupted wait counts as a round, so the caller comes back and the time left is computed
  // afresh.
  if (poll (pfds.data (), (nfds_t)n, left) < 0)
    return errno == EINTR;
  // POLLHUP can arrive with data still in the pipe, so the stream is closed only when read itself
  // reports the end. Output beyond 4096 bytes waits for the next round.
  for (int i = 0; i < n; i++)
    if (fds[i] >= 0 && (pfds[i].revents & (POLLIN | POLLHUP | POLLERR)))
      {
        char buf[4096];
        ssize_t got = read (fds[i], buf, sizeof buf);
        if (got > 0)
          sinks[i]->append (buf, (size_t)got);
        // A pseudo-terminal's master reads EIO once the slave's last
        // descriptor is closed.
        else if (got == 0 || errno != EINTR)
          {
            close (fds[i]);
            fds[i] = -1;
          }
      }
  return true;
}

void
finish_child (pid_t pid, int fds[], int n, child_result &r)
{
  // Anything still open at the deadline belongs to a child that hangs.
  for (int i = 0; i < n; i++)
    if (fds[i] >= 0)
      {
        // The flag limits this to one kill even if both streams are open. It comes before waitpid,
        // while the pid still belongs to this child.
        if (!r.timed_out)
          kill (pid, SIGKILL);
        r.timed_out = true;
        close (fds[i]);
        fds[i] = -1;
      }
  while (waitpid (pid, &r.status, 0) < 0 && errno == EINTR)
    ;
}

child_result
run_in_child (const std::function<void ()> &body, int timeout_seconds)
{
  int out[2], err[2];
  pid_t pid = fork_with_pipes (out, err);
  if (pid == 0)
    {
      redirect_child_stdio (open ("/dev/null", O_RDONLY), out, err);
      body ();
      // _exit does not flush stdio, so buffered output has to be pushed into the pipes first.
      fflush (nullptr);
      _exit (0);
    }

  child_result r;
  int fds[2] = { out[0], err[0] };
  std::string *const sinks[2] = { &r.out, &r.err };
  double deadline = now () + timeout_seconds;
  while (read_round (fds, sinks, 2, deadline))
    ;
  finish_child (pid, fds, 2, r);
  return r;
}

void
run_on_stack (size_t stack_bytes, const std::function<void ()> &body)
{
  const size_t guard = 4096;
  void *map = mmap (nullptr, stack_bytes + guard, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED || mprotect (map, guard, PROT_NONE) != 0)
    abort ();
  pthread_attr_t attr;
  pthread_attr_init (&attr);
  // Stacks grow downwards, so the guard is the lowest page: for 65536 bytes, 69632 are mapped and
  // the stack starts 4096 above map.
  pthread_attr_setstack (&attr, static_cast<char *> (map) + guard, stack_bytes);
  pthread_t t;
  auto start = [] (void *arg) -> void * {
    (*static_cast<const std::function<void ()> *> (arg)) ();
    return nullptr;
  };
  // Passing only a pointer to body is enough, because the join below keeps this call waiting until
  // the thread is done.
  if (pthread_create (&t, &attr, start, const_cast<std::function<void ()> *> (&body)) != 0)
    abort ();
  pthread_join (t, nullptr);
  pthread_attr_destroy (&attr);
  munmap (map, stack_bytes + guard);
}

bool
under_valgrind ()
{
  const char *preload = getenv ("LD_PRELOAD");
  return preload != nullptr && strstr (preload, "vgpreload") != nullptr;
}

uid_t
uid_without_entry ()
{
  uid_t uid = 54321;
  while (getpwuid (uid) != nullptr)
    uid++;
  return uid;
}

static std::string
escape (const std::string &text)
{
  std::string s;
  for (char c : text)
    {
      if (strchr ("\\^$.|?*+()[]{}", c) != nullptr)
        s += '\\';
      s += c;
    }
  return s;
}

#if defined(__SANITIZE_ADDRESS__)
#define TUK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TUK_ADDRESS_SANITIZER 1
#endif
#endif

const char *
address_limit_refused ()
{
#ifdef TUK_ADDRESS_SANITIZER
  return "no address-space limit under AddressSanitizer";
#else
  // valgrind preloads its own core into the program it runs.
  const char *preload = getenv ("LD_PRELOAD");
  if (preload != nullptr && strstr (preload, "vgpreload") != nullptr)
    return "valgrind counts its own memory against an address-space limit";
  return nullptr;
#endif
}

std::string
case_name (const char *what)
{
  std::string name;
  for (const char *c = what; *c; c++)
    name += isalnum ((unsigned char)*c) ? *c : '_';
  return name;
}

std::string
program_name ()
{
  return program_invocation_short_name;
}

std::string
assertion_pattern (const std::string &file, const std::string &function,
                   const std::string &condition)
{
  // Only the line number is left unescaped; a condition such as p[0] must match its brackets
  // literally.
  return escape (program_name () + ": " + file + ":") + "[0-9]+"
         + escape (": " + function + ": Assertion `" + condition
                   + "' failed.\n");
}

::testing::AssertionResult
aborted_on_assertion (const child_result &r, const std::string &file,
                      const std::string &function, const std::string &condition)
{
  if (!r.killed_by (SIGABRT))
    return ::testing::AssertionFailure () << "not aborted: " << r.describe ();
  if (!matches (r.err, assertion_pattern (file, function, condition)))
    return ::testing::AssertionFailure ()
           << "not the report of `" << condition << "' in " << function
           << ": stderr [" << r.err << "]";
  if (!r.out.empty ())
    return ::testing::AssertionFailure () << "stdout [" << r.out << "]";
  return ::testing::AssertionSuccess ();
}

bool
matches (const std::string &text, const std::string &pattern)
{
  return std::regex_match (text, std::regex (pattern));
}

} // namespace tuk
