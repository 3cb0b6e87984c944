// Running a rewritten pipeline: built-ins in the shell, or one process per
// command through the job table.
#ifndef TUK_HOST_RUN_H
#define TUK_HOST_RUN_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <tuk/tuk-plugin.h>

namespace tuk
{

struct shell;
struct planned_redirection;
struct job_placement;

// Where the shell's running of commands stands: the status so far, and the
// control (break, continue, return, exit) that is leaving commands out.
struct execution_state
{
  int status = 0;              // of the last pipeline
  bool exit_requested = false; // set by the exit built-in or a fatal error
  // Control under way: loops still to leave by break, by continue (the
  // last of them goes on with its next round), a return from a function.
  int breaks = 0;
  int continues = 0;
  bool returning = false;
  int loop_depth = 0;     // loops the current function (or top) is in
  int function_depth = 0; // functions being run
  // Inside an if's or a loop's condition, before && or ||, after !: a
  // failure there does not end the shell under set -e.
  int errexit_ignored = 0;
  bool in_subshell = false;
  int line = 0; // of the pipeline running: $LINENO
  int source_depth = 0; // scripts of `.` being run: return ends them
  // Set by exec without a program: its redirections stay.
  bool keep_redirections = false;
};

// Whether the commands after this one are skipped: break, continue, return
// or exit under way.
inline bool
leaving (const execution_state &r)
{
  return r.exit_requested || r.breaks > 0 || r.continues > 0 || r.returning;
}

// Runs PIPELINE as its plug-ins left it (every command's host_data its
// command_plan) and sets SH->run.status to its status: that of its last
// command, 128 + the signal number when a signal ended it, 0 when it went
// to the background.  TEXT is the pipeline as typed.  Returns the signal
// that ended the last command, or 0.
int run_pipeline (shell *sh, pipeline_record *pipeline, const std::string &text,
                  bool background);

// The pipe ends one stage of a pipeline starts with: what it reads and
// writes (-1: what the shell has), and the read end of the pipe to the
// stage after it, which a child that goes on without exec must close, or
// the next stage could never see its writers go.
struct stage_pipes
{
  int read_fd = -1;
  int write_fd = -1;
  int next_read_fd = -1;
};

// Starts one process for each of the COUNT stages of the job TEXT: STAGE
// (I, WHERE, PIPES) starts the I-th with its job's place WHERE and its
// pipes (the shell's copies are closed here) and gives its pid, or -1 with
// errno set when it could not.  Then waits for the job unless BACKGROUND,
// sets SH->run.status (under set -o pipefail, that of the last stage to
// fail) and gives the signal that ended the last stage, or 0.  A failed
// pipe or fork is reported, ends the launch and gives status 1.
int launch_stages (
    shell *sh, const std::string &text, bool background, size_t count,
    const std::function<pid_t (size_t, const job_placement &,
                               const stage_pipes &)> &stage);

// The descriptors 0 to 9 that redirections in the shell replace, kept
// aside and put back when this goes (or never, after keep ()).
class saved_descriptors
{
public:
  saved_descriptors () = default;
  ~saved_descriptors () { restore (); }
  saved_descriptors (const saved_descriptors &) = delete;
  saved_descriptors &operator= (const saved_descriptors &) = delete;

  // Keeps a copy of FD (once) before a redirection changes it.  False,
  // with errno set, when FD is open and no copy can be made (a low ulimit
  // -n): then FD must not be redirected, or it would be lost for good.
  bool save (int fd);
  // Moves a copy that a starved limit made below 10 off FD, which a
  // redirection is about to use; false, with errno set, when it cannot.
  bool clear_of (int fd);
  void restore ();
  // The redirections stay: exec without a program.
  void keep ();

private:
  static const int count = 10;
  struct slot
  {
    int copy;  // -1: FD was closed
    int flags; // FD's own (close-on-exec), which dup2 does not copy
  };
  bool taken (int fd) const { return (taken_ >> fd) & 1u; }
  // Bit FD: slot FD holds a copy.  Only those slots are ever read, so a
  // command without redirections neither fills nor walks them.
  unsigned taken_ = 0;
  slot saved_[count];
};

// Applies REDIRECTIONS in order in the shell itself, saving into *SAVED
// (when not null) what they replace.  COMMAND, when not null, gives the
// names that went through its record.  False after the failure was
// reported.
bool redirect_in_shell (const std::vector<planned_redirection> &redirections,
                        const command_record *command, saved_descriptors *saved);

} // namespace tuk

#endif
