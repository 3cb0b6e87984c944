#include "run.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "jobs.h"
#include "pipeline.h"
#include "signals.h"
#include <tuk/tuk-sys-utils.h>

namespace tuk
{

namespace
{

// Opens a redirection file; on failure says why and gives -1.  The
// descriptors are close-on-exec: only what dup2 puts on 0 and 1 reaches the
// program.
int
open_input (const char *path)
{
  int fd = open (path, O_RDONLY | O_CLOEXEC);
  // A Ctrl-C that broke a blocking open abandons the line; no error.
  if (fd < 0 && !(errno == EINTR && interrupt_pending ()))
    tuk_sys_error ("tuk: %s: ", path);
  return fd;
}

int
open_output (const char *path)
{
  int fd = open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // A Ctrl-C that broke a blocking open abandons the line; no error.
  if (fd < 0 && !(errno == EINTR && interrupt_pending ()))
    tuk_sys_error ("tuk: %s: ", path);
  return fd;
}

// Programs start as if from a fresh process: the shell's own handlers and
// its blocked signals are not theirs, and an ignored signal is not passed
// on either.
void
reset_signals ()
{
  struct sigaction dfl;
  memset (&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset (&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; sig++)
    if (sig != SIGKILL && sig != SIGSTOP)
      sigaction (sig, &dfl, nullptr); // fails only for numbers the C
                                      // library keeps for itself
  sigset_t empty;
  sigemptyset (&empty);
  sigprocmask (SIG_SETMASK, &empty, nullptr);
}

[[noreturn]] void
exec_command (command_record *command, int read_fd, int write_fd)
{
  reset_signals ();
  if (command->input_path != nullptr)
    {
      read_fd = open_input (command->input_path);
      if (read_fd < 0)
        _exit (1);
    }
  if (command->output_path != nullptr)
    {
      write_fd = open_output (command->output_path);
      if (write_fd < 0)
        _exit (1);
    }
  if (read_fd >= 0 && read_fd != 0)
    dup2 (read_fd, 0);
  if (write_fd >= 0 && write_fd != 1)
    dup2 (write_fd, 1);

  static char empty_name[] = "";
  static char *no_arguments[] = { empty_name, nullptr };
  char **argv = command->arguments != nullptr && command->arguments[0] != nullptr
                    ? command->arguments
                    : no_arguments;
  execvp (argv[0], argv);
  int error = errno;
  if (error == ENOENT && strchr (argv[0], '/') == nullptr)
    {
      fprintf (stderr, "tuk: %s: command not found\n", argv[0]);
      _exit (127);
    }
  errno = error;
  tuk_sys_error ("tuk: %s: ", argv[0]);
  _exit (error == ENOENT ? 127 : 126);
}

// A built-in's redirections are opened as a program's would be, so that
// `cd dir > log` still creates log, and a file that cannot be opened fails
// the command before it acts.
bool
builtin_redirections (command_record *command)
{
  if (command->input_path != nullptr)
    {
      int fd = open_input (command->input_path);
      if (fd < 0)
        return false;
      close (fd);
    }
  if (command->output_path != nullptr)
    {
      int fd = open_output (command->output_path);
      if (fd < 0)
        return false;
      close (fd);
    }
  return true;
}

int
builtin_cd (char **argv)
{
  const char *dir;
  if (argv[1] == nullptr)
    {
      // The password database, like the plug-in's redirection names, not
      // $HOME.
      struct passwd *pw = getpwuid (getuid ());
      if (pw == nullptr)
        {
          fprintf (stderr, "tuk: cd: no home directory\n");
          return 1;
        }
      dir = pw->pw_dir;
    }
  else if (argv[2] != nullptr)
    {
      fprintf (stderr, "tuk: cd: too many arguments\n");
      return 1;
    }
  else
    dir = argv[1];
  if (chdir (dir) != 0)
    {
      tuk_sys_error ("tuk: cd: %s: ", dir);
      return 1;
    }
  return 0;
}

void
builtin_exit (char **argv, run_state *state)
{
  if (argv[1] == nullptr)
    {
      state->exit_requested = true;
      return;
    }
  if (argv[2] != nullptr)
    {
      fprintf (stderr, "tuk: exit: too many arguments\n");
      state->status = 1;
      return;
    }
  char *end;
  errno = 0;
  long n = strtol (argv[1], &end, 10);
  if (argv[1][0] == '\0' || *end != '\0' || errno != 0 || n < INT_MIN
      || n > INT_MAX)
    {
      fprintf (stderr, "tuk: exit: %s: numeric argument required\n",
               argv[1]);
      state->status = 2;
      return;
    }
  state->status = (int)(n & 0xff);
  state->exit_requested = true;
}

// Runs COMMAND in the shell itself when it names a built-in.
bool
run_builtin (command_record *command, run_state *state)
{
  char **argv = command->arguments;
  if (argv == nullptr || argv[0] == nullptr)
    return false;
  bool is_cd = strcmp (argv[0], "cd") == 0;
  bool is_exit = strcmp (argv[0], "exit") == 0;
  int (*job_builtin) (char **) = strcmp (argv[0], "jobs") == 0 ? builtin_jobs
                                 : strcmp (argv[0], "fg") == 0 ? builtin_fg
                                 : strcmp (argv[0], "bg") == 0 ? builtin_bg
                                                               : nullptr;
  if (!is_cd && !is_exit && job_builtin == nullptr)
    return false;
  if (!builtin_redirections (command))
    {
      state->status = interrupt_pending () ? 128 + pending_interrupt () : 1;
      return true;
    }
  if (is_cd)
    state->status = builtin_cd (argv);
  else if (job_builtin != nullptr)
    state->status = job_builtin (argv);
  else if (jobs_exit_allowed ())
    builtin_exit (argv, state);
  else
    state->status = 1;
  return true;
}

} // namespace

int
run_pipeline (pipeline_record *pipeline, run_state *state)
{
  std::vector<command_record *> commands = commands_of (pipeline);
  if (commands.empty ())
    return 0;
  if (commands.size () == 1 && run_builtin (commands[0], state))
    return 0;

  // The children inherit the stdio buffers; what the shell (or a plug-in's
  // banner) wrote must come out before anything they write.
  fflush (nullptr);

  std::string text;
  for (command_record *command : commands)
    {
      if (!text.empty ())
        text += " | ";
      text += describe_command (command);
    }
  int job = job_begin (text, false);
  int read_fd = -1;
  bool failed = false;
  for (size_t i = 0; i < commands.size (); i++)
    {
      int pipe_fds[2] = { -1, -1 };
      if (i + 1 < commands.size () && pipe2 (pipe_fds, O_CLOEXEC) != 0)
        {
          tuk_sys_error ("tuk: pipe: ");
          failed = true;
          break;
        }
      job_placement where = job_placement_for (job);
      pid_t pid = fork ();
      if (pid == 0)
        {
          job_child_enter (&where);
          exec_command (commands[i], read_fd, pipe_fds[1]);
        }
      job_add_process (job, pid);
      if (pid < 0)
        {
          tuk_sys_error ("tuk: fork: ");
          if (pipe_fds[0] >= 0)
            {
              close (pipe_fds[0]);
              close (pipe_fds[1]);
            }
          failed = true;
          break;
        }
      if (read_fd >= 0)
        close (read_fd);
      if (pipe_fds[1] >= 0)
        close (pipe_fds[1]);
      read_fd = pipe_fds[0];
    }
  if (read_fd >= 0)
    close (read_fd);

  int status = job_launched (job);
  int signal_number = last_job_signal ();
  if (failed)
    {
      status = 1;
      signal_number = 0;
    }
  state->status = status;
  return signal_number;
}

} // namespace tuk
