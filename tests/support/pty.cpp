#include "pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace tuk
{

bool
pty_session::pump ()
{
  std::string *const sinks[3] = { &result_.terminal, &result_.out,
                                  &result_.err };
  return read_round (fds_, sinks, 3, deadline_);
}

bool
pty_session::expect (const std::string &text)
{
  while (result_.terminal.find (text) == std::string::npos)
    if (fds_[0] < 0 || !pump ())
      return result_.terminal.find (text) != std::string::npos;
  return true;
}

void
pty_session::send (const std::string &text)
{
  size_t done = 0;
  while (done < text.size () && fds_[0] >= 0)
    {
      ssize_t n = write (fds_[0], text.data () + done, text.size () - done);
      if (n > 0)
        done += (size_t)n;
      else if (n < 0 && errno != EINTR)
        break;
    }
}

pty_result
run_in_pty (const std::function<void ()> &body,
            const std::function<void (pty_session &)> &driver,
            int timeout_seconds)
{
  int master = posix_openpt (O_RDWR | O_NOCTTY);
  char name[64];
  if (master < 0 || grantpt (master) != 0 || unlockpt (master) != 0
      || ptsname_r (master, name, sizeof name) != 0)
    {
      perror ("pseudo-terminal");
      abort ();
    }
  int slave = open (name, O_RDWR | O_NOCTTY);
  if (slave < 0)
    {
      perror (name);
      abort ();
    }
  int out[2], err[2];
  pid_t pid = fork_with_pipes (out, err);
  if (pid == 0)
    {
      // A new session has no controlling terminal; the first terminal its
      // leader claims becomes it.  The slave stays open as stdin: the
      // session keeps its terminal only while someone holds it open.
      if (setsid () < 0 || ioctl (slave, TIOCSCTTY, 0) != 0)
        {
          perror ("setsid/TIOCSCTTY");
          _exit (126);
        }
      close (master);
      redirect_child_stdio (slave, out, err);
      body ();
      fflush (nullptr);
      _exit (0);
    }
  close (slave);

  pty_session session;
  session.fds_[0] = master;
  session.fds_[1] = out[0];
  session.fds_[2] = err[0];
  session.deadline_ = now () + timeout_seconds;
  if (driver)
    driver (session);
  while (session.pump ())
    ;
  finish_child (pid, session.fds_, 3, session.result_);
  return session.result_;
}

// Whether the environment entry ENTRY (NAME=value) is one the options
// leave out or put in place.
static bool
replaced (const char *entry, const terminal_options &options)
{
  std::string name (entry, strcspn (entry, "="));
  for (const std::string &u : options.unset)
    if (u == name
        || (!u.empty () && u.back () == '*'
            && name.compare (0, u.size () - 1, u, 0, u.size () - 1) == 0))
      return true;
  for (const std::string &e : options.env)
    if (e.compare (0, name.size () + 1, name + "=") == 0)
      return true;
  return false;
}

terminal_session::terminal_session (const terminal_options &options)
    : slowness_ (options.slowness)
{
  master_ = posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt (master_) != 0 || unlockpt (master_) != 0)
    abort ();
  std::string slave = ptsname (master_);
  // Everything the child needs is made before fork: the test's own PATH
  // finds the program, whatever PATH the program is given.
  std::vector<std::string> args = options.command, vars;
  for (char **e = environ; *e; e++)
    if (!replaced (*e, options))
      vars.push_back (*e);
  vars.insert (vars.end (), options.env.begin (), options.env.end ());
  std::vector<char *> argv, envp;
  for (std::string &a : args)
    argv.push_back (&a[0]);
  argv.push_back (nullptr);
  for (std::string &v : vars)
    envp.push_back (&v[0]);
  envp.push_back (nullptr);
  fflush (nullptr);
  pid_ = fork ();
  if (pid_ < 0)
    abort ();
  if (pid_ == 0)
    {
      // Opened by the leader of a session that has none yet, the slave
      // becomes its controlling terminal.
      setsid ();
      int fd = open (slave.c_str (), O_RDWR);
      if (fd < 0)
        _exit (96);
      if (options.rows != 0 || options.columns != 0)
        {
          struct winsize size = { options.rows, options.columns, 0, 0 };
          ioctl (fd, TIOCSWINSZ, &size);
        }
      int out = fd;
      if (!options.output.empty ()
          && (out = open (options.output.c_str (), O_WRONLY)) < 0)
        _exit (96);
      dup2 (fd, 0);
      dup2 (out, 1);
      dup2 (fd, 2);
      if (out != fd && out > 2)
        close (out);
      if (fd > 2)
        close (fd);
      if (!options.dir.empty () && chdir (options.dir.c_str ()) != 0)
        _exit (98);
      struct rlimit none = { 0, 0 };
      setrlimit (RLIMIT_CORE, &none);
      execvpe (argv[0], argv.data (), envp.data ());
      _exit (97);
    }
  // Typing and reading interleave: a write that would block gives way to a
  // read.
  fcntl (master_, F_SETFL, fcntl (master_, F_GETFL) | O_NONBLOCK);
}

terminal_session::~terminal_session ()
{
  if (pid_ > 0 && !reaped_)
    {
      kill (pid_, SIGKILL);
      waitpid (pid_, nullptr, 0);
    }
  close (master_);
}

void
terminal_session::type (const std::string &keys)
{
  size_t done = 0;
  double deadline = now () + 20 * slowness_;
  while (done < keys.size () && now () < deadline)
    {
      ssize_t n = write (master_, keys.data () + done, keys.size () - done);
      if (n > 0)
        done += (size_t)n;
      else if (n < 0 && errno != EAGAIN && errno != EINTR)
        break;
      else
        read_some (10);
    }
  EXPECT_EQ (done, keys.size ()) << "typing stalled";
}

bool
terminal_session::shows (const std::string &text, double seconds)
{
  double deadline = now () + seconds * slowness_;
  for (;;)
    {
      size_t at = seen.find (text, mark_);
      if (at != std::string::npos)
        {
          mark_ = at + text.size ();
          return true;
        }
      int left = (int)((deadline - now ()) * 1000);
      if (left <= 0 || !read_some (left))
        return false;
    }
}

std::string
terminal_session::wait_for (const std::string &text, double seconds)
{
  size_t from = mark_;
  if (!shows (text, seconds))
    {
      ADD_FAILURE () << "waited for [" << text << "], got ["
                     << seen.substr (from) << "]";
      mark_ = seen.size ();
    }
  return seen.substr (from, mark_ - from);
}

int
terminal_session::wait_exit (double seconds)
{
  double deadline = now () + seconds * slowness_;
  while (now () < deadline)
    {
      int status;
      if (waitpid (pid_, &status, WNOHANG) == pid_)
        {
          reaped_ = true;
          // What the shell wrote just before it ended may still wait in
          // the terminal: taken too, so that a case reads its last words.
          for (;;)
            {
              struct pollfd p = { master_, POLLIN, 0 };
              char buf[65536];
              ssize_t got = poll (&p, 1, 0) > 0 ? read (master_, buf, sizeof buf) : 0;
              if (got <= 0)
                break;
              seen.append (buf, (size_t)got);
            }
          return status;
        }
      // Once the terminal is closed a read fails at once; a pause, then.
      if (!read_some (50))
        usleep (10 * 1000);
    }
  return -1;
}

void
terminal_session::resize (unsigned short rows, unsigned short columns)
{
  struct winsize size = { rows, columns, 0, 0 };
  ASSERT_EQ (ioctl (master_, TIOCSWINSZ, &size), 0);
}

pid_t
terminal_session::foreground () const
{
  return tcgetpgrp (master_);
}

bool
terminal_session::read_some (int timeout_ms)
{
  struct pollfd p = { master_, POLLIN, 0 };
  int n = poll (&p, 1, timeout_ms);
  if (n <= 0)
    return n == 0 || errno == EINTR;
  char buf[65536];
  ssize_t got = read (master_, buf, sizeof buf);
  if (got < 0 && (errno == EAGAIN || errno == EINTR))
    return true;
  if (got <= 0)
    return false; // the slave side is closed
  seen.append (buf, (size_t)got);
  return true;
}

} // namespace tuk
