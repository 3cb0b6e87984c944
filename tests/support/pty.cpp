#include "pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace tuk
{

static double
now ()
{
  struct timespec ts;
  clock_gettime (CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

bool
pty_session::pump ()
{
  std::string *sinks[3] = { &result_.terminal, &result_.out, &result_.err };
  struct pollfd pfds[3];
  int open_fds = 0;
  for (int i = 0; i < 3; i++)
    {
      pfds[i] = { fds_[i], POLLIN, 0 };
      if (fds_[i] >= 0)
        open_fds++;
    }
  if (open_fds == 0)
    return false;
  int left = (int)((deadline_ - now ()) * 1000);
  if (left <= 0)
    return false;
  int n = poll (pfds, 3, left);
  if (n < 0)
    return errno == EINTR;
  for (int i = 0; i < 3; i++)
    if (fds_[i] >= 0 && (pfds[i].revents & (POLLIN | POLLHUP | POLLERR)))
      {
        char buf[4096];
        ssize_t got = read (fds_[i], buf, sizeof buf);
        if (got > 0)
          sinks[i]->append (buf, (size_t)got);
        // The master reads EIO once the slave's last descriptor is closed.
        else if (got == 0 || errno != EINTR)
          {
            close (fds_[i]);
            fds_[i] = -1;
          }
      }
  return true;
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
  if (pipe (out) != 0 || pipe (err) != 0)
    abort ();
  fflush (nullptr);
  pid_t pid = fork ();
  if (pid < 0)
    abort ();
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
  close (out[1]);
  close (err[1]);

  pty_session session;
  session.fds_[0] = master;
  session.fds_[1] = out[0];
  session.fds_[2] = err[0];
  session.deadline_ = now () + timeout_seconds;
  if (driver)
    driver (session);
  while (session.pump ())
    ;
  // Anything still open at the deadline belongs to a child that hangs.
  for (int &fd : session.fds_)
    if (fd >= 0)
      {
        if (!session.result_.timed_out)
          kill (pid, SIGKILL);
        session.result_.timed_out = true;
        close (fd);
        fd = -1;
      }
  while (waitpid (pid, &session.result_.status, 0) < 0 && errno == EINTR)
    ;
  return session.result_;
}

} // namespace tuk
