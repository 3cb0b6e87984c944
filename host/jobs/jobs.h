// Jobs: the processes of each pipeline the shell started, waiting for them,
// and job control when the shell is interactive on a terminal.
//
// How the executor uses it, for one pipeline:
//   int job = job_begin (text, background);
//   for each command:
//     job_placement where = job_placement_for (job);
//     pid = spawn, the child calling job_child_enter (&where) before exec;
//     job_add_process (job, pid);
//   int status = job_launched (job);
// Between job_begin and job_launched SIGCHLD is blocked, so a process that
// ends at once is only collected once the job knows all of its processes.
#ifndef TUK_HOST_JOBS_H
#define TUK_HOST_JOBS_H

#include <sys/types.h>

#include <string>

namespace tuk
{

// Once, at start-up, after signals_init and before the start-up files run,
// so that their jobs are under job control too.  INTERACTIVE (standard input a
// terminal, no -c and no FILE): the shell takes its own process group and
// the terminal, ignores SIGTSTP, SIGTTIN and SIGTTOU and saves the
// terminal's modes.  Otherwise jobs are plain processes waited for.
void jobs_init (bool interactive);

// Whether jobs_init turned job control on.
bool job_control ();

// Where a child goes before exec; filled in the parent, read in the child.
struct job_placement
{
  bool control;    // job control on: join pgid, maybe take the terminal
  pid_t pgid;      // 0: a new group led by the child itself
  bool foreground; // take the terminal
  int tty_fd;      // the terminal, when foreground
};

// A new job for the pipeline whose source text is TEXT (what `jobs` shows).
int job_begin (const std::string &text, bool background);

job_placement job_placement_for (int job);

// In the child, between fork or vfork and exec.  Async-signal-safe.
void job_child_enter (const job_placement *where);

// In the parent, after each spawn; a pid of -1 (the spawn failed) ends the
// job's list of processes without adding one.
void job_add_process (int job, pid_t pid);

// Every process of JOB has been started.  A background job: reported as
// "[N] PID" when interactive, becomes $!, and gives 0.  A foreground job:
// waited for until every process has ended or the job has stopped; the
// shell takes the terminal back; a death by a signal is reported as bash
// reports it.  Gives the status of the last process (128 + N for a signal;
// 128 + the stop signal when the job stopped).
int job_launched (int job);

// The signal that ended the last process of the foreground job that
// job_launched last waited for, or 0.
int last_job_signal ();

// The status of the rightmost process of that job that failed, or 0 when
// none did: the pipeline's status under set -o pipefail.
int last_job_failure ();

// $!: the last process of the latest background job, or 0 for none yet.
pid_t last_background_pid ();

// Before each prompt: reports the jobs that ended or changed state.
void jobs_notify ();

// How many jobs `jobs` would list now (the prompt's \j).
int jobs_count ();

// After each foreground job of a shell without job control: the background
// jobs that have ended are removed, a death by a signal reported as bash
// does (not SIGTERM, SIGINT or SIGPIPE).  Until then %N still names them.
// Nothing to do, and no system call, while no job is in the background.
void jobs_reap_background ();

// The exit built-in asks first: false, with bash's warning ("There are
// stopped jobs."), when jobs are stopped and the line before did not
// already warn; an exit typed right after the warning is allowed.
bool jobs_exit_allowed ();

// The interactive loop, once a line has been read: the terminal goes back
// to the shell's modes (those it found, or what the last job that ended on
// its own left), whatever the line editor did with them while it read, so
// that the programs of the line start with them.
void jobs_restore_modes ();

// The interactive loop, before it runs each line it read: an exit on this
// line warns again unless the line before was the one that warned.
void jobs_new_line ();

// The interactive shell is leaving: stopped jobs are sent SIGHUP and
// SIGCONT (nobody could ever continue them), and the terminal goes back to
// the process group that had it when the shell started.
void jobs_shell_exit ();

// In a child the shell forked to run shell code (a subshell, a stage of a
// pipeline, a background list): the parent's jobs are not its own, and it
// has no job control of its own.  Its signals were reset already.
void jobs_subshell_enter ();

} // namespace tuk

#endif
