// tuk: a small shell that hands every pipeline to its plug-ins before it
// runs it.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "builtins/core_builtins.h"
#include "exec/descriptors.h"
#include "exec/execute.h"
#include "front/prompt.h"
#include "front/startup.h"
#include "jobs/jobs.h"
#include "options.h"
#include "plugins.h"
#include "read/parse.h"
#include "report.h"
#include "shell.h"
#include "jobs/signals.h"
#include "jobs/traps.h"

extern char **environ;

namespace tuk
{

namespace
{

// Keeps 0, 1 and 2 taken, so that no descriptor the shell opens later
// becomes a program's standard stream by accident, and yet a stream the
// shell was started without stays closed: a placeholder that cannot be
// used the way the stream is (/dev/null open for the other direction, so
// the shell's own writes fail with EBADF as on a closed descriptor), and
// that programs do not get (close-on-exec).
void
ensure_standard_descriptors ()
{
  for (int fd = 0; fd <= 2; fd++)
    if (fcntl (fd, F_GETFD) < 0 && errno == EBADF)
      {
        int null = open ("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        if (null >= 0 && null != fd)
          close (null);
      }
}

// The script FILE, or -1 after saying why it cannot be read: 127 when it
// does not exist, 126 otherwise, as sh.
int
open_script (const char *file, int *status)
{
  int fd = open (file, O_RDONLY | O_CLOEXEC);
  if (fd >= 0)
    fd = move_to_shell_range (fd);
  struct stat st;
  if (fd >= 0 && fstat (fd, &st) == 0 && S_ISDIR (st.st_mode))
    {
      close (fd);
      fd = -1;
      errno = EISDIR;
    }
  if (fd < 0)
    {
      *status = errno == ENOENT ? 127 : 126;
      report_error (file);
    }
  return fd;
}

int
tuk_main (int argc, char **argv)
{
  ensure_standard_descriptors ();
  // The user's locale, as every shell takes it: patterns match whole
  // multibyte characters, \u escapes print in its encoding, and LC_ALL=C
  // gives the C order back.  A locale that is not installed leaves C.
  setlocale (LC_ALL, "");
  signals_init ();
  set_parse_warning_sink (report);

  options opts;
  int done = parse_options (argc, argv, &opts);
  if (done >= 0)
    return done;

  provide_control_builtins ();
  shell sh;
  sh.preview = opts.preview;
  sh.standard_input = opts.command_text == nullptr && opts.file == nullptr;
  sh.interactive = opts.interactive || (sh.standard_input && isatty (0));
  sh.command_text = opts.command_text != nullptr;
  sh.expand_aliases = sh.interactive;
  // History expansion is for lines typed at the terminal, unless asked.
  sh.opts.histexpand = sh.interactive;
  for (const auto &set : opts.set)
    sh.opts.*set.first->flag = set.second;
  sh.pid = getpid ();
  // $0: -c's NAME, the script, or the name a login shell was started by
  // ("-tuk", which profiles look at); otherwise tuk's own.
  if (opts.command_name != nullptr)
    sh.name = opts.command_name;
  else if (opts.file != nullptr)
    sh.name = opts.file;
  else
    sh.name = argv[0] != nullptr && argv[0][0] == '-' ? argv[0] : "tuk";
  sh.positional = opts.arguments;
  sh.vars.import (environ);
  // PS4 expands for every traced command, $(...) included: root's tuk
  // takes none from its environment (sudo and set-id programs pass theirs
  // on), as bash does not.
  if (geteuid () == 0)
    sh.vars.unset ("PS4");
  init_prompt_variables (&sh);
  init_shell_variables (&sh);
  // The parent's pid, fixed at start as in sh (a subshell keeps it).
  sh.vars.set ("PPID", std::to_string (getppid ()));
  init_working_directory (&sh);

  if (opts.plugin_paths.empty ())
    opts.plugin_paths.push_back (default_plugin ());
  for (const std::string &path : opts.plugin_paths)
    if (!load_plugin (&sh, path))
      {
        unload_plugins (&sh);
        return 2;
      }

  int script = -1;
  if (opts.file != nullptr)
    {
      int status = 0;
      script = open_script (opts.file, &status);
      if (script < 0)
        {
          unload_plugins (&sh);
          return status;
        }
    }

  // Job control needs the terminal: `tuk -i` reading a pipe has none.
  jobs_init (sh.interactive && isatty (0));
  init_plugins (&sh, !sh.interactive);
  run_startup_files (&sh, opts.login, opts.norc);

  if (sh.run.exit_requested) // an exit in a start-up file
    {
    }
  else if (opts.command_text != nullptr)
    run_text (&sh, opts.command_text);
  else if (script >= 0)
    {
      run_lines (&sh, script);
      close (script);
    }
  else if (sh.interactive)
    run_interactive (&sh);
  else
    run_lines (&sh, 0);

  run_exit_trap (&sh);
  fflush (stdout);
  unload_plugins (&sh);
  return sh.run.status;
}

} // namespace

} // namespace tuk

int
main (int argc, char **argv)
{
  try
    {
      return tuk::tuk_main (argc, argv);
    }
  catch (const std::bad_alloc &)
    {
      tuk::report_async_safe ("out of memory");
      return 2;
    }
}
