/* Preloaded into tuk: the shell's side of its first fork comes late, as
 * on a loaded machine, after the child (a nested shell) has given the
 * terminal to a job of its own.  setpgid for another process (the
 * parent's half of making a job's group) waits, once, until the
 * terminal's group is neither the shell's nor the child's, or ten seconds
 * have passed.  It takes itself out of the environment first, so that
 * the programs tuk runs see the calls as they are. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum
{
  wait_limit_ms = 10 * 1000, /* a hang bound, not a pace */
  poll_interval_ms = 10
};

static int armed;

__attribute__ ((constructor)) static void
arm (void)
{
  armed = 1;
  unsetenv ("LD_PRELOAD");
}

int
setpgid (pid_t pid, pid_t pgid)
{
  typedef int (*setpgid_fn) (pid_t, pid_t);
  setpgid_fn real = (setpgid_fn)dlsym (RTLD_NEXT, "setpgid");
  if (armed && pid != 0 && pid != getpid ())
    {
      armed = 0;
      struct timespec pause = { 0, poll_interval_ms * 1000000L };
      for (int waited = 0; waited < wait_limit_ms; waited += poll_interval_ms)
        {
          pid_t group = tcgetpgrp (0);
          if (group > 0 && group != getpgrp () && group != pid)
            break;
          nanosleep (&pause, NULL);
        }
    }
  return real (pid, pgid);
}
