// tuk on a real pseudo-terminal: the prompt, typed lines, a program that
// leaves the terminal changed, Ctrl-C and Ctrl-\ at the prompt and while a
// program runs, end of input.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "host_support.h"

namespace hosttest
{

namespace
{

double
now ()
{
  struct timespec ts;
  clock_gettime (CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// tuk as the session leader on the slave side of a new pseudo-terminal,
// which thereby becomes its controlling terminal.  Everything tuk writes
// on the terminal collects in `seen`.
class terminal_session
{
public:
  explicit terminal_session (const fixture_dir &dir)
  {
    master_ = posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt (master_) != 0 || unlockpt (master_) != 0)
      abort ();
    std::string slave = ptsname (master_);
    pid_ = fork ();
    if (pid_ < 0)
      abort ();
    if (pid_ == 0)
      {
        setsid ();
        int fd = open (slave.c_str (), O_RDWR);
        if (fd < 0)
          _exit (96);
        dup2 (fd, 0);
        dup2 (fd, 1);
        dup2 (fd, 2);
        if (fd > 2)
          close (fd);
        if (chdir (dir.path.c_str ()) != 0)
          _exit (98);
        // No core files: a death reads the same on every machine.
        struct rlimit no_core = { 0, 0 };
        setrlimit (RLIMIT_CORE, &no_core);
        setenv ("HOME", dir.home.c_str (), 1);
        execl (TUK_HOST_PATH, TUK_HOST_PATH, (char *)nullptr);
        _exit (97);
      }
  }

  ~terminal_session ()
  {
    if (pid_ > 0 && !reaped_)
      {
        kill (pid_, SIGKILL);
        waitpid (pid_, nullptr, 0);
      }
    close (master_);
  }

  void
  type (const std::string &keys)
  {
    ASSERT_EQ (write (master_, keys.data (), keys.size ()), (ssize_t)keys.size ());
  }

  // Reads until what arrived since the last wait ends with TEXT, or fails
  // after SECONDS.  Returns what arrived.
  std::string
  wait_for (const std::string &text, double seconds = 10)
  {
    double deadline = now () + seconds;
    for (;;)
      {
        size_t at = seen.find (text, mark_);
        if (at != std::string::npos)
          {
            std::string got = seen.substr (mark_, at + text.size () - mark_);
            mark_ = at + text.size ();
            return got;
          }
        int left = (int)((deadline - now ()) * 1000);
        if (left <= 0 || !read_some (left))
          {
            ADD_FAILURE () << "waited for [" << text << "], got ["
                           << seen.substr (mark_) << "]";
            return seen.substr (mark_);
          }
      }
  }

  // Waits for tuk to end; its status as waitpid reports it, -1 on timeout.
  int
  wait_exit (double seconds = 10)
  {
    double deadline = now () + seconds;
    while (now () < deadline)
      {
        int status;
        pid_t r = waitpid (pid_, &status, WNOHANG);
        if (r == pid_)
          {
            reaped_ = true;
            return status;
          }
        read_some (50);
      }
    return -1;
  }

  std::string seen;

private:
  bool
  read_some (int timeout_ms)
  {
    struct pollfd p = { master_, POLLIN, 0 };
    int n = poll (&p, 1, timeout_ms);
    if (n <= 0)
      return n == 0 || errno == EINTR;
    char buf[4096];
    ssize_t got = read (master_, buf, sizeof buf);
    if (got <= 0)
      return false; // the slave side is closed: tuk has ended
    seen.append (buf, (size_t)got);
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  size_t mark_ = 0;
};

const std::string prompt = "tuk> ";
// The banner as the terminal shows it: output newlines become CR LF.
const std::string tty_banner = "Plugin 'glob_expansion' initialized...\r\n";

bool
ends_with (const std::string &text, const std::string &tail)
{
  return text.size () >= tail.size ()
         && text.compare (text.size () - tail.size (), tail.size (), tail) == 0;
}

bool
exited (int status, int code)
{
  return status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == code;
}

TEST (HostTerminal, BannerPromptAndALine)
{
  fixture_dir dir;
  terminal_session t (dir);
  EXPECT_EQ (t.wait_for (prompt), tty_banner + prompt);
  t.type ("echo *.c\n");
  // The terminal echoes the line, then the program's output, then a prompt.
  EXPECT_EQ (t.wait_for (prompt), "echo *.c\r\na.c b.c\r\n" + prompt);
  t.type ("exit 4\n");
  EXPECT_TRUE (exited (t.wait_exit (), 4)) << t.seen;
}

// A program that ends on its own leaves the terminal as it meant to: that
// is what stty is for.
TEST (HostTerminal, ModesAProgramSetStay)
{
  fixture_dir dir;
  terminal_session t (dir);
  t.wait_for (prompt);
  t.type ("stty -echo\n");
  t.wait_for (prompt);
  // Whether or not the line editor echoes what is typed, the programs see
  // the terminal without echo.
  t.type ("stty -a | grep -c -w -- -echo\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "1\r\n" + prompt)) << t.seen;
  t.type ("stty echo\n");
  t.wait_for (prompt);
  t.type ("stty -a | grep -c -w -- -echo\n");
  EXPECT_TRUE (ends_with (t.wait_for (prompt), "0\r\n" + prompt)) << t.seen;
  t.type ("exit 0\n");
  EXPECT_TRUE (exited (t.wait_exit (), 0)) << t.seen;
}

TEST (HostTerminal, CtrlCAtThePromptDropsTheLine)
{
  fixture_dir dir;
  terminal_session t (dir);
  t.wait_for (prompt);
  t.type ("echo dropped");
  t.wait_for ("echo dropped");
  t.type ("\x03");
  t.wait_for (prompt);
  t.type ("echo kept\n");
  std::string after = t.wait_for (prompt);
  EXPECT_EQ (after, "echo kept\r\nkept\r\n" + prompt);
  EXPECT_EQ (t.seen.find ("dropped\r\n"), std::string::npos) << t.seen;
  // Ctrl-C sets the status to 130, which a bare exit passes on.
  t.type ("\x03");
  t.wait_for (prompt);
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 130)) << t.seen;
}

// Ctrl-C and Ctrl-\ while a program runs end the program, not the shell;
// the status is the signal's, and the next line typed is not lost to it.
// A death by SIGQUIT is reported, as any signal but SIGINT is.
TEST (HostTerminal, SignalsEndTheProgramNotTheShell)
{
  struct
  {
    const char *key;
    const char *echo; // as the terminal shows the key, and the report
    int sig;
  } const keys[] = { { "\x03", "^C", SIGINT },
                     { "\x1c", "^\\Quit", SIGQUIT } };
  for (const auto &k : keys)
    {
      fixture_dir dir;
      terminal_session t (dir);
      t.wait_for (prompt);
      t.type ("sleep 30\n");
      t.wait_for ("sleep 30\r\n");
      usleep (300 * 1000); // let sleep start
      double start = now ();
      t.type (k.key);
      EXPECT_EQ (t.wait_for (prompt), k.echo + ("\r\n" + prompt));
      EXPECT_LT (now () - start, 10) << strsignal (k.sig);
      t.type ("echo alive\n");
      EXPECT_EQ (t.wait_for (prompt), "echo alive\r\nalive\r\n" + prompt);
      t.type ("exit\n");
      EXPECT_TRUE (exited (t.wait_exit (), 0)) << strsignal (k.sig) << ": " << t.seen;
    }
}

TEST (HostTerminal, StatusOfAProgramEndedBySignal)
{
  fixture_dir dir;
  terminal_session t (dir);
  t.wait_for (prompt);
  t.type ("sleep 30\n");
  t.wait_for ("sleep 30\r\n");
  usleep (300 * 1000);
  t.type ("\x1c");
  t.wait_for (prompt);
  t.type ("exit\n");
  EXPECT_TRUE (exited (t.wait_exit (), 128 + SIGQUIT)) << t.seen;
}

TEST (HostTerminal, ProgramsStartWithDefaultsAndAnEmptyMask)
{
  fixture_dir dir;
  terminal_session t (dir);
  t.wait_for (prompt);
  // The shell itself blocks and handles SIGINT and SIGQUIT; its programs
  // must not inherit either.
  t.type ("grep -E '^Sig(Blk|Ign):' /proc/self/status\n");
  EXPECT_EQ (t.wait_for (prompt),
             "grep -E '^Sig(Blk|Ign):' /proc/self/status\r\n"
             "SigBlk:\t0000000000000000\r\n"
             "SigIgn:\t0000000000000000\r\n"
                 + prompt);
}

TEST (HostTerminal, EndOfInputEndsTheShellWithTheLastStatus)
{
  fixture_dir dir;
  terminal_session t (dir);
  t.wait_for (prompt);
  t.type ("sh -c 'exit 3'\n");
  t.wait_for (prompt);
  t.type ("\x04");
  EXPECT_TRUE (exited (t.wait_exit (), 3)) << t.seen;
}

} // namespace
} // namespace hosttest
