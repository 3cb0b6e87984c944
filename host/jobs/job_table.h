// The job table as the job built-ins (jobs, fg, bg, kill, wait) see it:
// the jobs themselves, and the steps of the machinery they are made of.
// The rest of the shell goes through jobs.h.
//
// The table changes only while SIGCHLD is held off: a built-in holds it
// (child_signals_held) for as long as it looks at jobs, and collects what
// changed first (jobs_collect).
#ifndef TUK_HOST_JOB_TABLE_H
#define TUK_HOST_JOB_TABLE_H

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <memory>
#include <string>
#include <vector>

namespace tuk
{

enum class process_state
{
  running,
  stopped,
  done
};

struct process
{
  pid_t pid;
  process_state state = process_state::running;
  int status = 0; // as waitpid gave it, for a stopped or done process
};

struct job
{
  int id;     // what job_begin handed out
  int number; // [N]
  std::string text;
  bool background;
  bool launched = false;
  bool listed = false;   // shown by `jobs`: in the background or stopped
  bool notified = true;  // its latest change of state has been reported
  bool unblock = false;  // job_launched unblocks SIGCHLD again
  pid_t pgid = 0;
  std::vector<process> processes;
  bool have_modes = false; // the terminal's modes when it stopped
  struct termios modes;
};

// SIGCHLD held off for as long as it lives, and let in again only if it was
// not held off before.
class child_signals_held
{
public:
  child_signals_held ();
  ~child_signals_held ();
  child_signals_held (const child_signals_held &) = delete;
  child_signals_held &operator= (const child_signals_held &) = delete;

private:
  bool was_blocked_;
};

// The trapped signals held off for as long as it lives, and let in only
// while sleep waits, so that one arriving between a wait's check of them
// and its sleep still ends the wait.  SIGCHLD must be held already.
class trapped_signals_held
{
public:
  trapped_signals_held ();
  ~trapped_signals_held ();
  trapped_signals_held (const trapped_signals_held &) = delete;
  trapped_signals_held &operator= (const trapped_signals_held &) = delete;

  // Until a child changes state or a signal comes, then collects.
  void sleep ();

private:
  sigset_t before_;
};

// The jobs, oldest first, those not yet launched among them.
const std::vector<std::unique_ptr<job> > &job_list ();

// Asks the system about every process of the table that has not ended.
void jobs_collect ();

// Running while one process runs, stopped while one is stopped, else done.
process_state job_state (const job *j);

// %+ and %-: the job, or null when there is none listed.
job *current_job ();
job *previous_job ();

// '+' for the current job, '-' for the previous one, else ' '.
char job_marker (const job *j);

// What `jobs` and the notices say of J after its [N]: its state in bash's
// words padded to bash's column, then the line as typed.
std::string job_state_line (const job *j);

// "[N]+  " and J's state line: how `jobs` and the notices show a job.
std::string job_line (const job *j);

// The pid `jobs -l` and `jobs -p` show for J: its process group's.
// Without job control its processes are in the shell's group, and the
// first of them stands for the job, as in bash: the group's number, 0
// there, would have `kill $(jobs -p)` signal the shell itself.
pid_t job_leader (const job *j);

// The status a wait status stands for: 128 + the signal that ended or
// stopped the process, else its exit status.
int status_of (int wait_status);

// Sends SIG to every process of J that is still there.
void job_signal (const job *j, int sig);

// SIGCONT to J, its stopped processes counted as running again.
void job_continue (job *j);

// J leaves the list for the terminal, with the modes it stopped with.
void job_to_foreground (job *j);

// J, stopped, goes on in the background.
void job_to_background (job *j);

// Waits until J has ended or stopped and takes the terminal back, as for a
// foreground job; gives its status.  J is gone unless it stopped.
int job_wait (job *j);

// J leaves the table.
void job_remove (int id);

// The background jobs that have ended leave the table, a death by a signal
// reported as bash does when the shell has no job control.
void jobs_remove_done ();

// The status of PID, a process of a background job that has left the
// table, into *WAIT_STATUS, once: false when it is not known.
bool job_take_finished (pid_t pid, int *wait_status);

// Whether this process is the one whose children the table holds (not a
// child of the shell running a built-in in a pipeline).
bool jobs_own_process ();

} // namespace tuk

#endif
