// Processes waited for one pipeline at a time.  Job control comes later;
// until then every job is a foreground one and background jobs are only
// started.
#include "jobs.h"

#include <errno.h>
#include <stdio.h>
#include <sys/wait.h>

#include <vector>

namespace tuk
{

namespace
{

struct job
{
  // In the order they were added; the last one decides the job's status.
  std::vector<pid_t> pids;
  bool background = false;
};

// A job's id is its index here. job_launched removes the back entry, so the job begun last must be
// launched first.
std::vector<job> jobs;
pid_t last_background = 0;
int last_signal = 0;

} // namespace

void
jobs_init (bool)
{
}

bool
job_control ()
{
  return false;
}

int
job_begin (const std::string &, bool background)
{
  jobs.push_back (job ());
  jobs.back ().background = background;
  return (int)jobs.size () - 1;
}

job_placement
job_placement_for (int)
{
  return { false, 0, false, -1 };
}

void
job_child_enter (const job_placement *)
{
}

void
job_add_process (int id, pid_t pid)
{
  // A pid of 0 or less, such as fork's -1, is never stored, so waitpid gets only real pids.
  if (pid > 0)
    jobs[id].pids.push_back (pid);
}

int
job_launched (int id)
{
  // Copied, since pop_back destroys the entry.
  job j = jobs[id];
  jobs.pop_back ();
  last_signal = 0;
  if (j.background)
    {
      if (!j.pids.empty ())
        last_background = j.pids.back ();
      return 0;
    }
  int status = 0;
  // Each pass overwrites the status: exits 1 then 0 give 0, and a last process killed by SIGINT
  // (2) gives 130.
  for (pid_t pid : j.pids)
    {
      int wait_status;
      while (waitpid (pid, &wait_status, 0) < 0)
        if (errno != EINTR)
          {
            // Reads as a normal exit with status 1, since WEXITSTATUS takes the second byte.
            wait_status = 1 << 8;
            break;
          }
      if (WIFSIGNALED (wait_status))
        {
          last_signal = WTERMSIG (wait_status);
          status = 128 + last_signal;
        }
      else
        {
          last_signal = 0;
          status = WEXITSTATUS (wait_status);
        }
    }
  return status;
}

int
last_job_signal ()
{
  return last_signal;
}

// Stays 0 until a background job with at least one process is launched.
pid_t
last_background_pid ()
{
  return last_background;
}

void
jobs_notify ()
{
}

bool
jobs_exit_allowed ()
{
  return true;
}

int
builtin_jobs (char **)
{
  return 0;
}

int
builtin_fg (char **)
{
  fputs ("tuk: fg: no job control\n", stderr);
  return 1;
}

int
builtin_bg (char **)
{
  fputs ("tuk: bg: no job control\n", stderr);
  return 1;
}

} // namespace tuk
